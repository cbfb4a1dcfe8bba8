"""Black-box checks of StoreCredits: issue, signed adjustments, application, expiry and the ledger."""
import uuid

import pytest

from payment_checks_support import INSTANT, open_commerce


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def test_issue_defaults_and_ledger(env):
    com, _ = env
    cust = str(uuid.uuid4())
    c = com.store_credits.create(cust.upper(), "25.00", "eur", reference_id="ret-1", note="n",
                                 expires_at="2031-05-01T12:00:00+02:00")
    assert (c.customer_id, c.original_balance, c.current_balance, c.currency, c.status, c.reason) == (cust, "25.00", "25.00", "EUR", "active", "return")
    assert (c.reference_id, c.note, c.expires_at) == ("ret-1", "n", "2031-05-01T10:00:00+00:00")
    assert INSTANT.match(c.created_at) and c.created_at == c.updated_at
    [t] = com.store_credits.get_transactions(c.id)
    assert (t.store_credit_id, t.amount, t.balance_after, t.transaction_type, t.created_at) == (c.id, "25.00", "25.00", "issue", c.created_at)
    assert com.store_credits.create(cust, "1", "USD", reason="LOYALTY").reason == "loyalty"
    assert com.store_credits.get(str(uuid.uuid4())) is None


def test_argument_checks_in_order(env):
    com, _ = env
    cid = str(uuid.uuid4())
    cases = [
        (lambda: com.store_credits.create("x", "y", "zz", reason="q"), "Invalid customer UUID"),
        (lambda: com.store_credits.create(cid, "y", "zz", reason="q"), "Invalid amount decimal"),
        (lambda: com.store_credits.create(cid, "1", "zz", reason="q"), "Invalid currency code"),
        (lambda: com.store_credits.create(cid, "1", "usd", reason="q", expires_at="x"), "Invalid store credit reason"),
        (lambda: com.store_credits.create(cid, "1", "usd", expires_at="2030-01-01"), "Invalid expires_at RFC 3339 timestamp"),
        (lambda: com.store_credits.get("x"), "Invalid UUID"),
        (lambda: com.store_credits.list(customer_id="x", status="q"), "Invalid customer UUID"),
        (lambda: com.store_credits.list(status="q", reason="q"), "Invalid store credit status"),
        (lambda: com.store_credits.list(reason="q"), "Invalid store credit reason"),
        (lambda: com.store_credits.adjust("x", "y"), "Invalid UUID"),
        (lambda: com.store_credits.adjust(cid, "y"), "Invalid amount decimal"),
        (lambda: com.store_credits.apply("x", "y"), "Invalid UUID"),
        (lambda: com.store_credits.apply(cid, "y"), "Invalid amount decimal"),
        (lambda: com.store_credits.get_transactions("x"), "Invalid UUID"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == message
    with pytest.raises(TypeError):
        com.store_credits.create(cid, 25.0, "USD")
    with pytest.raises(OverflowError) as e:
        com.store_credits.list(offset=-1)
    assert str(e.value) == "out of range integral type conversion attempted"
    assert com.store_credits.list(status="VOIDED") == []


def test_apply_adjust_and_expiry(env):
    com, _ = env
    cid = str(uuid.uuid4())
    c = com.store_credits.create(cid, "10.00", "USD")
    for bad in ("0", "-5"):
        with pytest.raises(RuntimeError) as e:
            com.store_credits.apply(c.id, bad)
        assert str(e.value) == "Failed to apply store credit: Validation error: Apply amount must be positive"
        with pytest.raises(RuntimeError) as e:
            com.store_credits.create(cid, bad, "USD")
        assert str(e.value) == "Failed to create store credit: Validation error: Store credit amount must be positive"
    with pytest.raises(RuntimeError) as e:
        com.store_credits.apply(c.id, "10.01")
    assert str(e.value) == "Failed to apply store credit: Validation error: Insufficient store credit balance"
    t = com.store_credits.apply(c.id, "10.00", reference_id="o-1")
    assert (t.amount, t.balance_after, t.transaction_type, t.reference_id) == ("-10.00", "0.00", "apply", "o-1")
    assert com.store_credits.get(c.id).status == "depleted"
    with pytest.raises(RuntimeError) as e:
        com.store_credits.apply(c.id, "1")
    assert str(e.value) == "Failed to apply store credit: Validation error: Store credit is not active"
    with pytest.raises(RuntimeError) as e:
        com.store_credits.adjust(c.id, "-0.01")
    assert str(e.value) == "Failed to adjust store credit: Validation error: Adjustment would result in negative balance"
    back = com.store_credits.adjust(c.id, "5", note="goodwill")
    assert (back.status, float(back.current_balance)) == ("active", 5)
    ledger = com.store_credits.get_transactions(c.id)
    assert [x.transaction_type for x in ledger] == ["adjust", "apply", "issue"]
    assert sum(float(x.amount) for x in ledger) == float(back.current_balance)
    unknown = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as e:
        com.store_credits.adjust(unknown, "1")
    assert str(e.value) == "Failed to adjust store credit: Record not found"
    assert com.store_credits.get_transactions(unknown) == []
    past = com.store_credits.create(cid, "10", "USD", expires_at="2020-01-01T00:00:00Z")
    with pytest.raises(RuntimeError) as e:
        com.store_credits.apply(past.id, "1")
    assert str(e.value) == "Failed to apply store credit: Validation error: Store credit has expired"
    assert com.store_credits.get(past.id).status == "active"
    assert com.store_credits.adjust(past.id, "-4").current_balance == "6"
    assert [x.id for x in com.store_credits.list(customer_id=cid)] == [past.id, c.id]
    assert com.store_credits.list(reason="manual") == []
