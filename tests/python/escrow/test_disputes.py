"""Filing, evidence and resolution of disputes: derived ids, the party
checks, deadlines, limits, the four outcomes and the escrow they move."""
import copy
import hashlib

import pytest

from escrow_support import (ARBITER, BUYER, BUYER_AGENT, SELLER, SELLER_AGENT, commerce, db_path, envelope,  # noqa: F401
                            escrow_row, execute, file_payload, filed, funded, outbox, query, refused, request_hash,
                            resolve, run)


def dispute_row(db_path, dispute_id, columns="status"):
    return query(db_path, "SELECT %s FROM a2a_disputes WHERE id = ?" % columns, dispute_id)[0]


def evidence_payload(dispute_id, submitted_by=BUYER, **changes):
    payload = {"dispute_id": dispute_id, "submitted_by": submitted_by, "evidence_type": "tracking",
               "title": "Carrier record", "content": "no scan since March"}
    payload.update(changes)
    return payload


# ---- filing

def test_filed_dispute_id_is_its_request_hash_and_it_freezes_the_escrow(commerce, db_path):
    escrow_id = funded(commerce, amount="12.50", quote_id="q-9")
    # Deadlines written as the kernel writes instants (Z, 0/3/6/9 digits), so the payload is its own hash form.
    payload = file_payload(escrow_id, reason="  never arrived ", category=" late ", metadata={"z": 1, "a": None},
                           evidence_deadline="2099-01-01T00:00:00Z", review_deadline="2099-01-02T00:00:00.250Z")
    env = envelope("a2a.dispute.file", payload, BUYER_AGENT)
    receipt = run(commerce, env)
    dispute = receipt["result"]
    assert dispute["id"] == "dsp_" + request_hash(env, payload)[:32] and len(dispute["id"]) == 36
    assert (receipt["aggregate_type"], receipt["aggregate_id"]) == ("a2a_dispute", dispute["id"])
    assert (dispute["claimant_address"], dispute["respondent_address"]) == (BUYER, SELLER)
    assert (dispute["reason"], dispute["category"]) == ("never arrived", "late")
    assert (dispute["amount"], dispute["asset"], dispute["quote_id"]) == ("12.50", "USDC", "q-9")
    assert all(dispute[k] is None for k in ("resolution_type", "buyer_amount", "seller_amount", "resolution_note",
                                              "resolved_by", "resolved_at"))
    status, dispute_id, disputed_at, updated_at = escrow_row(db_path, escrow_id,
                                                             "status, dispute_id, disputed_at, updated_at")
    assert (status, dispute_id) == ("disputed", dispute["id"])
    created_at, dispute_updated, metadata = dispute_row(db_path, dispute["id"], "created_at, updated_at, metadata")
    assert disputed_at == updated_at == created_at == dispute_updated
    assert metadata == '{"a":null,"z":1}'
    event_type, aggregate_type, aggregate_id, event = outbox(db_path, receipt["event_ids"][0])
    assert (event_type, aggregate_type, aggregate_id) == ("a2a.dispute_filed.v1", "a2a_dispute", dispute["id"])
    assert event == {"amount_decimal": "12.50", "asset": "USDC", "category": "late", "claimant_address": BUYER,
                     "dispute_id": dispute["id"], "escrow_id": escrow_id, "respondent_address": SELLER,
                     "status": "filed"}


def test_the_seller_files_against_the_buyer(commerce):
    escrow_id = funded(commerce)
    receipt = execute(commerce, "a2a.dispute.file", file_payload(escrow_id, SELLER), SELLER_AGENT)
    assert receipt["result"]["respondent_address"] == BUYER


def test_preview_names_the_dispute_the_apply_stores(commerce, db_path):
    escrow_id = funded(commerce)
    env = envelope("a2a.dispute.file", file_payload(escrow_id), BUYER_AGENT, key="file-1", mode="preview")
    preview = run(commerce, env)
    assert preview["status"] == "previewed" and preview["aggregate_id"] == preview["result"]["id"]
    assert query(db_path, "SELECT count(*) FROM a2a_disputes") == [(0,)]
    applied = run(commerce, dict(env, mode="apply"))
    assert applied["status"] == "succeeded" and applied["result"]["id"] == preview["result"]["id"]


def test_the_same_filing_under_a_new_key_meets_a_disputed_escrow(commerce):
    escrow_id = funded(commerce)
    payload = file_payload(escrow_id)
    first = execute(commerce, "a2a.dispute.file", payload, BUYER_AGENT)
    again = execute(commerce, "a2a.dispute.file", payload, BUYER_AGENT)
    assert first["status"] == "succeeded"
    assert refused(again) == ("commerce.a2a.escrow_not_disputable",
                              "cannot file dispute for escrow in disputed status", escrow_id)


@pytest.mark.parametrize(("principal", "claimant", "changes", "code", "message", "on_escrow"), [
    (dict(BUYER_AGENT, kind="human", delegated_by=None), BUYER, {}, "kernel.actor_mismatch",
     "principal or delegator must control the claimant address", False),
    (dict(BUYER_AGENT, delegated_by="0xBUYER"), BUYER, {}, "kernel.actor_mismatch",
     "principal or delegator must control the claimant address", False),
    (dict(BUYER_AGENT, id=BUYER, delegated_by="someone"), BUYER, {}, None, None, False),
    (dict(BUYER_AGENT, delegated_by="0xBUYER"), "0xBUYER", {}, "commerce.a2a.dispute.claimant_not_participant",
     "claimant must be the escrow buyer or seller", True),
    (BUYER_AGENT, BUYER, {"evidence_deadline": "2020-01-01T00:00:00Z"}, "commerce.a2a.dispute.invalid_deadlines",
     "evidence_deadline must be in the future and precede review_deadline", False),
    (BUYER_AGENT, BUYER, {"evidence_deadline": "2099-01-01T00:00:00Z", "review_deadline": "2099-01-01T00:00:00Z"},
     "commerce.a2a.dispute.invalid_deadlines", "evidence_deadline must be in the future and precede review_deadline",
     False),
    (BUYER_AGENT, BUYER, {"category": " "}, "commerce.a2a.dispute.validation_failed",
     "claimant_address, reason, and category are required", False),
    (BUYER_AGENT, BUYER, {"escrow_id": ""}, "commerce.a2a.escrow.validation_failed", "escrow_id is required", False),
])
def test_filing_checks(commerce, db_path, principal, claimant, changes, code, message, on_escrow):
    escrow_id = funded(commerce)
    payload = dict(file_payload(escrow_id, claimant), **changes)
    receipt = execute(commerce, "a2a.dispute.file", payload, principal)
    if code is None:
        assert receipt["status"] == "succeeded"
        return
    assert refused(receipt) == (code, message, escrow_id if on_escrow else None)
    assert escrow_row(db_path, escrow_id) == ("active",)
    assert query(db_path, "SELECT count(*) FROM a2a_disputes") == [(0,)]


def test_an_escrow_of_another_store_is_not_found_in_the_command_scope(commerce):
    escrow_id = funded(commerce)
    receipt = execute(commerce, "a2a.dispute.file", file_payload(escrow_id), BUYER_AGENT, store="s2")
    assert refused(receipt) == ("commerce.a2a.escrow_not_found", "A2A escrow does not exist in the command scope", None)


# ---- evidence

def test_evidence_is_hashed_named_by_its_request_and_opens_the_evidence_period(commerce, db_path):
    _, dispute_id = filed(commerce)
    payload = evidence_payload(dispute_id, SELLER, title="  Proof  ", content=" ")
    env = envelope("a2a.dispute.evidence.submit", payload, SELLER_AGENT)
    receipt = run(commerce, env)
    evidence = receipt["result"]
    assert evidence["id"] == "evd_" + request_hash(env, dict(payload, description=None))[:32]
    assert (receipt["aggregate_type"], receipt["aggregate_id"]) == ("a2a_dispute_evidence", dispute_id)
    assert evidence["content_hash"] == "sha256:" + hashlib.sha256(b" ").hexdigest()
    assert (evidence["title"], evidence["content"], evidence["description"]) == ("Proof", " ", None)
    assert dispute_row(db_path, dispute_id) == ("evidence_period",)
    event_type, aggregate_type, aggregate_id, event = outbox(db_path, receipt["event_ids"][0])
    assert (event_type, aggregate_type, aggregate_id) == ("a2a.dispute_evidence_submitted.v1", "a2a_dispute",
                                                          dispute_id)
    assert event == {"content_hash": evidence["content_hash"], "dispute_id": dispute_id, "evidence_id": evidence["id"],
                     "evidence_type": "tracking", "submitted_by": SELLER, "title": "Proof"}


@pytest.mark.parametrize(("changes", "code", "message"), [
    ({"title": "t" * 256, "content": "c" * 1048576}, None, None),
    ({"title": "t" * 257}, "commerce.a2a.dispute.evidence.too_large",
     "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"title": "\u20ac" * 100}, "commerce.a2a.dispute.evidence.too_large",
     "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"content": "c" * 1048577}, "commerce.a2a.dispute.evidence.too_large",
     "evidence title is limited to 256 bytes and content to 1 MiB"),
    ({"content": ""}, "commerce.a2a.dispute.evidence.validation_failed",
     "submitted_by, evidence_type, title, and content are required"),
    ({"evidence_type": " "}, "commerce.a2a.dispute.evidence.validation_failed",
     "submitted_by, evidence_type, title, and content are required"),
    ({"submitted_by": "0xBUYER"}, "kernel.actor_mismatch",
     "principal or delegator must control the evidence submitter address"),
    ({"dispute_id": " "}, "commerce.a2a.escrow.validation_failed", "escrow_id is required"),
])
def test_evidence_checks(commerce, db_path, changes, code, message):
    _, dispute_id = filed(commerce)
    receipt = execute(commerce, "a2a.dispute.evidence.submit", dict(evidence_payload(dispute_id), **changes),
                      BUYER_AGENT)
    if code is None:
        assert receipt["status"] == "succeeded"
        return
    assert refused(receipt) == (code, message, None)
    assert query(db_path, "SELECT count(*) FROM a2a_dispute_evidence") == [(0,)]


def test_evidence_after_the_deadline_or_an_escalation_is_closed(commerce, db_path):
    _, late = filed(commerce)
    query(db_path, "UPDATE a2a_disputes SET evidence_deadline = '2020-01-01T00:00:00+00:00' WHERE id = ?", late)
    receipt = execute(commerce, "a2a.dispute.evidence.submit", evidence_payload(late), BUYER_AGENT)
    assert refused(receipt) == ("commerce.a2a.dispute.evidence_closed", "evidence is closed for this dispute", late)

    _, escalated = filed(commerce)
    assert resolve(commerce, escalated, "escalated")["status"] == "succeeded"
    receipt = execute(commerce, "a2a.dispute.evidence.submit", evidence_payload(escalated), BUYER_AGENT)
    assert refused(receipt) == ("commerce.a2a.dispute.evidence_closed", "evidence is closed for this dispute",
                                escalated)


def test_a_delegate_of_a_stranger_is_no_participant(commerce):
    _, dispute_id = filed(commerce)
    stranger = dict(BUYER_AGENT, delegated_by="0xstranger")
    receipt = execute(commerce, "a2a.dispute.evidence.submit", evidence_payload(dispute_id, "0xstranger"), stranger)
    assert refused(receipt) == ("commerce.a2a.dispute.submitter_not_participant",
                                "evidence submitter must be a dispute participant", dispute_id)


def test_the_same_evidence_under_a_new_key_is_a_plain_conflict(commerce, db_path):
    _, dispute_id = filed(commerce)
    payload = evidence_payload(dispute_id)
    assert execute(commerce, "a2a.dispute.evidence.submit", payload, BUYER_AGENT)["status"] == "succeeded"
    env = envelope("a2a.dispute.evidence.submit", payload, BUYER_AGENT)
    with pytest.raises(RuntimeError, match="^Kernel execution failed: Conflict: UNIQUE constraint failed: a2a_dispute_evidence.id"):
        run(commerce, env)
    assert query(db_path, "SELECT count(*) FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [(0,)]


# ---- resolution

@pytest.mark.parametrize(("resolution_type", "extra", "buyer", "seller", "escrow_status", "released"), [
    ("full_refund", {}, "100.00", "0", "refunded", False),
    ("release_to_seller", {}, "0", "100.00", "released", True),
    ("split", {"buyer_amount": 40, "seller_amount": "60.0"}, "40", "60.0", "resolved", True),
    ("split", {"buyer_amount": "0", "seller_amount": "100.00"}, "0", "100.00", "resolved", True),
])
def test_outcomes_move_dispute_and_escrow(commerce, db_path, resolution_type, extra, buyer, seller, escrow_status,
                                          released):
    escrow_id, dispute_id = filed(commerce)
    receipt = resolve(commerce, dispute_id, resolution_type, note="decided", **extra)
    assert receipt["status"] == "succeeded" and receipt["aggregate_id"] == dispute_id
    dispute, escrow = receipt["result"]["dispute"], receipt["result"]["escrow"]
    assert (dispute["status"], dispute["buyer_amount"], dispute["seller_amount"]) == ("resolved", buyer, seller)
    assert (dispute["resolved_by"], dispute["resolution_note"]) == (ARBITER["id"], "decided")
    assert dispute["resolved_at"] == dispute["updated_at"] == escrow["updated_at"]
    assert escrow["status"] == escrow_status
    assert (escrow["released_at"] == escrow["updated_at"]) if released else escrow["released_at"] is None
    row = dispute_row(db_path, dispute_id, "status, resolution_type, buyer_amount_decimal, seller_amount_decimal")
    assert row == ("resolved", resolution_type, buyer, seller)
    assert escrow_row(db_path, escrow_id, "status, released_at IS NOT NULL") == (escrow_status, int(released))
    first, second = receipt["event_ids"]
    assert outbox(db_path, first)[:3] == ("a2a.dispute_resolved.v1", "a2a_dispute", dispute_id)
    event_type, aggregate_type, aggregate_id, event = outbox(db_path, second)
    assert (event_type, aggregate_type, aggregate_id) == ("a2a.escrow_dispute_resolved.v1", "a2a_escrow", escrow_id)
    assert event == {"amount_decimal": "100.00", "asset": "USDC", "buyer_amount_decimal": buyer,
                     "dispute_id": dispute_id, "escrow_id": escrow_id, "seller_amount_decimal": seller,
                     "status": escrow_status}


def test_escalation_keeps_the_escrow_frozen_and_a_later_decision_stands(commerce, db_path):
    escrow_id, dispute_id = filed(commerce)
    receipt = resolve(commerce, dispute_id, "escalated", note="to the panel")
    dispute = receipt["result"]["dispute"]
    assert (dispute["status"], dispute["resolved_at"], dispute["buyer_amount"]) == ("escalated", None, None)
    (event_id,) = receipt["event_ids"]
    assert outbox(db_path, event_id)[0] == "a2a.dispute_escalated.v1"
    assert escrow_row(db_path, escrow_id) == ("disputed",)
    final = resolve(commerce, dispute_id, "full_refund")
    assert final["status"] == "succeeded" and final["result"]["dispute"]["resolution_note"] is None
    again = resolve(commerce, dispute_id, "full_refund")
    assert refused(again) == ("commerce.a2a.dispute_not_resolvable", "cannot resolve dispute in resolved status",
                              dispute_id)


@pytest.mark.parametrize(("resolution_type", "extra", "code", "message"), [
    ("split", {"buyer_amount": "40", "seller_amount": "59.99"}, "commerce.a2a.dispute.allocations_do_not_balance",
     "buyer and seller allocations must be non-negative and sum exactly to escrow amount"),
    ("split", {"buyer_amount": "-1", "seller_amount": "101.00"}, "commerce.a2a.dispute.allocations_do_not_balance",
     "buyer and seller allocations must be non-negative and sum exactly to escrow amount"),
    ("split", {"buyer_amount": "40"}, "commerce.a2a.dispute.invalid_allocations",
     "split requires both exact allocations; other outcomes forbid allocations"),
    ("full_refund", {"buyer_amount": "100"}, "commerce.a2a.dispute.invalid_allocations",
     "split requires both exact allocations; other outcomes forbid allocations"),
    ("full_refund", {"note": "x" * 2001}, "commerce.a2a.dispute.resolution_note_too_large",
     "resolution note is limited to 2000 bytes"),
    ("full_refund", {"note": "\u20ac" * 700}, "commerce.a2a.dispute.resolution_note_too_large",
     "resolution note is limited to 2000 bytes"),
    ("full_refund", {"note": "x" * 2000}, None, None),
])
def test_resolution_checks(commerce, db_path, resolution_type, extra, code, message):
    escrow_id, dispute_id = filed(commerce)
    receipt = resolve(commerce, dispute_id, resolution_type, **extra)
    if code is None:
        assert receipt["status"] == "succeeded"
        return
    on_dispute = code == "commerce.a2a.dispute.allocations_do_not_balance"
    assert refused(receipt) == (code, message, dispute_id if on_dispute else None)
    assert dispute_row(db_path, dispute_id) == ("filed",)
    assert escrow_row(db_path, escrow_id) == ("disputed",)


def test_an_escrow_refunded_meanwhile_is_no_longer_frozen_by_the_dispute(commerce, db_path):
    escrow_id, dispute_id = filed(commerce)
    assert execute(commerce, "a2a.escrow.refund", {"escrow_id": escrow_id})["status"] == "succeeded"
    assert dispute_row(db_path, dispute_id) == ("filed",)
    receipt = resolve(commerce, dispute_id, "release_to_seller")
    assert refused(receipt) == ("commerce.a2a.dispute.escrow_state_mismatch", "escrow is not frozen by this dispute",
                                dispute_id)
    assert escrow_row(db_path, escrow_id) == ("refunded",)


def test_a_dispute_of_another_store_is_not_found(commerce):
    _, dispute_id = filed(commerce)
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"},
                      ARBITER, store="s2")
    assert refused(receipt) == ("commerce.a2a.dispute_not_found", "A2A dispute does not exist in the command scope",
                                None)


def test_preview_of_a_resolution_writes_only_its_receipt(commerce, db_path):
    escrow_id, dispute_id = filed(commerce)
    before = (dispute_row(db_path, dispute_id, "*"), escrow_row(db_path, escrow_id, "*"))
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "split",
                                                        "buyer_amount": "50", "seller_amount": "50.00"},
                      ARBITER, mode="preview")
    assert receipt["status"] == "previewed" and receipt["result"]["escrow"]["status"] == "resolved"
    assert (dispute_row(db_path, dispute_id, "*"), escrow_row(db_path, escrow_id, "*")) == before
    assert query(db_path, "SELECT count(*) FROM kernel_outbox WHERE aggregate_type = 'a2a_dispute'") == [(1,)]


def test_a_resolution_replays_through_its_reader(commerce):
    _, dispute_id = filed(commerce)
    env = envelope("a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "split",
                                           "buyer_amount": 12.5, "seller_amount": "87.50"}, ARBITER)
    first = run(commerce, env)
    assert first["result"]["dispute"]["buyer_amount"] == "12.5"
    assert run(commerce, copy.deepcopy(env)) == first


def test_a_dispute_whose_escrow_left_the_scope_is_a_storage_fault(commerce, db_path):
    escrow_id, dispute_id = filed(commerce)
    query(db_path, "UPDATE a2a_escrows SET store_id = 's9' WHERE id = ?", escrow_id)
    env = envelope("a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"}, ARBITER)
    with pytest.raises(RuntimeError, match="^Kernel execution failed: Database error: scoped dispute references a "
                                           "missing escrow$"):
        run(commerce, env)
    assert query(db_path, "SELECT count(*) FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [(0,)]
