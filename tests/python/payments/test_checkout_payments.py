"""Paying for an order made from a cart: the checkout answers the cart's
grand total (shipping included) as `total_charged`, while the order's lines
carry no shipping. The order-total cap counts that grand total for such an
order, on every path that records or completes a payment of it."""
import pytest

import kestrune_embedded as k


def checked_out(commerce, shipping="5.00"):
    """A cart of 2 x 10.00 with `shipping` on top, checked out."""
    cart = commerce.carts.create(customer_email="ann@example.com")
    commerce.carts.add_item(cart.id, k.AddCartItemInput("SKU-1", "Tee", 2, "10.00"))
    commerce.carts.set_shipping_address(cart.id, k.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US"))
    commerce.carts.set_shipping(cart.id, "Express", shipping)
    return commerce.carts.complete(cart.id)


def exceeds(order_id, amount, total, captured):
    return "Payment of %s would exceed order %s total %s: %s already captured or in flight" % (
        amount, order_id, total, captured)


PAY_IN_FULL = [
    ("create_exact", lambda commerce, r: commerce.payments.create_exact(r.total_charged_exact, order_id=r.order_id)),
    ("create", lambda commerce, r: commerce.payments.create(r.total_charged, order_id=r.order_id)),
    ("create then complete", lambda commerce, r: commerce.payments.complete(
        commerce.payments.create_exact(r.total_charged_exact, order_id=r.order_id).id)),
]


@pytest.mark.parametrize("name,pay", PAY_IN_FULL, ids=[c[0] for c in PAY_IN_FULL])
def test_the_checkout_total_with_shipping_can_be_paid_for_its_order(commerce, name, pay):
    r = checked_out(commerce)
    assert (r.total_charged_exact, commerce.orders.get(r.order_id).total_amount_exact) == ("25.00", "20.00")
    paid = pay(commerce, r)
    assert paid.amount == 25.0
    # The cart's grand total is the cap: not a cent more.
    with pytest.raises(RuntimeError) as e:
        commerce.payments.create_exact("0.01", order_id=r.order_id)
    assert str(e.value) == "Failed to create payment: " + exceeds(r.order_id, "0.01", "25.00", paid.amount_exact)


def test_completing_a_payment_counts_the_cart_total(commerce, raw):
    r = checked_out(commerce)
    first = commerce.payments.create_exact("20.00", order_id=r.order_id)
    rest = commerce.payments.create_exact("5.00", order_id=r.order_id)
    assert [commerce.payments.complete(p.id).status for p in (first, rest)] == ["completed", "completed"]
    # A payment moved onto the order afterwards is refused on completion.
    extra = commerce.payments.create_exact("0.50")
    raw.execute("UPDATE payments SET order_id = ? WHERE id = ?", (r.order_id, extra.id))
    with pytest.raises(RuntimeError) as e:
        commerce.payments.complete(extra.id)
    assert str(e.value) == "Failed to complete payment: " + exceeds(r.order_id, "0.50", "25.00", "25.00")
    assert commerce.payments.get(extra.id).status == "pending"


def test_an_order_made_without_a_cart_keeps_its_own_total_as_the_cap(commerce, order):
    r = checked_out(commerce)
    other = order("20.00")
    commerce.payments.create_exact("20.00", order_id=other)
    with pytest.raises(RuntimeError) as e:
        commerce.payments.create_exact("5.00", order_id=other)
    assert str(e.value) == "Failed to create payment: " + exceeds(other, "5.00", "20.00", "20.00")
    assert commerce.payments.create_exact("25.00", order_id=r.order_id).amount_exact == "25.00"
