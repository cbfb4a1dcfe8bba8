"""A discount code whose uses are spent is refused when it is put on a cart,
with the limit named, not at the checkout after the shopper saw its
discount: the coupon's and the promotion's limits in all, and the
per-customer limits of the cart's shopper (its customer, else the customer
holding its e-mail). The uses counted are those the checkouts recorded. A
code used up after it went on a cart keeps its discount there, and the
checkout refuses it naming the limit."""
import pytest

import kestrune_embedded as k
from checkout_flow_support import code, commerce, count, db_path, raw, ready_cart  # noqa: F401


def refusal(limit):
    return "Failed to apply discount: Validation error: Discount code LIMITED cannot be applied: " + limit


# (case, coupon limits, promotion limits, shopper of each checkout in turn,
# the next shopper, the refusal of the code on that shopper's cart or None
# when it applies)
LIMITS = [
    ("coupon in all", {"usage_limit": 2}, {}, ["kim", "lee"], "ann", "Coupon usage limit reached"),
    ("coupon in all, a use left", {"usage_limit": 2}, {}, ["kim"], "ann", None),
    ("promotion in all", {}, {"total_usage_limit": 1}, ["kim"], "ann", "Promotion usage limit reached"),
    ("coupon per customer", {"coupon_per_customer": 1}, {}, ["kim"], "kim",
     "Per-customer coupon usage limit reached"),
    ("coupon per customer, another shopper", {"coupon_per_customer": 1}, {}, ["kim"], "lee", None),
    ("promotion per customer", {}, {"per_customer_limit": 1}, ["kim"], "kim", "Per-customer usage limit reached"),
    ("promotion per customer, another shopper", {}, {"per_customer_limit": 1}, ["kim"], "lee", None),
    # The checkout records a use for a customer even of a shopper who is no
    # customer yet (the guest it makes): a limit of 0 leaves none to apply.
    ("coupon per customer of 0", {"coupon_per_customer": 0}, {}, [], "ann",
     "Per-customer coupon usage limit reached"),
    ("promotion per customer of 0", {}, {"per_customer_limit": 0}, [], "ann", "Per-customer usage limit reached"),
]


@pytest.mark.parametrize("coupon_kw,promotion_kw,shoppers,shopper,refused", [c[1:] for c in LIMITS],
                         ids=[c[0] for c in LIMITS])
@pytest.mark.parametrize("by", ["customer", "email"])
def test_a_code_whose_uses_are_spent_is_refused_on_the_cart_naming_its_limit(
        commerce, raw, coupon_kw, promotion_kw, shoppers, shopper, refused, by):
    code(commerce, "LIMITED", **coupon_kw, **promotion_kw)
    people = {}
    if by == "customer":
        people = {n: commerce.customers.create(n + "@example.com", n, "Shopper").id for n in {*shoppers, shopper}}

    def cart_of(name, with_code):
        return ready_cart(commerce, email=name + "@example.com", customer_id=people.get(name),
                          code="LIMITED" if with_code else None)

    for name in shoppers:
        assert commerce.carts.complete(cart_of(name, True).id).total_charged_exact == "18.00"
    assert count(raw, "promotion_usage") == len(shoppers)
    cart = cart_of(shopper, False)
    if refused is None:
        assert commerce.carts.apply_discount(cart.id, "limited").grand_total_exact == "18.00"
        return
    with pytest.raises(RuntimeError) as e:
        commerce.carts.apply_discount(cart.id, "limited")
    assert str(e.value) == refusal(refused)
    again = commerce.carts.get(cart.id)
    assert (again.coupon_code, again.grand_total_exact) == (None, "20.00")


def test_a_code_used_up_by_four_checkouts_is_refused_on_the_fifth_cart(commerce, raw):
    # The checkouts alone count the uses: the fourth shopper still gets the
    # discount, the fifth is told the limit before seeing one.
    p, c = code(commerce, "LIMITED", usage_limit=4)
    for n in range(4):
        done = commerce.carts.complete(ready_cart(commerce, email="s%d@example.com" % n, code="LIMITED").id)
        assert done.total_charged_exact == "18.00"
    assert commerce.promotions.get_coupon(c.id).usage_count == 4
    with pytest.raises(RuntimeError) as e:
        ready_cart(commerce, email="s4@example.com", code="LIMITED")
    assert str(e.value) == refusal("Coupon usage limit reached")


# (case, coupon limits, promotion limits, the refusal of the second checkout)
SPENT_SINCE = [
    ("coupon in all", {"usage_limit": 1}, {}, "Coupon not found or usage limit reached"),
    ("promotion in all", {}, {"total_usage_limit": 1}, "Promotion not found or usage limit reached"),
    ("coupon per customer", {"coupon_per_customer": 1}, {}, "Per-customer coupon usage limit reached"),
    ("promotion per customer", {}, {"per_customer_limit": 1}, "Per-customer promotion usage limit reached"),
]


@pytest.mark.parametrize("coupon_kw,promotion_kw,refusal", [c[1:] for c in SPENT_SINCE],
                         ids=[c[0] for c in SPENT_SINCE])
def test_a_cart_whose_code_was_used_up_since_shows_what_its_checkout_refuses(commerce, raw, coupon_kw,
                                                                               promotion_kw, refusal):
    # Whichever limit is spent, a change to the cart leaves the discount the
    # checkout is then refused for, not a total without it.
    code(commerce, "LIMITED", **coupon_kw, **promotion_kw)
    kim = commerce.customers.create("kim@example.com", "Kim", "Shopper").id
    waiting = ready_cart(commerce, email="kim@example.com", customer_id=kim, code="LIMITED")
    commerce.carts.complete(ready_cart(commerce, email="kim@example.com", customer_id=kim, code="LIMITED").id)
    changed = commerce.carts.add_item(waiting.id, k.AddCartItemInput("SKU-2", "Item SKU-2", 1, "10.00"))
    assert (changed.coupon_code, changed.discount_amount_exact, changed.grand_total_exact) == ("LIMITED", "3.00",
                                                                                              "27.00")
    with pytest.raises(RuntimeError) as e:
        commerce.carts.complete(waiting.id)
    assert str(e.value) == "Failed to complete cart: Validation error: " + refusal
    assert commerce.carts.remove_discount(waiting.id).grand_total_exact == "30.00"
    assert commerce.carts.complete(waiting.id).total_charged_exact == "30.00"
