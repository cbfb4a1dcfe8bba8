"""Carts.complete for a cart that records an x402 payment intent: the intent
must be settled, made for this cart and for exactly its grand total."""
import pytest

from carts_support import count, ready_cart  # noqa: F401
from carts_support import commerce, db_path, raw  # noqa: F401
from x402_cart_payment_support import seed_intent, set_receiving_address


def attach_intent(raw, cart_id, intent_cart_id, amount_decimal, status="settled"):
    """An x402 intent seeded through sqlite3 (its signed terms matching, paying the store's receiving address)
    and recorded on the cart."""
    set_receiving_address(raw)
    intent_id = seed_intent(raw, intent_cart_id, amount_decimal, status)
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart_id))
    return intent_id


def test_an_intent_for_this_cart_and_its_total_completes_it(commerce, raw):
    cart = ready_cart(commerce)
    assert cart.grand_total_exact == "20.00"
    attach_intent(raw, cart.id, cart.id, "20")
    commerce.carts.complete(cart.id)
    assert commerce.carts.get(cart.id).status == "completed"


MISMATCHES = [
    ("another cart", lambda cart, other: (other.id, "20.00"), "was not made for cart"),
    ("no cart", lambda cart, other: (None, "20.00"), "was not made for cart"),
    ("less", lambda cart, other: (cart.id, "19.99"), "pays 19.99, not the cart's grand total 20.00"),
    ("more", lambda cart, other: (cart.id, "20.000001"), "pays 20.000001"),
]


@pytest.mark.parametrize("name,make,message", MISMATCHES, ids=[m[0] for m in MISMATCHES])
def test_an_intent_settled_for_another_cart_or_amount_is_refused(commerce, raw, name, make, message):
    cart = ready_cart(commerce)
    other = ready_cart(commerce)
    intent_cart, amount = make(cart, other)
    attach_intent(raw, cart.id, intent_cart, amount)
    with pytest.raises(RuntimeError, match=message):
        commerce.carts.complete(cart.id)
    assert commerce.carts.get(cart.id).status == "active"
    assert count(raw, "orders") == 0 and count(raw, "customers") == 0
