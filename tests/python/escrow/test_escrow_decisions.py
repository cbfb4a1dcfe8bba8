"""The rulings the escrow commands make where the text leaves a gap or an
unsafe choice: a complete scope, resolution by a third party, and the sample
policy's capabilities."""
import json
import pathlib

import pytest

from escrow_support import (ARBITER, BUYER, BUYER_AGENT, CAPABILITIES, OPERATOR, SELLER, commerce, create_payload,  # noqa: F401
                            db_path, envelope, escrow_row, file_payload, filed, query, refused, resolve, run,
                            seed_escrow)

SAMPLE_POLICY = json.loads((pathlib.Path(__file__).resolve().parents[3] / "examples" / "escrow_policy.json").read_text())
WAIVING = {"version": "v1", "commands": {name: {"requires_tenant": False, "requires_store": False}
                                         for name in CAPABILITIES}}


def payloads(escrow_id, dispute_id):
    return {
        "a2a.escrow.create": create_payload(),
        "a2a.escrow.fund": {"escrow_id": escrow_id},
        "a2a.escrow.release": {"escrow_id": escrow_id},
        "a2a.escrow.refund": {"escrow_id": escrow_id},
        "a2a.escrow.dispute": {"escrow_id": escrow_id, "reason": "late"},
        "a2a.dispute.file": file_payload(escrow_id),
        "a2a.dispute.evidence.submit": {"dispute_id": dispute_id, "submitted_by": BUYER, "evidence_type": "log",
                                        "title": "t", "content": "c"},
        "a2a.dispute.resolve": {"dispute_id": dispute_id, "resolution_type": "full_refund"},
    }


@pytest.mark.parametrize(("tenant", "store"), [("", "s1"), ("  ", "s1"), (None, "s1"), ("t1", ""), ("t1", None)])
@pytest.mark.parametrize("command_type", sorted(CAPABILITIES))
def test_a_policy_waiving_the_scope_does_not_open_an_empty_one(commerce, db_path, command_type, tenant, store):
    # An escrow and a dispute stored under the empty scope: without the ruling
    # an empty tenant and store would find and change them.
    escrow_id = seed_escrow(db_path, "funded" if command_type != "a2a.escrow.fund" else "created",
                            tenant=tenant or "", store=store or "")
    dispute_id = "dsp_" + "0" * 32
    query(db_path, "INSERT INTO a2a_disputes (id, tenant_id, store_id, escrow_id, claimant_address, "
                   "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, review_deadline, "
                   "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'r', 'c', '100.00', 'USDC', "
                   "'2099-01-01T00:00:00+00:00', '2099-02-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', "
                   "'2026-01-01T00:00:00+00:00')", dispute_id, tenant or "", store or "", escrow_id, BUYER, SELLER)
    principal = dict(BUYER_AGENT if "dispute." in command_type and "resolve" not in command_type else ARBITER)
    if tenant is None:
        principal.pop("tenant_id")
    else:
        principal["tenant_id"] = tenant
    env = envelope(command_type, payloads(escrow_id, dispute_id)[command_type], principal)
    if store is None:
        del env["store_id"]
    else:
        env["store_id"] = store
    before = (query(db_path, "SELECT * FROM a2a_escrows"), query(db_path, "SELECT * FROM a2a_disputes"))
    receipt = run(commerce, env, WAIVING)
    assert refused(receipt) == ("commerce.a2a.escrow.validation_failed",
                                "command scope requires tenant_id and store_id", None)
    assert (query(db_path, "SELECT * FROM a2a_escrows"), query(db_path, "SELECT * FROM a2a_disputes")) == before
    assert query(db_path, "SELECT status FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [("rejected",)]


def test_a_scope_refusal_still_replays_an_earlier_receipt(commerce, db_path):
    env = envelope("a2a.escrow.create", create_payload(), dict(OPERATOR, tenant_id=""))
    first = run(commerce, env, WAIVING)
    assert run(commerce, env, WAIVING) == first
    assert query(db_path, "SELECT count(*) FROM kernel_receipt_audit_log") == [(1,)]


@pytest.mark.parametrize("resolver", [
    dict(ARBITER, id=BUYER),                      # the claimant itself
    dict(BUYER_AGENT),                            # an agent acting for the claimant
    dict(ARBITER, id="agent-x", delegated_by=SELLER),  # an agent acting for the respondent
    dict(ARBITER, id=SELLER),
])
def test_no_party_resolves_its_own_dispute(commerce, db_path, resolver):
    escrow_id, dispute_id = filed(commerce)
    receipt = resolve(commerce, dispute_id, "split", resolver, buyer_amount="100.00", seller_amount="0")
    assert refused(receipt) == ("kernel.actor_mismatch", "dispute participants cannot resolve their own dispute",
                                dispute_id)
    assert query(db_path, "SELECT status, resolution_type FROM a2a_disputes") == [("filed", None)]
    assert escrow_row(db_path, escrow_id) == ("disputed",)


def test_the_participant_refusal_comes_before_the_status_test(commerce, db_path):
    _, dispute_id = filed(commerce)
    query(db_path, "UPDATE a2a_disputes SET status = 'cancelled' WHERE id = ?", dispute_id)
    receipt = resolve(commerce, dispute_id, "full_refund", BUYER_AGENT)
    assert refused(receipt)[0] == "kernel.actor_mismatch"


@pytest.mark.parametrize("command_type", sorted(CAPABILITIES))
def test_the_sample_policy_wants_each_command_s_capability(commerce, db_path, command_type):
    escrow_id = seed_escrow(db_path, "funded")
    capability = SAMPLE_POLICY["commands"][command_type]["required_capabilities"][0]
    principal = dict(BUYER_AGENT, capabilities=[c for c in CAPABILITIES.values() if c != capability])
    env = envelope(command_type, payloads(escrow_id, "dsp_x")[command_type], principal)
    receipt = run(commerce, env, SAMPLE_POLICY)
    assert refused(receipt) == ("kernel.policy_denied", "policy denied command: policy.capability_missing:" + capability,
                                None)
    assert receipt["policy"]["policy_version"] == "escrow-v1"
    granted = run(commerce, envelope(command_type, payloads(escrow_id, "dsp_x")[command_type],
                                     dict(principal, capabilities=[capability])), SAMPLE_POLICY)
    assert granted["error_code"] != "kernel.policy_denied"


def test_legacy_rows_are_open_to_the_legacy_scope_unless_the_policy_lists_tenants(commerce, db_path):
    escrow_id = seed_escrow(db_path, "active", tenant="legacy", store="legacy")
    legacy = dict(OPERATOR, tenant_id="legacy")
    listed = {"version": "v1", "commands": {"a2a.escrow.refund": {"allowed_tenant_ids": ["t1"]}}}
    receipt = run(commerce, envelope("a2a.escrow.refund", {"escrow_id": escrow_id}, legacy, store="legacy"), listed)
    assert refused(receipt) == ("kernel.policy_denied", "policy denied command: policy.tenant_not_allowed", None)
    receipt = run(commerce, envelope("a2a.escrow.refund", {"escrow_id": escrow_id}, legacy, store="legacy"))
    assert receipt["status"] == "succeeded" and escrow_row(db_path, escrow_id) == ("refunded",)


def test_an_unknown_resolution_type_in_a_row_fails_the_load_without_a_receipt(commerce, db_path):
    _, dispute_id = filed(commerce)
    query(db_path, "UPDATE a2a_disputes SET resolution_type = 'partial' WHERE id = ?", dispute_id)
    env = envelope("a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"}, ARBITER)
    with pytest.raises(RuntimeError, match="Conversion error from type Text at index: 12, Matching variant not found"):
        run(commerce, env)
    assert query(db_path, "SELECT count(*) FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [(0,)]
    assert query(db_path, "SELECT status FROM a2a_disputes") == [("filed",)]
