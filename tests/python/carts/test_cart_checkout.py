import threading

import pytest

import kestrune_embedded as k
from carts_support import (  # noqa: F401
    address, commerce, count, db_path, line, new_id, put_stock, raw, ready_cart,
)


def test_checkout_makes_a_confirmed_order_from_the_cart(commerce, raw):
    put_stock(raw, "A", 10)
    c = commerce.carts.create(customer_email="guest@example.com", currency="JPY")
    commerce.carts.add_item(c.id, line("A", 2, 1500))
    commerce.carts.add_item(c.id, line("B", 1, 300))
    commerce.carts.set_shipping_address(c.id, address())
    commerce.carts.set_notes(c.id, "ring twice")
    commerce.carts.mark_ready_for_payment(c.id)
    r = commerce.carts.complete(c.id)
    assert (r.cart_id, r.total_charged_exact, r.total_charged, r.currency, r.payment_id) == (c.id, "3300", 3300.0, "JPY", None)
    order = commerce.orders.get(r.order_id)
    assert (order.order_number, order.status, order.currency, order.total_amount_exact) == (
        r.order_number, "confirmed", "JPY", "3300")
    assert [(i.sku, i.quantity, i.unit_price_exact) for i in order.items] == [("A", 2, "1500"), ("B", 1, "300")]
    stored = raw.execute("SELECT cart_id, shipping_address, billing_address, customer_id FROM orders WHERE id = ?",
                         (r.order_id,)).fetchone()
    assert stored[0] == c.id and '"Springfield"' in stored[1] and stored[1] == stored[2]
    assert count(raw, "inventory_reservations", "reference_id = ?", (r.order_id,)) == 1
    # The guest became a customer with the cart's e-mail.
    guest = commerce.customers.get_by_email("guest@example.com")
    assert guest.id == stored[3]
    done = commerce.carts.get(c.id)
    assert (done.status, done.order_id, done.order_number, done.customer_id) == ("completed", r.order_id, r.order_number, guest.id)
    assert done.completed_at is not None
    # Completing again answers with the same order and makes nothing new.
    again = commerce.carts.complete(c.id)
    assert (again.order_id, again.order_number) == (r.order_id, r.order_number)
    assert count(raw, "orders") == 1 and count(raw, "customers") == 1
    with pytest.raises(RuntimeError, match="Cart cannot be modified in status: completed"):
        commerce.carts.add_item(c.id, line("C"))


def test_checkout_uses_the_existing_customer_of_the_email(commerce, raw):
    cust = commerce.customers.create("known@example.com", "Kim", "Known")
    c = ready_cart(commerce, email="known@example.com")
    commerce.carts.set_billing_address(c.id, address("Shelbyville"))
    r = commerce.carts.complete(c.id)
    row = raw.execute("SELECT customer_id, billing_address FROM orders WHERE id = ?", (r.order_id,)).fetchone()
    assert row[0] == cust.id and '"Shelbyville"' in row[1]
    assert count(raw, "customers") == 1


@pytest.mark.parametrize("move,status", [("abandon", "abandoned"), ("cancel", "cancelled"), ("expire", "expired")])
def test_closed_carts_cannot_be_checked_out(commerce, raw, move, status):
    c = ready_cart(commerce)
    if move == "expire":
        raw.execute("UPDATE carts SET expires_at = '2000-01-01T00:00:00+00:00' WHERE id = ?", (c.id,))
        assert commerce.carts.expire_stale() == 1
    else:
        getattr(commerce.carts, move)(c.id)
    with pytest.raises(RuntimeError, match="Cart cannot be checked out in status: " + status):
        commerce.carts.complete(c.id)
    assert count(raw, "orders") == 0


NOT_READY = [
    ("no lines", lambda cs, c: None),
    ("no customer", lambda cs, c: (cs.add_item(c.id, line()), cs.set_shipping_address(c.id, address()))),
    ("no shipping address", lambda cs, c: (cs.add_item(c.id, line()), cs.set_email(c.id, "a@example.com"))),
]


@pytest.mark.parametrize("name,prepare", NOT_READY, ids=[n[0] for n in NOT_READY])
def test_an_unready_cart_is_refused_and_nothing_is_written(commerce, raw, name, prepare):
    c = commerce.carts.create()
    prepare(commerce.carts, c)
    with pytest.raises(RuntimeError, match="Cart is not ready for checkout - ensure items, customer info, "
                                           "and shipping address are set"):
        commerce.carts.complete(c.id)
    assert commerce.carts.get(c.id).status == "active"
    assert count(raw, "orders") == 0 and count(raw, "customers") == 0


def test_a_cart_of_digital_lines_needs_no_shipping_address(commerce):
    c = commerce.carts.create(customer_email="d@example.com")
    commerce.carts.add_item(c.id, line("E-BOOK", 1, "9.99", requires_shipping=False))
    assert commerce.carts.complete(c.id).total_charged_exact == "9.99"


def test_unknown_cart(commerce):
    with pytest.raises(RuntimeError, match="Failed to complete cart"):
        commerce.carts.complete(new_id())


def test_two_threads_completing_one_cart_make_one_order(commerce, raw):
    c = ready_cart(commerce)
    results, errors = [], []
    barrier = threading.Barrier(2)

    def run():
        barrier.wait()
        try:
            results.append(commerce.carts.complete(c.id).order_id)
        except Exception as e:  # noqa: BLE001 - collected for the assertion
            errors.append(e)

    threads = [threading.Thread(target=run) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == [] and len(results) == 2 and results[0] == results[1]
    assert count(raw, "orders", "cart_id = ?", (c.id,)) == 1


def test_two_commerce_objects_completing_one_cart_make_one_order(db_path, commerce, raw):
    c = ready_cart(commerce)
    second = k.Commerce(db_path)
    results = []
    barrier = threading.Barrier(2)

    def run(shop):
        barrier.wait()
        results.append(shop.carts.complete(c.id).order_id)

    threads = [threading.Thread(target=run, args=(shop,)) for shop in (commerce, second)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 2 and results[0] == results[1]
    assert count(raw, "orders", "cart_id = ?", (c.id,)) == 1


def coupon(commerce, code, **kw):
    p = commerce.promotions.create("promo " + code, trigger="coupon_code", **kw)
    commerce.promotions.activate(p.id)
    commerce.promotions.create_coupon(p.id, code)
    return p


def test_discount_codes(commerce):
    coupon(commerce, "QUARTER", percentage_off=0.25)
    coupon(commerce, "TENOFF", promotion_type="fixed_amount_off", fixed_amount_off=10, currency="USD")
    c = ready_cart(commerce, lines=(("A", 1, "30.00"), ("B", 1, "10.01")))
    c = commerce.carts.apply_discount(c.id, "quarter")
    assert (c.coupon_code, c.subtotal_exact, c.discount_amount_exact, c.grand_total_exact) == (
        "QUARTER", "40.01", "10.00", "30.01")
    assert sum(float(i.discount_amount_exact) for i in c.items) == pytest.approx(10.0)
    # The discount follows the lines.
    c = commerce.carts.add_item(c.id, line("C", 1, "20.00"))
    assert (c.discount_amount_exact, c.grand_total_exact) == ("15.00", "45.01")
    c = commerce.carts.apply_discount(c.id, "TENOFF")
    assert (c.coupon_code, c.discount_amount_exact, c.grand_total_exact) == ("TENOFF", "10.00", "50.01")
    r = commerce.carts.complete(c.id)
    order = commerce.orders.get(r.order_id)
    assert r.total_charged_exact == "50.01" == order.total_amount_exact
    with pytest.raises(RuntimeError, match="Invalid coupon code: NOPE$"):
        commerce.carts.apply_discount(commerce.carts.create().id, "NOPE")


def test_discount_codes_are_refused_in_another_currency_and_removed(commerce):
    coupon(commerce, "FIVE", promotion_type="fixed_amount_off", fixed_amount_off=5, currency="USD")
    jpy = ready_cart(commerce, currency="JPY", lines=(("A", 1, 1000),))
    with pytest.raises(RuntimeError, match="is for USD, not JPY"):
        commerce.carts.apply_discount(jpy.id, "FIVE")
    usd = ready_cart(commerce)
    usd = commerce.carts.apply_discount(usd.id, "FIVE")
    assert usd.grand_total_exact == "15.00"
    usd = commerce.carts.remove_discount(usd.id)
    assert (usd.coupon_code, usd.discount_amount_exact, usd.grand_total_exact) == (None, "0.00", "20.00")
