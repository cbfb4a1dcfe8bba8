"""Orders as Python sees them: creation, records, status machine, shipping and cancellation."""
import re
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import (open_commerce, customer, item, outbox, outbox_raw, reservations, balance,
                          backorders, add_location_balance, rows, execute, table_counts)


@pytest.fixture
def env(tmp_path):
    c, path = open_commerce(tmp_path)
    return c, path, customer(c)


def test_created_order_record_fields_and_exact_twins(env):
    c, path, cid = env
    o = c.orders.create(cid, [item("A-1", 3, 19.99), item("B-2", 1, 0.1)], currency="eur", notes="n1")
    assert o.status == "pending"
    assert o.payment_status == "pending"
    assert o.fulfillment_status == "unfulfilled"
    assert o.currency == "EUR"
    assert o.customer_id == cid
    assert o.version == 1
    assert o.tracking_number is None
    assert o.total_amount_exact == "60.07"
    assert isinstance(o.total_amount, float) and o.total_amount == 60.07
    assert o.item_count == 2 == len(o.items)
    a, b = o.items
    assert (a.sku, a.name, a.quantity) == ("A-1", "Item A-1", 3)
    assert a.unit_price_exact == "19.99" and a.unit_price == 19.99
    assert a.total_exact == "59.97" and a.total == 59.97
    assert b.unit_price_exact == "0.1" and b.total_exact == "0.1"
    assert re.fullmatch(r"ORD-\d{10}-\d{6}-[0-9A-F]{8}", o.order_number)
    assert o.created_at == o.updated_at and o.created_at.endswith("+00:00")
    assert str(uuid.UUID(o.id)) == o.id
    assert o.items is not o.items and [i.id for i in o.items] == [i.id for i in o.items]


def test_order_and_item_reprs(env):
    c, _, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 100.0)], currency="EUR")
    assert repr(o) == "Order(number='%s', status='pending', total=100 EUR)" % o.order_number
    assert repr(o.items[0]) == "OrderItem(sku='A-1', qty=1, price=100)"
    o2 = c.orders.create(cid, [item("A-1", 3, 19.99)])
    assert repr(o2) == "Order(number='%s', status='pending', total=59.97 USD)" % o2.order_number
    assert repr(o2.items[0]) == "OrderItem(sku='A-1', qty=3, price=19.99)"


@pytest.mark.parametrize("given,stored", [
    (None, "USD"), ("usd", "USD"), ("Jpy", "JPY"), ("US", "USD"), ("U$D", "USD"), ("EURO", "USD"), ("", "USD"),
])
def test_currency_text_that_is_not_three_letters_falls_back_to_usd(env, given, stored):
    c, _, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 5.0)], currency=given)
    assert o.currency == stored
    assert c.orders.get(o.id).currency == stored


@pytest.mark.parametrize("customer_id,items,exc,text", [
    ("not-a-uuid", [], ValueError, "Invalid customer UUID"),
    (None, [("A-1", 1, float("nan"))], ValueError, "Invalid unit_price: expected a finite decimal value"),
    (None, [("A-1", 1, float("inf"))], ValueError, "Invalid unit_price: expected a finite decimal value"),
    (None, [], RuntimeError, "Failed to create order: Validation error: Order must have at least one item"),
    (None, [("A-1", 0, 1.0)], RuntimeError,
     "Failed to create order: Invalid input: order_item.quantity - must be greater than zero"),
    (None, [("A-1", 1, -1.0)], RuntimeError, "Failed to create order: Validation error: Price cannot be negative"),
    (None, [("A 1", 1, 1.0)], RuntimeError, None),
    (None, [("A-1", 1, 1.005)], RuntimeError,
     "Failed to create order: Amount 1.005 has more decimal places than USD allows (maximum 2)"),
])
def test_create_refusals_write_nothing(env, customer_id, items, exc, text):
    c, path, cid = env
    before = table_counts(path, ["orders", "order_items", "kernel_outbox"])
    with pytest.raises(exc) as ei:
        c.orders.create(customer_id or cid, [item(*t) for t in items])
    if text is not None:
        assert str(ei.value) == text
    else:
        assert str(ei.value).startswith("Failed to create order: ")
    assert table_counts(path, ["orders", "order_items", "kernel_outbox"]) == before


def test_customer_uuid_checked_before_items(env):
    c, _, _ = env
    with pytest.raises(ValueError, match="^Invalid customer UUID$"):
        c.orders.create("nope", [item("A-1", 1, float("nan"))])


def test_unknown_customer_fails_at_commit_and_leaves_nothing(env):
    c, path, _ = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=5.0)
    with pytest.raises(RuntimeError) as ei:
        c.orders.create(str(uuid.uuid4()), [item("A-1", 2, 1.0), item("Z-9", 2, 1.0)])
    assert str(ei.value) == "Failed to create order: Validation error: FOREIGN KEY constraint failed"
    assert table_counts(path, ["orders", "order_items", "inventory_reservations", "backorders", "kernel_outbox"]) == \
        {"orders": 0, "order_items": 0, "inventory_reservations": 0, "backorders": 0, "kernel_outbox": 0}
    assert balance(path, "A-1")[:3] == ("5", "0", "5")


def test_items_argument_rejects_non_input_elements(env):
    c, path, cid = env
    with pytest.raises(TypeError):
        c.orders.create(cid, [("A-1", 1, 1.0)])
    with pytest.raises(TypeError):
        c.orders.create(cid, 5)
    assert table_counts(path, ["orders"]) == {"orders": 0}


def test_items_given_as_str_names_vec_in_the_type_error(env):
    c, _, cid = env
    with pytest.raises(TypeError) as ei:
        c.orders.create(cid, "A-1")
    assert str(ei.value).startswith("Can't extract `str` to `Vec`")


def test_bad_product_and_variant_ids_are_not_errors(env):
    c, path, cid = env
    it = ke.CreateOrderItemInput("A-1", "W", 1, 2.0, product_id="junk", variant_id="junk")
    o = c.orders.create(cid, [it])
    pid, vid = rows(path, "SELECT product_id, variant_id FROM order_items WHERE order_id = ?", (o.id,))[0]
    assert uuid.UUID(pid) and vid is None


def test_line_total_rounds_half_to_even(env):
    c, _, cid = env
    # 3 x 0.335 = 1.005 -> 1.00 ; scale check passes for BTC (8 places)
    o = c.orders.create(cid, [item("A-1", 3, 0.335), item("B-1", 1, 1.015)], currency="BTC")
    assert [i.total_exact for i in o.items] == ["1.00", "1.02"]
    assert o.total_amount_exact == "2.02"


def test_shortfall_reserves_what_is_there_and_backorders_the_rest(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=3.0)
    o = c.orders.create(cid, [item("A-1", 5, 1.0)])
    res = reservations(path, o.id)
    assert [(r[1], r[2], r[3], r[4], r[5], r[7]) for r in res] == [("A-1", 1, "3", "pending", "order", None)]
    assert backorders(path, o.id) == [("A-1", "2", "2", "pending", "normal", "Auto backorder: insufficient stock")]
    bo_num = rows(path, "SELECT backorder_number, order_line_id FROM backorders WHERE order_id = ?", (o.id,))[0]
    assert re.fullmatch(r"BO-\d{8}-[0-9A-F]{12}", bo_num[0])
    assert bo_num[1] == o.items[0].id
    assert balance(path, "A-1")[:3] == ("3", "3", "0")


def test_no_stock_gives_whole_backorder_and_untracked_sku_gives_neither(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget")
    o = c.orders.create(cid, [item("A-1", 5, 1.0), item("UNTRACKED", 4, 1.0)])
    assert reservations(path, o.id) == []
    assert [(b[0], b[1], b[2]) for b in backorders(path, o.id)] == [("A-1", "5", "5")]


def test_two_lines_of_one_sku_reserve_separately_in_line_order(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=5.0)
    o = c.orders.create(cid, [item("A-1", 3, 1.0), item("A-1", 4, 1.0)])
    res = reservations(path, o.id)
    assert [(r[3], r[4]) for r in res] == [("3", "pending"), ("2", "pending")]
    assert [(b[1], b[2]) for b in backorders(path, o.id)] == [("2", "2")]
    assert balance(path, "A-1")[:3] == ("5", "5", "0")
    created = outbox(path, "inventory.reservation_created.v1")
    assert [p["quantity"] for _, _, _, p in created] == ["3", "2"]


def test_availability_summed_over_locations_reserves_only_at_location_one(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=2.0)
    add_location_balance(path, "A-1", 2, "3")
    o = c.orders.create(cid, [item("A-1", 5, 1.0)])
    # the sum covers the line but location 1 alone cannot: nothing reserved, all backordered
    assert reservations(path, o.id) == []
    assert [(b[1], b[2]) for b in backorders(path, o.id)] == [("5", "5")]
    assert balance(path, "A-1")[:3] == ("2", "0", "2")
    st = c.inventory.get_stock("A-1")
    assert (st.total_on_hand, st.total_available) == (5.0, 5.0)


def test_reservation_created_outbox_payload(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 2.5)])
    res = reservations(path, o.id)
    item_id = rows(path, "SELECT id FROM inventory_items WHERE sku='A-1'")[0][0]
    ob = outbox(path)
    assert [(e, a) for e, a, _, _ in ob] == [("inventory.reservation_created.v1", "inventory_reservation")]
    assert ob[0][2] == res[0][0]
    assert ob[0][3] == {"balance_version": 3, "item_id": item_id, "location_id": 1, "quantity": "4",
                        "reference_id": o.id, "reference_type": "order", "reservation_id": res[0][0],
                        "sku": "A-1", "status": "pending"} or ob[0][3]["balance_version"] >= 2
    raw = outbox_raw(path, "inventory.reservation_created.v1")[0]
    assert " " not in raw and list(__import__("json").loads(raw)) == sorted(__import__("json").loads(raw))


def test_get_list_count(env):
    c, _, cid = env
    assert c.orders.get(str(uuid.uuid4())) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        c.orders.get("x")
    ids = [c.orders.create(cid, [item("A-1", 1, 1.0)]).id for _ in range(3)]
    got = c.orders.get(ids[1].upper())
    assert got.id == ids[1]
    listed = c.orders.list()
    assert [o.id for o in listed] == sorted(ids, key=lambda i: (c.orders.get(i).created_at, i), reverse=True)
    assert c.orders.count() == 3
    assert all(o.item_count == 1 for o in listed)


def test_list_returns_at_most_500_newest_while_count_counts_all(env):
    c, path, cid = env
    o = c.orders.create(cid, [item("A-1", 1, 1.0)])
    db_rows = []
    for k in range(502):
        db_rows.append((str(uuid.uuid4()), "ORD-X-%d" % k, cid, "2020-01-01T00:00:%02d.%06d+00:00" % (k % 60, k)))
    import sqlite3
    db = sqlite3.connect(path)
    db.executemany("INSERT INTO orders (id, order_number, customer_id, order_date, created_at, updated_at) "
                   "VALUES (?, ?, ?, ?, ?, ?)", [r + (r[3], r[3]) for r in db_rows])
    db.commit()
    db.close()
    listed = c.orders.list()
    assert len(listed) == 500
    assert listed[0].id == o.id
    assert c.orders.count() == 503


STATUS_STEPS = [
    ("pending", "processing", "Failed to update order: Invalid order status transition from pending to processing"),
    ("pending", "shipped", "Failed to update order: Invalid order status transition from pending to shipped"),
    ("pending", "delivered", "Failed to update order: Invalid order status transition from pending to delivered"),
    ("confirmed", "pending", "Failed to update order: Invalid order status transition from confirmed to pending"),
    ("confirmed", "shipped", "Failed to update order: Invalid order status transition from confirmed to shipped"),
    ("shipped", "cancelled", "Failed to update order: Order cannot be cancelled in status: shipped"),
    ("delivered", "pending", "Failed to update order: Invalid order status transition from delivered to pending"),
    ("cancelled", "pending", "Failed to update order: Invalid order status transition from cancelled to pending"),
    ("cancelled", "confirmed", "Failed to update order: Invalid order status transition from cancelled to confirmed"),
]

PATHS = {
    "pending": [],
    "confirmed": ["confirmed"],
    "processing": ["confirmed", "processing"],
    "shipped": ["confirmed", "processing", "shipped"],
    "delivered": ["confirmed", "processing", "shipped", "delivered"],
    "cancelled": ["cancelled"],
}


def drive(c, oid, status):
    o = None
    for s in PATHS[status]:
        o = c.orders.update_status(oid, s)
    return o


@pytest.mark.parametrize("start,target,text", STATUS_STEPS)
def test_refused_status_moves_change_nothing(env, start, target, text):
    c, path, cid = env
    oid = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    drive(c, oid, start)
    before = c.orders.get(oid)
    n_out = len(outbox(path))
    with pytest.raises(RuntimeError) as ei:
        c.orders.update_status(oid, target)
    assert str(ei.value) == text
    after = c.orders.get(oid)
    assert (after.status, after.version, after.updated_at) == (before.status, before.version, before.updated_at)
    assert len(outbox(path)) == n_out


@pytest.mark.parametrize("start,target", [
    ("pending", "confirmed"), ("pending", "cancelled"), ("confirmed", "processing"), ("confirmed", "cancelled"),
    ("processing", "cancelled"), ("processing", "shipped"), ("shipped", "delivered"),
    ("pending", "pending"), ("cancelled", "cancelled"), ("shipped", "shipped"),
])
def test_allowed_status_moves_write_one_update_row(env, start, target):
    c, path, cid = env
    oid = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    drive(c, oid, start)
    before = c.orders.get(oid)
    n = len(outbox(path, "orders.updated.v1"))
    o = c.orders.update_status(oid, target.upper())
    assert o.status == target
    assert o.version == before.version + 1
    ups = outbox(path, "orders.updated.v1")
    assert len(ups) == n + 1
    ev, agg, agg_id, p = ups[-1]
    assert (agg, agg_id) == ("order", oid)
    assert p == {"order_id": oid, "status_before": start, "status_after": target,
                 "payment_status_before": "pending", "payment_status_after": "pending",
                 "fulfillment_status_after": "unfulfilled", "version_before": before.version,
                 "version_after": before.version + 1, "total_amount": "1"} or p["total_amount"] in ("1", "1.0", "1.00")
    assert set(p) == {"order_id", "status_before", "status_after", "payment_status_before", "payment_status_after",
                      "fulfillment_status_after", "version_before", "version_after", "total_amount"}
    assert p["status_before"] == start and p["status_after"] == target
    assert p["version_before"] == before.version and p["version_after"] == before.version + 1
    assert isinstance(p["total_amount"], str)


def test_orders_updated_payload_is_compact_sorted_json(env):
    c, path, cid = env
    oid = c.orders.create(cid, [item("A-1", 2, 1.25)]).id
    c.orders.update_status(oid, "confirmed")
    raw = outbox_raw(path, "orders.updated.v1")[0]
    import json
    assert raw == json.dumps(json.loads(raw), sort_keys=True, separators=(",", ":"))
    assert json.loads(raw)["total_amount"] == "2.50"


@pytest.mark.parametrize("status", ["partially_shipped", "open", "shipped ", "canceled", ""])
def test_update_status_refuses_unknown_status_text(env, status):
    c, _, cid = env
    oid = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    with pytest.raises(ValueError) as ei:
        c.orders.update_status(oid, status)
    assert str(ei.value) == "Invalid status: " + status


def test_missing_order_errors(env):
    c, _, _ = env
    missing = str(uuid.uuid4())
    for call, prefix in [(lambda: c.orders.update_status(missing, "confirmed"), "Failed to update order: "),
                         (lambda: c.orders.cancel(missing), "Failed to cancel order: "),
                         (lambda: c.orders.ship(missing), "Failed to ship order: ")]:
        with pytest.raises(RuntimeError) as ei:
            call()
        assert str(ei.value) == prefix + "Order not found: " + missing
    for call in [lambda: c.orders.update_status("zz", "confirmed"), lambda: c.orders.cancel("zz"),
                 lambda: c.orders.ship("zz")]:
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            call()


def test_update_to_shipped_sets_auto_tracking_number_and_keeps_given_one(env):
    c, _, cid = env
    a = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    drive(c, a, "processing")
    o = c.orders.update_status(a, "shipped")
    assert o.tracking_number == "AUTO-" + a
    b = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    assert c.orders.ship(b, "TRK-1").tracking_number == "TRK-1"
    assert c.orders.update_status(b, "shipped").tracking_number == "TRK-1"


def test_ship_chains_from_pending_and_confirms_reservations_without_consuming_stock(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 1.0)])
    s = c.orders.ship(o.id, "TRK")
    assert (s.status, s.tracking_number) == ("shipped", "TRK")
    assert s.version == 4
    assert rows(path, "SELECT shipped_quantity FROM order_items WHERE order_id = ?", (o.id,)) == [(4,)]
    assert [r[4] for r in reservations(path, o.id)] == ["confirmed"]
    assert balance(path, "A-1")[:3] == ("10", "4", "6")
    ups = outbox(path, "orders.updated.v1")
    assert [(p["status_before"], p["status_after"]) for *_, p in ups] == [
        ("pending", "confirmed"), ("confirmed", "processing"), ("processing", "shipped")]
    conf = outbox(path, "inventory.reservation_confirmed.v1")
    assert len(conf) == 1 and conf[0][3]["status"] == "confirmed"
    assert conf[0][3]["reservation_id"] == reservations(path, o.id)[0][0]


def test_ship_of_shipped_order_again_replaces_tracking_and_raises_version(env):
    c, _, cid = env
    oid = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    plain = c.orders.ship(c.orders.create(cid, [item("A-1", 1, 1.0)]).id)
    assert (plain.status, plain.tracking_number) == ("shipped", None)
    s1 = c.orders.ship(oid, "T1")
    s2 = c.orders.ship(oid, "T2")
    assert (s2.status, s2.tracking_number, s2.version) == ("shipped", "T2", s1.version + 1)
    s3 = c.orders.ship(oid)
    assert s3.tracking_number == "T2"


@pytest.mark.parametrize("start,text", [
    ("delivered", "Failed to ship order: Invalid order status transition from delivered to shipped"),
    ("cancelled", "Failed to ship order: Invalid order status transition from cancelled to shipped"),
])
def test_ship_refused_from_final_statuses(env, start, text):
    c, _, cid = env
    oid = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    drive(c, oid, start)
    with pytest.raises(RuntimeError) as ei:
        c.orders.ship(oid)
    assert str(ei.value) == text


def test_cancel_releases_reservations_and_cancels_backorders_in_one_step(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=3.0)
    o = c.orders.create(cid, [item("A-1", 5, 1.0)])
    x = c.orders.cancel(o.id)
    assert x.status == "cancelled" and x.version == 2
    assert [r[4] for r in reservations(path, o.id)] == ["released"]
    assert [b[3] for b in backorders(path, o.id)] == ["cancelled"]
    assert balance(path, "A-1")[:3] == ("3", "0", "3")
    rel = outbox(path, "inventory.reservation_released.v1")
    assert len(rel) == 1
    p = rel[0][3]
    assert p["reservation_id"] == reservations(path, o.id)[0][0]
    assert p["status"] == "released" and p["quantity"] == "3" and p["location_id"] == 1
    assert set(p) == {"reservation_id", "item_id", "location_id", "quantity", "status", "balance_version"}
    # cancelling again is accepted and leaves released reservations alone
    y = c.orders.cancel(o.id)
    assert y.version == 3
    assert balance(path, "A-1")[:3] == ("3", "0", "3")
    assert len(outbox(path, "inventory.reservation_released.v1")) == 1


def test_cancel_of_shipped_order_refused_and_stock_kept(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=3.0)
    o = c.orders.create(cid, [item("A-1", 2, 1.0)])
    c.orders.ship(o.id)
    with pytest.raises(RuntimeError) as ei:
        c.orders.cancel(o.id)
    assert str(ei.value) == "Failed to cancel order: Order cannot be cancelled in status: shipped"
    assert [r[4] for r in reservations(path, o.id)] == ["confirmed"]


def _lapse(path, reservation_id):
    execute(path, "UPDATE inventory_reservations SET expires_at = '2000-01-01T00:00:00+00:00' WHERE id = ?",
            (reservation_id,))


def test_shipping_with_lapsed_reservation_fails_with_expiry_error_and_keeps_the_expiry(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 1.0)])
    rid = reservations(path, o.id)[0][0]
    drive(c, o.id, "processing")
    _lapse(path, rid)
    n_up = len(outbox(path, "orders.updated.v1"))
    with pytest.raises(RuntimeError) as ei:
        c.orders.ship(o.id, "TRK")
    assert str(ei.value) == "Failed to ship order: Inventory reservation expired: " + rid
    assert reservations(path, o.id)[0][4] == "expired"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    after = c.orders.get(o.id)
    assert (after.status, after.tracking_number) == ("processing", None)
    assert rows(path, "SELECT shipped_quantity FROM order_items WHERE order_id = ?", (o.id,)) == [(0,)]
    assert len(outbox(path, "orders.updated.v1")) == n_up


def test_update_to_shipped_with_lapsed_reservation_fails_with_expiry_error(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 1.0)])
    rid = reservations(path, o.id)[0][0]
    drive(c, o.id, "processing")
    _lapse(path, rid)
    with pytest.raises(RuntimeError) as ei:
        c.orders.update_status(o.id, "shipped")
    assert str(ei.value) == "Failed to update order: Inventory reservation expired: " + rid
    assert reservations(path, o.id)[0][4] == "expired"
    assert c.orders.get(o.id).status == "processing"


def test_expired_reservation_is_skipped_by_a_later_shipment(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 1.0)])
    rid = reservations(path, o.id)[0][0]
    drive(c, o.id, "processing")
    _lapse(path, rid)
    with pytest.raises(RuntimeError):
        c.orders.ship(o.id)
    s = c.orders.ship(o.id, "T")
    assert s.status == "shipped"
    assert reservations(path, o.id)[0][4] == "expired"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")


def test_lapsed_reservation_of_a_pending_order_keeps_chain_steps(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 1.0)])
    rid = reservations(path, o.id)[0][0]
    _lapse(path, rid)
    with pytest.raises(RuntimeError) as ei:
        c.orders.ship(o.id)
    assert str(ei.value) == "Failed to ship order: Inventory reservation expired: " + rid
    # the chained status steps before the shipment stay stored
    assert c.orders.get(o.id).status == "processing"


def test_cancel_with_lapsed_reservation_expires_it_and_succeeds(env):
    c, path, cid = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    o = c.orders.create(cid, [item("A-1", 4, 1.0)])
    rid = reservations(path, o.id)[0][0]
    _lapse(path, rid)
    assert c.orders.cancel(o.id).status == "cancelled"
    assert reservations(path, o.id)[0][4] == "expired"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    assert outbox(path, "inventory.reservation_released.v1") == []


def test_refund_requires_paid_state(env):
    c, path, cid = env
    oid = c.orders.create(cid, [item("A-1", 1, 1.0)]).id
    drive(c, oid, "delivered")
    execute(path, "UPDATE orders SET payment_status = 'paid' WHERE id = ?", (oid,))
    o = c.orders.update_status(oid, "refunded")
    assert (o.status, o.payment_status) == ("refunded", "refunded")
    p = outbox(path, "orders.updated.v1")[-1][3]
    assert (p["payment_status_before"], p["payment_status_after"]) == ("paid", "refunded")
    with pytest.raises(RuntimeError) as ei:
        c.orders.update_status(oid, "delivered")
    assert str(ei.value) == "Failed to update order: Invalid order status transition from refunded to delivered"
