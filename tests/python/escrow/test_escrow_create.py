"""a2a.escrow.create: the stored row and its event, the legacy integer
amount, the face checks in their order, replay, conflict, preview."""
import pytest

from escrow_support import (BUYER, SELLER, commerce, create_payload, db_path, envelope, execute, outbox, query,  # noqa: F401
                            refused, run)


def test_created_escrow_keeps_the_amount_text_and_writes_one_event(commerce, db_path):
    payload = create_payload(amount="12.50", metadata={"b": 1, "a": 2}, quote_id="q-1")
    receipt = execute(commerce, "a2a.escrow.create", payload)
    escrow = receipt["result"]
    assert receipt["status"] == "succeeded" and receipt["retry"] == "same_key"
    assert receipt["aggregate_type"] == "a2a_escrow" and receipt["aggregate_id"] == escrow["id"]
    assert (escrow["amount"], escrow["amount_decimal"], escrow["status"]) == (125, "12.50", "created")
    assert (escrow["tenant_id"], escrow["store_id"]) == ("t1", "s1")
    assert escrow["funded_at"] is None and escrow["payment_id"] is None and escrow["release_conditions"] == []
    (row,) = query(db_path, "SELECT amount, amount_decimal, typeof(amount_decimal), release_conditions, metadata, "
                            "created_at, updated_at, expires_at, funded_at FROM a2a_escrows WHERE id = ?", escrow["id"])
    assert row[:5] == (125, "12.50", "text", "[]", '{"a":2,"b":1}')
    assert all(text.endswith("+00:00") for text in row[5:8]) and row[8] is None
    assert row[5] == row[6]
    assert escrow["created_at"].endswith("Z") and escrow["created_at"][:-1] == row[5][:-6]
    (event_id,) = receipt["event_ids"]
    event_type, aggregate_type, aggregate_id, event = outbox(db_path, event_id)
    assert (event_type, aggregate_type, aggregate_id) == ("a2a.escrow_created.v1", "a2a_escrow", escrow["id"])
    assert event == {"escrow_id": escrow["id"], "quote_id": "q-1", "payment_id": None, "buyer_address": BUYER,
                     "seller_address": SELLER, "amount_decimal": "12.50", "asset": "USDC", "network": "base",
                     "status": "created"}


@pytest.mark.parametrize(("amount", "legacy"), [
    ("1.50", 15), ("0.000001", 1), ("100.00", 100), ("100", 100), (7, 7), ("9223372036854775807", 9223372036854775807),
])
def test_legacy_amount_is_the_mantissa_without_trailing_zeros(commerce, db_path, amount, legacy):
    escrow = execute(commerce, "a2a.escrow.create", create_payload(amount=amount))["result"]
    assert escrow["amount"] == legacy
    assert query(db_path, "SELECT amount, amount_decimal FROM a2a_escrows")[0] == (legacy, str(amount))


@pytest.mark.parametrize(("changes", "overrides", "code", "message"), [
    ({"buyer_address": "  "}, {}, "commerce.a2a.escrow.validation_failed",
     "buyer_address, seller_address, asset, and network are required"),
    ({"network": "\u3000"}, {}, "commerce.a2a.escrow.validation_failed",
     "buyer_address, seller_address, asset, and network are required"),
    ({"seller_address": BUYER}, {}, "commerce.a2a.escrow.validation_failed",
     "buyer_address and seller_address must differ"),
    ({"amount": "0"}, {}, "commerce.a2a.escrow.validation_failed", "amount must be greater than zero"),
    ({"amount": "-1"}, {}, "commerce.a2a.escrow.validation_failed", "amount must be greater than zero"),
    ({"amount": "9223372036854775808"}, {}, "commerce.a2a.escrow.validation_failed",
     "amount exceeds the embedded escrow compatibility range"),
    ({"amount": "0.10000000000000000001"}, {}, "commerce.a2a.escrow.validation_failed",
     "amount exceeds the embedded escrow compatibility range"),
    ({"release_conditions": [{"completed": True}] * 21}, {}, "commerce.a2a.escrow.validation_failed",
     "release_conditions cannot contain more than 20 entries"),
    ({"expires_at": "2020-01-01T00:00:00Z"}, {}, "commerce.a2a.escrow.validation_failed",
     "expires_at must be in the future"),
    ({"expires_at": "2099-01-01T00:00:00Z", "auto_release_after": "2099-01-01T00:00:00.000000001Z"}, {},
     "commerce.a2a.escrow.validation_failed", "auto_release_after must be in the future and no later than expires_at"),
    ({"auto_release_after": "2020-01-01T00:00:00Z"}, {}, "commerce.a2a.escrow.validation_failed",
     "auto_release_after must be in the future and no later than expires_at"),
    ({"amount": "0"}, {"expected_version": 0}, "kernel.expected_version_not_applicable",
     "create commands cannot carry an expected aggregate version"),
    ({"amount": "0"}, {"deadline": "2020-01-01T00:00:00Z"}, "kernel.deadline_exceeded",
     "command deadline elapsed before execution"),
])
def test_face_checks_refuse_in_order_and_store_nothing_else(commerce, db_path, changes, overrides, code, message):
    env = envelope("a2a.escrow.create", create_payload(**changes), **overrides)
    receipt = run(commerce, env)
    assert refused(receipt) == (code, message, None)
    assert receipt["result"] is None and receipt["event_ids"] == []
    assert query(db_path, "SELECT count(*) FROM a2a_escrows")[0][0] == 0
    assert query(db_path, "SELECT count(*) FROM kernel_outbox")[0][0] == 0
    assert query(db_path, "SELECT status FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [("rejected",)]


def test_twenty_conditions_and_an_auto_release_at_expiry_pass(commerce):
    expires = "2099-01-01T00:00:00Z"
    receipt = execute(commerce, "a2a.escrow.create", create_payload(
        release_conditions=[{"completed": True}] * 20, expires_at=expires, auto_release_after=expires))
    assert receipt["status"] == "succeeded"
    assert receipt["result"]["auto_release_after"] == expires


def test_repeat_replays_and_another_scale_under_the_key_conflicts(commerce, db_path):
    env = envelope("a2a.escrow.create", create_payload(amount="12.50"), key="create-1")
    first = run(commerce, env)
    again = run(commerce, dict(env, command_id="00000000-0000-4000-8000-000000000001"))
    assert again == first
    other = run(commerce, dict(env, payload=create_payload(amount="12.5", expires_at=env["payload"]["expires_at"])))
    assert refused(other) == ("kernel.idempotency_conflict",
                              "idempotency key is already bound to a different semantic request", None)
    assert other["policy"] is None
    assert query(db_path, "SELECT count(*) FROM a2a_escrows")[0][0] == 1
    assert query(db_path, "SELECT count(*) FROM kernel_outbox")[0][0] == 1
    assert query(db_path, "SELECT count(*) FROM kernel_receipt_audit_log")[0][0] == 1


def test_preview_writes_only_its_receipt_and_the_apply_replaces_it(commerce, db_path):
    env = envelope("a2a.escrow.create", create_payload(), key="create-2", mode="preview")
    preview = run(commerce, env)
    assert preview["status"] == "previewed" and preview["result"] is None and preview["aggregate_id"] is None
    assert run(commerce, env) == preview
    assert query(db_path, "SELECT count(*) FROM a2a_escrows")[0][0] == 0
    applied = run(commerce, dict(env, mode="apply"))
    assert applied["status"] == "succeeded" and applied["receipt_id"] != preview["receipt_id"]
    assert query(db_path, "SELECT status FROM kernel_receipts WHERE idempotency_key = 'create-2'") == [("succeeded",)]
    assert query(db_path, "SELECT count(*) FROM a2a_escrows")[0][0] == 1


def test_malformed_payload_is_an_envelope_error(commerce):
    payload = create_payload()
    del payload["amount"]
    with pytest.raises(RuntimeError, match="invalid kernel command envelope: missing field `amount`"):
        run(commerce, envelope("a2a.escrow.create", payload))
