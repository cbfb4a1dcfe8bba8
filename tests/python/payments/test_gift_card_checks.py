"""Black-box checks of GiftCards: argument checks, balances, the journal and statuses."""
import re
import uuid

import pytest

from payment_checks_support import INSTANT, open_commerce, raw


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def test_create_and_render(env):
    com, _ = env
    g = com.gift_cards.create("50.00", "usd", recipient_email="a@b.c", sender_name="S", message="hi",
                              expires_at="2030-01-01T02:00:00+02:00")
    assert (g.initial_balance, g.current_balance, g.currency, g.status) == ("50.00", "50.00", "USD", "active")
    assert (g.recipient_email, g.sender_name, g.message, g.expires_at) == ("a@b.c", "S", "hi", "2030-01-01T00:00:00+00:00")
    assert re.fullmatch(r"[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-4[0-9A-F]{3}", g.code)
    assert INSTANT.match(g.created_at) and INSTANT.match(g.updated_at)
    assert com.gift_cards.get_by_code(g.code).id == g.id
    if g.code != g.code.lower():  # a code of digits only has no other case
        assert com.gift_cards.get_by_code(g.code.lower()) is None
    assert com.gift_cards.get(str(uuid.uuid4())) is None


def test_argument_checks_in_order(env):
    com, _ = env
    cases = [
        (lambda: com.gift_cards.create("x", "us"), "Invalid initial_balance decimal"),
        (lambda: com.gift_cards.create("5", "us"), "Invalid currency code"),
        (lambda: com.gift_cards.create("5", "usdd"), "Invalid currency code"),
        (lambda: com.gift_cards.create("5", "u1d"), "Invalid currency code"),
        (lambda: com.gift_cards.create("5", "usd", expires_at="2030-01-01"), "Invalid expires_at RFC 3339 timestamp"),
        (lambda: com.gift_cards.create("5", "usd", expires_at="2030-01-01T00:00:00"), "Invalid expires_at RFC 3339 timestamp"),
        (lambda: com.gift_cards.get("nope"), "Invalid UUID"),
        (lambda: com.gift_cards.update("nope", status="bogus"), "Invalid UUID"),
        (lambda: com.gift_cards.update(str(uuid.uuid4()), status="bogus"), "Invalid gift card status"),
        (lambda: com.gift_cards.list(status="bogus"), "Invalid gift card status"),
        (lambda: com.gift_cards.charge("nope", "x"), "Invalid UUID"),
        (lambda: com.gift_cards.charge(str(uuid.uuid4()), "x"), "Invalid amount decimal"),
        (lambda: com.gift_cards.refund(str(uuid.uuid4()), "1e3"), "Invalid amount decimal"),
        (lambda: com.gift_cards.disable("nope"), "Invalid UUID"),
        (lambda: com.gift_cards.get_transactions("nope"), "Invalid UUID"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == message
    with pytest.raises(TypeError):
        com.gift_cards.create(50.0, "USD")
    for bad in (-1, 2**32):
        with pytest.raises(OverflowError) as e:
            com.gift_cards.list(limit=bad)
        assert str(e.value) == "out of range integral type conversion attempted"
    with pytest.raises(TypeError):
        com.gift_cards.list(limit="5")
    assert com.gift_cards.list() == []


def test_charge_refund_journal_and_statuses(env):
    com, _ = env
    g = com.gift_cards.create("50.00", "USD", code="my-code")
    assert g.code == "my-code"
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.create("1", "USD", code="my-code")
    assert str(e.value).startswith("Failed to create gift card: Conflict: ")
    assert len(com.gift_cards.list()) == 1
    t = com.gift_cards.charge(g.id, "20.00", reference_id="order-1")
    assert (t.gift_card_id, t.amount, t.balance_after, t.transaction_type, t.reference_id) == (g.id, "20.00", "30.00", "charge", "order-1")
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.charge(g.id, "30.01")
    assert str(e.value) == "Failed to charge gift card: Validation error: Insufficient gift card balance"
    for bad in ("0", "-1"):
        with pytest.raises(RuntimeError) as e:
            com.gift_cards.charge(str(uuid.uuid4()), bad)
        assert str(e.value) == "Failed to charge gift card: Validation error: Charge amount must be positive"
    last = com.gift_cards.charge(g.id, "30.00")
    assert last.balance_after in ("0.00", "0")
    assert com.gift_cards.get(g.id).status == "depleted"
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.charge(g.id, "1")
    assert str(e.value) == "Failed to charge gift card: Validation error: Gift card is not active"
    r = com.gift_cards.refund(g.id, "5")
    assert (r.amount, r.transaction_type) == ("5", "refund")
    card = com.gift_cards.get(g.id)
    assert card.status == "active" and float(card.current_balance) == 5
    history = com.gift_cards.get_transactions(g.id)
    assert [x.transaction_type for x in history] == ["refund", "charge", "charge"]
    disabled = com.gift_cards.disable(g.id)
    assert disabled.status == "disabled"
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.refund(g.id, "1")
    assert str(e.value) == "Failed to refund gift card: Validation error: Cannot refund to a disabled gift card"
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.charge(g.id, "1")
    assert str(e.value) == "Failed to charge gift card: Validation error: Gift card is not active"
    assert com.gift_cards.update(g.id, status="ACTIVE").status == "active"
    assert com.gift_cards.update(g.id, status="DISABLED").status == "disabled"
    unknown = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.disable(unknown)
    assert str(e.value) == "Failed to disable gift card: Record not found"
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.update(unknown)
    assert str(e.value) == "Failed to update gift card: Record not found"
    assert com.gift_cards.get_transactions(unknown) == []


def test_expiry_and_list_filters(env):
    com, _ = env
    old = com.gift_cards.create("10", "EUR", expires_at="2020-01-01T00:00:00Z")
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.charge(old.id, "1")
    assert str(e.value) == "Failed to charge gift card: Validation error: Gift card has expired"
    assert com.gift_cards.get(old.id).status == "active"
    assert com.gift_cards.get_transactions(old.id) == []
    assert com.gift_cards.refund(old.id, "1").balance_after == "11"
    other = com.gift_cards.create("1", "EUR")
    com.gift_cards.update(other.id, status="expired")
    with pytest.raises(RuntimeError, match="Gift card is not active$"):
        com.gift_cards.charge(other.id, "1")
    assert [c.id for c in com.gift_cards.list(status="Expired")] == [other.id]
    assert [c.id for c in com.gift_cards.list(code=old.code)] == [old.id]
    assert com.gift_cards.list(limit=0) == []
    assert len(com.gift_cards.list(offset=1)) == 1
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.create("-1", "USD")
    assert str(e.value) == "Failed to create gift card: Validation error: Gift card initial balance cannot be negative"
    zero = com.gift_cards.create("0", "USD")
    assert zero.status == "active"
    with pytest.raises(RuntimeError, match="Insufficient gift card balance$"):
        com.gift_cards.charge(zero.id, "0.01")
