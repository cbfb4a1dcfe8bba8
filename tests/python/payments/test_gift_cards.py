import re
import uuid
from datetime import datetime, timedelta, timezone

import pytest


def iso(delta_seconds):
    return (datetime.now(timezone.utc) + timedelta(seconds=delta_seconds)).isoformat()


def test_create_generates_a_random_code_of_the_fixed_shape(commerce):
    cards = [commerce.gift_cards.create("50.00", "usd") for _ in range(20)]
    for g in cards:
        assert re.fullmatch(r"[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-4[0-9A-F]{3}", g.code)
        assert (g.initial_balance, g.current_balance, g.currency, g.status) == ("50.00", "50.00", "USD", "active")
    assert len({g.code for g in cards}) == 20
    found = commerce.gift_cards.get_by_code(cards[0].code)
    assert found.id == cards[0].id
    assert commerce.gift_cards.get_by_code(cards[0].code.lower()) is None
    assert commerce.gift_cards.is_supported() is True


def test_a_given_code_that_exists_is_a_conflict(commerce, raw):
    commerce.gift_cards.create("10", "USD", code="welcome")
    with pytest.raises(RuntimeError, match="^Failed to create gift card: Conflict: UNIQUE constraint failed: gift_cards.code"):
        commerce.gift_cards.create("10", "USD", code="welcome")
    assert commerce.gift_cards.get_by_code("welcome").code == "welcome"
    assert raw.execute("SELECT COUNT(*) FROM gift_cards").fetchone()[0] == 1


def test_argument_errors(commerce):
    with pytest.raises(TypeError):
        commerce.gift_cards.create(50.0, "USD")
    for bad in ("US", "USDX", "U1D"):
        with pytest.raises(ValueError, match="^Invalid currency code$"):
            commerce.gift_cards.create("50", bad)
    with pytest.raises(ValueError, match="^Invalid initial_balance decimal$"):
        commerce.gift_cards.create("fifty", "X")
    with pytest.raises(ValueError, match="^Invalid expires_at RFC 3339 timestamp$"):
        commerce.gift_cards.create("5", "USD", expires_at="2030-01-01")
    g = commerce.gift_cards.create("5", "USD", expires_at="2030-01-01T10:00:00+02:00")
    assert g.expires_at == "2030-01-01T08:00:00+00:00"
    with pytest.raises(RuntimeError, match="^Failed to create gift card: Validation error: Gift card initial balance cannot be negative$"):
        commerce.gift_cards.create("-1", "USD")
    with pytest.raises(ValueError, match="^Invalid gift card status$"):
        commerce.gift_cards.update(g.id, status="frozen")
    with pytest.raises(OverflowError, match="out of range integral type conversion attempted"):
        commerce.gift_cards.list(limit=-1)
    assert commerce.gift_cards.get(str(uuid.uuid4())) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        commerce.gift_cards.get("x")


def test_charge_refund_disable_and_the_journal(commerce):
    g = commerce.gift_cards.create("50.00", "USD")
    with pytest.raises(RuntimeError) as e:
        commerce.gift_cards.charge(g.id, "50.01")
    assert str(e.value) == "Failed to charge gift card: Validation error: Insufficient gift card balance"
    t = commerce.gift_cards.charge(g.id, "50.00", reference_id="order-1")
    assert (t.amount, t.balance_after, t.transaction_type, t.reference_id) == ("50.00", "0.00", "charge", "order-1")
    assert commerce.gift_cards.get(g.id).status == "depleted"
    with pytest.raises(RuntimeError, match="Gift card is not active"):
        commerce.gift_cards.charge(g.id, "1")
    r = commerce.gift_cards.refund(g.id, "20")
    assert (r.balance_after, r.transaction_type) == ("20.00", "refund")
    assert commerce.gift_cards.get(g.id).status == "active"
    assert commerce.gift_cards.refund(g.id, "100").balance_after == "120.00"
    d = commerce.gift_cards.disable(g.id)
    assert d.status == "disabled"
    with pytest.raises(RuntimeError, match="^Failed to refund gift card: Validation error: Cannot refund to a disabled gift card$"):
        commerce.gift_cards.refund(g.id, "1")
    with pytest.raises(RuntimeError, match="^Failed to charge gift card: Validation error: Charge amount must be positive$"):
        commerce.gift_cards.charge(str(uuid.uuid4()), "0")
    with pytest.raises(RuntimeError, match="^Failed to disable gift card: Record not found$"):
        commerce.gift_cards.disable(str(uuid.uuid4()))
    journal = commerce.gift_cards.get_transactions(g.id)
    assert [j.transaction_type for j in journal] == ["refund", "refund", "charge"]
    assert commerce.gift_cards.get_transactions(str(uuid.uuid4())) == []
    assert commerce.gift_cards.update(g.id, status="ACTIVE").status == "active"


def test_expiry_refuses_charges_but_keeps_the_card_active(commerce):
    g = commerce.gift_cards.create("10", "USD", expires_at=iso(-60))
    with pytest.raises(RuntimeError, match="Gift card has expired"):
        commerce.gift_cards.charge(g.id, "1")
    assert commerce.gift_cards.get(g.id).status == "active"
    assert commerce.gift_cards.get_transactions(g.id) == []
    assert commerce.gift_cards.refund(g.id, "1").balance_after == "11"
    expired = commerce.gift_cards.update(g.id, status="expired")
    assert expired.status == "expired"
    with pytest.raises(RuntimeError, match="Gift card is not active"):
        commerce.gift_cards.charge(g.id, "1")
    assert commerce.gift_cards.refund(g.id, "1").balance_after == "12"
    assert commerce.gift_cards.get(g.id).status == "expired"


def test_list_without_paging_returns_every_card(commerce):
    for i in range(3):
        commerce.gift_cards.create(str(i + 1), "USD", code="c%d" % i)
    assert len(commerce.gift_cards.list()) == 3
    assert len(commerce.gift_cards.list(offset=1)) == 2
    assert len(commerce.gift_cards.list(limit=0)) == 0
    assert [g.code for g in commerce.gift_cards.list(code="c1")] == ["c1"]
    assert commerce.gift_cards.list(status="DISABLED") == []
