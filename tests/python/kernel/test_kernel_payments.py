"""payments.create and payments.create_refund through execute_kernel_command:
the stored payment and refund, the order-total cap (an error that leaves
nothing behind), the payload idempotency-key rule, and every error code of a
refused refund."""
import sqlite3
import uuid

import pytest

import kestrune_embedded as ke

from kernel_support import failure, rows, run

POLICY = {"version": "v1", "commands": {"payments.create": {}, "payments.create_refund": {}}}


def envelope(command_type, payload, key="pay-1", mode="apply", **overrides):
    out = {
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": key,
        "command_type": command_type, "principal": {"id": "agent-1", "kind": "agent", "tenant_id": "t1",
                                                    "delegated_by": "boss"},
        "store_id": "s1", "mode": mode, "issued_at": "2026-01-01T00:00:00Z", "payload": payload,
    }
    out.update(overrides)
    return out


def pay(payload, **kw):
    return envelope("payments.create", payload, **kw)


def refund(payload, key="ref-1", **kw):
    return envelope("payments.create_refund", payload, key=key, **kw)


def add_order(db_path, total):
    order_id = str(uuid.uuid4())
    con = sqlite3.connect(db_path)
    with con:
        con.execute("INSERT INTO orders (id, order_number, customer_id, total_amount) VALUES (?, ?, ?, ?)",
                    (order_id, "ORD-" + order_id[:8], str(uuid.uuid4()), total))
    con.close()
    return order_id


def set_payment(db_path, payment_id, **columns):
    con = sqlite3.connect(db_path)
    with con:
        for column, value in columns.items():
            con.execute("UPDATE payments SET %s = ? WHERE id = ?" % column, (value, payment_id))
    con.close()


def completed_payment(commerce, db_path, amount="100.00", key="pay-c", currency=None):
    payload = {"amount": amount}
    if currency:
        payload["currency"] = currency
    receipt = run(commerce, pay(payload, key=key), POLICY)
    set_payment(db_path, receipt["result"]["id"], status="completed")
    return receipt["result"]["id"]


def test_payment_is_stored_pending_with_the_envelope_key(commerce, db_path):
    receipt = run(commerce, pay({"amount": "25.50", "payment_method": "pay_pal", "card_brand": {"amex": None},
                                 "currency": "eur", "card_last4": "4242", "blockchain_network": "solana"}), POLICY)
    assert receipt["status"] == "succeeded" and receipt["version_after"] == 1 and receipt["retry"] == "same_key"
    result = receipt["result"]
    assert (result["payment_method"], result["card_brand"], result["currency"]) == ("pay_pal", "amex", "EUR")
    assert result["amount"] == "25.50" and result["amount_refunded"] == "0" and result["status"] == "pending"
    assert result["idempotency_key"] == "pay-1" and result["payment_number"].startswith("PAY-")
    (row,) = rows(db_path, "SELECT payment_method, card_brand, idempotency_key, currency FROM payments")
    assert row == ("paypal", "american_express", "pay-1", "EUR")
    (event,) = rows(db_path, "SELECT id, event_type, aggregate_type, payload, principal_type FROM kernel_outbox")
    assert receipt["event_ids"] == [event[0]]
    assert event[1:3] == ("payments.created.v1", "payment") and event[4] == "agent"
    assert event[3] == ('{"amount":"25.50","currency":"EUR","order_id":null,"payment_id":"%s","payment_number":"%s",'
                        '"status":"pending"}' % (result["id"], result["payment_number"]))
    # A payload repeating the envelope's key is the same request as one without a key.
    again = run(commerce, pay({"amount": "25.50", "payment_method": "pay_pal", "card_brand": "amex", "currency": "EUR",
                               "card_last4": "4242", "blockchain_network": "solana", "idempotency_key": "pay-1"}),
                POLICY)
    assert again == receipt
    assert rows(db_path, "SELECT count(*) FROM payments") == [(1,)]


def test_order_total_cap_refuses_with_an_error_and_stores_nothing(commerce, db_path):
    order = add_order(db_path, "100.00")
    for n, (amount, status) in enumerate([("50.00", "failed"), ("60.00", "pending"), ("30.00", "refunded")]):
        receipt = run(commerce, pay({"order_id": order, "amount": amount}, key="k%d" % n), POLICY)
        set_payment(db_path, receipt["result"]["id"], status=status)
    assert run(commerce, pay({"order_id": order, "amount": "10.00"}, key="fits"), POLICY)["status"] == "succeeded"
    before = rows(db_path, "SELECT (SELECT count(*) FROM payments), (SELECT count(*) FROM kernel_outbox), "
                           "(SELECT count(*) FROM kernel_receipts), (SELECT count(*) FROM kernel_receipt_audit_log)")
    message = failure(commerce, pay({"order_id": order, "amount": "0.01"}, key="over"), POLICY)
    assert message == ("Kernel execution failed: Payment of 0.01 would exceed order %s total 100.00: "
                       "100.00 already captured or in flight" % order)
    assert rows(db_path, "SELECT (SELECT count(*) FROM payments), (SELECT count(*) FROM kernel_outbox), "
                         "(SELECT count(*) FROM kernel_receipts), (SELECT count(*) FROM kernel_receipt_audit_log)") == before
    assert failure(commerce, pay({"order_id": str(uuid.uuid4()), "amount": "1"}, key="lost"), POLICY) == (
        "Kernel execution failed: Record not found")


def test_an_order_made_from_a_cart_is_capped_at_the_checkout_total(commerce, db_path):
    # The order's lines carry no shipping; the checkout charged it.
    cart = commerce.carts.create(customer_email="ann@example.com")
    commerce.carts.add_item(cart.id, ke.AddCartItemInput("SKU-1", "Tee", 2, "10.00"))
    commerce.carts.set_shipping_address(cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US"))
    commerce.carts.set_shipping(cart.id, "Express", "5.00")
    done = commerce.carts.complete(cart.id)
    assert rows(db_path, "SELECT total_amount FROM orders") == [("20.00",)]
    paid = run(commerce, pay({"order_id": done.order_id, "amount": done.total_charged_exact}), POLICY)
    assert paid["status"] == "succeeded" and paid["result"]["amount"] == "25.00"
    assert failure(commerce, pay({"order_id": done.order_id, "amount": "0.01"}, key="over"), POLICY) == (
        "Kernel execution failed: Payment of 0.01 would exceed order %s total 25.00: "
        "25.00 already captured or in flight" % done.order_id)


def test_preview_skips_the_cap_and_the_apply_then_fails_leaving_the_preview(commerce, db_path):
    order = add_order(db_path, "5.00")
    preview = run(commerce, pay({"order_id": order, "amount": "9.00"}, mode="preview"), POLICY)
    assert preview["status"] == "previewed"
    assert failure(commerce, pay({"order_id": order, "amount": "9.00"}), POLICY).startswith(
        "Kernel execution failed: Payment of 9.00 would exceed order ")
    assert rows(db_path, "SELECT status FROM kernel_receipts") == [("previewed",)]


def test_payload_key_mismatch_is_a_stored_refusal_without_policy(commerce, db_path):
    deny = {"version": "v1"}
    receipt = run(commerce, pay({"amount": "1", "idempotency_key": "other"}, deadline="2000-01-01T00:00:00Z"), deny)
    assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == (
        "rejected", "kernel.idempotency_key_mismatch", "payload idempotency key does not match the command envelope")
    assert receipt["policy"] is None and receipt["retry"] == "never" and receipt["audit_hash"]
    again = run(commerce, pay({"amount": "1", "idempotency_key": "other"}, deadline="2000-01-01T00:00:00Z"), deny)
    assert again == receipt
    assert run(commerce, pay({"amount": "2", "idempotency_key": "other"}), deny)["error_code"] == (
        "kernel.idempotency_conflict")
    assert rows(db_path, "SELECT count(*) FROM payments") == [(0,)]


@pytest.mark.parametrize(
    "payload, changes, code, message",
    [
        ({"amount": "-1"}, {}, "commerce.validation_failed", "Invalid input: amount - cannot be negative"),
        ({"amount": "10.5", "currency": "JPY"}, {}, "commerce.validation_failed",
         "Amount 10.5 has more decimal places than JPY allows (maximum 0)"),
        ({"amount": "1", "billing_email": "nope"}, {}, "commerce.validation_failed",
         "Invalid input: billing_email - must be a valid email address"),
        ({"amount": "1"}, {"expected_version": 3}, "kernel.expected_version_not_applicable",
         "create commands cannot carry an expected aggregate version"),
    ],
)
def test_payment_refusals(commerce, db_path, payload, changes, code, message):
    receipt = run(commerce, pay(payload, **changes), POLICY)
    assert (receipt["error_code"], receipt["error_message"]) == (code, message)
    assert rows(db_path, "SELECT count(*) FROM payments") == [(0,)]


@pytest.mark.parametrize(
    "payload, message",
    [
        ({"currency": "US"}, "currency code must be exactly 3 characters, got 2"),
        ({"currency": "U1D"}, "currency code must contain only ASCII letters"),
        # A payload's code is measured in bytes: "\u00e9" is two.
        ({"currency": "\u00e9U"}, "currency code must contain only ASCII letters"),
        ({"currency": "\u00e9UR"}, "currency code must be exactly 3 characters, got 4"),
        ({"currency": 840}, "invalid type: integer `840`, expected a string"),
        ({"card_brand": "american_express"}, "unknown variant `american_express`, expected one of `unknown`, `visa`, "
                                             "`mastercard`, `amex`, `discover`, `diners_club`, `jcb`, `union_pay`"),
        ({"stablecoin_type": "USDC"}, "unknown variant `USDC`, expected one of `usdc`, `usdt`, `kr_usd`, `wkr_usd`, `dai`"),
        ({"card_exp_month": "12"}, 'invalid type: string "12", expected i32'),
        ({"payment_method": None}, "invalid type: null, expected string or map"),
        ([None, None, None, "credit_card", "1"] + [None] * 19, "invalid length 24, expected fewer elements in array"),
        ("x", 'invalid type: string "x", expected struct CreatePayment'),
    ],
)
def test_payment_payload_faults(commerce, payload, message):
    assert failure(commerce, pay(payload), POLICY) == (
        "Kernel execution failed: Validation error: invalid kernel command envelope: " + message)


def test_refund_is_stored_pending_within_the_balance(commerce, db_path):
    payment_id = completed_payment(commerce, db_path)
    first = run(commerce, refund({"payment_id": payment_id, "amount": "40.00", "reason": "damaged"}), POLICY)
    assert first["status"] == "succeeded" and first["version_after"] == 1 and first["aggregate_type"] == "refund"
    result = first["result"]
    assert (result["status"], result["amount"], result["currency"], result["idempotency_key"]) == (
        "pending", "40.00", "USD", "ref-1")
    assert result["refund_number"].startswith("REF-") and result["refunded_at"] is None
    (event,) = rows(db_path, "SELECT id, payload FROM kernel_outbox WHERE event_type = 'payments.refund_created.v1'")
    assert first["event_ids"] == [event[0]]
    assert event[1] == ('{"amount":"40.00","currency":"USD","payment_id":"%s","refund_id":"%s","refund_number":"%s",'
                        '"status":"pending"}' % (payment_id, result["id"], result["refund_number"]))
    # The rest of the balance, with the first refund in flight.
    rest = run(commerce, refund({"payment_id": payment_id}, key="ref-2"), POLICY)
    assert rest["result"]["amount"] == "60.00"
    assert rows(db_path, "SELECT amount_refunded, status FROM payments WHERE id = ?", payment_id) == [("0", "completed")]


def test_refund_error_codes(commerce, db_path):
    payment_id = completed_payment(commerce, db_path, amount="50.00")
    pending_id = run(commerce, pay({"amount": "5"}, key="pay-p"), POLICY)["result"]["id"]
    run(commerce, refund({"payment_id": payment_id, "amount": "20.00"}, key="inflight"), POLICY)
    deny = {"version": "v1"}
    cases = [
        (refund({"payment_id": str(uuid.uuid4())}, key="c1"), POLICY, "commerce.payment_not_found",
         "payment does not exist"),
        (refund({"payment_id": payment_id, "amount": "1.001"}, key="c2"), POLICY, "commerce.refund_validation_failed",
         "Amount 1.001 has more decimal places than USD allows (maximum 2)"),
        (refund({"payment_id": pending_id}, key="c3"), POLICY, "commerce.refund_rejected",
         "Validation error: Cannot refund a payment in status 'pending'; only completed or partially refunded "
         "payments are refundable"),
        (refund({"payment_id": payment_id, "amount": "0"}, key="c4"), POLICY, "commerce.refund_rejected",
         "Validation error: Refund amount must be greater than zero"),
        (refund({"payment_id": payment_id, "amount": "30.01"}, key="c5"), POLICY, "commerce.refund.exceeds_captured",
         "Refund amount 30.01 exceeds the refundable balance of payment %s: 50.00 captured, 20.00 already refunded "
         "or in flight" % payment_id),
        (refund({"payment_id": payment_id, "idempotency_key": "x"}, key="c6"), deny, "kernel.idempotency_key_mismatch",
         "payload idempotency key does not match the command envelope"),
        (refund({"payment_id": payment_id}, key="c7", deadline="2000-01-01T00:00:00Z"), POLICY,
         "kernel.deadline_exceeded", "command deadline elapsed before execution"),
        (refund({"payment_id": payment_id}, key="c8"), deny, "kernel.policy_denied",
         "policy denied command: policy.command_not_allowed"),
        (refund({"payment_id": payment_id}, key="c9", expected_version=1), POLICY,
         "kernel.expected_version_not_applicable", "create commands cannot carry an expected aggregate version"),
    ]
    for command, policy, code, message in cases:
        receipt = run(commerce, command, policy)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == ("rejected", code, message)
        assert receipt["policy"] is not None and receipt["audit_hash"]
    conflict = run(commerce, refund({"payment_id": payment_id, "amount": "1"}, key="c1"), POLICY)
    assert conflict["error_code"] == "kernel.idempotency_conflict" and conflict["policy"] is None
    # The balance used up: refunding "the rest" is refused.
    run(commerce, refund({"payment_id": payment_id}, key="all"), POLICY)
    used_up = run(commerce, refund({"payment_id": payment_id}, key="c10"), POLICY)
    assert (used_up["error_code"], used_up["error_message"]) == (
        "commerce.refund_rejected", "Validation error: Refund amount must be greater than zero")
    assert rows(db_path, "SELECT count(*) FROM refunds") == [(2,)]


def test_refund_without_payment_id_replays_instead_of_conflicting(commerce, db_path):
    first = run(commerce, refund({}), POLICY)
    assert (first["error_code"], first["error_message"]) == ("commerce.payment_not_found", "payment does not exist")
    again = run(commerce, refund({}), POLICY)
    assert again == first
    assert rows(db_path, "SELECT count(*) FROM kernel_receipts") == [(1,)]


def test_refund_preview_then_apply(commerce, db_path):
    payment_id = completed_payment(commerce, db_path)
    preview = run(commerce, refund({"payment_id": payment_id, "amount": "10"}, mode="preview"), POLICY)
    assert preview["status"] == "previewed"
    assert rows(db_path, "SELECT count(*) FROM refunds") == [(0,)]
    applied = run(commerce, refund({"payment_id": payment_id, "amount": "10"}), POLICY)
    assert applied["status"] == "succeeded"
    assert run(commerce, refund({"payment_id": payment_id, "amount": "10"}), POLICY) == applied
    assert rows(db_path, "SELECT count(*) FROM refunds") == [(1,)]
