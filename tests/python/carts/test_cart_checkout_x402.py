"""Carts.complete for a cart that records an x402 payment intent: the intent
must be settled, made for this cart and for exactly its grand total."""
import pytest

from carts_support import attach_intent, count, new_id, ready_cart  # noqa: F401
from carts_support import commerce, db_path, raw  # noqa: F401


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
