"""checkout.commit checks the cart's discount code as a cart checkout does: a
code whose promotion was paused or has ended since it went on the cart is a
rejected receipt, "Invalid or expired discount code: <code>", and no order,
customer or cart change is written; the preview says the same."""
import pytest

import kestrune_embedded as k
from commands_support import count, envelope, outbox, rejected, run, succeeded

TABLES = ("orders", "order_items", "customers", "promotion_usage", "carts", "cart_items")


def discounted_cart(commerce):
    p = commerce.promotions.create("promo", trigger="coupon_code", percentage_off=0.5)
    commerce.promotions.activate(p.id)
    commerce.promotions.create_coupon(p.id, "HALF")
    cart = commerce.carts.create(customer_email="guest@example.com")
    cart = commerce.carts.add_item(cart.id, k.AddCartItemInput("SKU-1", "Item", 3, "10.00"))
    cart = commerce.carts.set_shipping_address(
        cart.id, k.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US"))
    cart = commerce.carts.apply_discount(cart.id, "HALF")
    assert cart.grand_total_exact == "15.00"
    return p, cart.id


def state(raw):
    return {t: raw.execute("SELECT * FROM %s ORDER BY rowid" % t).fetchall() for t in TABLES}


CHANGES = [
    ("paused", lambda commerce, raw, p: commerce.promotions.deactivate(p.id)),
    ("ended", lambda commerce, raw, p: raw.execute(
        "UPDATE promotions SET ends_at = '2020-01-01T00:00:00+00:00' WHERE id = ?", (p.id,))),
]


@pytest.mark.parametrize("change", [c[1] for c in CHANGES], ids=[c[0] for c in CHANGES])
@pytest.mark.parametrize("mode", ["apply", "preview"])
def test_a_code_that_no_longer_applies_is_a_rejected_checkout(commerce, raw, change, mode):
    p, cart_id = discounted_cart(commerce)
    change(commerce, raw, p)
    before = state(raw)
    receipt = run(commerce, envelope("checkout.commit", {"cart_id": cart_id}, key="c-1", mode=mode))
    rejected(receipt, "commerce.checkout.validation_failed",
             "Validation error: Invalid or expired discount code: HALF")
    assert receipt["aggregate_id"] == cart_id
    assert state(raw) == before
    assert outbox(raw, "checkout.committed.v1") == []


def test_a_code_that_still_applies_commits_with_its_discount(commerce, raw):
    p, cart_id = discounted_cart(commerce)
    result = succeeded(run(commerce, envelope("checkout.commit", {"cart_id": cart_id}, key="c-1")))
    assert result["total_charged"] == "15.00"
    assert count(raw, "promotion_usage") == 1
