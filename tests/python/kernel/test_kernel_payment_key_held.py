"""payments.create and payments.create_refund under an idempotency key that
the payments area already holds: another request is a rejected receipt with
the area's conflict text and nothing else is written; the same request
answers the stored payment or refund, as the area's own create does; a key
another principal's command bound is never answered with its record."""

import uuid

import pytest

from kernel_flow_support import commerce, count, envelope, policy, rows, run

RULES = policy({"payments.create": {}, "payments.create_refund": {}})
CONFLICT = "Conflict: idempotency key was already used for a different request"


def _written(path):
    return {t: count(path, t) for t in ("payments", "refunds", "kernel_outbox", "kernel_receipts",
                                        "kernel_receipt_audit_log")}


def _pay(key, amount, **payload):
    return envelope("payments.create", idempotency_key=key,
                    payload=dict({"amount": amount, "currency": "USD", "payment_method": "credit_card"}, **payload))


def test_another_payment_under_a_key_the_payments_area_holds_is_a_rejected_receipt(tmp_path):
    c, path = commerce(tmp_path)
    held = c.payments.create_exact("10.00", currency="USD", idempotency_key="order-77")
    before = _written(path)
    env = _pay("order-77", "55.00")
    out = run(c, env, RULES)
    assert (out["status"], out["error_code"], out["error_message"], out["retry"]) == (
        "rejected", "commerce.payment.idempotency_conflict", CONFLICT, "never")
    assert out["result"] is None and out["policy"]["allowed"] is True and out["audit_hash"] is not None
    after = _written(path)
    assert after == dict(before, kernel_receipts=before["kernel_receipts"] + 1,
                         kernel_receipt_audit_log=before["kernel_receipt_audit_log"] + 1)
    assert rows(path, "SELECT id, amount FROM payments") == [{"id": held.id, "amount": "10.00"}]
    # Sent again, the rejection replays; a preview of it is the same refusal.
    assert run(c, dict(env, command_id=str(uuid.uuid4())), RULES) == out
    # Judged in a preview as well (another principal's, whose own key it is).
    preview = dict(_pay("order-77", "56.00"), mode="preview",
                   principal={"id": "user-3", "kind": "human", "tenant_id": "tenant-1"})
    out = run(c, preview, RULES)
    assert (out["status"], out["error_code"]) == ("rejected", "commerce.payment.idempotency_conflict")
    assert count(path, "payments") == 1


def test_the_same_payment_under_its_key_answers_the_stored_payment(tmp_path):
    c, path = commerce(tmp_path)
    held = c.payments.create_exact("10.00", currency="USD", idempotency_key="order-77")
    before = _written(path)
    env = _pay("order-77", "10.0")
    out = run(c, env, RULES)
    assert out["status"] == "succeeded", out
    assert (out["result"]["id"], out["aggregate_id"], out["event_ids"]) == (held.id, held.id, [])
    assert out["result"]["amount"] == "10.00" and out["version_after"] == 1
    assert _written(path) == dict(before, kernel_receipts=before["kernel_receipts"] + 1,
                                  kernel_receipt_audit_log=before["kernel_receipt_audit_log"] + 1)
    assert run(c, dict(env, command_id=str(uuid.uuid4())), RULES) == out
    # The payments area's own replay agrees.
    assert c.payments.create_exact("10.00", currency="USD", idempotency_key="order-77").id == held.id


def test_a_payment_another_principal_bound_is_never_answered(tmp_path):
    c, path = commerce(tmp_path)
    mine = run(c, _pay("shared-key", "10.00"), RULES)
    assert mine["status"] == "succeeded"
    other = _pay("shared-key", "10.00")
    other["principal"] = {"id": "user-2", "kind": "human", "tenant_id": "tenant-2"}
    out = run(c, other, RULES)
    assert (out["status"], out["error_code"], out["result"]) == (
        "rejected", "commerce.payment.idempotency_conflict", None)
    assert count(path, "payments") == 1


def _completed_payment(c):
    payment = c.payments.create_exact("30.00", currency="USD")
    c.payments.complete(payment.id)
    return payment.id


@pytest.mark.parametrize("payload,status,code", [
    ({"amount": "7.00"}, "rejected", "commerce.refund.idempotency_conflict"),
    ({"amount": "5.00"}, "succeeded", None),
    ({}, "succeeded", None),
])
def test_a_refund_key_the_payments_area_holds(tmp_path, payload, status, code):
    c, path = commerce(tmp_path)
    payment_id = _completed_payment(c)
    held = c.payments.create_refund_exact(payment_id, "5.00", idempotency_key="refund-9")
    before = _written(path)
    env = envelope("payments.create_refund", idempotency_key="refund-9",
                   payload=dict({"payment_id": payment_id}, **payload))
    out = run(c, env, RULES)
    assert (out["status"], out["error_code"]) == (status, code), out
    if status == "rejected":
        assert out["error_message"] == CONFLICT
    else:
        assert (out["result"]["id"], out["event_ids"]) == (held.id, [])
    assert _written(path) == dict(before, kernel_receipts=before["kernel_receipts"] + 1,
                                  kernel_receipt_audit_log=before["kernel_receipt_audit_log"] + 1)
    assert run(c, dict(env, command_id=str(uuid.uuid4())), RULES) == out


# What other principals leave under a key that names a record made in Python:
# a refusal of another command, a preview of the same request, the record
# handed back to them. None of it makes the record theirs.
STRANGER = {"id": "S", "kind": "agent", "delegated_by": "d", "tenant_id": "t2", "capabilities": []}
X = {"id": "X", "kind": "system", "tenant_id": "t1"}
GUARDED = policy({"payments.create": {}, "payments.create_refund": {},
                  "products.create": {"required_capabilities": ["catalog.write"]}})


def _python_payment(c, key):
    return c.payments.create_exact("10.00", currency="USD", idempotency_key=key).id, {
        "amount": "10.00", "currency": "USD"}


def _python_refund(c, key):
    payment_id = _completed_payment(c)
    return c.payments.create_refund_exact(payment_id, "5.00", idempotency_key=key).id, {
        "payment_id": payment_id, "amount": "5.00"}


MADE_IN_PYTHON = {"payments.create": _python_payment, "payments.create_refund": _python_refund}
LEFT_BY_OTHERS = {
    "a refusal": (lambda ct, payload: envelope("products.create", payload={"name": "Hat"}, principal=STRANGER,
                                               idempotency_key="K"), "rejected"),
    "a preview": (lambda ct, payload: envelope(ct, payload=payload, idempotency_key="K", mode="preview",
                                               principal={"id": "P", "kind": "human", "tenant_id": "t3"}),
                  "previewed"),
    "a replay": (lambda ct, payload: envelope(ct, payload=payload, idempotency_key="K",
                                              principal={"id": "R", "kind": "human", "tenant_id": "t1"}),
                 "succeeded"),
}


@pytest.mark.parametrize("left", LEFT_BY_OTHERS)
@pytest.mark.parametrize("command_type", MADE_IN_PYTHON)
def test_a_record_made_in_python_answers_every_principals_same_request(tmp_path, command_type, left):
    c, path = commerce(tmp_path)
    held_id, payload = MADE_IN_PYTHON[command_type](c, "K")
    make, status = LEFT_BY_OTHERS[left]
    assert run(c, make(command_type, payload), GUARDED)["status"] == status
    before = _written(path)
    out = run(c, envelope(command_type, payload=payload, principal=X, idempotency_key="K"), GUARDED)
    assert (out["status"], out["error_code"]) == ("succeeded", None), out
    assert (out["result"]["id"], out["event_ids"]) == (held_id, [])
    assert _written(path) == dict(before, kernel_receipts=before["kernel_receipts"] + 1,
                                  kernel_receipt_audit_log=before["kernel_receipt_audit_log"] + 1)
    # X's replay receipt does not make the record X's either.
    later = envelope(command_type, payload=payload, idempotency_key="K",
                     principal={"id": "L", "kind": "human", "tenant_id": "t4"})
    out = run(c, later, GUARDED)
    assert (out["status"], out["result"]["id"], out["event_ids"]) == ("succeeded", held_id, []), out


def test_a_refund_another_principals_command_created_is_never_answered(tmp_path):
    c, path = commerce(tmp_path)
    payload = {"payment_id": _completed_payment(c), "amount": "5.00"}
    mine = run(c, envelope("payments.create_refund", payload=payload, idempotency_key="K"), RULES)
    assert mine["status"] == "succeeded" and len(mine["event_ids"]) == 1
    out = run(c, envelope("payments.create_refund", payload=payload, idempotency_key="K", principal=X), RULES)
    assert (out["status"], out["error_code"], out["error_message"], out["result"]) == (
        "rejected", "commerce.refund.idempotency_conflict", CONFLICT, None)
    assert count(path, "refunds") == 1
