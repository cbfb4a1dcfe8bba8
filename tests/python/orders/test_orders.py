import json
import math
import re

import pytest

import kestrune_embedded as k
from orders_support import available, count, new_id

TABLES = ("orders", "order_items", "inventory_reservations", "backorders", "kernel_outbox")


def item(sku="SKU-1", quantity=1, price=10.0, **kw):
    return k.CreateOrderItemInput(sku, "Item " + sku, quantity, price, **kw)


def outbox_payloads(raw, event_type):
    rows = raw.execute(
        "SELECT payload FROM kernel_outbox WHERE event_type = ? ORDER BY created_at, rowid", (event_type,)
    ).fetchall()
    return [json.loads(r[0]) for r in rows]


def test_create_returns_the_stored_order(commerce, customer):
    o = commerce.orders.create(customer.id, [item("A", 2, 19.99), item("B", 1, 5)], currency="eur", notes="gift")
    assert re.fullmatch(r"ORD-\d{10}-\d{6}-[0-9A-F]{8}", o.order_number)
    assert (o.status, o.payment_status, o.fulfillment_status) == ("pending", "pending", "unfulfilled")
    assert o.currency == "EUR"
    assert o.total_amount_exact == "44.98" and o.total_amount == 44.98
    assert o.version == 1 and o.tracking_number is None
    assert o.item_count == 2 == len(o.items)
    assert o.items is not o.items and [i.sku for i in o.items] == ["A", "B"]
    assert o.items[0].total_exact == "39.98" and o.items[0].unit_price_exact == "19.99"
    assert o.created_at.endswith("+00:00") and o.created_at == o.updated_at
    again = commerce.orders.get(o.id)
    assert (again.id, again.total_amount_exact, again.created_at) == (o.id, "44.98", o.created_at)
    assert commerce.orders.get(new_id()) is None


@pytest.mark.parametrize(
    "currency,price,quantity,total",
    [
        ("USD", 0.35, 3, "1.05"),
        ("EUR", 1.15, 3, "3.45"),
        ("BTC", 0.335, 3, "1.00"),  # 1.005 -> 1.00: half to even at 2 places
        ("ETH", 0.345, 3, "1.04"),  # 1.035 -> 1.04
        ("BTC", 0.00000001, 1, "0.00"),
        ("JPY", 100, 3, "300"),
        ("KRW", 1500, 1, "1500"),
        ("VND", 25000, 2, "50000"),
    ],
)
def test_line_totals_round_to_two_places_for_every_currency(commerce, customer, currency, price, quantity, total):
    o = commerce.orders.create(customer.id, [item("A", quantity, price)], currency=currency)
    assert o.items[0].total_exact == total
    assert o.total_amount_exact == total


@pytest.mark.parametrize(
    "currency,price,allowed",
    [("JPY", 100.5, 0), ("KRW", 1.5, 0), ("VND", 0.1, 0), ("USD", 0.335, 2), ("EUR", 1.001, 2), ("ETH", 0.123456789, 8)],
)
def test_amounts_beyond_the_currency_scale_are_refused(commerce, customer, raw, currency, price, allowed):
    with pytest.raises(RuntimeError) as e:
        commerce.orders.create(customer.id, [item("A", 1, price)], currency=currency)
    assert str(e.value) == "Failed to create order: Amount %s has more decimal places than %s allows (maximum %d)" % (
        repr(price).rstrip("0"),
        currency,
        allowed,
    )
    assert count(raw, "orders") == 0


def test_currency_text_that_is_not_three_letters_falls_back_to_usd(commerce, customer):
    assert commerce.orders.create(customer.id, [item()], currency="usd").currency == "USD"
    assert commerce.orders.create(customer.id, [item()], currency="US").currency == "USD"
    assert commerce.orders.create(customer.id, [item()], currency="U$D").currency == "USD"
    assert commerce.orders.create(customer.id, [item()]).currency == "USD"


def test_argument_errors(commerce, customer, raw):
    with pytest.raises(ValueError, match="^Invalid customer UUID$"):
        commerce.orders.create("nope", [item()])
    with pytest.raises(TypeError, match="^Can't extract `str` to "):
        commerce.orders.create(customer.id, "items")
    for bad in (math.nan, math.inf):
        with pytest.raises(ValueError, match="^Invalid unit_price: expected a finite decimal value$"):
            commerce.orders.create(customer.id, [item("A", 1, 1.0), item("B", 1, bad)])
    with pytest.raises(RuntimeError, match="^Failed to create order: Validation error: Order must have at least one item$"):
        commerce.orders.create(customer.id, [])
    for method in (commerce.orders.get, commerce.orders.cancel, commerce.orders.ship):
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            method("nope")
    assert count(raw, "orders") == 0


def test_loose_product_and_variant_ids(commerce, customer, raw):
    o = commerce.orders.create(customer.id, [item("A", product_id="not-a-uuid", variant_id="nor-this")])
    product, variant = raw.execute("SELECT product_id, variant_id FROM order_items WHERE order_id = ?", (o.id,)).fetchone()
    assert re.fullmatch(r"[0-9a-f-]{36}", product) and variant is None


def test_shortfall_reserves_what_is_there_and_backorders_the_rest(commerce, customer, raw, stock):
    stock("A", "3")
    o = commerce.orders.create(customer.id, [item("A", 5)])
    reservations = raw.execute(
        "SELECT id, quantity, status, reference_type, reference_id FROM inventory_reservations"
    ).fetchall()
    assert [r[1:] for r in reservations] == [("3", "pending", "order", o.id)]
    backorders = raw.execute("SELECT quantity_ordered, quantity_remaining, status, order_line_id FROM backorders").fetchall()
    assert backorders == [("2", "2", "pending", o.items[0].id)]
    assert available(raw, "A") == "0"
    (payload,) = outbox_payloads(raw, "inventory.reservation_created.v1")
    assert payload["reservation_id"] == reservations[0][0]
    assert payload["quantity"] == "3"
    assert outbox_payloads(raw, "orders.updated.v1") == []


def test_two_lines_of_one_sku(commerce, customer, raw, stock):
    stock("A", "5")
    o = commerce.orders.create(customer.id, [item("A", 3), item("A", 4)])
    assert sorted(r[0] for r in raw.execute("SELECT quantity FROM inventory_reservations")) == ["2", "3"]
    assert raw.execute("SELECT quantity_ordered, order_line_id FROM backorders").fetchall() == [("2", o.items[1].id)]


def test_availability_is_summed_over_locations_but_reserved_at_location_one(commerce, customer, raw, stock):
    stock("A", "2")
    stock("A", "3", location=2)
    commerce.orders.create(customer.id, [item("A", 5)])
    assert count(raw, "inventory_reservations") == 0
    assert raw.execute("SELECT quantity_ordered FROM backorders").fetchall() == [("5",)]
    assert available(raw, "A", 1) == "2" and available(raw, "A", 2) == "3"


def test_a_failed_create_leaves_nothing(commerce, raw, stock):
    stock("A", "3")
    with pytest.raises(RuntimeError, match="^Failed to create order: Validation error: FOREIGN KEY constraint failed$"):
        commerce.orders.create(new_id(), [item("A", 2), item("A", 4)])
    assert [count(raw, t) for t in TABLES] == [0] * len(TABLES)
    assert available(raw, "A") == "3"


def test_status_transitions(commerce, customer):
    o = commerce.orders.create(customer.id, [item()])
    with pytest.raises(RuntimeError, match="^Failed to update order: Invalid order status transition from pending to delivered$"):
        commerce.orders.update_status(o.id, "delivered")
    with pytest.raises(ValueError, match="^Invalid status: partially_shipped$"):
        commerce.orders.update_status(o.id, "partially_shipped")
    with pytest.raises(ValueError, match="^Invalid status: nope$"):
        commerce.orders.update_status(o.id, "nope")
    assert commerce.orders.update_status(o.id, "CONFIRMED").status == "confirmed"
    assert commerce.orders.update_status(o.id, "processing").status == "processing"
    shipped = commerce.orders.update_status(o.id, "shipped")
    assert shipped.status == "shipped" and shipped.tracking_number == "AUTO-" + o.id
    with pytest.raises(RuntimeError, match="^Failed to cancel order: Order cannot be cancelled in status: shipped$"):
        commerce.orders.cancel(o.id)
    commerce.orders.update_status(o.id, "delivered")
    refunded = commerce.orders.update_status(o.id, "refunded")
    assert (refunded.status, refunded.payment_status) == ("refunded", "refunded")
    missing = new_id()
    with pytest.raises(RuntimeError, match="^Failed to update order: Order not found: %s$" % missing):
        commerce.orders.update_status(missing, "confirmed")


def test_updates_write_their_outbox_rows(commerce, customer, raw):
    o = commerce.orders.create(customer.id, [item("A", 2, 12.5)])
    commerce.orders.update_status(o.id, "confirmed")
    (payload,) = outbox_payloads(raw, "orders.updated.v1")
    assert payload == {
        "fulfillment_status_after": "unfulfilled",
        "order_id": o.id,
        "payment_status_after": "pending",
        "payment_status_before": "pending",
        "status_after": "confirmed",
        "status_before": "pending",
        "total_amount": "25.0",  # 2 x 12.5 keeps the price's one place
        "version_after": 2,
        "version_before": 1,
    }
    stored = raw.execute("SELECT payload FROM kernel_outbox WHERE event_type = 'orders.updated.v1'").fetchone()[0]
    assert stored == json.dumps(payload, sort_keys=True, separators=(",", ":"))


def test_cancel_releases_reservations_and_backorders(commerce, customer, raw, stock):
    stock("A", "3")
    o = commerce.orders.create(customer.id, [item("A", 5)])
    cancelled = commerce.orders.cancel(o.id)
    assert cancelled.status == "cancelled"
    assert available(raw, "A") == "3"
    assert raw.execute("SELECT status FROM inventory_reservations").fetchall() == [("released",)]
    assert raw.execute("SELECT status FROM backorders").fetchall() == [("cancelled",)]


def test_ship_walks_a_pending_order_up_and_ships_everything(commerce, customer, raw, stock):
    stock("A", "2")
    o = commerce.orders.create(customer.id, [item("A", 2), item("B", 1)])
    shipped = commerce.orders.ship(o.id, tracking_number="TRK-9")
    assert (shipped.status, shipped.tracking_number, shipped.version) == ("shipped", "TRK-9", 4)
    assert raw.execute("SELECT shipped_quantity FROM order_items ORDER BY rowid").fetchall() == [(2,), (1,)]
    assert raw.execute("SELECT status FROM inventory_reservations").fetchall() == [("confirmed",)]
    assert len(outbox_payloads(raw, "inventory.reservation_confirmed.v1")) == 1
    assert [p["status_after"] for p in outbox_payloads(raw, "orders.updated.v1")] == ["confirmed", "processing", "shipped"]
    delivered = commerce.orders.update_status(o.id, "delivered")
    with pytest.raises(RuntimeError, match="^Failed to ship order: Invalid order status transition from delivered to shipped$"):
        commerce.orders.ship(delivered.id)


def test_a_reservation_lapsing_during_shipping_fails_the_call(commerce, customer, raw, stock):
    stock("A", "4")
    o = commerce.orders.create(customer.id, [item("A", 4)])
    raw.execute("UPDATE inventory_reservations SET expires_at = '2001-01-01T00:00:00+00:00'")
    (reservation,) = raw.execute("SELECT id FROM inventory_reservations").fetchone()
    with pytest.raises(RuntimeError) as e:
        commerce.orders.ship(o.id, tracking_number="T")
    assert str(e.value) == "Failed to ship order: Inventory reservation expired: " + reservation
    # The expiry stays; the shipment did not happen.
    assert raw.execute("SELECT status FROM inventory_reservations").fetchone() == ("expired",)
    assert available(raw, "A") == "4"
    now = commerce.orders.get(o.id)
    assert (now.status, now.tracking_number) == ("processing", None)
    # The expired reservation holds nothing and no longer blocks the order.
    assert commerce.orders.ship(o.id).status == "shipped"


def test_list_returns_the_newest_500_and_count_all(commerce, customer):
    for _ in range(505):
        commerce.orders.create(customer.id, [item()])
    listed = commerce.orders.list()
    assert len(listed) == 500 and commerce.orders.count() == 505
    keys = [(o.created_at, o.id) for o in listed]
    assert keys == sorted(keys, reverse=True)


def test_reprs(commerce, customer):
    o = commerce.orders.create(customer.id, [item("A", 1, 100)], currency="EUR")
    assert repr(o) == "Order(number='%s', status='pending', total=100 EUR)" % o.order_number
    assert repr(o.items[0]) == "OrderItem(sku='A', qty=1, price=100)"


def test_create_order_item_input_is_a_plain_holder(commerce):
    i = k.CreateOrderItemInput("A", "Alpha", 0, 3)
    assert (i.sku, i.name, i.quantity, i.unit_price, i.product_id, i.variant_id) == ("A", "Alpha", 0, 3.0, None, None)
    i.quantity = 7
    i.product_id = "x"
    assert (i.quantity, i.product_id) == (7, "x")
    with pytest.raises(TypeError):
        i.sku = 5
    with pytest.raises(OverflowError):
        k.CreateOrderItemInput("A", "Alpha", 2**31, 1.0)


def test_create_waits_for_another_writer(commerce, customer, db_path, raw, stock):
    import sqlite3
    import threading
    import time

    stock("A", "1")
    holder = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    release = threading.Timer(0.2, lambda: holder.execute("COMMIT"))
    # Read before the timer starts: the commit then comes at least 0.2 s
    # after it, however late this thread is scheduled.
    started = time.monotonic()
    release.start()
    try:
        o = commerce.orders.create(customer.id, [item("A", 1)])
    finally:
        release.join()
        holder.close()
    assert time.monotonic() - started >= 0.15
    assert commerce.orders.get(o.id).item_count == 1
    assert count(raw, "inventory_reservations") == 1
