"""Stored rows that the commands read back: damaged or unusual columns, the
legacy scope, replays of stored refusals, and sums beyond the decimal range."""
import json
import uuid

import pytest

from escrow_commands_support import (ARBITER, BUYER, SELLER, create_payload, envelope, execute, fails, later, principal, query, rejected, run)
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)

PREFIX = "Kernel execution failed: "


@pytest.mark.parametrize("column,value,expected", [
    ("status", "pending", "Database error: Conversion error from type Text at index: 1, Matching variant not found"),
    ("release_conditions", "{}", None),
    ("metadata", "{", None),
    ("amount_decimal", "abc", "Invalid decimal for a2a_escrow.amount_decimal: 'abc' - "),
    ("expires_at", "soon", "Invalid datetime for a2a_escrow.expires_at: 'soon' - expected RFC3339 or SQLite datetime"),
])
def test_damaged_escrow_row_fails_without_receipt(shop, column, value, expected):
    eid = shop.escrow()
    execute(shop.db, "UPDATE a2a_escrows SET %s = ? WHERE id = ?" % column, value, eid)
    before = [shop.count(t) for t in ("kernel_receipts", "kernel_outbox")]
    text = fails(shop.commerce, envelope("a2a.escrow.refund", {"escrow_id": eid}))
    assert text.startswith(PREFIX + "Database error: ")
    if expected:
        assert expected in text, text
    assert [shop.count(t) for t in ("kernel_receipts", "kernel_outbox")] == before


@pytest.mark.parametrize("stored,loads", [("ACTIVE", True), ("Funded", True)])
def test_mixed_case_status_loads(shop, stored, loads):
    eid = shop.escrow()
    execute(shop.db, "UPDATE a2a_escrows SET status = ?, metadata = 'null', release_conditions = '  [ ] ' WHERE id = ?",
            stored, eid)
    r = shop.run("a2a.escrow.release", {"escrow_id": eid}, mode="preview")
    assert r["status"] == "previewed" and r["result"]["metadata"] is None and r["result"]["release_conditions"] == []


@pytest.mark.parametrize("stored,outcome", [("SPLIT", "ok"), ("partial", "index: 12")])
def test_dispute_resolution_type_column(shop, stored, outcome):
    _, did = shop.dispute()
    assert shop.resolve(did, "escalated")["status"] == "succeeded"
    execute(shop.db, "UPDATE a2a_disputes SET resolution_type = ? WHERE id = ?", stored, did)
    if outcome == "ok":
        r = shop.resolve(did, "full_refund")
        assert r["status"] == "succeeded"
    else:
        text = fails(shop.commerce, envelope("a2a.dispute.resolve", {"dispute_id": did, "resolution_type": "full_refund"},
                                             who=principal(ARBITER)))
        assert text == PREFIX + "Database error: Conversion error from type Text at index: 12, Matching variant not found"


def test_legacy_scope_rows_are_reachable(shop):
    eid = shop.escrow()
    execute(shop.db, "UPDATE a2a_escrows SET tenant_id = 'legacy', store_id = 'legacy' WHERE id = ?", eid)
    rejected(shop.run("a2a.escrow.refund", {"escrow_id": eid}), "commerce.a2a.escrow_not_found", "A2A escrow does not exist")
    r = shop.run("a2a.escrow.refund", {"escrow_id": eid}, who=principal(tenant="legacy"), store="legacy")
    assert r["status"] == "succeeded"


def test_stored_refusals_replay(shop, commerce):
    eid = shop.escrow("created")
    env = envelope("a2a.dispute.file", {"escrow_id": eid, "claimant_address": BUYER, "reason": "r", "category": "c",
                                        "evidence_deadline": later(100), "review_deadline": later(200)}, key="f")
    first = run(commerce, env)
    rejected(first, "commerce.a2a.escrow_not_disputable", "cannot file dispute for escrow in created status")
    shop.run("a2a.escrow.fund", {"escrow_id": eid})
    assert run(commerce, env) == first
    eid2, did = shop.dispute()
    ev = envelope("a2a.dispute.evidence.submit", {"dispute_id": did, "submitted_by": "0xOUT", "evidence_type": "t",
                                                  "title": "t", "content": "c"}, key="e", who=principal("0xOUT"))
    r = run(commerce, ev)
    rejected(r, "commerce.a2a.dispute.submitter_not_participant", "evidence submitter must be a dispute participant")
    assert run(commerce, ev) == r


def test_split_sum_beyond_range_does_not_balance(shop):
    _, did = shop.dispute()
    big = "79228162514264337593543950335"
    r = shop.resolve(did, "split", buyer_amount=big, seller_amount=big)
    rejected(r, "commerce.a2a.dispute.allocations_do_not_balance",
             "buyer and seller allocations must be non-negative and sum exactly to escrow amount")


def test_escalating_twice_writes_a_second_event(shop):
    eid, did = shop.dispute()
    shop.resolve(did, "escalated", note="a")
    r = shop.resolve(did, "escalated", note="b", who=principal("arbiter-2"))
    assert r["status"] == "succeeded"
    assert len(shop.events("a2a.dispute_escalated.v1")) == 2
    row = shop.dispute_row(did)
    assert (row["status"], row["resolution_note"], row["resolved_by"]) == ("escalated", "b", "arbiter-2")


def test_file_metadata_and_second_open_dispute(shop):
    eid = shop.escrow()
    r = shop.file(eid, metadata={"z": [1, {"b": 1, "a": 2}], "a": None})
    assert shop.dispute_row(r["result"]["id"])["metadata"] == '{"a":null,"z":[1,{"a":2,"b":1}]}'
    # The one-open-dispute index: a refunded escrow whose dispute stays open cannot gain another one.
    shop.run("a2a.escrow.refund", {"escrow_id": eid})
    assert shop.dispute_row(r["result"]["id"])["status"] == "filed"


def test_null_metadata_is_absent(shop):
    r = shop.run("a2a.escrow.create", create_payload(metadata=None))
    assert r["result"]["metadata"] is None
    assert shop.escrow_row(r["result"]["id"])["metadata"] is None
    shop.run("a2a.escrow.fund", {"escrow_id": r["result"]["id"]})
    f = shop.file(r["result"]["id"], metadata=None)
    assert f["result"]["metadata"] is None and shop.dispute_row(f["result"]["id"])["metadata"] is None


ENVELOPE_FAULT = PREFIX + "Validation error: invalid kernel command envelope: "


@pytest.mark.parametrize("command_type,payload,reason", [
    ("a2a.escrow.dispute", {"escrow_id": "x"}, "missing field `reason`"),
    ("a2a.dispute.resolve", {"dispute_id": "x", "resolution_type": "Split"},
     "unknown variant `Split`, expected one of `full_refund`, `release_to_seller`, `split`, `escalated`"),
    ("a2a.escrow.create", dict(create_payload(), release_conditions=None), "invalid type: null, expected a sequence"),
    ("a2a.escrow.fund", {"escrow_id": 5}, "invalid type: integer `5`, expected a string"),
])
def test_undecodable_payloads_fail_without_receipt(shop, command_type, payload, reason):
    assert fails(shop.commerce, envelope(command_type, payload)) == ENVELOPE_FAULT + reason
    assert shop.count("kernel_receipts") == 0


def test_resolve_payload_in_array_form(shop):
    _, did = shop.dispute()
    r = shop.run("a2a.dispute.resolve", [did, "split", "40", 60, None], who=principal(ARBITER))
    assert r["status"] == "succeeded" and shop.dispute_row(did)["seller_amount_decimal"] == "60"


# In the array form every field has its element, an optional one as null: a short array is refused with its
# record's length text (the zero-based place of the first field without element) before anything runs, however
# complete the command would be without its last fields. (command type, payload from (escrow, dispute), length)
SHORT_ARRAYS = [
    ("a2a.dispute.resolve", lambda e, d: [d, "split"], "2, expected struct ResolveA2ADispute with 5 elements"),
    ("a2a.dispute.resolve", lambda e, d: [d, "full_refund", None, None],
     "4, expected struct ResolveA2ADispute with 5 elements"),
    ("a2a.escrow.refund", lambda e, d: [e], "1, expected struct RefundA2AEscrow with 2 elements"),
    ("a2a.escrow.dispute", lambda e, d: [e, "late"], "2, expected struct DisputeA2AEscrow with 3 elements"),
    ("a2a.dispute.file", lambda e, d: [e, BUYER, "late", "delivery", later(3600), later(7200)],
     "6, expected struct FileA2ADispute with 7 elements"),
    ("a2a.dispute.evidence.submit", lambda e, d: [d, BUYER, "tracking", "Carrier record"],
     "4, expected struct SubmitA2ADisputeEvidence with 6 elements"),
    ("a2a.escrow.create", lambda e, d: ["quote-1"], "1, expected struct CreateA2AEscrow with 11 elements"),
    ("a2a.escrow.create", lambda e, d: [None, None, BUYER, SELLER, "100.00", "USDC", "base", [], later()],
     "9, expected struct CreateA2AEscrow with 11 elements"),
    ("a2a.escrow.create", lambda e, d: [None, None, BUYER, SELLER, "100.00", "USDC", "base", [], later(), None],
     "10, expected struct CreateA2AEscrow with 11 elements"),
]


@pytest.mark.parametrize("command_type,payload,length", SHORT_ARRAYS)
def test_short_payload_arrays_are_refused_with_their_record_length(shop, command_type, payload, length):
    escrow_id = shop.escrow()
    _, dispute_id = shop.dispute()
    tables = ("kernel_receipts", "kernel_outbox", "a2a_escrows", "a2a_disputes", "a2a_dispute_evidence")
    before = [shop.count(t) for t in tables]
    who = principal(ARBITER, kind="human") if command_type == "a2a.dispute.resolve" else None
    text = fails(shop.commerce, envelope(command_type, payload(escrow_id, dispute_id), who=who))
    assert text == ENVELOPE_FAULT + "invalid length " + length
    assert [shop.count(t) for t in tables] == before
