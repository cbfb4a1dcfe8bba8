import uuid
from datetime import datetime, timedelta, timezone

import pytest


def customer():
    return str(uuid.uuid4())


def iso(delta_seconds):
    return (datetime.now(timezone.utc) + timedelta(seconds=delta_seconds)).isoformat()


def test_issue_defaults_and_argument_order(commerce):
    c = commerce.store_credits.create(customer(), "25.00", "eur")
    assert (c.original_balance, c.current_balance, c.currency, c.status, c.reason) == (
        "25.00", "25.00", "EUR", "active", "return")
    assert commerce.store_credits.create(customer(), "1", "USD", reason="LOYALTY").reason == "loyalty"
    with pytest.raises(ValueError, match="^Invalid store credit reason$"):
        commerce.store_credits.create(customer(), "1", "USD", reason="birthday")
    with pytest.raises(ValueError, match="^Invalid customer UUID$"):
        commerce.store_credits.create("x", "y", "USD")
    with pytest.raises(ValueError, match="^Invalid currency code$"):
        commerce.store_credits.create(customer(), "1", "EURO")
    with pytest.raises(TypeError):
        commerce.store_credits.create(customer(), 1.0, "USD")
    with pytest.raises(RuntimeError, match="^Failed to create store credit: Validation error: Store credit amount must be positive$"):
        commerce.store_credits.create(customer(), "0", "USD")
    ledger = commerce.store_credits.get_transactions(c.id)
    assert [(t.amount, t.balance_after, t.transaction_type) for t in ledger] == [("25.00", "25.00", "issue")]
    assert commerce.store_credits.is_supported() is True


def test_signed_adjust_and_apply_keep_the_ledger_adding_up(commerce):
    c = commerce.store_credits.create(customer(), "10.00", "USD")
    t = commerce.store_credits.apply(c.id, "10.00", reference_id="o-1")
    assert (t.amount, t.balance_after, t.transaction_type, t.reference_id) == ("-10.00", "0.00", "apply", "o-1")
    assert commerce.store_credits.get(c.id).status == "depleted"
    with pytest.raises(RuntimeError, match="^Failed to apply store credit: Validation error: Store credit is not active$"):
        commerce.store_credits.apply(c.id, "1")
    assert commerce.store_credits.adjust(c.id, "5").status == "active"
    with pytest.raises(RuntimeError, match="Adjustment would result in negative balance"):
        commerce.store_credits.adjust(c.id, "-5.01")
    down = commerce.store_credits.adjust(c.id, "-2.50", note="ignored", reference_id="fix")
    assert down.current_balance == "2.50"
    with pytest.raises(RuntimeError) as e:
        commerce.store_credits.apply(c.id, "2.51")
    assert str(e.value) == "Failed to apply store credit: Validation error: Insufficient store credit balance"
    ledger = commerce.store_credits.get_transactions(c.id)
    assert sorted(t.transaction_type for t in ledger) == ["adjust", "adjust", "apply", "issue"]
    from decimal import Decimal
    assert sum(Decimal(t.amount) for t in ledger) == Decimal(commerce.store_credits.get(c.id).current_balance)
    with pytest.raises(RuntimeError, match="^Failed to adjust store credit: Record not found$"):
        commerce.store_credits.adjust(str(uuid.uuid4()), "1")


def test_apply_after_expiry_is_refused_and_the_credit_stays_active(commerce, raw):
    c = commerce.store_credits.create(customer(), "10", "USD", expires_at=iso(-5))
    with pytest.raises(RuntimeError, match="Store credit has expired"):
        commerce.store_credits.apply(c.id, "1")
    assert commerce.store_credits.get(c.id).status == "active"
    assert commerce.store_credits.adjust(c.id, "1").current_balance == "11"
    later = commerce.store_credits.create(customer(), "10", "USD", expires_at=iso(3600))
    assert commerce.store_credits.apply(later.id, "4").balance_after == "6"
    raw.execute("UPDATE store_credits SET status = 'voided' WHERE id = ?", (later.id,))
    with pytest.raises(RuntimeError, match="Cannot adjust a voided or expired store credit"):
        commerce.store_credits.adjust(later.id, "1")


def test_list_filters(commerce):
    who = customer()
    commerce.store_credits.create(who, "1", "USD", reason="manual")
    commerce.store_credits.create(who, "2", "USD")
    commerce.store_credits.create(customer(), "3", "USD")
    assert len(commerce.store_credits.list()) == 3
    assert len(commerce.store_credits.list(customer_id=who)) == 2
    assert len(commerce.store_credits.list(reason="manual")) == 1
    assert commerce.store_credits.list(status="VOIDED") == []
    assert len(commerce.store_credits.list(offset=1)) == 2
    with pytest.raises(ValueError, match="^Invalid store credit status$"):
        commerce.store_credits.list(status="frozen")
    with pytest.raises(OverflowError):
        commerce.store_credits.list(limit=2**32)
