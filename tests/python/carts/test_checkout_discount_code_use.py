"""Cart checkout with a discount code: the use of the code is recorded
(promotion usage with the customer, order and cart; the promotion's and
the coupon's usage counts) inside the checkout, under the promotion's and
the coupon's per-customer and total limits; a checkout refused by a limit
fails with pricing's own text and writes nothing."""
import threading

import pytest

import kestrune_embedded as k
from checkout_flow_support import (  # noqa: F401
    code, commerce, count, db_path, new_id, put_stock, raw, ready_cart, snapshot,
)

USAGE = ("SELECT promotion_id, coupon_id, customer_id, order_id, cart_id, discount_amount, currency "
         "FROM promotion_usage")


def refusal(text):
    return "Failed to complete cart: Validation error: " + text


# (case, how the cart names its shopper, currency)
SHOPPERS = [
    ("attached customer", "customer", None),
    ("new guest", "guest", None),
    ("e-mail of a known customer", "known email", None),
    ("attached customer, EUR cart", "customer", "EUR"),
]


@pytest.mark.parametrize("who,currency", [s[1:] for s in SHOPPERS], ids=[s[0] for s in SHOPPERS])
def test_the_checkout_records_the_use_of_its_code_with_the_customer(commerce, raw, who, currency):
    p, c = code(commerce, "SAVE10")
    known = None
    if who != "guest":
        known = commerce.customers.create("kim@example.com", "Kim", "Known").id
    cart = ready_cart(commerce, email="kim@example.com", customer_id=known if who == "customer" else None,
                      currency=currency, code="save10")
    assert (cart.coupon_code, cart.discount_amount_exact, cart.grand_total_exact) == ("SAVE10", "2.00", "18.00")
    done = commerce.carts.complete(cart.id)
    customer = commerce.customers.get_by_email("kim@example.com").id
    assert known in (None, customer)
    assert raw.execute(USAGE).fetchall() == [(p.id, c.id, customer, done.order_id, cart.id, "2.00", currency or "USD")]
    assert (commerce.promotions.get(p.id).usage_count, commerce.promotions.get_coupon(c.id).usage_count) == (1, 1)
    # Answering the completed cart again is not another use.
    assert commerce.carts.complete(cart.id).order_id == done.order_id
    assert count(raw, "promotion_usage") == 1
    assert commerce.promotions.get_coupon(c.id).usage_count == 1


def test_a_single_use_code_is_refused_at_the_second_checkout_and_nothing_is_written(commerce, raw):
    put_stock(raw, "SKU-1", 10)
    code(commerce, "ONCE", usage_limit=1)
    # Both shoppers hold the code before either checks out.
    first = ready_cart(commerce, email="ann@example.com", code="ONCE")
    second = ready_cart(commerce, email="bob@example.com", code="ONCE")
    assert commerce.carts.complete(first.id).total_charged_exact == "18.00"
    available = raw.execute("SELECT * FROM inventory_balances").fetchall()

    before = snapshot(raw)
    for _ in range(2):
        with pytest.raises(RuntimeError) as e:
            commerce.carts.complete(second.id)
        assert str(e.value) == refusal("Coupon not found or usage limit reached")
        assert snapshot(raw) == before
    # No order, no guest customer, no stock moved, no outbox row; the cart
    # is still open with its code.
    assert count(raw, "orders") == 1 and count(raw, "customers") == 1
    assert raw.execute("SELECT * FROM inventory_balances").fetchall() == available
    again = commerce.carts.get(second.id)
    assert (again.status, again.coupon_code, again.order_id, again.grand_total_exact) == (
        "active", "ONCE", None, "18.00")
    # Without the code the same cart checks out at its full price.
    commerce.carts.remove_discount(second.id)
    assert commerce.carts.complete(second.id).total_charged_exact == "20.00"
    assert count(raw, "promotion_usage") == 1


# (case, coupon limits, promotion limits, shopper of each checkout in turn,
# the refusal of the last one or None when all pass)
LIMITS = [
    ("promotion per customer", {}, {"per_customer_limit": 1}, ["kim", "kim"],
     "Per-customer promotion usage limit reached"),
    ("promotion per customer binds only its customer", {}, {"per_customer_limit": 1}, ["kim", "lee", "ann"], None),
    ("coupon per customer", {"coupon_per_customer": 1}, {}, ["kim", "kim"],
     "Per-customer coupon usage limit reached"),
    ("coupon per customer binds only its customer", {"coupon_per_customer": 1}, {}, ["kim", "lee"], None),
    ("coupon per customer of two", {"coupon_per_customer": 2}, {}, ["kim", "kim", "kim"],
     "Per-customer coupon usage limit reached"),
    ("promotion in all", {}, {"total_usage_limit": 1}, ["kim", "lee"], "Promotion not found or usage limit reached"),
    ("promotion in all of two", {}, {"total_usage_limit": 2}, ["kim", "lee", "ann"],
     "Promotion not found or usage limit reached"),
    ("coupon in all", {"usage_limit": 1}, {}, ["kim", "lee"], "Coupon not found or usage limit reached"),
    ("coupon in all of two", {"usage_limit": 2}, {}, ["kim", "lee"], None),
]


@pytest.mark.parametrize("coupon_kw,promotion_kw,shoppers,refused", [c[1:] for c in LIMITS],
                         ids=[c[0] for c in LIMITS])
@pytest.mark.parametrize("by", ["customer", "email"])
def test_limits_are_kept_at_checkout(commerce, raw, coupon_kw, promotion_kw, shoppers, refused, by):
    p, c = code(commerce, "LIMITED", **coupon_kw, **promotion_kw)
    people = {}
    if by == "customer":
        people = {n: commerce.customers.create(n + "@example.com", n, "Shopper").id for n in set(shoppers)}
    carts = [ready_cart(commerce, email=n + "@example.com", customer_id=people.get(n), code="LIMITED")
             for n in shoppers]
    allowed = carts if refused is None else carts[:-1]
    orders = [commerce.carts.complete(cart.id).order_id for cart in allowed]
    if refused is not None:
        before = snapshot(raw)
        with pytest.raises(RuntimeError) as e:
            commerce.carts.complete(carts[-1].id)
        assert str(e.value) == refusal(refused)
        assert snapshot(raw) == before
        assert commerce.carts.get(carts[-1].id).status == "active"
    recorded = raw.execute("SELECT order_id, customer_id FROM promotion_usage ORDER BY rowid").fetchall()
    customers = [commerce.customers.get_by_email(n + "@example.com").id for n in shoppers[:len(allowed)]]
    assert recorded == list(zip(orders, customers))
    assert commerce.promotions.get(p.id).usage_count == len(allowed)
    assert commerce.promotions.get_coupon(c.id).usage_count == len(allowed)


def test_a_checkout_that_fails_otherwise_records_no_use(commerce, raw):
    p, c = code(commerce, "SAVE10", usage_limit=1)
    cart = ready_cart(commerce, code="SAVE10")
    raw.execute("UPDATE carts SET customer_email = 'no-at-sign' WHERE id = ?", (cart.id,))
    before = snapshot(raw)
    with pytest.raises(RuntimeError, match="^Failed to complete cart: "):
        commerce.carts.complete(cart.id)
    assert snapshot(raw) == before
    assert (commerce.promotions.get(p.id).usage_count, commerce.promotions.get_coupon(c.id).usage_count) == (0, 0)
    # The use is still there for a checkout that goes through.
    assert commerce.carts.complete(ready_cart(commerce, code="SAVE10").id).total_charged_exact == "18.00"
    assert count(raw, "promotion_usage") == 1


RACERS = 6

# (case, coupon limits, promotion limits, whether every racer is one customer)
RACES = [
    ("single-use code, many shoppers", {"usage_limit": 1}, {}, False),
    ("promotion once in all", {}, {"total_usage_limit": 1}, False),
    ("once per customer, one shopper", {"coupon_per_customer": 1}, {}, True),
]


@pytest.mark.parametrize("coupon_kw,promotion_kw,one_customer", [r[1:] for r in RACES], ids=[r[0] for r in RACES])
def test_racing_checkouts_use_a_limited_code_once(db_path, commerce, raw, coupon_kw, promotion_kw, one_customer):
    p, c = code(commerce, "RACE", **coupon_kw, **promotion_kw)
    kim = commerce.customers.create("kim@example.com", "Kim", "Known").id if one_customer else None
    carts = [ready_cart(commerce, email="s%d@example.com" % n, customer_id=kim, code="RACE").id
             for n in range(RACERS)]
    shops = [k.Commerce(db_path) for _ in range(RACERS)]
    answers = [None] * RACERS
    barrier = threading.Barrier(RACERS)

    def work(n):
        barrier.wait()
        try:
            answers[n] = shops[n].carts.complete(carts[n]).total_charged_exact
        except RuntimeError as exc:
            answers[n] = str(exc)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(RACERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(answers).count("18.00") == 1, answers
    assert count(raw, "orders") == 1 and count(raw, "promotion_usage") == 1
    assert (commerce.promotions.get(p.id).usage_count, commerce.promotions.get_coupon(c.id).usage_count) == (1, 1)
    assert sorted(commerce.carts.get(cart).status for cart in carts) == ["active"] * (RACERS - 1) + ["completed"]
