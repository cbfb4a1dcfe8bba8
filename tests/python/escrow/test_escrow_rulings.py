"""The rulings on scope and on who resolves, the capabilities of a sample
policy, the guarded update under a trigger, a held write lock and the audit
chain of a whole escrow's life."""
import hashlib
import json
import sqlite3
import threading
import time

import pytest

from escrow_commands_support import (ARBITER, BUYER, SELLER, TYPES, WAIVING, canonical, create_payload, envelope, execute,
                         fails, later, principal, query, rejected, run)
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)

SCOPE = ("commerce.a2a.escrow.validation_failed", "command scope requires tenant_id and store_id")


def payload_for(shop, command_type):
    if command_type == "a2a.escrow.create":
        return create_payload()
    if command_type in ("a2a.escrow.fund",):
        return {"escrow_id": shop.escrow("created")}
    if command_type in ("a2a.escrow.release", "a2a.escrow.refund"):
        return {"escrow_id": shop.escrow()}
    if command_type == "a2a.escrow.dispute":
        return {"escrow_id": shop.escrow(), "reason": "r"}
    if command_type == "a2a.dispute.file":
        return {"escrow_id": shop.escrow(), "claimant_address": BUYER, "reason": "r", "category": "c",
                "evidence_deadline": later(100), "review_deadline": later(200)}
    _, did = shop.dispute()
    if command_type == "a2a.dispute.evidence.submit":
        return {"dispute_id": did, "submitted_by": BUYER, "evidence_type": "t", "title": "t", "content": "c"}
    return {"dispute_id": did, "resolution_type": "full_refund"}


@pytest.mark.parametrize("command_type", TYPES)
@pytest.mark.parametrize("tenant,store", [("", "s1"), ("t1", ""), ("t1", " \t"), (None, "s1"), ("t1", None)])
def test_incomplete_scope_is_refused_under_a_waiving_rule(shop, command_type, tenant, store):
    payload = payload_for(shop, command_type)
    who = principal(BUYER, tenant=tenant) if tenant is not None else {"id": BUYER, "kind": "integration"}
    if command_type == "a2a.dispute.resolve":
        who = dict(who, id=ARBITER)
    before = {t: shop.count(t) for t in ("a2a_escrows", "a2a_disputes", "a2a_dispute_evidence", "kernel_outbox")}
    snapshot = query(shop.db, "SELECT * FROM a2a_escrows ORDER BY id")
    r = run(shop.commerce, envelope(command_type, payload, who=who, store=store), WAIVING)
    rejected(r, *SCOPE)
    assert r["aggregate_id"] is None and r["result"] is None
    assert {t: shop.count(t) for t in before} == before
    assert query(shop.db, "SELECT * FROM a2a_escrows ORDER BY id") == snapshot
    stored = query(shop.db, "SELECT status FROM kernel_receipts WHERE idempotency_key = ?", r["idempotency_key"])
    assert stored == [("rejected",)]


def test_scope_refusal_comes_after_pending_rejection(shop):
    r = run(shop.commerce, envelope("a2a.escrow.create", create_payload(amount="0"), who=principal(tenant="")), WAIVING)
    rejected(r, "commerce.a2a.escrow.validation_failed", "amount must be greater than zero")


@pytest.mark.parametrize("who", [
    principal(BUYER), principal(SELLER), principal("helper", delegated_by=BUYER),
    principal("helper", delegated_by=SELLER), principal(ARBITER, delegated_by=SELLER),
])
def test_participants_cannot_resolve(shop, who):
    eid, did = shop.dispute()
    r = shop.resolve(did, "split", who=who, buyer_amount="0", seller_amount="100.00")
    rejected(r, "kernel.actor_mismatch", "dispute participants cannot resolve their own dispute")
    assert r["aggregate_id"] == did
    assert shop.dispute_row(did)["status"] == "filed" and shop.escrow_row(eid)["status"] == "disputed"


def test_participant_refusal_stands_before_status(shop):
    _, did = shop.dispute()
    assert shop.resolve(did, "full_refund")["status"] == "succeeded"
    r = shop.resolve(did, "full_refund", who=principal(BUYER))
    rejected(r, "kernel.actor_mismatch", "dispute participants cannot resolve their own dispute")


def test_non_participant_differing_in_case_resolves(shop):
    _, did = shop.dispute()
    assert shop.resolve(did, "full_refund", who=principal("0xbuyer"))["status"] == "succeeded"


def sample_policy():
    caps = {t: {"required_capabilities": [t.replace(".", ":")]} for t in TYPES}
    return {"version": "v1", "commands": caps}


@pytest.mark.parametrize("command_type", TYPES)
def test_capability_policy_refuses_principal_without_it(shop, command_type):
    payload = payload_for(shop, command_type)
    cap = command_type.replace(".", ":")
    r = run(shop.commerce, envelope(command_type, payload), sample_policy())
    rejected(r, "kernel.policy_denied", "policy denied command: policy.capability_missing:" + cap)
    who = principal(ARBITER if command_type == "a2a.dispute.resolve" else BUYER, capabilities=[cap])
    ok = run(shop.commerce, envelope(command_type, payload, who=who), sample_policy())
    assert ok["status"] == "succeeded", ok


def test_guarded_update_against_trigger(shop):
    eid = shop.escrow("created")
    execute(shop.db, "CREATE TRIGGER block BEFORE UPDATE ON a2a_escrows BEGIN SELECT RAISE(IGNORE); END")
    env = envelope("a2a.escrow.fund", {"escrow_id": eid})
    before = [shop.count(t) for t in ("kernel_receipts", "kernel_outbox", "kernel_receipt_audit_log")]
    assert fails(shop.commerce, env) == "Kernel execution failed: Conflict: A2A escrow was modified concurrently"
    assert [shop.count(t) for t in ("kernel_receipts", "kernel_outbox", "kernel_receipt_audit_log")] == before
    assert shop.escrow_row(eid)["status"] == "created"
    execute(shop.db, "DROP TRIGGER block")
    assert run(shop.commerce, env)["status"] == "succeeded"


def test_fund_waits_for_a_held_write_lock(shop):
    eid = shop.escrow("created")
    con = sqlite3.connect(shop.db, isolation_level=None, check_same_thread=False)
    con.execute("BEGIN IMMEDIATE")
    timer = threading.Timer(1.0, lambda: con.execute("COMMIT"))
    timer.start()
    try:
        r = shop.run("a2a.escrow.fund", {"escrow_id": eid})
    finally:
        timer.join()
        con.close()
    assert r["status"] == "succeeded"


def test_audit_chain_recomputes(shop):
    _, did = shop.dispute()
    shop.run("a2a.dispute.evidence.submit", {"dispute_id": did, "submitted_by": BUYER, "evidence_type": "t",
                                             "title": "t", "content": "c"})
    shop.resolve(did, "split", buyer_amount="40", seller_amount="60.0")
    entries = query(shop.db, "SELECT previous_audit_hash, request_hash, audit_hash, receipt "
                             "FROM kernel_receipt_audit_log ORDER BY sequence")
    assert len(entries) == 5
    previous = None
    for stored_previous, rh, ah, receipt in entries:
        link = {"algorithm": "sha256-jcs-v1", "previous_audit_hash": previous, "request_hash": rh,
                "receipt": json.loads(receipt)}
        assert stored_previous == previous
        assert hashlib.sha256(canonical(link).encode()).hexdigest() == ah
        previous = ah


def test_default_policy_names_both_missing_scopes(shop):
    r = run(shop.commerce, envelope("a2a.escrow.refund", {"escrow_id": "x"}, who={"id": BUYER, "kind": "integration"},
                                    store=None))
    rejected(r, "kernel.policy_denied", "policy denied command: policy.tenant_required, policy.store_required")


def test_deadline_wins_over_policy_denial(shop):
    r = run(shop.commerce, envelope("a2a.escrow.fund", {"escrow_id": "x"}, deadline="2020-01-01T00:00:00Z"),
            {"version": "v1", "commands": {}})
    rejected(r, "kernel.deadline_exceeded", "command deadline elapsed before execution")


def test_replay_is_answered_after_the_policy_changed(shop):
    eid = shop.escrow()
    env = envelope("a2a.escrow.release", {"escrow_id": eid}, key="k")
    first = run(shop.commerce, env)
    assert first["status"] == "succeeded"
    assert run(shop.commerce, env, {"version": "v2", "commands": {}}) == first


SAMPLE_CAPS = {"a2a.escrow.create": "escrow.create", "a2a.escrow.fund": "escrow.fund",
               "a2a.escrow.release": "escrow.release", "a2a.escrow.refund": "escrow.refund",
               "a2a.escrow.dispute": "escrow.flag", "a2a.dispute.file": "dispute.file",
               "a2a.dispute.evidence.submit": "dispute.evidence", "a2a.dispute.resolve": "dispute.resolve"}


@pytest.mark.parametrize("command_type", TYPES)
def test_shipped_sample_policy_refuses_without_capability(shop, command_type):
    import os
    path = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "escrow_policy.json")
    with open(path) as f:
        policy = json.load(f)
    payload = payload_for(shop, command_type)
    r = run(shop.commerce, envelope(command_type, payload), policy)
    rejected(r, "kernel.policy_denied", "policy denied command: policy.capability_missing:" + SAMPLE_CAPS[command_type])
