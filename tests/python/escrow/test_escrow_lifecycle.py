"""The escrow transition table, read both ways: every command against every
stored status, then expiry, scope and a damaged row."""
import time

import pytest

from escrow_support import (BUYER, BUYER_AGENT, OPERATOR, SELLER, commerce, create, db_path, envelope,  # noqa: F401
                            escrow_row, execute, file_payload, funded, instant, outbox, query, refused, run,
                            seed_escrow)

STATUSES = ("created", "funded", "active", "released", "refunded", "disputed", "resolved", "expired")

# command: (payload builder, principal, statuses it accepts, status after, refusal code, refusal text, aggregate id
# on refusal)
COMMANDS = {
    "a2a.escrow.fund": (lambda e: {"escrow_id": e}, OPERATOR, {"created"}, "active",
                        "commerce.a2a.escrow_not_fundable", "cannot fund escrow in {} status or after expiry", False),
    "a2a.escrow.release": (lambda e: {"escrow_id": e}, OPERATOR, {"funded", "active"}, "released",
                           "commerce.a2a.escrow_not_releasable", "cannot release escrow in {} status", True),
    "a2a.escrow.refund": (lambda e: {"escrow_id": e, "reason": "late"}, OPERATOR,
                          {"created", "funded", "active", "disputed"}, "refunded",
                          "commerce.a2a.escrow_not_refundable", "cannot refund escrow in {} status", True),
    "a2a.escrow.dispute": (lambda e: {"escrow_id": e, "reason": "late"}, OPERATOR, {"funded", "active"}, "disputed",
                           "commerce.a2a.escrow_not_disputable", "cannot dispute escrow in {} status", True),
    "a2a.dispute.file": (file_payload, BUYER_AGENT, {"funded", "active"}, "disputed",
                         "commerce.a2a.escrow_not_disputable", "cannot file dispute for escrow in {} status", True),
}


@pytest.mark.parametrize("status", STATUSES)
@pytest.mark.parametrize("command_type", sorted(COMMANDS))
def test_each_command_moves_exactly_its_from_statuses(commerce, db_path, command_type, status):
    build, principal, accepted, after, code, text, with_id = COMMANDS[command_type]
    escrow_id = seed_escrow(db_path, status)
    receipt = execute(commerce, command_type, build(escrow_id), principal)
    if status in accepted:
        assert receipt["status"] == "succeeded", receipt
        assert escrow_row(db_path, escrow_id) == (after,)
        assert len(receipt["event_ids"]) == 1
    else:
        assert refused(receipt) == (code, text.format(status), escrow_id if with_id else None)
        assert escrow_row(db_path, escrow_id, "status, updated_at") == (status, "2026-01-01T00:00:00+00:00")
        assert query(db_path, "SELECT count(*) FROM kernel_outbox")[0][0] == 0


def test_fund_stamps_funded_at_and_its_event_names_no_amount(commerce, db_path):
    escrow_id = create(commerce, amount="5.0")
    receipt = execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})
    escrow = receipt["result"]
    assert escrow["status"] == "active" and escrow["funded_at"] == escrow["updated_at"]
    row = escrow_row(db_path, escrow_id, "funded_at, updated_at")
    assert row[0] == row[1] and row[0].endswith("+00:00")
    _, _, _, event = outbox(db_path, receipt["event_ids"][0])
    assert event == {"escrow_id": escrow_id, "quote_id": None, "payment_id": None, "buyer_address": BUYER,
                     "seller_address": SELLER, "amount_decimal": "5.0", "asset": "USDC", "network": "base",
                     "status": "active", "reason": None}


def test_release_event_carries_the_legacy_amount_as_text(commerce, db_path):
    escrow_id = funded(commerce, amount="12.50")
    receipt = execute(commerce, "a2a.escrow.release", {"escrow_id": escrow_id})
    assert receipt["result"]["released_at"] == receipt["result"]["updated_at"]
    event_type, _, _, event = outbox(db_path, receipt["event_ids"][0])
    assert event_type == "a2a.escrow_released.v1"
    assert (event["amount"], event["amount_decimal"], event["status"]) == ("125", "12.50", "released")


def test_refund_event_carries_the_reason_and_no_amount(commerce, db_path):
    escrow_id = create(commerce)
    receipt = execute(commerce, "a2a.escrow.refund", {"escrow_id": escrow_id, "reason": ""})
    _, _, _, event = outbox(db_path, receipt["event_ids"][0])
    assert event["reason"] == "" and "amount" not in event and event["status"] == "refunded"


def test_past_expiry_refuses_release_but_not_refund(commerce, db_path):
    escrow_id = funded(commerce, expires_at=instant(seconds=2))
    time.sleep(3)
    release = execute(commerce, "a2a.escrow.release", {"escrow_id": escrow_id})
    assert refused(release) == ("commerce.a2a.escrow_expired", "escrow has reached its expiry and must be refunded",
                                escrow_id)
    assert escrow_row(db_path, escrow_id) == ("active",)
    refund = execute(commerce, "a2a.escrow.refund", {"escrow_id": escrow_id})
    assert refund["status"] == "succeeded" and refund["result"]["status"] == "refunded"


def test_an_expired_created_escrow_cannot_be_funded(commerce, db_path):
    escrow_id = seed_escrow(db_path, "created", expires_at="2020-01-01T00:00:00+00:00")
    receipt = execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})
    assert refused(receipt) == ("commerce.a2a.escrow_not_fundable",
                                "cannot fund escrow in created status or after expiry", None)


@pytest.mark.parametrize("command_type", ["a2a.escrow.fund", "a2a.escrow.release", "a2a.escrow.refund"])
@pytest.mark.parametrize(("tenant", "store"), [("t1", "s2"), ("t2", "s1")])
def test_an_escrow_of_another_scope_is_not_found(commerce, db_path, command_type, tenant, store):
    escrow_id = seed_escrow(db_path, "active" if command_type != "a2a.escrow.fund" else "created")
    principal = dict(OPERATOR, tenant_id=tenant)
    receipt = execute(commerce, command_type, {"escrow_id": escrow_id}, principal, store=store)
    assert refused(receipt) == ("commerce.a2a.escrow_not_found", "A2A escrow does not exist", None)


@pytest.mark.parametrize(("escrow_id", "extra", "message"), [
    (" \t", {}, "escrow_id is required"),
    (" \t", {"expected_version": 3}, "escrow_id is required"),
    ("x", {"expected_version": 0}, "A2A escrows do not expose an aggregate version"),
])
def test_blank_id_comes_before_the_expected_version(commerce, escrow_id, extra, message):
    receipt = run(commerce, envelope("a2a.escrow.release", {"escrow_id": escrow_id}, **extra))
    assert receipt["error_message"] == message and receipt["aggregate_id"] is None


def test_an_id_with_blanks_around_it_is_looked_up_as_given(commerce, db_path):
    escrow_id = seed_escrow(db_path, "created")
    receipt = execute(commerce, "a2a.escrow.fund", {"escrow_id": " " + escrow_id})
    assert refused(receipt)[0] == "commerce.a2a.escrow_not_found"


def test_a_stored_status_outside_the_eight_fails_without_a_receipt(commerce, db_path):
    escrow_id = seed_escrow(db_path, "pending")
    env = envelope("a2a.escrow.fund", {"escrow_id": escrow_id})
    with pytest.raises(RuntimeError, match="Matching variant not found"):
        run(commerce, env)
    assert query(db_path, "SELECT count(*) FROM kernel_receipts WHERE idempotency_key = ?", env["idempotency_key"]) == [
        (0,)]
    assert query(db_path, "SELECT count(*) FROM kernel_receipt_audit_log")[0][0] == 0


def test_a_mixed_case_status_loads_as_its_status(commerce, db_path):
    escrow_id = seed_escrow(db_path, "Funded")
    receipt = execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})
    assert refused(receipt) == ("commerce.a2a.escrow_not_fundable",
                                "cannot fund escrow in funded status or after expiry", None)


def test_preview_of_a_release_changes_nothing(commerce, db_path):
    escrow_id = funded(commerce)
    before = escrow_row(db_path, escrow_id, "*")
    receipt = execute(commerce, "a2a.escrow.release", {"escrow_id": escrow_id}, mode="preview")
    assert receipt["status"] == "previewed" and receipt["aggregate_id"] == escrow_id
    assert receipt["result"]["status"] == "released" and receipt["event_ids"] == []
    assert escrow_row(db_path, escrow_id, "*") == before
    assert query(db_path, "SELECT count(*) FROM kernel_outbox WHERE event_type = 'a2a.escrow_released.v1'") == [(0,)]
