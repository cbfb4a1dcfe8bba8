"""Black-box checks of stored-value rows changed behind the API's back, and of decimal argument forms."""
import uuid

import pytest

from payment_checks_support import open_commerce, raw


@pytest.mark.parametrize("text,stored", [("1_000.50", "1000.50"), (".5", "0.5"), ("5.", "5"), ("+5", "5"),
                                         ("1.12345678901234567890123456789", "1.1234567890123456789012345679")])
def test_decimal_argument_forms(tmp_path, text, stored):
    com, _ = open_commerce(tmp_path)
    assert com.gift_cards.create(text, "USD").initial_balance == stored


@pytest.mark.parametrize("text", [".", "", " 5", "1e3", "79228162514264337593543950336",
                                  "_1", "1_", "1._5", "1.5_", "1_.5"])
def test_decimal_argument_refused(tmp_path, text):
    com, _ = open_commerce(tmp_path)
    with pytest.raises(ValueError) as e:
        com.gift_cards.create(text, "USD")
    assert str(e.value) == "Invalid initial_balance decimal"


def test_gift_card_update_and_refund_above_initial(tmp_path):
    com, _ = open_commerce(tmp_path)
    card = com.gift_cards.create("10.00", "USD")
    same = com.gift_cards.update(card.id)
    assert (same.status, same.recipient_email, same.created_at) == ("active", None, card.created_at)
    assert same.updated_at >= card.updated_at
    assert com.gift_cards.update(card.id, recipient_email="x@y.z").recipient_email == "x@y.z"
    assert com.gift_cards.refund(card.id, "5.00").balance_after == "15.00"
    with pytest.raises(RuntimeError) as e:
        com.gift_cards.refund(card.id, "0")
    assert str(e.value) == "Failed to refund gift card: Validation error: Refund amount must be positive"


def test_store_credit_statuses_written_elsewhere(tmp_path):
    com, path = open_commerce(tmp_path)
    cr = com.store_credits.create(str(uuid.uuid4()), "10.00", "USD")
    zero = com.store_credits.adjust(cr.id, "0")
    assert zero.current_balance == "10.00"
    assert [(x.transaction_type, x.amount, x.balance_after) for x in com.store_credits.get_transactions(cr.id)] == [
        ("adjust", "0", "10.00"), ("issue", "10.00", "10.00")]
    conn = raw(path)
    conn.execute("UPDATE store_credits SET status = 'voided' WHERE id = ?", (cr.id,))
    with pytest.raises(RuntimeError) as e:
        com.store_credits.adjust(cr.id, "1")
    assert str(e.value) == "Failed to adjust store credit: Validation error: Cannot adjust a voided or expired store credit"
    with pytest.raises(RuntimeError) as e:
        com.store_credits.apply(cr.id, "1")
    assert str(e.value) == "Failed to apply store credit: Validation error: Store credit is not active"
    conn.execute("UPDATE store_credits SET status = 'ACTIVE', expires_at = '' WHERE id = ?", (cr.id,))
    conn.close()
    got = com.store_credits.get(cr.id)
    assert (got.status, got.expires_at) == ("active", None)
    assert com.store_credits.list(status="active") == []
    assert com.store_credits.apply(cr.id, "1").balance_after == "9.00"


def test_cancelled_prepayment(tmp_path):
    com, path = open_commerce(tmp_path)
    p = com.prepayments.create(str(uuid.uuid4()), "100.00")
    app_target = str(uuid.uuid4())
    com.prepayments.apply(p.id, "bill", app_target, "40")
    [app] = com.prepayments.list_applications(p.id)
    conn = raw(path)
    conn.execute("UPDATE prepayments SET status = 'cancelled' WHERE id = ?", (p.id,))
    conn.close()
    with pytest.raises(RuntimeError) as e:
        com.prepayments.apply(p.id, "bill", app_target, "1")
    assert str(e.value) == "Failed to apply prepayment: Conflict: prepayment is not open for application"
    with pytest.raises(RuntimeError) as e:
        com.prepayments.refund(p.id)
    assert str(e.value) == "Failed to refund prepayment: Conflict: cannot refund a cancelled prepayment"
    assert [x.id for x in com.prepayments.list(status="Cancelled")] == [p.id]
    back = com.prepayments.reverse_application(p.id, app.id)
    assert (back.status, back.remaining) == ("cancelled", "100.00")
