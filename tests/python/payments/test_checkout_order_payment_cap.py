"""An order made from a cart can be paid the checkout's `total_charged`
(shipping included, discount taken off) through Payments.create,
create_exact and complete; more than that is refused with the order-total
cap's text. Orders not made from a cart keep their own total as the cap."""
from decimal import Decimal

import pytest

import kestrune_embedded as k
from checkout_flow_support import code, commerce, count, db_path, raw, ready_cart  # noqa: F401


def exceeds(amount, order_id, total, captured):
    return "Payment of %s would exceed order %s total %s: %s already captured or in flight" % (
        amount, order_id, total, captured)


# (case, cart lines, currency, shipping, discount code, total_charged, the
# order's own total, the smallest step above the total)
CARTS = [
    ("shipping on top", (("A", 2, "10.00"),), None, "5.00", None, "25.00", "20.00", "0.01"),
    ("shipping and a code", (("A", 2, "10.00"), ("B", 1, "5.50")), None, "4.99", "TENPC", "27.94", "22.95", "0.01"),
    ("yen with shipping", (("A", 3, "1000"),), "JPY", "500", None, "3500", "3000", "1"),
]


def checked_out(shop, lines, currency, shipping, with_code):
    if with_code:
        code(shop, with_code)
    cart = ready_cart(shop, lines=lines, currency=currency, shipping=shipping, code=with_code)
    return shop.carts.complete(cart.id)


# How the whole checkout total is paid: (case, pay(shop, result) -> the
# payments made).
PAYING = [
    ("create_exact", lambda shop, r: [shop.payments.create_exact(r.total_charged_exact, currency=r.currency,
                                                                 order_id=r.order_id)]),
    ("create", lambda shop, r: [shop.payments.create(r.total_charged, currency=r.currency, order_id=r.order_id)]),
    ("create then complete", lambda shop, r: [shop.payments.complete(shop.payments.create_exact(
        r.total_charged_exact, currency=r.currency, order_id=r.order_id).id)]),
    ("lines and shipping apart, both completed", lambda shop, r: [
        shop.payments.complete(shop.payments.create_exact(amount, currency=r.currency, order_id=r.order_id).id)
        for amount in (shop.orders.get(r.order_id).total_amount_exact,
                       shop.carts.get(r.cart_id).shipping_amount_exact)]),
]


@pytest.mark.parametrize("pay", [p[1] for p in PAYING], ids=[p[0] for p in PAYING])
@pytest.mark.parametrize("lines,currency,shipping,with_code,charged,order_total,step", [c[1:] for c in CARTS],
                         ids=[c[0] for c in CARTS])
def test_a_cart_order_takes_its_checkout_total_and_not_a_step_more(commerce, raw, pay, lines, currency, shipping,
                                                                   with_code, charged, order_total, step):
    r = checked_out(commerce, lines, currency, shipping, with_code)
    assert (r.total_charged_exact, commerce.orders.get(r.order_id).total_amount_exact) == (charged, order_total)
    paid = pay(commerce, r)
    captured = sum(Decimal(p.amount_exact) for p in paid)
    assert captured == Decimal(charged)
    payments = count(raw, "payments")
    with pytest.raises(RuntimeError) as e:
        commerce.payments.create_exact(step, currency=r.currency, order_id=r.order_id)
    assert str(e.value) == "Failed to create payment: " + exceeds(step, r.order_id, charged, str(captured))
    assert count(raw, "payments") == payments


def test_completing_a_payment_past_the_checkout_total_is_refused(commerce, raw):
    r = checked_out(commerce, (("A", 2, "10.00"),), None, "5.00", None)
    first = commerce.payments.create_exact("20.00", order_id=r.order_id)
    second = commerce.payments.create_exact("5.00", order_id=r.order_id)
    commerce.payments.complete(first.id)
    commerce.payments.complete(second.id)
    # A payment put on the order afterwards cannot be completed.
    extra = commerce.payments.create_exact("0.50")
    raw.execute("UPDATE payments SET order_id = ? WHERE id = ?", (r.order_id, extra.id))
    with pytest.raises(RuntimeError) as e:
        commerce.payments.complete(extra.id)
    assert str(e.value) == "Failed to complete payment: " + exceeds("0.50", r.order_id, "25.00", "25.00")
    assert commerce.payments.get(extra.id).status == "pending"
    # A failed one no longer counts, so the rest can be paid again.
    commerce.payments.mark_failed(second.id, "declined")
    commerce.payments.mark_failed(extra.id, "declined")
    assert commerce.payments.create_exact("5.00", order_id=r.order_id).amount_exact == "5.00"


def test_an_order_not_made_from_a_cart_keeps_its_own_total(commerce, raw):
    checked_out(commerce, (("A", 2, "10.00"),), None, "5.00", None)
    customer = commerce.customers.create("kim@example.com", "Kim", "Known")
    order = commerce.orders.create(customer.id, [k.CreateOrderItemInput("A", "Item A", 2, 10.0)])
    assert Decimal(order.total_amount_exact) == 20
    commerce.payments.create_exact("20.00", order_id=order.id)
    with pytest.raises(RuntimeError) as e:
        commerce.payments.create_exact("0.01", order_id=order.id)
    assert str(e.value) == "Failed to create payment: " + exceeds("0.01", order.id, order.total_amount_exact, "20.00")
    assert count(raw, "payments", "order_id = ?", (order.id,)) == 1
