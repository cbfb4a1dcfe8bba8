import math
import re
import sqlite3
import threading
import time

import pytest

import uuid


def new_id():
    return str(uuid.uuid4())

NIL = "00000000-0000-0000-0000-000000000000"


def completed(commerce, amount, **kw):
    p = commerce.payments.create_exact(amount, **kw)
    return commerce.payments.complete(p.id)


class TestCreate:
    def test_float_amount_defaults_and_repr(self, commerce):
        p = commerce.payments.create(19.99)
        assert p.amount_exact == "19.99"
        assert p.amount == 19.99
        assert p.currency == "USD"
        assert p.payment_method == "credit_card"
        assert p.status == "pending"
        assert p.version == 1
        assert re.fullmatch(r"PAY-\d+-[0-9A-F]{12}", p.payment_number)
        assert p.created_at.endswith("+00:00")
        assert p.order_id is None and p.invoice_id is None and p.idempotency_key is None
        assert commerce.payments.create(0.1 + 0.2).amount_exact == "0.3"
        assert commerce.payments.create(10).amount_exact == "10"
        assert commerce.payments.create(100.0).amount_exact == "100"

    @pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf, 1e29])
    def test_float_amount_refused(self, commerce, bad):
        with pytest.raises(ValueError, match="^Invalid amount: expected a finite decimal value$"):
            commerce.payments.create(bad)

    def test_float_path_ignores_a_bad_currency_and_maps_few_methods(self, commerce):
        assert commerce.payments.create(10.0, currency="euro").currency == "USD"
        assert commerce.payments.create(10.0, currency="eur").currency == "EUR"
        cases = {"PayPal": "paypal", "crypto": "cryptocurrency", "apple_pay": "credit_card",
                 "cryptocurrency": "credit_card", "BANK_TRANSFER": "bank_transfer", "debit_card": "debit_card"}
        for given, expected in cases.items():
            assert commerce.payments.create(1.0, payment_method=given).payment_method == expected

    def test_exact_path_texts(self, commerce):
        p = commerce.payments.create_exact("10", currency="eur")
        assert p.currency == "EUR" and p.amount_exact == "10"
        assert commerce.payments.create_exact("10.50").amount_exact == "10.50"
        assert commerce.payments.create_exact("1", payment_method="apple_pay").payment_method == "apple_pay"
        assert commerce.payments.create_exact("1", payment_method="ACH").payment_method == "bank_transfer"
        assert commerce.payments.create_exact("1", payment_method="nope").payment_method == "credit_card"
        with pytest.raises(ValueError) as e:
            commerce.payments.create_exact("10.00", currency="euro")
        assert str(e.value) == "Invalid currency: currency code must be exactly 3 characters, got 4"
        with pytest.raises(ValueError) as e:
            commerce.payments.create_exact("10.00", currency="e1r")
        assert str(e.value) == "Invalid currency: currency code must contain only ASCII letters"
        with pytest.raises(ValueError) as e:
            commerce.payments.create_exact("ten")
        assert str(e.value) == "invalid decimal money amount: ten"
        with pytest.raises(TypeError):
            commerce.payments.create_exact(10)

    def test_scale_checks_for_usd_and_jpy(self, commerce):
        with pytest.raises(ValueError) as e:
            commerce.payments.create_exact("10.005")
        assert str(e.value) == "money amount 10.005 exceeds the 2-decimal scale for USD"
        with pytest.raises(ValueError) as e:
            commerce.payments.create_exact("10.5", currency="JPY")
        assert str(e.value) == "money amount 10.5 exceeds the 0-decimal scale for JPY"
        assert commerce.payments.create_exact("10.500").amount_exact == "10.500"
        assert commerce.payments.create_exact("1000", currency="jpy").currency == "JPY"
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create(10.005)
        assert str(e.value) == "Failed to create payment: Amount 10.005 has more decimal places than USD allows (maximum 2)"
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create(10.5, currency="JPY")
        assert str(e.value) == "Failed to create payment: Amount 10.5 has more decimal places than JPY allows (maximum 0)"

    def test_argument_checks_in_order(self, commerce):
        with pytest.raises(ValueError, match="^Invalid order UUID$"):
            commerce.payments.create(1.0, order_id="x", customer_id="y")
        with pytest.raises(ValueError, match="^Invalid customer UUID$"):
            commerce.payments.create(float("nan"), customer_id="y")
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create(-1.0)
        assert str(e.value) == "Failed to create payment: Invalid input: amount - cannot be negative"
        with pytest.raises(TypeError):
            commerce.payments.create("10")

    def test_idempotency_key_same_request_returns_the_stored_payment(self, commerce, raw):
        a = commerce.payments.create_exact("10.00", idempotency_key="k1")
        assert commerce.payments.complete(a.id).status == "completed"
        b = commerce.payments.create(10.0, idempotency_key="k1")
        assert b.id == a.id and b.status == "completed" and b.idempotency_key == "k1"
        assert raw.execute("SELECT COUNT(*) FROM kernel_outbox").fetchone()[0] == 1

    def test_idempotency_key_for_another_amount_currency_or_order_is_a_conflict(self, commerce, raw, order):
        commerce.payments.create_exact("10.00", idempotency_key="k1")
        for kw in ({"amount": "11.00"}, {"amount": "10.00", "order_id": order("100")},
                   {"amount": "10.00", "currency": "EUR"}):
            amount = kw.pop("amount")
            with pytest.raises(RuntimeError) as e:
                commerce.payments.create_exact(amount, idempotency_key="k1", **kw)
            assert str(e.value) == ("Failed to create payment: Conflict: idempotency key was already "
                                    "used for a different request")
        assert raw.execute("SELECT COUNT(*) FROM payments").fetchone()[0] == 1

    def test_outbox_row_and_unknown_order(self, commerce, raw):
        missing = new_id()
        p = commerce.payments.create_exact("1000000", order_id=missing)
        assert p.order_id == missing
        row = raw.execute("SELECT event_type, aggregate_type, aggregate_id, payload FROM kernel_outbox").fetchone()
        assert row[:3] == ("payments.created.v1", "payment", p.id)
        assert row[3] == ('{"amount":"1000000","currency":"USD","order_id":"%s","payment_id":"%s",'
                          '"payment_number":"%s","status":"pending"}' % (missing, p.id, p.payment_number))


class TestOrderTotalCap:
    def test_cap_counts_pending_completed_refunded_not_failed(self, commerce, order, raw):
        o = order("100.00")
        completed(commerce, "60.00", order_id=o)
        commerce.payments.create_exact("30.00", order_id=o)
        failed = commerce.payments.create_exact("10.00", order_id=o)
        commerce.payments.mark_failed(failed.id, "declined", "card_declined")
        commerce.payments.create_exact("10.00", order_id=o)
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create_exact("0.01", order_id=o)
        assert str(e.value) == ("Failed to create payment: Payment of 0.01 would exceed order %s total "
                                "100.00: 100.00 already captured or in flight" % o)

    def test_refunded_payment_still_counts(self, commerce, order, raw):
        o = order("100")
        p = completed(commerce, "60", order_id=o)
        commerce.payments.create_refund_exact(p.id, "60")
        raw.execute("UPDATE payments SET status = 'refunded', amount_refunded = '60' WHERE id = ?", (p.id,))
        assert commerce.payments.get(p.id).status == "refunded"
        commerce.payments.create_exact("40", order_id=o)
        with pytest.raises(RuntimeError, match="would exceed order"):
            commerce.payments.create_exact("0.01", order_id=o)

    def test_complete_rechecks_and_leaves_itself_out(self, commerce, order, raw):
        o = order("100")
        whole = commerce.payments.create_exact("100", order_id=o)
        assert commerce.payments.complete(whole.id).status == "completed"
        assert commerce.payments.complete(whole.id).status == "completed"
        extra = commerce.payments.create_exact("5")
        raw.execute("UPDATE payments SET order_id = ? WHERE id = ?", (o, extra.id))
        with pytest.raises(RuntimeError) as e:
            commerce.payments.complete(extra.id)
        assert str(e.value).startswith("Failed to complete payment: Payment of 5 would exceed order")
        assert commerce.payments.get(extra.id).status == "pending"

    def test_cap_compares_plain_numbers_whatever_the_currencies(self, commerce, order):
        o = order("100.00")
        commerce.payments.create_exact("90", currency="JPY", order_id=o)
        commerce.payments.create_exact("10.00", currency="EUR", order_id=o)
        with pytest.raises(RuntimeError, match="already captured or in flight"):
            commerce.payments.create_exact("1", currency="JPY", order_id=o)

    def test_unknown_ids(self, commerce):
        with pytest.raises(RuntimeError, match="^Failed to complete payment: Record not found$"):
            commerce.payments.complete(new_id())
        with pytest.raises(RuntimeError, match="^Failed to fail payment: Record not found$"):
            commerce.payments.mark_failed(new_id(), "x")
        assert commerce.payments.get(new_id()) is None
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            commerce.payments.get("nope")


class TestRefunds:
    def test_refunds_up_to_captured_with_in_flight_counted(self, commerce):
        p = completed(commerce, "100.00")
        r = commerce.payments.create_refund(p.id, 30.0, reason="damaged", idempotency_key="r1")
        assert (r.amount_exact, r.status, r.reason, r.payment_id) == ("30", "pending", "damaged", p.id)
        assert repr(r) == "Refund(id='%s', amount=30, status='pending')" % r.id
        commerce.payments.create_refund_exact(p.id, "70.00")
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create_refund_exact(p.id, "0.01")
        assert str(e.value) == ("Failed to create refund: Refund amount 0.01 exceeds the refundable balance of "
                                "payment %s: 100.00 captured, 100.00 already refunded or in flight" % p.id)

    def test_partially_refunded_then_refunded(self, commerce, raw):
        p = completed(commerce, "100")
        r = commerce.payments.create_refund_exact(p.id, "30")
        raw.execute("UPDATE refunds SET status = 'completed' WHERE id = ?", (r.id,))
        raw.execute("UPDATE payments SET status = 'partially_refunded', amount_refunded = '30' WHERE id = ?", (p.id,))
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create_refund_exact(p.id, "70.01")
        assert "100 captured, 30 already refunded or in flight" in str(e.value)
        rest = commerce.payments.create_refund(p.id, 70.0)
        assert rest.amount_exact == "70"
        raw.execute("UPDATE payments SET status = 'refunded', amount_refunded = '100' WHERE id = ?", (p.id,))
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create_refund_exact(p.id, "1")
        assert str(e.value) == ("Failed to create refund: Validation error: Cannot refund a payment in status "
                                "'refunded'; only completed or partially refunded payments are refundable")

    def test_refund_errors(self, commerce):
        pending = commerce.payments.create_exact("10")
        with pytest.raises(RuntimeError, match="status 'pending'"):
            commerce.payments.create_refund(pending.id, 1.0)
        p = completed(commerce, "10")
        with pytest.raises(RuntimeError, match="^Failed to create refund: Validation error: Refund amount must be greater than zero$"):
            commerce.payments.create_refund(p.id, 0.0)
        with pytest.raises(ValueError) as e:
            commerce.payments.create_refund_exact(p.id, "1.001")
        assert str(e.value) == "money amount 1.001 exceeds the 2-decimal scale for USD"
        jpy = completed(commerce, "1000", currency="JPY")
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create_refund(jpy.id, 10.5)
        assert str(e.value) == "Failed to create refund: Amount 10.5 has more decimal places than JPY allows (maximum 0)"
        with pytest.raises(RuntimeError) as e:
            commerce.payments.create_refund(NIL, 1.0)
        assert str(e.value) == "Failed to create refund: Invalid input: payment_id - cannot be nil"
        with pytest.raises(ValueError, match="^Payment not found$"):
            commerce.payments.create_refund_exact(NIL, "1")
        with pytest.raises(RuntimeError, match="^Failed to create refund: Record not found$"):
            commerce.payments.create_refund(new_id(), 1.0)
        with pytest.raises(ValueError, match="^Invalid payment UUID$"):
            commerce.payments.create_refund("x", 1.0)

    def test_refund_key_reused_for_another_request(self, commerce, raw):
        p = completed(commerce, "50")
        first = commerce.payments.create_refund_exact(p.id, "5", idempotency_key="rk")
        assert commerce.payments.create_refund_exact(p.id, "5", idempotency_key="rk").id == first.id
        other = completed(commerce, "50")
        with pytest.raises(RuntimeError, match="idempotency key was already used for a different request"):
            commerce.payments.create_refund_exact(other.id, "5", idempotency_key="rk")
        with pytest.raises(RuntimeError, match="idempotency key was already used for a different request"):
            commerce.payments.create_refund_exact(p.id, "6", idempotency_key="rk")
        assert raw.execute("SELECT COUNT(*) FROM refunds").fetchone()[0] == 1
        assert raw.execute(
            "SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.refund_created.v1'").fetchone()[0] == 1


class TestReadAndFail:
    def test_repr_list_count_mark_failed(self, commerce):
        p = completed(commerce, "100.0", currency="EUR")
        assert repr(p) == "Payment(number='%s', amount=100 EUR, status='completed')" % p.payment_number
        failed = commerce.payments.mark_failed(p.id, "", "x1")
        assert failed.status == "failed"
        again = commerce.payments.mark_failed(p.id, "second")
        assert again.status == "failed"
        assert commerce.payments.list()[0].id == p.id
        assert commerce.payments.count() == 1
        assert commerce.payments.list() and isinstance(commerce.payments.count(), int)

    def test_list_pages_500_while_count_counts_all(self, commerce, raw):
        p = commerce.payments.create_exact("1")
        rows = raw.execute("SELECT * FROM payments").fetchall()
        cols = [d[0] for d in raw.execute("SELECT * FROM payments").description]
        base = dict(zip(cols, rows[0]))
        raw.execute("BEGIN")
        for i in range(599):
            r = dict(base, id=new_id(), payment_number="PAY-X-%d" % i, idempotency_key=None)
            raw.execute("INSERT INTO payments (%s) VALUES (%s)" % (",".join(r), ",".join("?" * len(r))),
                        tuple(r.values()))
        raw.execute("COMMIT")
        assert len(commerce.payments.list()) == 500
        assert commerce.payments.count() == 600
        assert p.id


def test_payment_lands_once_while_another_connection_holds_the_write_lock(commerce, db_path):
    holder = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    released = threading.Event()

    def release():
        time.sleep(0.2)
        holder.execute("COMMIT")
        released.set()

    t = threading.Thread(target=release)
    t.start()
    p = commerce.payments.create_exact("12.34", idempotency_key="busy")
    t.join()
    assert released.is_set()
    check = sqlite3.connect(db_path)
    assert check.execute("SELECT COUNT(*) FROM payments WHERE idempotency_key = 'busy'").fetchone()[0] == 1
    assert check.execute("SELECT COUNT(*) FROM kernel_outbox WHERE aggregate_id = ?", (p.id,)).fetchone()[0] == 1
    check.close()
    holder.close()
