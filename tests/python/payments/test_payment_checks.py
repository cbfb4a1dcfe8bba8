"""Black-box checks of Payments: creation, conversions, argument-check order, reads, reprs and the order cap."""
import math
import re
import uuid

import pytest

from payment_checks_support import INSTANT, NIL, insert_order, notes, open_commerce, raw, set_payment_status

FINITE = "Invalid amount: expected a finite decimal value"


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def test_create_defaults_and_rendering(env):
    com, _ = env
    p = com.payments.create(19.99)
    assert (p.amount, p.amount_exact, p.currency, p.status, p.payment_method, p.version) == (19.99, "19.99", "USD", "pending", "credit_card", 1)
    assert (p.order_id, p.invoice_id, p.customer_id, p.idempotency_key) == (None, None, None, None)
    assert str(uuid.UUID(p.id)) == p.id
    assert re.fullmatch(r"PAY-[1-9]\d*-[0-9A-F]{12}", p.payment_number)
    assert INSTANT.match(p.created_at) and INSTANT.match(p.updated_at)
    got = com.payments.get(p.id.upper())
    assert (got.id, got.payment_number, got.amount_exact) == (p.id, p.payment_number, "19.99")


@pytest.mark.parametrize("value,exact", [
    (19.99, "19.99"), (0.1 + 0.2, "0.3"), (100.0, "100"), (10, "10"), (True, "1"), (0.0, "0"), (1e-30, "0"),
])
def test_float_amounts_become_exact(env, value, exact):
    com, _ = env
    assert com.payments.create(value).amount_exact == exact


def test_float_conversion_keeps_double_precision(env):
    com, _ = env
    p = com.payments.create(123456789.12345679, currency="BTC")
    assert p.amount_exact == "123456789.1234568"
    assert com.payments.create(5e28).amount_exact == str(int(5e28))


@pytest.mark.parametrize("value", [float("nan"), float("inf"), float("-inf"), 1e29])
def test_float_amount_not_finite_or_too_large(env, value):
    com, _ = env
    with pytest.raises(ValueError) as e:
        com.payments.create(value)
    assert str(e.value) == FINITE
    with pytest.raises(ValueError) as e:
        com.payments.create_refund(str(uuid.uuid4()), value)
    assert str(e.value) == FINITE
    assert com.payments.count() == 0


def test_amount_argument_types(env):
    com, _ = env
    with pytest.raises(TypeError) as e:
        com.payments.create("10")
    assert "while processing 'amount'" in notes(e)
    with pytest.raises(TypeError) as e:
        com.payments.create_exact(10)
    assert "while processing 'amount'" in notes(e)
    with pytest.raises(TypeError) as e:
        com.payments.create(1.0, currency=3)
    assert "while processing 'currency'" in notes(e)

    class Money:
        def __float__(self):
            return 12.5
    assert com.payments.create(Money()).amount_exact == "12.5"
    with pytest.raises(TypeError):
        com.payments.create(1.0, bogus=1)
    with pytest.raises(TypeError):
        com.payments.get(None)
    assert com.payments.count() == 1


def test_create_currency_not_usable_is_ignored(env):
    com, _ = env
    assert com.payments.create(10.0, currency="euro").currency == "USD"
    assert com.payments.create(10.0, currency="e1r").currency == "USD"
    assert com.payments.create(10.0, currency="eur").currency == "EUR"


@pytest.mark.parametrize("currency,message", [
    ("euro", "Invalid currency: currency code must be exactly 3 characters, got 4"),
    ("", "Invalid currency: currency code must be exactly 3 characters, got 0"),
    ("e1r", "Invalid currency: currency code must contain only ASCII letters"),
])
def test_create_exact_currency_errors(env, currency, message):
    com, _ = env
    with pytest.raises(ValueError) as e:
        com.payments.create_exact("10.00", currency=currency)
    assert str(e.value) == message


def test_create_exact_amounts_and_scales(env):
    com, _ = env
    p = com.payments.create_exact("10", currency="eur")
    assert (p.currency, p.amount_exact, p.amount) == ("EUR", "10", 10.0)
    assert com.payments.create_exact("10.500").amount_exact == "10.500"
    assert com.payments.create_exact("10.005", currency="BTC").amount_exact == "10.005"
    assert com.payments.create_exact("1500", currency="JPY").amount_exact == "1500"
    # Digits past the 28th place are rounded away before the places are
    # counted: the amount kept, or named, is the rounded one.
    assert com.payments.create_exact("1.00000000000000000000000000001").amount_exact == "1." + "0" * 28
    cases = [
        (("1.00000000000000000000000000009",), {},
         "money amount 1.0000000000000000000000000001 exceeds the 2-decimal scale for USD"),
        (("10.005",), {}, "money amount 10.005 exceeds the 2-decimal scale for USD"),
        (("10.5",), {"currency": "jpy"}, "money amount 10.5 exceeds the 0-decimal scale for JPY"),
        (("abc",), {}, "invalid decimal money amount: abc"),
        (("1e3",), {}, "invalid decimal money amount: 1e3"),
    ]
    for args, kwargs, message in cases:
        with pytest.raises(ValueError) as e:
            com.payments.create_exact(*args, **kwargs)
        assert str(e.value) == message
    assert com.payments.count() == 5


def test_create_float_scale_refused_by_validation(env):
    com, _ = env
    with pytest.raises(RuntimeError) as e:
        com.payments.create(10.005)
    assert str(e.value) == "Failed to create payment: Amount 10.005 has more decimal places than USD allows (maximum 2)"
    with pytest.raises(RuntimeError) as e:
        com.payments.create(10.5, currency="JPY")
    assert str(e.value) == "Failed to create payment: Amount 10.5 has more decimal places than JPY allows (maximum 0)"
    with pytest.raises(RuntimeError) as e:
        com.payments.create(-1.0)
    assert str(e.value) == "Failed to create payment: Invalid input: amount - cannot be negative"
    with pytest.raises(RuntimeError) as e:
        com.payments.create_exact("-0.01")
    assert str(e.value) == "Failed to create payment: Invalid input: amount - cannot be negative"
    assert com.payments.count() == 0


@pytest.mark.parametrize("text,expected", [
    ("PayPal", "paypal"), ("crypto", "cryptocurrency"), ("apple_pay", "credit_card"), ("cryptocurrency", "credit_card"),
    ("DEBIT_CARD", "debit_card"), ("bank_transfer", "bank_transfer"), ("ach", "credit_card"), ("nonsense", "credit_card"),
])
def test_create_payment_method_table(env, text, expected):
    com, _ = env
    assert com.payments.create(1.0, payment_method=text).payment_method == expected


@pytest.mark.parametrize("text,expected", [
    ("apple_pay", "apple_pay"), ("cryptocurrency", "cryptocurrency"), ("crypto", "cryptocurrency"), ("ACH", "bank_transfer"),
    ("COD", "cash_on_delivery"), ("usdt", "stablecoin"), ("krusd", "stablecoin"), ("pay_pal", "credit_card"),
    ("PAYPAL", "paypal"), ("gift_card", "gift_card"), ("other", "other"), (" paypal", "credit_card"),
])
def test_create_exact_payment_method_texts(env, text, expected):
    com, _ = env
    assert com.payments.create_exact("1", payment_method=text).payment_method == expected


def test_create_check_order(env):
    com, _ = env
    nan = float("nan")
    with pytest.raises(ValueError, match="^Invalid order UUID$"):
        com.payments.create(nan, order_id="x", customer_id="y")
    with pytest.raises(ValueError, match="^Invalid customer UUID$"):
        com.payments.create(nan, customer_id="y", payment_method="zzz")
    with pytest.raises(ValueError, match=f"^{FINITE}$"):
        com.payments.create(nan, currency="zz")
    # create_exact: ids, then the currency, then the amount; the method never fails
    with pytest.raises(ValueError, match="^Invalid order UUID$"):
        com.payments.create_exact("abc", currency="euro", order_id="x", customer_id="y")
    with pytest.raises(ValueError, match="^Invalid customer UUID$"):
        com.payments.create_exact("abc", currency="euro", customer_id="y")
    with pytest.raises(ValueError, match="^Invalid currency: "):
        com.payments.create_exact("abc", currency="euro", payment_method="nope")
    assert com.payments.count() == 0


def test_create_passes_ids_and_key(env):
    com, _ = env
    cid = str(uuid.uuid4())
    oid = "{" + str(uuid.uuid4()).upper() + "}"
    p = com.payments.create(5.0, "usd", oid, cid, "paypal", "key-1")
    assert (p.order_id, p.customer_id, p.idempotency_key, p.currency) == (oid[1:-1].lower(), cid, "key-1", "USD")


def test_idempotency_same_request_returns_stored(env):
    com, _ = env
    first = com.payments.create(5.0, idempotency_key="k")
    again = com.payments.create(5.0, idempotency_key="k")
    assert (again.id, again.payment_number) == (first.id, first.payment_number)
    com.payments.complete(first.id)
    assert com.payments.create(5.0, idempotency_key="k").status == "completed"
    with pytest.raises(RuntimeError) as e:
        com.payments.create(-5.0, idempotency_key="k")
    assert "cannot be negative" in str(e.value)
    assert com.payments.count() == 1


def test_idempotency_key_reused_for_other_request_conflicts(env):
    com, _ = env
    com.payments.create(5.0, idempotency_key="k")
    with pytest.raises(RuntimeError) as e:
        com.payments.create(6.0, idempotency_key="k")
    assert str(e.value).startswith("Failed to create payment: Conflict: ")
    assert "idempotency key" in str(e.value)
    assert com.payments.count() == 1


def test_get_and_id_errors(env):
    com, _ = env
    assert com.payments.get(str(uuid.uuid4())) is None
    for call in (com.payments.get, com.payments.complete):
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            call("nope")
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        com.payments.mark_failed("nope", "r")
    with pytest.raises(ValueError, match="^Invalid payment UUID$"):
        com.payments.create_refund("nope", 1.0)
    with pytest.raises(ValueError, match="^Invalid payment UUID$"):
        com.payments.create_refund_exact("nope", "x")


def test_list_count_order_and_page(env):
    com, path = env
    assert com.payments.list() == [] and com.payments.count() == 0
    made = [com.payments.create(float(i + 1)) for i in range(3)]
    conn = raw(path)
    for i, p in enumerate(made):
        conn.execute("UPDATE payments SET created_at = ? WHERE id = ?", (f"2026-01-0{i + 1}T00:00:00+00:00", p.id))
    conn.close()
    assert [p.id for p in com.payments.list()] == [p.id for p in reversed(made)]


def test_list_first_page_of_500(env):
    com, _ = env
    for _ in range(600):
        com.payments.create(1.0)
    assert len(com.payments.list()) == 500
    assert com.payments.count() == 600


def test_complete_and_mark_failed(env):
    com, path = env
    p = com.payments.create_exact("100.00", currency="EUR")
    done = com.payments.complete(p.id)
    assert done.status == "completed" and done.amount_exact == "100.00"
    assert repr(done) == f"Payment(number='{p.payment_number}', amount=100 EUR, status='completed')"
    assert repr(com.payments.create(19.99)).endswith("amount=19.99 USD, status='pending')")
    assert repr(com.payments.create(0.0000001, currency="BTC")).endswith("amount=0.0000001 BTC, status='pending')")
    failed = com.payments.mark_failed(p.id, "")
    assert failed.status == "failed"
    conn = raw(path)
    assert conn.execute("SELECT failure_reason, failure_code FROM payments WHERE id = ?", (p.id,)).fetchone() == ("", None)
    com.payments.mark_failed(p.id, "declined", "card_declined")
    assert conn.execute("SELECT failure_reason, failure_code FROM payments WHERE id = ?", (p.id,)).fetchone() == ("declined", "card_declined")
    conn.close()
    assert com.payments.complete(p.id).status == "completed"
    unknown = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as e:
        com.payments.mark_failed(unknown, "r")
    assert str(e.value) == "Failed to fail payment: Record not found"
    with pytest.raises(RuntimeError) as e:
        com.payments.complete(unknown)
    assert str(e.value).startswith("Failed to complete payment: ")


def test_snapshot_outlives_commerce(tmp_path):
    com, _ = open_commerce(tmp_path)
    p = com.payments.create(3.0)
    com.payments.complete(p.id)
    del com
    assert (p.status, p.amount_exact) == ("pending", "3")


def test_order_cap(env):
    com, path = env
    oid = insert_order(path, "100.00")
    a = com.payments.create_exact("60.00", order_id=oid)
    com.payments.complete(a.id)
    com.payments.create_exact("30.00", order_id=oid)
    failed = com.payments.create_exact("0.00", order_id=oid)
    set_payment_status(path, failed.id, "failed")
    with pytest.raises(RuntimeError) as e:
        com.payments.create_exact("10.01", order_id=oid)
    assert str(e.value) == f"Failed to create payment: Payment of 10.01 would exceed order {oid} total 100.00: 90.00 already captured or in flight"
    ok = com.payments.create_exact("10.00", order_id=oid)
    assert ok.order_id == oid
    with pytest.raises(RuntimeError, match="would exceed order"):
        com.payments.create(0.01, order_id=oid)
    # payments that failed, were cancelled or are disputed free their share; refunded ones still count
    set_payment_status(path, ok.id, "cancelled")
    set_payment_status(path, a.id, "refunded")
    with pytest.raises(RuntimeError, match="would exceed order"):
        com.payments.create_exact("10.01", order_id=oid)
    assert com.payments.create_exact("10", order_id=oid).amount_exact == "10"
    # an order that does not exist is not capped
    assert com.payments.create(1e6, order_id=str(uuid.uuid4())).amount_exact == "1000000"


def test_complete_leaves_itself_out_of_the_cap(env):
    com, path = env
    oid = insert_order(path, "100")
    p = com.payments.create_exact("100", order_id=oid)
    assert com.payments.complete(p.id).status == "completed"
    assert com.payments.complete(p.id).status == "completed"
    other = insert_order(path, "100")
    q = com.payments.create_exact("40", order_id=other)
    r = com.payments.create_exact("60", order_id=other)
    set_payment_status(path, r.id, "failed")
    com.payments.create_exact("60", order_id=other)
    conn = raw(path)
    conn.execute("UPDATE payments SET amount = '60.01' WHERE id = ?", (r.id,))
    conn.execute("UPDATE payments SET status = 'pending' WHERE id = ?", (r.id,))
    conn.close()
    with pytest.raises(RuntimeError, match="^Failed to complete payment: Payment of 40 would exceed order"):
        com.payments.complete(q.id)
    assert com.payments.get(q.id).status == "pending"


def test_argument_taking_messages(env):
    com, _ = env
    cases = [
        (lambda: com.payments.create(), "Payments.create() missing 1 required positional argument: 'amount'"),
        (lambda: com.payments.create(1.0, 2, 3, 4, 5, 6, 7), "Payments.create() takes from 1 to 6 positional arguments but 7 were given"),
        (lambda: com.payments.create(1.0, amount=2.0), "Payments.create() got multiple values for argument 'amount'"),
        (lambda: com.payments.create_refund(), "Payments.create_refund() missing 2 required positional arguments: 'payment_id' and 'amount'"),
        (lambda: com.payments.list(1), "Payments.list() takes no arguments (1 given)"),
        (lambda: com.payments.count(x=1), "Payments.count() takes no keyword arguments"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError) as e:
            call()
        assert str(e.value) == message
    with pytest.raises(TypeError) as e:
        com.payments.create_exact(10)
    assert str(e.value) == "'int' object is not an instance of 'str'"
    with pytest.raises(TypeError) as e:
        com.payments.mark_failed(str(uuid.uuid4()), None)
    assert str(e.value) == "'NoneType' object is not an instance of 'str'" and notes(e) == ["while processing 'reason'"]
