"""Filing, evidence and resolution of disputes: derived ids, the refusals in
their order, the stored rows and the outbox rows."""
import hashlib
import json
import uuid

import pytest

from escrow_commands_support import (ARBITER, BUYER, SELLER, envelope, execute, fails, later, principal, query,
                         rejected, request_hash, run)
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)

DISPUTE_KEYS = {"amount", "asset", "buyer_amount", "category", "claimant_address", "created_at", "escrow_id",
                "evidence_deadline", "id", "metadata", "quote_id", "reason", "resolution_note", "resolution_type",
                "resolved_at", "resolved_by", "respondent_address", "review_deadline", "seller_amount", "status",
                "store_id", "tenant_id", "updated_at"}


def file_payload(eid, who=BUYER, **over):
    p = {"escrow_id": eid, "claimant_address": who, "reason": " late ", "category": " delivery ",
         "evidence_deadline": later(3600), "review_deadline": later(7200)}
    p.update(over)
    return p


def test_file_dispute_id_record_rows_and_event(shop, commerce):
    eid = shop.escrow(amount="12.50", quote_id="q-9")
    payload = file_payload(eid, who=SELLER)
    env = envelope("a2a.dispute.file", payload, who=principal("agent-x", delegated_by=SELLER))
    form = dict(payload, metadata=None)
    expected_id = "dsp_" + request_hash(env, form)[:32]
    preview = run(commerce, dict(env, mode="preview"))
    assert (preview["status"], preview["aggregate_id"], preview["result"]["id"]) == ("previewed", expected_id, expected_id)
    assert shop.count("a2a_disputes") == 0 and shop.escrow_row(eid)["status"] == "active"
    r = run(commerce, env)
    assert (r["status"], r["aggregate_type"], r["aggregate_id"]) == ("succeeded", "a2a_dispute", expected_id)
    d = r["result"]
    assert set(d) == DISPUTE_KEYS
    assert (d["claimant_address"], d["respondent_address"], d["reason"], d["category"]) == (
        SELLER, BUYER, "late", "delivery")
    assert (d["amount"], d["asset"], d["quote_id"], d["status"], d["metadata"]) == ("12.50", "USDC", "q-9", "filed", None)
    assert all(d[k] is None for k in ("resolution_type", "buyer_amount", "seller_amount", "resolution_note",
                                      "resolved_by", "resolved_at"))
    row = shop.dispute_row(expected_id)
    assert (row["tenant_id"], row["store_id"], row["amount_decimal"], row["metadata"]) == ("t1", "s1", "12.50", None)
    esc = shop.escrow_row(eid)
    assert (esc["status"], esc["dispute_id"]) == ("disputed", expected_id)
    assert esc["disputed_at"] == esc["updated_at"] == row["created_at"] == row["updated_at"]
    assert row["created_at"].endswith("+00:00") and row["evidence_deadline"].endswith("+00:00")
    (ev,) = shop.events("a2a.dispute_filed.v1")
    assert ev[2:4] == ("a2a_dispute", expected_id) and r["event_ids"] == [ev[0]]
    assert ev[4] == {"amount_decimal": "12.50", "asset": "USDC", "category": "delivery", "claimant_address": SELLER,
                     "dispute_id": expected_id, "escrow_id": eid, "respondent_address": BUYER, "status": "filed"}
    # The same request under a new key: the escrow is now disputed.
    again = run(commerce, dict(env, idempotency_key="other", command_id=str(uuid.uuid4())))
    rejected(again, "commerce.a2a.escrow_not_disputable", "cannot file dispute for escrow in disputed status")
    assert again["aggregate_id"] == eid


@pytest.mark.parametrize("over,who,code,message", [
    ({"escrow_id": " "}, None, "commerce.a2a.escrow.validation_failed", "escrow_id is required"),
    ({"reason": " "}, None, "commerce.a2a.dispute.validation_failed", "claimant_address, reason, and category are required"),
    ({"category": ""}, None, "commerce.a2a.dispute.validation_failed", "claimant_address, reason, and category are required"),
    ({"evidence_deadline": "2020-01-01T00:00:00Z"}, None, "commerce.a2a.dispute.invalid_deadlines",
     "evidence_deadline must be in the future and precede review_deadline"),
    ({"evidence_deadline": "EQ", "review_deadline": "EQ"}, None, "commerce.a2a.dispute.invalid_deadlines",
     "evidence_deadline must be in the future and precede review_deadline"),
    ({"claimant_address": "0xbuyer"}, principal("0xbuyer"), "commerce.a2a.dispute.claimant_not_participant", "claimant must be the escrow buyer or seller"),
    ({}, principal("0xbuyer"), "kernel.actor_mismatch", "principal or delegator must control the claimant address"),
    ({}, principal("other", delegated_by=SELLER), "kernel.actor_mismatch",
     "principal or delegator must control the claimant address"),
])
def test_file_refusals(shop, over, who, code, message):
    eid = shop.escrow()
    if over.get("evidence_deadline") == "EQ":
        over = dict(over, evidence_deadline=later(100), review_deadline=later(100))
    r = shop.run("a2a.dispute.file", file_payload(eid, **over), who=who or principal(BUYER))
    rejected(r, code, message)
    assert r["aggregate_id"] == (eid if code.endswith("not_participant") else None)
    assert shop.count("a2a_disputes") == 0 and shop.escrow_row(eid)["status"] == "active"


def test_file_not_found_and_created_escrow(shop):
    eid = shop.escrow()
    r = shop.run("a2a.dispute.file", file_payload(eid), store="s2")
    rejected(r, "commerce.a2a.escrow_not_found", "A2A escrow does not exist in the command scope")
    created = shop.escrow("created")
    r = shop.run("a2a.dispute.file", file_payload(created))
    rejected(r, "commerce.a2a.escrow_not_disputable", "cannot file dispute for escrow in created status")


def evidence_payload(did, who=BUYER, **over):
    p = {"dispute_id": did, "submitted_by": who, "evidence_type": " log ", "title": " Title ", "content": "data"}
    p.update(over)
    return p


def test_evidence_record_rows_and_event(shop, commerce):
    eid, did = shop.dispute()
    payload = evidence_payload(did, who=SELLER)
    env = envelope("a2a.dispute.evidence.submit", payload, who=principal(SELLER))
    eid_expected = "evd_" + request_hash(env, dict(payload, description=None))[:32]
    p = run(commerce, dict(env, mode="preview"))
    assert (p["status"], p["aggregate_id"], p["result"]["id"]) == ("previewed", eid_expected, eid_expected)
    assert shop.count("a2a_dispute_evidence") == 0
    r = run(commerce, env)
    assert (r["status"], r["aggregate_type"], r["aggregate_id"]) == ("succeeded", "a2a_dispute_evidence", did)
    ev = r["result"]
    digest = "sha256:" + hashlib.sha256(b"data").hexdigest()
    assert ev == {"content": "data", "content_hash": digest, "created_at": ev["created_at"], "description": None,
                  "dispute_id": did, "evidence_type": "log", "id": eid_expected, "store_id": "s1",
                  "submitted_by": SELLER, "tenant_id": "t1", "title": "Title"}
    assert shop.dispute_row(did)["status"] == "evidence_period"
    (row,) = query(shop.db, "SELECT title, description, content_hash, created_at FROM a2a_dispute_evidence")
    assert row[:3] == ("Title", None, digest) and row[3].endswith("+00:00")
    (out,) = shop.events("a2a.dispute_evidence_submitted.v1")
    assert out[2:4] == ("a2a_dispute", did)
    assert out[4] == {"content_hash": digest, "dispute_id": did, "evidence_id": eid_expected, "evidence_type": "log",
                      "submitted_by": SELLER, "title": "Title"}
    # The same evidence under a new key is a plain conflict on the evidence id.
    before = shop.count("kernel_receipts")
    text = fails(commerce, dict(env, idempotency_key="new", command_id=str(uuid.uuid4())))
    assert text.startswith("Kernel execution failed: Conflict: UNIQUE constraint failed")
    assert shop.count("kernel_receipts") == before


@pytest.mark.parametrize("over,code,message", [
    ({"title": "t" * 257}, "commerce.a2a.dispute.evidence.too_large", "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"title": "\u20ac" * 100}, "commerce.a2a.dispute.evidence.too_large", "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"title": " " + "t" * 255 + " "}, "commerce.a2a.dispute.evidence.too_large", "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"content": "x" * 1048577}, "commerce.a2a.dispute.evidence.too_large", "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"content": ""}, "commerce.a2a.dispute.evidence.validation_failed", "submitted_by, evidence_type, title, and content are required"),
    ({"title": "\u00a0"}, "commerce.a2a.dispute.evidence.validation_failed", "submitted_by, evidence_type, title, and content are required"),
    ({"dispute_id": "  "}, "commerce.a2a.escrow.validation_failed", "escrow_id is required"),
    ({"submitted_by": "0xbuyer"}, "kernel.actor_mismatch", "principal or delegator must control the evidence submitter address"),
])
def test_evidence_refusals(shop, over, code, message):
    _, did = shop.dispute()
    r = shop.run("a2a.dispute.evidence.submit", evidence_payload(did, **over))
    rejected(r, code, message)
    assert r["aggregate_id"] is None and shop.count("a2a_dispute_evidence") == 0


def test_evidence_limits_that_pass(shop):
    _, did = shop.dispute()
    for over in ({"title": "t" * 256}, {"content": "x" * 1048576}, {"content": " "}):
        r = shop.run("a2a.dispute.evidence.submit", evidence_payload(did, **over))
        assert r["status"] == "succeeded", (over, r["error_message"])


@pytest.mark.parametrize("setup,code,message", [
    ("deadline", "commerce.a2a.dispute.evidence_closed", "evidence is closed for this dispute"),
    ("escalated", "commerce.a2a.dispute.evidence_closed", "evidence is closed for this dispute"),
    ("resolved", "commerce.a2a.dispute.evidence_closed", "evidence is closed for this dispute"),
    ("outsider", "commerce.a2a.dispute.submitter_not_participant", "evidence submitter must be a dispute participant"),
])
def test_evidence_closed_and_outsider(shop, setup, code, message):
    _, did = shop.dispute()
    who = BUYER
    if setup == "deadline":
        execute(shop.db, "UPDATE a2a_disputes SET evidence_deadline = '2020-01-01T00:00:00+00:00' WHERE id = ?", did)
    elif setup == "escalated":
        assert shop.resolve(did, "escalated")["status"] == "succeeded"
    elif setup == "resolved":
        assert shop.resolve(did, "full_refund")["status"] == "succeeded"
    else:
        who = "0xOUT"
    r = shop.run("a2a.dispute.evidence.submit", evidence_payload(did, who=who), who=principal(who))
    rejected(r, code, message)
    assert r["aggregate_id"] == did


def test_evidence_under_review_keeps_status(shop):
    _, did = shop.dispute()
    execute(shop.db, "UPDATE a2a_disputes SET status = 'under_review', updated_at = '2020-01-01T00:00:00+00:00' WHERE id = ?", did)
    assert shop.run("a2a.dispute.evidence.submit", evidence_payload(did))["status"] == "succeeded"
    row = shop.dispute_row(did)
    assert row["status"] == "under_review" and row["updated_at"] != "2020-01-01T00:00:00+00:00"


@pytest.mark.parametrize("rtype,extra,escrow_status,buyer,seller,released", [
    ("full_refund", {}, "refunded", "100.00", "0", False),
    ("release_to_seller", {}, "released", "0", "100.00", True),
    ("split", {"buyer_amount": "40", "seller_amount": "60.0"}, "resolved", "40", "60.0", True),
    ("split", {"buyer_amount": 0, "seller_amount": "100.00"}, "resolved", "0", "100.00", True),
])
def test_resolve_outcomes(shop, rtype, extra, escrow_status, buyer, seller, released):
    eid, did = shop.dispute()
    r = shop.resolve(did, rtype, note="ok", **extra)
    assert (r["status"], r["aggregate_type"], r["aggregate_id"]) == ("succeeded", "a2a_dispute", did), r
    assert set(r["result"]) == {"dispute", "escrow"}
    d, e = r["result"]["dispute"], r["result"]["escrow"]
    assert (d["status"], d["resolution_type"], d["buyer_amount"], d["seller_amount"]) == ("resolved", rtype, buyer, seller)
    assert (d["resolved_by"], d["resolution_note"], e["status"]) == (ARBITER, "ok", escrow_status)
    row, erow = shop.dispute_row(did), shop.escrow_row(eid)
    assert (row["status"], row["buyer_amount_decimal"], row["seller_amount_decimal"], row["resolved_by"]) == (
        "resolved", buyer, seller, ARBITER)
    assert row["resolved_at"] == row["updated_at"] == erow["updated_at"]
    assert erow["status"] == escrow_status
    assert (erow["released_at"] is not None) == released
    events = shop.events()[-2:]
    assert [e[1] for e in events] == ["a2a.dispute_resolved.v1", "a2a.escrow_dispute_resolved.v1"]
    assert r["event_ids"] == [e[0] for e in events]
    assert events[0][4] == {"buyer_amount_decimal": buyer, "dispute_id": did, "escrow_id": eid,
                            "resolution_type": rtype, "resolved_by": ARBITER, "seller_amount_decimal": seller,
                            "status": "resolved"}
    assert events[1][2:4] == ("a2a_escrow", eid)
    assert events[1][4] == {"amount_decimal": "100.00", "asset": "USDC", "buyer_amount_decimal": buyer,
                            "dispute_id": did, "escrow_id": eid, "seller_amount_decimal": seller,
                            "status": escrow_status}
    again = shop.resolve(did, "full_refund")
    rejected(again, "commerce.a2a.dispute_not_resolvable", "cannot resolve dispute in resolved status")
    assert again["aggregate_id"] == did


@pytest.mark.parametrize("rtype,extra,code,message", [
    ("split", {"buyer_amount": "40", "seller_amount": "59.99"}, "commerce.a2a.dispute.allocations_do_not_balance",
     "buyer and seller allocations must be non-negative and sum exactly to escrow amount"),
    ("split", {"buyer_amount": "-1", "seller_amount": "101.00"}, "commerce.a2a.dispute.allocations_do_not_balance",
     "buyer and seller allocations must be non-negative and sum exactly to escrow amount"),
    ("split", {"buyer_amount": "40"}, "commerce.a2a.dispute.invalid_allocations",
     "split requires both exact allocations; other outcomes forbid allocations"),
    ("full_refund", {"buyer_amount": "100"}, "commerce.a2a.dispute.invalid_allocations",
     "split requires both exact allocations; other outcomes forbid allocations"),
    ("full_refund", {"note": "n" * 2001}, "commerce.a2a.dispute.resolution_note_too_large",
     "resolution note is limited to 2000 bytes"),
    ("full_refund", {"note": "\u20ac" * 700}, "commerce.a2a.dispute.resolution_note_too_large",
     "resolution note is limited to 2000 bytes"),
    ("full_refund", {"dispute_id": " \t"}, "commerce.a2a.escrow.validation_failed", "escrow_id is required"),
])
def test_resolve_refusals(shop, rtype, extra, code, message):
    eid, did = shop.dispute()
    r = shop.resolve(did, rtype, **extra)
    rejected(r, code, message)
    assert r["aggregate_id"] == (did if code.endswith("do_not_balance") else None)
    assert shop.dispute_row(did)["status"] == "filed" and shop.escrow_row(eid)["status"] == "disputed"


def test_resolve_note_of_2000_bytes_passes(shop):
    _, did = shop.dispute()
    assert shop.resolve(did, "full_refund", note="n" * 2000)["status"] == "succeeded"


def test_resolve_after_escrow_refunded(shop):
    eid, did = shop.dispute()
    assert shop.run("a2a.escrow.refund", {"escrow_id": eid})["status"] == "succeeded"
    assert shop.dispute_row(did)["status"] == "filed"
    r = shop.resolve(did, "release_to_seller")
    rejected(r, "commerce.a2a.dispute.escrow_state_mismatch", "escrow is not frozen by this dispute")
    assert r["aggregate_id"] == did


def test_resolve_other_scope_and_missing_escrow(shop):
    eid, did = shop.dispute()
    r = shop.resolve(did, "full_refund", who=principal(ARBITER, tenant="t2"))
    rejected(r, "commerce.a2a.dispute_not_found", "A2A dispute does not exist in the command scope")
    assert r["aggregate_id"] is None
    con = __import__("sqlite3").connect(shop.db)
    con.execute("PRAGMA foreign_keys = OFF")
    con.execute("UPDATE a2a_escrows SET store_id = 's9' WHERE id = ?", (eid,))
    con.commit()
    con.close()
    before = shop.count("kernel_receipts")
    assert fails(shop.commerce, envelope("a2a.dispute.resolve", {"dispute_id": did, "resolution_type": "full_refund"},
                                         who=principal(ARBITER))) == "Kernel execution failed: Database error: scoped dispute references a missing escrow"
    assert shop.count("kernel_receipts") == before


def test_escalate_then_resolve(shop):
    eid, did = shop.dispute()
    r = shop.resolve(did, "escalated", note="look")
    assert (r["result"]["dispute"]["status"], r["result"]["escrow"]["status"]) == ("escalated", "disputed")
    row = shop.dispute_row(did)
    assert (row["status"], row["resolved_at"], row["resolution_note"], row["buyer_amount_decimal"]) == (
        "escalated", None, "look", None)
    (ev,) = shop.events("a2a.dispute_escalated.v1")
    assert r["event_ids"] == [ev[0]] and not shop.events("a2a.escrow_dispute_resolved.v1")
    assert ev[4] == {"buyer_amount_decimal": None, "dispute_id": did, "escrow_id": eid, "resolution_type": "escalated",
                     "resolved_by": ARBITER, "seller_amount_decimal": None, "status": "escalated"}
    assert shop.escrow_row(eid)["status"] == "disputed"
    done = shop.resolve(did, "full_refund")
    assert done["status"] == "succeeded" and done["result"]["dispute"]["resolution_note"] is None
    assert shop.escrow_row(eid)["status"] == "refunded"


def test_resolve_preview_replay_conflict(shop, commerce):
    eid, did = shop.dispute()
    env = envelope("a2a.dispute.resolve", {"dispute_id": did, "resolution_type": "split", "buyer_amount": "40",
                                           "seller_amount": "60.00"}, key="r", who=principal(ARBITER), mode="preview")
    p = run(commerce, env)
    assert (p["status"], p["result"]["escrow"]["status"], p["event_ids"]) == ("previewed", "resolved", [])
    assert shop.dispute_row(did)["status"] == "filed" and shop.escrow_row(eid)["status"] == "disputed"
    applied = run(commerce, dict(env, mode="apply"))
    assert applied["status"] == "succeeded" and applied["receipt_id"] != p["receipt_id"]
    assert run(commerce, dict(env, mode="apply")) == applied
    assert len(shop.events("a2a.dispute_resolved.v1")) == 1
    conflict = run(commerce, dict(env, mode="apply", payload=dict(env["payload"], note="x")))
    rejected(conflict, "kernel.idempotency_conflict", "idempotency key is already bound to a different semantic request")
