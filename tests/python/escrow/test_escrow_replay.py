"""Replays read the stored dispute, evidence and resolution receipts back:
their array forms are accepted, and a damaged stored result fails the replay
with the reader's own text and no new receipt."""
import json

import pytest

from escrow_commands_support import ARBITER, BUYER, envelope, execute, fails, principal, query, run
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)

PREFIX = "Kernel execution failed: Database error: Conversion error from type Text at index: 6, "
RECEIPT_ORDER = ["contract_version", "receipt_id", "command_id", "idempotency_key", "command_type", "status", "result",
                 "error_code", "error_message", "retry", "aggregate_type", "aggregate_id", "version_before",
                 "version_after", "event_ids", "policy", "audit_hash", "started_at", "completed_at"]
DISPUTE_ORDER = ["id", "tenant_id", "store_id", "status", "escrow_id", "quote_id", "claimant_address",
                 "respondent_address", "reason", "category", "amount", "asset", "resolution_type", "buyer_amount",
                 "seller_amount", "resolution_note", "resolved_by", "evidence_deadline", "review_deadline", "metadata",
                 "created_at", "updated_at", "resolved_at"]
EVIDENCE_ORDER = ["id", "tenant_id", "store_id", "dispute_id", "submitted_by", "evidence_type", "title", "description",
                  "content", "content_hash", "created_at"]


@pytest.fixture
def stored(shop):
    _, did = shop.dispute()
    ev = envelope("a2a.dispute.evidence.submit", {"dispute_id": did, "submitted_by": BUYER, "evidence_type": "t",
                                                  "title": "t", "content": "c"}, key="ev")
    rs = envelope("a2a.dispute.resolve", {"dispute_id": did, "resolution_type": "escalated"}, key="rs",
                  who=principal(ARBITER))
    return {"ev": (ev, run(shop.commerce, ev)), "rs": (rs, run(shop.commerce, rs))}


def put(shop, key, receipt):
    execute(shop.db, "UPDATE kernel_receipts SET receipt = ? WHERE idempotency_key = ?", json.dumps(receipt), key)


def dispute_of(r):
    return r["result"]["dispute"]


EDITS = [
    ("ev", lambda r: [r[k] for k in RECEIPT_ORDER], None),
    ("ev", lambda r: dict(r, result=[r["result"][k] for k in EVIDENCE_ORDER]), None),
    ("ev", lambda r: dict(r, result=[r["result"][k] for k in EVIDENCE_ORDER][:10]),
     "invalid length 10, expected struct A2ADisputeEvidence with 11 elements"),
    ("ev", lambda r: dict(r, result={k: v for k, v in r["result"].items() if k != "created_at"}),
     "missing field `created_at`"),
    ("rs", lambda r: dict(r, result=[r["result"]["dispute"], r["result"]["escrow"]]), None),
    ("rs", lambda r: dict(r, result=[r["result"]["dispute"]]),
     "invalid length 1, expected struct A2ADisputeResolution with 2 elements"),
    ("rs", lambda r: dict(r, result={"dispute": dispute_of(r)}), "missing field `escrow`"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=[dispute_of(r)[k] for k in DISPUTE_ORDER][:22])),
     "invalid length 22, expected struct A2ADispute with 23 elements"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=[dispute_of(r)[k] for k in DISPUTE_ORDER] + [0])),
     "invalid length 24, expected fewer elements in array"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=dict(dispute_of(r), status="Filed"))),
     "unknown variant `Filed`, expected one of `filed`, `evidence_period`, `under_review`, `escalated`, `resolved`, `cancelled`"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=dict(dispute_of(r), status={"escalated": 1}))),
     "invalid type: integer `1`, expected unit"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=dict(dispute_of(r), status={}))),
     "invalid value: map, expected map with a single key"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=dict(dispute_of(r), resolution_type="partial"))),
     "unknown variant `partial`, expected one of `full_refund`, `release_to_seller`, `split`, `escalated`"),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=dict(dispute_of(r), amount="abc"))),
     'invalid value: string "abc", expected a Decimal type representing a fixed-point number'),
    ("rs", lambda r: dict(r, result=dict(r["result"], dispute=dict(dispute_of(r), created_at=5))),
     "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"),
]


@pytest.mark.parametrize("key,edit,error", EDITS)
def test_replay_reads_stored_forms(shop, stored, key, edit, error):
    env, first = stored[key]
    put(shop, key, edit(json.loads(json.dumps(first))))
    before = shop.count("kernel_receipt_audit_log")
    if error is None:
        assert run(shop.commerce, env) == first
    else:
        assert fails(shop.commerce, env) == PREFIX + error
    assert shop.count("kernel_receipt_audit_log") == before


def test_replayed_dispute_reads_numbers_and_scientific_text(shop, stored):
    env, first = stored["rs"]
    d = dict(dispute_of(first), amount="1.5e2", status={"escalated": None})
    arr = [d[k] if k != "buyer_amount" else 12.5 for k in DISPUTE_ORDER]
    put(shop, "rs", dict(first, result=dict(first["result"], dispute=arr)))
    r = run(shop.commerce, env)
    assert (dispute_of(r)["amount"], dispute_of(r)["buyer_amount"], dispute_of(r)["status"]) == ("150", "12.5", "escalated")
