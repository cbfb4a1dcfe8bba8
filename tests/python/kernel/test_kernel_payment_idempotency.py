"""payments.create and payments.create_refund: the payload's own idempotency
key, the order-total guard, validation and version fields of their receipts."""

import uuid

import kestrune_embedded as ke
import pytest

from kernel_flow_support import commerce, count, envelope, policy, rows, run

ALL = policy({t: {} for t in ["inventory.item.create", "payments.create", "payments.create_refund"]})
DENY = policy({t: {"requires_approval": True} for t in ["payments.create", "payments.create_refund"]})


def _pay(c, pol=ALL, **payload):
    base = {"payment_method": "credit_card", "amount": "10.00"}
    base.update(payload)
    return run(c, envelope("payments.create", payload=base), pol)


def _order(c):
    run(c, envelope(payload={"sku": "PAY-1", "name": "p", "initial_quantity": "10"}), ALL)
    cust = c.customers.create("pay-%s@example.com" % uuid.uuid4().hex[:6], "P", "Q")
    return str(c.orders.create(str(cust.id), [ke.CreateOrderItemInput("PAY-1", "p", 2, 5.0)]).id)


def test_succeeded_payment_and_refund_receipts_report_version_one(tmp_path):
    c, _ = commerce(tmp_path)
    out = _pay(c)
    assert (out["status"], out["version_before"], out["version_after"], out["retry"]) == ("succeeded", None, 1,
                                                                                          "same_key")
    assert len(out["event_ids"]) == 1 and out["result"]["currency"] == "USD"
    c.payments.complete(out["result"]["id"])
    ref = run(c, envelope("payments.create_refund", payload={"payment_id": out["result"]["id"], "amount": "1"}), ALL)
    assert (ref["status"], ref["version_before"], ref["version_after"]) == ("succeeded", None, 1)


def test_payment_payload_key_mismatch_is_stored_without_a_policy(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope("payments.create", payload={"payment_method": "cash_on_delivery", "amount": "1",
                                               "idempotency_key": "k2"}, deadline="2020-01-01T00:00:00Z")
    out = run(c, env, DENY)
    assert (out["status"], out["error_code"], out["error_message"], out["retry"]) == (
        "rejected", "kernel.idempotency_key_mismatch", "payload idempotency key does not match the command envelope",
        "never")
    assert out["policy"] is None and out["audit_hash"] is not None
    assert run(c, dict(env, command_id=str(uuid.uuid4())), ALL) == out
    assert count(path, "kernel_receipts") == 1 and count(path, "payments") == 0


def test_refund_payload_key_mismatch_carries_the_decision(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope("payments.create_refund", payload={"payment_id": str(uuid.uuid4()), "idempotency_key": "k2"})
    out = run(c, env, DENY)
    assert out["error_code"] == "kernel.idempotency_key_mismatch"
    assert out["policy"] is not None and out["policy"]["allowed"] is False
    assert out["policy"]["reason_codes"] == ["policy.approval_required"]


def test_payload_key_equal_to_the_envelope_key_is_the_same_request(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope("payments.create", payload={"payment_method": "credit_card", "amount": "3"})
    first = run(c, env, ALL)
    second = dict(env, command_id=str(uuid.uuid4()),
                  payload=dict(env["payload"], idempotency_key=env["idempotency_key"]))
    assert run(c, second, ALL) == first
    assert rows(path, "SELECT idempotency_key FROM payments")[0]["idempotency_key"] == env["idempotency_key"]


def test_the_order_total_guard_is_an_error_without_a_receipt(tmp_path):
    c, path = commerce(tmp_path)
    oid = _order(c)
    assert _pay(c, order_id=oid, amount="6.00")["status"] == "succeeded"
    assert _pay(c, order_id=oid, amount="4.00")["status"] == "succeeded"  # equal to the total passes
    over = envelope("payments.create", payload={"payment_method": "credit_card", "amount": "0.01", "order_id": oid})
    preview = run(c, dict(over, mode="preview"), ALL)
    assert preview["status"] == "previewed"
    receipts = count(path, "kernel_receipts")
    with pytest.raises(RuntimeError) as info:
        run(c, over, ALL)
    assert str(info.value).startswith("Kernel execution failed: ")
    assert count(path, "kernel_receipts") == receipts and count(path, "payments") == 2
    assert rows(path, "SELECT status FROM kernel_receipts WHERE idempotency_key = ?",
                (over["idempotency_key"],))[0]["status"] == "previewed"
    with pytest.raises(RuntimeError):
        _pay(c, order_id=str(uuid.uuid4()), amount="1")
    assert count(path, "payments") == 2


@pytest.mark.parametrize("payload,message", [
    ({"currency": "JPY", "amount": "10.5"}, None),
    ({"billing_email": "not-an-email"}, "Invalid input: billing_email - must be a valid email address"),
    ({"amount": "-1"}, "Invalid input: amount - cannot be negative"),
])
def test_payment_validation_refusals(tmp_path, payload, message):
    c, path = commerce(tmp_path)
    out = _pay(c, **payload)
    assert (out["status"], out["error_code"]) == ("rejected", "commerce.validation_failed")
    if message:
        assert out["error_message"] == message
    assert count(path, "payments") == 0


@pytest.mark.parametrize("payload", [{"amount": "0"}, {"billing_email": ""}])
def test_payment_edge_values_are_accepted(tmp_path, payload):
    c, _ = commerce(tmp_path)
    assert _pay(c, **payload)["status"] == "succeeded"


def test_refund_amount_beyond_the_currency_scale(tmp_path):
    c, path = commerce(tmp_path)
    p = c.payments.create(50.0, "USD")
    c.payments.complete(str(p.id))
    out = run(c, envelope("payments.create_refund", payload={"payment_id": str(p.id), "amount": "1.001"}), ALL)
    assert (out["status"], out["error_code"]) == ("rejected", "commerce.refund_validation_failed")
    assert count(path, "refunds") == 0
