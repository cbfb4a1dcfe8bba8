"""Discount codes on carts are judged by the promotion evaluation: its
conditions on what the cart carries (subtotal, lines, address, customer,
first order), and only discounts a cart can hold."""
import uuid

import pytest

from carts_support import address, commerce, db_path, line, raw, ready_cart  # noqa: F401


def coupon(commerce, code, **kw):
    kw.setdefault("percentage_off", 0.1)
    p = commerce.promotions.create("promo " + code, trigger="coupon_code", **kw)
    commerce.promotions.activate(p.id)
    commerce.promotions.create_coupon(p.id, code)
    return p


def add_condition(raw, promotion_id, ctype, op, value, required=1):
    raw.execute(
        "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        (str(uuid.uuid4()), promotion_id, ctype, op, value, required),
    )


def test_a_minimum_subtotal_is_checked_on_apply_and_followed_by_later_changes(commerce, raw):
    p = coupon(commerce, "BIG10")
    add_condition(raw, p.id, "minimum_subtotal", "greater_than_or_equal", "50")
    c = ready_cart(commerce)  # 20.00
    with pytest.raises(RuntimeError, match="Discount code BIG10 cannot be applied: Promotion conditions not met"):
        commerce.carts.apply_discount(c.id, "BIG10")
    assert commerce.carts.get(c.id).coupon_code is None
    c = commerce.carts.add_item(c.id, line("B", 1, "40.00"))
    c = commerce.carts.apply_discount(c.id, "BIG10")
    assert (c.coupon_code, c.discount_amount_exact, c.grand_total_exact) == ("BIG10", "6.00", "54.00")
    # Below the minimum the code stays on the cart and gives nothing ...
    item = next(i for i in c.items if i.sku == "B")
    c = commerce.carts.remove_item(c.id, item.id)
    assert (c.coupon_code, c.discount_amount_exact, c.grand_total_exact) == ("BIG10", "0.00", "20.00")
    assert all(i.discount_amount_exact == "0.00" for i in c.items)
    # ... until the cart meets it again.
    c = commerce.carts.add_item(c.id, line("C", 3, "10.00"))
    assert (c.discount_amount_exact, c.grand_total_exact) == ("5.00", "45.00")


@pytest.mark.parametrize(
    "ctype, op, value, applies",
    [
        ("sku_in_cart", "in", "X, SKU-1", True),
        ("sku_in_cart", "equals", "X", False),
        ("minimum_quantity", "greater_than", "1", True),
        ("cart_item_count", "greater_than", "1", False),
        ("shipping_country", "equals", "us", True),
        ("shipping_state", "equals", "CA", False),  # the address has no state
        ("customer_group", "equals", "vip", False),  # a cart carries no group
    ],
)
def test_conditions_on_the_cart_lines_and_address(commerce, raw, ctype, op, value, applies):
    p = coupon(commerce, "COND")
    add_condition(raw, p.id, ctype, op, value)
    c = ready_cart(commerce)  # SKU-1 x 2 at 10.00, shipped to the US
    if applies:
        assert commerce.carts.apply_discount(c.id, "COND").discount_amount_exact == "2.00"
    else:
        with pytest.raises(RuntimeError, match="cannot be applied: Promotion conditions not met"):
            commerce.carts.apply_discount(c.id, "COND")


def test_customer_and_first_order_conditions(commerce, raw):
    known = commerce.customers.create("known@example.com", "Kim", "Known")
    p = coupon(commerce, "KIM")
    add_condition(raw, p.id, "customer_id", "equals", known.id)
    mine = commerce.carts.set_customer(ready_cart(commerce, email="known@example.com").id, known.id)
    assert commerce.carts.apply_discount(mine.id, "KIM").discount_amount_exact == "2.00"
    with pytest.raises(RuntimeError, match="Promotion conditions not met"):
        commerce.carts.apply_discount(ready_cart(commerce).id, "KIM")

    first = coupon(commerce, "WELCOME")
    add_condition(raw, first.id, "first_order", "equals", "true")
    assert commerce.carts.apply_discount(ready_cart(commerce, email="new@example.com").id,
                                         "WELCOME").discount_amount_exact == "2.00"
    commerce.carts.remove_discount(mine.id)
    commerce.carts.complete(mine.id)
    # Kim has an order now, found by the cart's customer or by its e-mail alone.
    with pytest.raises(RuntimeError, match="Promotion conditions not met"):
        commerce.carts.apply_discount(ready_cart(commerce, email="known@example.com").id, "WELCOME")


def test_eligible_customers_and_per_customer_limits(commerce, raw):
    known = commerce.customers.create("known@example.com", "Kim", "Known")
    p = coupon(commerce, "ONCE", per_customer_limit=1)
    c = commerce.carts.set_customer(ready_cart(commerce).id, known.id)
    assert commerce.carts.apply_discount(c.id, "ONCE").discount_amount_exact == "2.00"
    commerce.promotions.record_usage(p.id, customer_id=known.id, discount_amount=2.0, currency="USD")
    with pytest.raises(RuntimeError, match="cannot be applied: Per-customer usage limit reached"):
        commerce.carts.apply_discount(commerce.carts.set_customer(ready_cart(commerce).id, known.id).id, "ONCE")


def test_discounts_a_cart_cannot_hold_are_refused(commerce):
    coupon(commerce, "SHIPFREE", promotion_type="free_shipping", percentage_off=None)
    with pytest.raises(RuntimeError, match="Discount code SHIPFREE gives no order discount a cart can apply"):
        commerce.carts.apply_discount(ready_cart(commerce).id, "SHIPFREE")
