"""Black-box checks of refunds created through Payments."""
import re
import uuid

import pytest

from payment_checks_support import NIL, INSTANT, open_commerce, raw, set_payment_status


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def captured(com, amount="100.00", currency="USD"):
    p = com.payments.create_exact(amount, currency=currency)
    return com.payments.complete(p.id)


def test_refund_record_and_repr(env):
    com, _ = env
    p = captured(com, "100.00", "EUR")
    r = com.payments.create_refund(p.id, 25.5, reason="damaged", idempotency_key="r-1")
    assert (r.payment_id, r.amount, r.amount_exact, r.status, r.reason, r.idempotency_key) == (p.id, 25.5, "25.5", "pending", "damaged", "r-1")
    assert INSTANT.match(r.created_at) and str(uuid.UUID(r.id)) == r.id
    assert repr(r) == f"Refund(id='{r.id}', amount=25.5, status='pending')"
    again = com.payments.create_refund(p.id, 25.5, reason="damaged", idempotency_key="r-1")
    assert again.id == r.id
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(p.id, 30.0, idempotency_key="r-1")
    assert str(e.value).startswith("Failed to create refund: Conflict: ") and "idempotency key" in str(e.value)
    assert [x.id for x in [r]] == [again.id]


def test_refund_bounds_with_in_flight(env):
    com, path = env
    p = captured(com)
    first = com.payments.create_refund_exact(p.id, "60.00")
    assert first.amount_exact == "60.00"
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund_exact(p.id, "40.01")
    assert str(e.value) == (f"Failed to create refund: Refund amount 40.01 exceeds the refundable balance of payment {p.id}: "
                            "100.00 captured, 60.00 already refunded or in flight")
    assert com.payments.create_refund_exact(p.id, "40.00").amount_exact == "40.00"
    with pytest.raises(RuntimeError, match="exceeds the refundable balance"):
        com.payments.create_refund(p.id, 0.01)
    conn = raw(path)
    conn.execute("UPDATE refunds SET status = 'failed' WHERE id = ?", (first.id,))
    conn.close()
    assert com.payments.create_refund(p.id, 60.0).amount_exact == "60"


def test_refund_of_partially_refunded_payment(env):
    com, path = env
    p = captured(com)
    conn = raw(path)
    conn.execute("UPDATE payments SET status = 'partially_refunded', amount_refunded = '70.00' WHERE id = ?", (p.id,))
    conn.close()
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(p.id, 30.01)
    assert str(e.value) == (f"Failed to create refund: Refund amount 30.01 exceeds the refundable balance of payment {p.id}: "
                            "100.00 captured, 70.00 already refunded or in flight")
    assert com.payments.create_refund(p.id, 30.0).amount_exact == "30"


@pytest.mark.parametrize("status", ["pending", "failed", "refunded", "cancelled"])
def test_refund_refused_by_status(env, status):
    com, path = env
    p = com.payments.create(10.0)
    set_payment_status(path, p.id, status)
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(p.id, 1.0)
    assert str(e.value) == (f"Failed to create refund: Validation error: Cannot refund a payment in status '{status}'; "
                            "only completed or partially refunded payments are refundable")


def test_refund_amount_rules(env):
    com, _ = env
    p = captured(com)
    for amount in (0.0, -1.0):
        with pytest.raises(RuntimeError) as e:
            com.payments.create_refund(p.id, amount)
        assert str(e.value) == "Failed to create refund: Validation error: Refund amount must be greater than zero"
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(p.id, 10.001)
    assert str(e.value) == "Failed to create refund: Amount 10.001 has more decimal places than USD allows (maximum 2)"
    with pytest.raises(ValueError) as e:
        com.payments.create_refund_exact(p.id, "10.001")
    assert str(e.value) == "money amount 10.001 exceeds the 2-decimal scale for USD"
    with pytest.raises(ValueError) as e:
        com.payments.create_refund_exact(p.id, "ten")
    assert str(e.value) == "invalid decimal money amount: ten"
    yen = captured(com, "1000", "JPY")
    with pytest.raises(ValueError) as e:
        com.payments.create_refund_exact(yen.id, "10.5")
    assert str(e.value) == "money amount 10.5 exceeds the 0-decimal scale for JPY"
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(yen.id, 10.5)
    assert str(e.value) == "Failed to create refund: Amount 10.5 has more decimal places than JPY allows (maximum 0)"
    assert com.payments.create_refund_exact(yen.id, "10").amount_exact == "10"


def test_refund_of_missing_payment(env):
    com, _ = env
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(NIL, 1.0)
    assert str(e.value) == "Failed to create refund: Invalid input: payment_id - cannot be nil"
    with pytest.raises(ValueError) as e:
        com.payments.create_refund_exact(NIL, "1")
    assert str(e.value) == "Payment not found"
    unknown = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as e:
        com.payments.create_refund(unknown, 1.0)
    assert str(e.value) == "Failed to create refund: Record not found"
    with pytest.raises(ValueError) as e:
        com.payments.create_refund_exact(unknown, "not a number")
    assert str(e.value) == "Payment not found"
    with pytest.raises(TypeError):
        com.payments.create_refund_exact(unknown, 1.0)
