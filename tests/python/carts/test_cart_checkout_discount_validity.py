"""A discount code is checked again when its cart checks out, as
apply_discount checks it: a promotion paused, ended, exhausted or deleted (or a
coupon disabled, ended, exhausted or deleted) after the code went
on the cart fails the checkout with "Invalid or expired discount code: <code>"
and nothing of the checkout is written; the discount stored with the cart is
not granted."""
import pytest

from carts_support import commerce, count, db_path, raw, ready_cart  # noqa: F401

# Every table a checkout writes.
TABLES = ("orders", "order_items", "customers", "inventory_reservations", "kernel_outbox", "payments",
          "promotion_usage", "promotions", "coupon_codes", "carts", "cart_items")
PAST = "2020-01-01T00:00:00+00:00"


def state(raw):
    return {t: raw.execute("SELECT * FROM %s ORDER BY rowid" % t).fetchall() for t in TABLES}


def discounted_cart(commerce, percentage_off=0.1):
    """A ready cart of 20.00 carrying the code TENOFF of an active promotion."""
    p = commerce.promotions.create("promo", trigger="coupon_code", percentage_off=percentage_off)
    commerce.promotions.activate(p.id)
    c = commerce.promotions.create_coupon(p.id, "TENOFF")
    cart = commerce.carts.apply_discount(ready_cart(commerce).id, "tenoff")
    assert (cart.coupon_code, cart.discount_amount_exact) == ("TENOFF", "2.00")
    return p, c, cart


# What happens to the code after it went on the cart: through the API, or in
# the rows as an outside host writes them.
CHANGES = [
    ("promotion paused", lambda commerce, raw, p, c: commerce.promotions.deactivate(p.id)),
    ("promotion ended", lambda commerce, raw, p, c: raw.execute(
        "UPDATE promotions SET ends_at = ? WHERE id = ?", (PAST, p.id))),
    ("promotion deleted", lambda commerce, raw, p, c: commerce.promotions.delete(p.id)),
    ("coupon disabled", lambda commerce, raw, p, c: raw.execute(
        "UPDATE coupon_codes SET status = 'disabled' WHERE id = ?", (c.id,))),
    ("coupon ended", lambda commerce, raw, p, c: raw.execute(
        "UPDATE coupon_codes SET ends_at = ? WHERE id = ?", (PAST, c.id))),
    ("coupon deleted", lambda commerce, raw, p, c: raw.execute("DELETE FROM coupon_codes WHERE id = ?", (c.id,))),
    ("coupon exhausted", lambda commerce, raw, p, c: raw.execute(
        "UPDATE coupon_codes SET status = 'exhausted' WHERE id = ?", (c.id,))),
    ("promotion exhausted", lambda commerce, raw, p, c: raw.execute(
        "UPDATE promotions SET status = 'exhausted' WHERE id = ?", (p.id,))),
]


@pytest.mark.parametrize("change", [c[1] for c in CHANGES], ids=[c[0] for c in CHANGES])
def test_a_code_that_no_longer_applies_fails_the_checkout_and_writes_nothing(commerce, raw, change):
    p, c, cart = discounted_cart(commerce)
    change(commerce, raw, p, c)
    before = state(raw)
    with pytest.raises(RuntimeError) as e:
        commerce.carts.complete(cart.id)
    assert str(e.value) == "Failed to complete cart: Validation error: Invalid or expired discount code: TENOFF"
    assert state(raw) == before
    assert commerce.carts.get(cart.id).status == "active"
    # Without the code the cart checks out at its full price.
    commerce.carts.remove_discount(cart.id)
    assert commerce.carts.complete(cart.id).total_charged_exact == "20.00"
    assert count(raw, "promotion_usage") == 0


def test_a_code_that_still_applies_checks_out_with_its_discount(commerce, raw):
    p, c, cart = discounted_cart(commerce)
    assert commerce.carts.complete(cart.id).total_charged_exact == "18.00"
    assert count(raw, "promotion_usage") == 1
