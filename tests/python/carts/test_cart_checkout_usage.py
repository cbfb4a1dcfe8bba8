"""A discount code checked out with a cart is a granted use: the checkout
records it (promotion, coupon, customer, order and cart) in its own
transaction, under the coupon's and the promotion's limits, and a code whose
limit is reached fails the checkout with pricing's own text, writing
nothing."""
import pytest

from carts_support import (  # noqa: F401
    commerce, count, db_path, line, new_id, put_stock, raw, ready_cart,
)

# Every table a checkout writes, and those it must leave alone when refused.
TABLES = ("orders", "order_items", "customers", "inventory_balances", "inventory_reservations", "kernel_outbox",
          "payments", "promotion_usage", "promotions", "coupon_codes", "carts", "cart_items")


def state(raw):
    return {t: raw.execute("SELECT * FROM %s ORDER BY rowid" % t).fetchall() for t in TABLES}


def coupon(commerce, code, usage_limit=None, coupon_per_customer=None, **promotion):
    promotion.setdefault("percentage_off", 0.1)
    p = commerce.promotions.create("promo " + code, trigger="coupon_code", **promotion)
    commerce.promotions.activate(p.id)
    c = commerce.promotions.create_coupon(p.id, code, usage_limit=usage_limit, per_customer_limit=coupon_per_customer)
    return p, c


def test_a_single_use_code_discounts_one_checkout_and_refuses_the_next(commerce, raw):
    put_stock(raw, "SKU-1", 10)
    p, c = coupon(commerce, "ONCE", usage_limit=1)
    # Three shoppers put the code on their carts before anyone checks out.
    carts = [commerce.carts.apply_discount(ready_cart(commerce, email="s%d@example.com" % i).id, "once")
             for i in range(3)]
    assert [x.grand_total_exact for x in carts] == ["18.00"] * 3

    first = commerce.carts.complete(carts[0].id)
    assert first.total_charged_exact == "18.00"
    customer = commerce.customers.get_by_email("s0@example.com").id
    assert raw.execute("SELECT promotion_id, coupon_id, customer_id, order_id, cart_id, discount_amount, currency "
                       "FROM promotion_usage").fetchall() == [
        (p.id, c.id, customer, first.order_id, carts[0].id, "2.00", "USD")]
    assert (commerce.promotions.get(p.id).usage_count, commerce.promotions.get_coupon(c.id).usage_count) == (1, 1)
    # Completing the completed cart again is not another use.
    assert commerce.carts.complete(carts[0].id).order_id == first.order_id
    assert count(raw, "promotion_usage") == 1

    before = state(raw)
    for cart in carts[1:]:
        with pytest.raises(RuntimeError) as e:
            commerce.carts.complete(cart.id)
        assert str(e.value) == "Failed to complete cart: Validation error: Coupon not found or usage limit reached"
        assert state(raw) == before
    assert [commerce.carts.get(x.id).status for x in carts] == ["completed", "active", "active"]


# (name, coupon settings, promotion settings, whether the second cart belongs
# to another customer, the refusal of the second checkout)
LIMITS = [
    ("promotion per customer", {}, {"per_customer_limit": 1}, False,
     "Per-customer promotion usage limit reached"),
    ("coupon per customer", {"coupon_per_customer": 1}, {}, False, "Per-customer coupon usage limit reached"),
    ("promotion in all", {}, {"total_usage_limit": 1}, True, "Promotion not found or usage limit reached"),
]


@pytest.mark.parametrize("name,coupon_kw,promotion_kw,other_customer,refusal", LIMITS, ids=[c[0] for c in LIMITS])
@pytest.mark.parametrize("by_email", [False, True], ids=["by-customer", "by-email"])
def test_limits_are_applied_at_checkout(commerce, raw, name, coupon_kw, promotion_kw, other_customer, refusal,
                                        by_email):
    coupon(commerce, "LIMITED", **coupon_kw, **promotion_kw)
    kim = commerce.customers.create("kim@example.com", "Kim", "Known") if not by_email else None

    def cart_of(email):
        cart = ready_cart(commerce, email=email)
        if kim is not None and email == "kim@example.com":
            cart = commerce.carts.set_customer(cart.id, kim.id)
        return commerce.carts.apply_discount(cart.id, "LIMITED")

    first, second = cart_of("kim@example.com"), cart_of("ann@example.com" if other_customer else "kim@example.com")
    commerce.carts.complete(first.id)
    before = state(raw)
    with pytest.raises(RuntimeError) as e:
        commerce.carts.complete(second.id)
    assert str(e.value) == "Failed to complete cart: Validation error: " + refusal
    assert state(raw) == before
    # Within the limit the code still goes through: a per-customer limit
    # binds only its customer.
    if not other_customer:
        third = commerce.carts.complete(cart_of("lee@example.com").id)
        assert third.total_charged_exact == "18.00"
        assert count(raw, "promotion_usage") == 2


def test_a_code_that_discounts_nothing_is_not_a_use(commerce, raw):
    p, c = coupon(commerce, "BIG", usage_limit=1)
    raw.execute("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
                "VALUES (?, ?, 'minimum_subtotal', 'greater_than_or_equal', '30', 1)", (new_id(), p.id))
    cart = ready_cart(commerce, lines=(("A", 1, "20.00"), ("B", 1, "15.00")))
    cart = commerce.carts.apply_discount(cart.id, "BIG")
    assert cart.discount_amount_exact == "3.50"
    # Below the minimum the code stays on the cart and gives nothing.
    cart = commerce.carts.remove_item(cart.id, cart.items[1].id)
    assert (cart.coupon_code, cart.discount_amount_exact) == ("BIG", "0.00")
    assert commerce.carts.complete(cart.id).total_charged_exact == "20.00"
    assert count(raw, "promotion_usage") == 0
    assert commerce.promotions.get_coupon(c.id).usage_count == 0
