"""Helpers of the governed stock, order and return command tests: envelopes,
an allow-all policy, stock set up through plain SQL, and row readers."""
import json
import sqlite3
import uuid

from kernel_support import run  # noqa: F401  (re-exported for the tests)

COMMANDS = ("inventory.reserve", "inventory.reservation.confirm", "inventory.reservation.release",
            "orders.transition", "orders.ship", "returns.transition")
POLICY = {"version": "v1", "commands": {name: {} for name in COMMANDS}}


def envelope(command_type, payload, key=None, mode="apply", **overrides):
    out = {
        "contract_version": "1.0", "command_id": str(uuid.uuid4()),
        "idempotency_key": key or "key-" + str(uuid.uuid4()),
        "command_type": command_type, "principal": {"id": "clerk-7", "kind": "agent", "tenant_id": "t", "delegated_by": "owner-1"},
        "store_id": "s", "mode": mode, "issued_at": "2026-01-01T00:00:00Z",
        "correlation_id": str(uuid.uuid4()), "payload": payload,
    }
    out.update(overrides)
    return out


def execute(commerce, command_type, payload, **kw):
    return run(commerce, envelope(command_type, payload, **kw), POLICY)


def connect(db_path):
    return sqlite3.connect(db_path, isolation_level=None, timeout=30)


def query(db_path, sql, *params):
    con = connect(db_path)
    try:
        return con.execute(sql, params).fetchall()
    finally:
        con.close()


def put_stock(db_path, sku, quantity, location=1):
    """A stock-tracked SKU with `quantity` on hand and available; gives the item id."""
    con = connect(db_path)
    try:
        row = con.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()
        if row is None:
            con.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
            row = con.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()
        if location != 1:
            con.execute("INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (?, ?, ?)",
                        (location, "Location %d" % location, "LOC-%d" % location))
        con.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_available) "
                    "VALUES (?, ?, ?, ?)", (row[0], location, quantity, quantity))
        return row[0]
    finally:
        con.close()


def balance(db_path, sku, location=1):
    """(quantity_allocated, quantity_available, version) of the SKU at the location."""
    (row,) = query(db_path, "SELECT b.quantity_allocated, b.quantity_available, b.version FROM inventory_balances b "
                            "JOIN inventory_items i ON i.id = b.item_id WHERE i.sku = ? AND b.location_id = ?",
                   sku, location)
    return row


def reservation(db_path, reservation_id):
    (row,) = query(db_path, "SELECT quantity, status, expires_at FROM inventory_reservations WHERE id = ?",
                   reservation_id)
    return row


def lapse(db_path, reservation_id, when="2020-01-01T00:00:00+00:00"):
    query(db_path, "UPDATE inventory_reservations SET expires_at = ? WHERE id = ?", when, reservation_id)


def outbox(db_path, row_id):
    """(event_type, aggregate_id, payload, command_id, idempotency_key, principal_type, principal_id,
    correlation_id) of one outbox row."""
    (row,) = query(db_path, "SELECT event_type, aggregate_id, payload, command_id, idempotency_key, principal_type, "
                            "principal_id, correlation_id FROM kernel_outbox WHERE id = ?", row_id)
    return row[:2] + (json.loads(row[2]),) + row[3:]


def stamped_by(envelope_):
    """The command identity an adopted outbox row must carry."""
    return (envelope_["command_id"], envelope_["idempotency_key"], envelope_["principal"]["kind"],
            envelope_["principal"]["id"], envelope_.get("correlation_id"))


def reserve(commerce, sku, quantity, reference_id="ref-1", **payload):
    body = {"sku": sku, "quantity": quantity, "reference_type": "order", "reference_id": reference_id}
    body.update(payload)
    return execute(commerce, "inventory.reserve", body)


def make_order(commerce, lines):
    """An order of (sku, quantity) lines with a customer of its own; reservations are
    taken for the SKUs that have stock. Gives the order id and its item ids by SKU."""
    import kestrune_embedded as ke

    customer = commerce.customers.create("buyer-%s@example.com" % uuid.uuid4().hex[:8], "Ann", "Buyer")
    order = commerce.orders.create(customer.id, [ke.CreateOrderItemInput(sku, "Item " + sku, quantity, 10.0)
                                                 for sku, quantity in lines])
    return order.id, {item.sku: item.id for item in order.items}


def transition(commerce, order_id, status, payment_status=None, **kw):
    payload = {"order_id": order_id, "status": status}
    if payment_status is not None:
        payload["payment_status"] = payment_status
    return execute(commerce, "orders.transition", payload, **kw)


def ship(commerce, order_id, lines=None, tracking_number=None, **kw):
    payload = {"order_id": order_id}
    if lines is not None:
        payload["lines"] = lines
    if tracking_number is not None:
        payload["tracking_number"] = tracking_number
    return execute(commerce, "orders.ship", payload, **kw)


def order_reservations(db_path, order_id):
    """(id, quantity, status) of the order's reservations, oldest first."""
    return query(db_path, "SELECT id, quantity, status FROM inventory_reservations WHERE reference_type = 'order' "
                          "AND reference_id = ? ORDER BY created_at, rowid", order_id)
