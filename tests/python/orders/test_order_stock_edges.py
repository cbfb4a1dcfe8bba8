"""Edge cases across the order and stock surface: argument texts, stored values read back, lapses."""
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import (open_commerce, customer, item, outbox, reservations, balance, backorders, rows, execute,
                          table_counts)


@pytest.fixture
def env(tmp_path):
    c, path = open_commerce(tmp_path)
    return c, path, customer(c)


W1, W2 = "5f0e7c1a-0000-4000-8000-000000000001", "5f0e7c1a-0000-4000-8000-000000000002"


STR_AS_SEQUENCE = [
    ("orders.create", lambda c: c.orders.create(str(uuid.uuid4()), "A-1")),
    ("cycle_counts.create", lambda c: c.cycle_counts.create(1, "A")),
    ("cycle_counts.record_counts", lambda c: c.cycle_counts.record_counts(str(uuid.uuid4()), "A")),
    ("transfer_orders.create", lambda c: c.transfer_orders.create(W1, W2, "A")),
    ("stock_snapshots.capture", lambda c: c.stock_snapshots.capture("A")),
    ("purgatory.ingest", lambda c: c.purgatory.ingest("x", "A")),
]


@pytest.mark.parametrize("name,call", STR_AS_SEQUENCE, ids=[n for n, _ in STR_AS_SEQUENCE])
def test_str_given_for_a_sequence_is_a_type_error(env, name, call):
    c, _, _ = env
    with pytest.raises(TypeError):
        call(c)


@pytest.mark.parametrize("name,call", STR_AS_SEQUENCE, ids=[n for n, _ in STR_AS_SEQUENCE])
def test_str_given_for_a_sequence_names_vec(env, name, call):
    c, _, _ = env
    with pytest.raises(TypeError) as ei:
        call(c)
    assert "Can't extract `str` to `Vec`" in str(ei.value)


@pytest.mark.parametrize("value", [-1, 2 ** 64])
def test_topology_count_out_of_range_is_an_overflow(env, value):
    c, path, _ = env
    with pytest.raises(OverflowError):
        c.topology_snapshots.capture(value, 0, 0, 0, 0)
    assert table_counts(path, ["topology_snapshots"]) == {"topology_snapshots": 0}


# Unsigned 64-bit arguments go through the interpreter's own index reading,
# so its texts are the ones raised.
@pytest.mark.parametrize("value,text", [(-1, "can't convert negative int to unsigned"),
                                        (2 ** 64, "int too big to convert")])
def test_topology_count_out_of_range_uses_the_interpreter_text(env, value, text):
    c, _, _ = env
    with pytest.raises(OverflowError) as ei:
        c.topology_snapshots.capture(0, 0, 0, value, 0)
    assert str(ei.value) == text


@pytest.mark.parametrize("form", ["hex", "braced", "urn", "upper"])
def test_order_ids_accept_every_standard_uuid_form(env, form):
    c, _, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 1.0)])
    u = uuid.UUID(o.id)
    text = {"hex": u.hex, "braced": "{%s}" % o.id, "urn": "urn:uuid:" + o.id, "upper": o.id.upper()}[form]
    assert c.orders.get(text).id == o.id
    assert c.orders.update_status(text, "confirmed").id == o.id


@pytest.mark.parametrize("items,currency,text", [
    ([("A-1", 1, 1.0)], None, None),  # None: the nil customer id case
    ([("A-1", 1, 1.5)], "JPY", "Failed to create order: Amount 1.5 has more decimal places than JPY allows (maximum 0)"),
    ([("A.1", 1, 1.0)], None,
     "Failed to create order: Validation error: SKU can only contain alphanumeric characters, hyphens, and underscores"),
    ([("A-1", 1, 1.0, "x" * 256)], None,
     "Failed to create order: Invalid input: order_item.name - cannot exceed 255 characters"),
    ([("A-1", 1, 1.0, "   ")], None, "Failed to create order: Invalid input: order_item.name - cannot be empty"),
    ([("A-1", 1, 1.0), ("B-1", -2, 1.0)], None,
     "Failed to create order: Invalid input: order_item.quantity - must be greater than zero"),
])
def test_create_validation_texts(env, items, currency, text):
    c, path, cid = env
    if text is None:
        cid = "00000000-0000-0000-0000-000000000000"
        text = "Failed to create order: Invalid input: order.customer_id - cannot be nil"
    with pytest.raises(RuntimeError) as ei:
        c.orders.create(cid, [item(*i) for i in items], currency=currency)
    assert str(ei.value) == text
    assert table_counts(path, ["orders", "order_items"]) == {"orders": 0, "order_items": 0}


def test_stored_status_and_currency_forms_read_back(env):
    c, path, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 1.0)])
    execute(path, "UPDATE orders SET status = 'CANCELED', currency = 'eur' WHERE id = ?", (o.id,))
    got = c.orders.get(o.id)
    assert (got.status, got.currency) == ("cancelled", "EUR")
    execute(path, "UPDATE orders SET status = 'PartiallyShipped' WHERE id = ?", (o.id,))
    assert c.orders.get(o.id).status == "partially_shipped"


@pytest.mark.parametrize("column,value,tail", [
    ("status", "bogus",
     "Invalid kestrune_core::models::order::OrderStatus for order.status: 'bogus' - Matching variant not found"),
    ("status", "partially-shipped",
     "Invalid kestrune_core::models::order::OrderStatus for order.status: 'partially-shipped' - Matching variant not found"),
    ("payment_status", "owed",
     "Invalid kestrune_core::models::order::PaymentStatus for order.payment_status: 'owed' - Matching variant not found"),
    ("fulfillment_status", "x",
     "Invalid kestrune_core::models::order::FulfillmentStatus for order.fulfillment_status: 'x' - Matching variant not found"),
    ("order_date", "yesterday",
     "Invalid datetime for order.order_date: 'yesterday' - expected RFC3339 or SQLite datetime"),
    ("shipping_address", "null", "Invalid JSON for order.shipping_address: 'null...' - "),
    ("billing_address", "   ", "Invalid JSON for order.billing_address: '   ...' - "),
])
def test_malformed_stored_order_values_reach_python_as_conversion_errors(env, column, value, tail):
    c, path, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 1.0)])
    execute(path, "UPDATE orders SET %s = ? WHERE id = ?" % column, (value, o.id))
    head = "Database error: Conversion error from type Text at index: 0, "
    for call, prefix in [(lambda: c.orders.get(o.id), "Failed to get order: "),
                         (lambda: c.orders.list(), "Failed to list orders: ")]:
        with pytest.raises(RuntimeError) as ei:
            call()
        assert str(ei.value).startswith(prefix + head + tail)


def test_empty_stored_address_reads_as_none(env):
    c, path, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 1.0)])
    execute(path, "UPDATE orders SET shipping_address = '' WHERE id = ?", (o.id,))
    assert c.orders.get(o.id).id == o.id


def test_malformed_reservation_status_stops_cancel_and_ship_and_leaves_all(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 2, 1.0)])
    execute(path, "UPDATE inventory_reservations SET status = 'xx'")
    for call, prefix in [(lambda: c.orders.cancel(o.id), "Failed to cancel order: "),
                         (lambda: c.orders.update_status(o.id, "cancelled"), "Failed to update order: ")]:
        with pytest.raises(RuntimeError) as ei:
            call()
        assert str(ei.value) == prefix + "Database error: Invalid inventory_reservation.status 'xx': Matching variant not found"
    got = c.orders.get(o.id)
    assert (got.status, got.version) == ("pending", 1)
    assert outbox(path, "orders.updated.v1") == []


def test_reservation_status_is_read_case_insensitively(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 2, 1.0)])
    execute(path, "UPDATE inventory_reservations SET status = 'PENDING'")
    c.orders.cancel(o.id)
    assert [r[4] for r in reservations(path, o.id)] == ["released"]
    assert balance(path, "A-1")[:3] == ("10", "0", "10")


def test_malformed_available_quantity_fails_creation_and_leaves_nothing(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    execute(path, "UPDATE inventory_balances SET quantity_available = 'abc'")
    with pytest.raises(RuntimeError) as ei:
        c.orders.create(cid, [item("A-1", 1, 1.0)])
    assert str(ei.value).startswith(
        "Failed to create order: Database error: Invalid decimal for inventory_balance.quantity_available: 'abc' - ")
    assert table_counts(path, ["orders", "order_items", "inventory_reservations", "backorders"]) == {
        "orders": 0, "order_items": 0, "inventory_reservations": 0, "backorders": 0}


def test_no_balance_row_at_location_one_fails_the_whole_creation(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    c.inventory.create_item("B-1", "Other", initial_quantity=10.0)
    execute(path, "UPDATE inventory_balances SET location_id = 2 WHERE item_id = "
                  "(SELECT id FROM inventory_items WHERE sku = 'B-1')")
    with pytest.raises(RuntimeError) as ei:
        c.orders.create(cid, [item("A-1", 1, 1.0), item("B-1", 1, 1.0)])
    assert str(ei.value) == "Failed to create order: Record not found"
    assert table_counts(path, ["orders", "inventory_reservations", "kernel_outbox"]) == {
        "orders": 0, "inventory_reservations": 0, "kernel_outbox": 0}
    assert balance(path, "A-1")[:3] == ("10", "0", "10")


def test_huge_expiry_is_refused_and_writes_nothing(env):
    c, path, _ = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    for secs in (2 ** 63 - 1, -(2 ** 63)):
        with pytest.raises(RuntimeError) as ei:
            c.inventory.reserve("A-1", 1.0, "order", "o", expires_in_seconds=secs)
        assert str(ei.value).startswith("Failed to reserve inventory: ")
    assert table_counts(path, ["inventory_reservations", "kernel_outbox"]) == {
        "inventory_reservations": 0, "kernel_outbox": 0}
    assert balance(path, "A-1")[:3] == ("10", "0", "10")


def test_reserve_with_expiry_stores_the_instant(env):
    c, path, _ = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    r = c.inventory.reserve("A-1", 1.0, "cart", "k-1", expires_in_seconds=3600)
    exp, created = rows(path, "SELECT expires_at, created_at FROM inventory_reservations WHERE id = ?", (r.id,))[0]
    from datetime import datetime
    delta = datetime.fromisoformat(exp) - datetime.fromisoformat(created)
    assert delta.total_seconds() == 3600


def test_reshipping_with_a_lapsed_confirmed_reservation_fails_with_the_expiry(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 3, 1.0)])
    c.orders.ship(o.id, "T1")
    rid = reservations(path, o.id)[0][0]
    assert reservations(path, o.id)[0][4] == "confirmed"
    execute(path, "UPDATE inventory_reservations SET expires_at = '2001-01-01T00:00:00+00:00' WHERE id = ?", (rid,))
    before = c.orders.get(o.id)
    with pytest.raises(RuntimeError) as ei:
        c.orders.ship(o.id, "T2")
    assert str(ei.value) == "Failed to ship order: Inventory reservation expired: " + rid
    assert reservations(path, o.id)[0][4] == "expired"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    after = c.orders.get(o.id)
    assert (after.tracking_number, after.version) == ("T1", before.version)
    # once expired the reservation no longer blocks shipping
    assert c.orders.ship(o.id, "T3").tracking_number == "T3"


def test_lapse_of_second_reservation_reports_that_one_and_confirms_none(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    c.inventory.create_item("B-1", "Other", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 2, 1.0), item("B-1", 3, 1.0)])
    first, second = [r[0] for r in reservations(path, o.id)]
    execute(path, "UPDATE inventory_reservations SET expires_at = '2001-01-01T00:00:00+00:00' WHERE id = ?", (second,))
    c.orders.update_status(o.id, "confirmed")
    c.orders.update_status(o.id, "processing")
    with pytest.raises(RuntimeError) as ei:
        c.orders.ship(o.id)
    assert str(ei.value) == "Failed to ship order: Inventory reservation expired: " + second
    assert [r[4] for r in reservations(path, o.id)] == ["pending", "expired"]
    assert outbox(path, "inventory.reservation_confirmed.v1") == []
    assert balance(path, "B-1")[:3] == ("10", "0", "10")
    assert balance(path, "A-1")[:3] == ("10", "2", "8")


def test_cancel_from_processing_releases_and_cancels_backorders(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=1.0)
    o = c.orders.create(cid, [item("A-1", 2, 1.0), item("A-1", 1, 1.0)])
    assert [(b[1], b[3]) for b in backorders(path, o.id)] == [("1", "pending"), ("1", "pending")]
    c.orders.update_status(o.id, "confirmed")
    c.orders.update_status(o.id, "processing")
    c.orders.update_status(o.id, "CANCELLED")
    assert [b[3] for b in backorders(path, o.id)] == ["cancelled", "cancelled"]
    assert [r[4] for r in reservations(path, o.id)] == ["released"]
    assert balance(path, "A-1")[:3] == ("1", "0", "1")


def test_list_orders_ties_on_order_date_are_broken_by_higher_id(env):
    c, path, cid = env
    ids = sorted(str(uuid.uuid4()) for _ in range(3))
    for k, i in enumerate(ids):
        execute(path, "INSERT INTO orders (id, order_number, customer_id, order_date, created_at, updated_at) "
                      "VALUES (?, ?, ?, '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00', "
                      "'2024-01-01T00:00:00+00:00')", (i, "N-%d" % k, cid))
    assert [o.id for o in c.orders.list()] == list(reversed(ids))
    assert all(o.items == [] and o.item_count == 0 for o in c.orders.list())


def test_input_class_attributes_convert_on_assignment(env):
    it = ke.CreateOrderItemInput("A-1", "W", 2, 3)
    assert isinstance(it.unit_price, float) and it.unit_price == 3.0
    it.product_id = None
    it.quantity = 5
    assert it.quantity == 5
    with pytest.raises(TypeError):
        it.sku = None
    with pytest.raises(OverflowError):
        ke.CreateOrderItemInput("A-1", "W", 2 ** 31, 1.0)
    cl = ke.CycleCountLineInput("A", "1")
    cl.lot_id = str(uuid.uuid4())
    cl.lot_id = None
    assert cl.lot_id is None
    with pytest.raises(TypeError):
        cl.expected_quantity = 5


def test_order_numbers_count_up_by_one_within_the_process(env):
    c, _, cid = env
    a = c.orders.create(cid, [item("A-1", 1, 1.0)]).order_number
    b = c.orders.create(cid, [item("A-1", 1, 1.0)]).order_number
    assert int(b.rsplit("-", 1)[1], 16) == int(a.rsplit("-", 1)[1], 16) + 1
    assert c.orders.count() == 2


def test_update_to_shipped_ships_every_line_and_confirms_each_reservation(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 2, 1.0), item("A-1", 3, 1.0), item("FREE", 1, 1.0)])
    c.orders.update_status(o.id, "confirmed")
    c.orders.update_status(o.id, "processing")
    s = c.orders.update_status(o.id, "shipped")
    assert s.status == "shipped" and s.tracking_number == "AUTO-" + o.id
    assert rows(path, "SELECT quantity, shipped_quantity FROM order_items WHERE order_id = ? ORDER BY rowid",
                (o.id,)) == [(2, 2), (3, 3), (1, 1)]
    assert [r[4] for r in reservations(path, o.id)] == ["confirmed", "confirmed"]
    conf = outbox(path, "inventory.reservation_confirmed.v1")
    assert sorted(p["quantity"] for *_, p in conf) == ["2", "3"]
    assert balance(path, "A-1")[:3] == ("10", "5", "5")
    p = outbox(path, "orders.updated.v1")[-1][3]
    assert (p["status_before"], p["status_after"], p["fulfillment_status_after"], p["total_amount"]) == (
        "processing", "shipped", "unfulfilled", "6")


def test_expiry_keeps_digits_that_binary_floating_point_would_lose(env):
    c, path, _ = env
    c.inventory.create_item("A-1", "Widget")
    big = "100000000000000000.5"
    execute(path, "UPDATE inventory_balances SET quantity_on_hand = ?, quantity_available = ?", (big, big))
    r = c.inventory.reserve("A-1", 0.25, "order", "o-1", expires_in_seconds=-1)
    assert balance(path, "A-1")[:3] == (big, "0.25", "100000000000000000.25")
    c.inventory.release_reservation(r.id)
    assert reservation_status(path, r.id) == "expired"
    on_hand, allocated, available, _ = balance(path, "A-1")
    from decimal import Decimal
    assert Decimal(allocated) == 0
    assert Decimal(available) == Decimal(big)


def reservation_status(path, rid):
    return rows(path, "SELECT status FROM inventory_reservations WHERE id = ?", (rid,))[0][0]
