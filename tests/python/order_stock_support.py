"""Shared helpers for the orders and inventory review tests."""
import json
import sqlite3
import uuid

import kestrune_embedded as ke
from db_template import migrated_copy


def open_commerce(tmp_path):
    path = migrated_copy(tmp_path / "orev.db")
    return ke.Commerce(path), path


def rows(path, sql, params=()):
    db = sqlite3.connect(path)
    try:
        return db.execute(sql, params).fetchall()
    finally:
        db.close()


def execute(path, sql, params=()):
    db = sqlite3.connect(path)
    try:
        db.execute(sql, params)
        db.commit()
    finally:
        db.close()


def outbox(path, event_type=None):
    sql = "SELECT event_type, aggregate_type, aggregate_id, payload FROM kernel_outbox"
    params = ()
    if event_type is not None:
        sql += " WHERE event_type = ?"
        params = (event_type,)
    sql += " ORDER BY created_at, rowid"
    return [(e, a, i, json.loads(p)) for e, a, i, p in rows(path, sql, params)]


def outbox_raw(path, event_type):
    return [p for (p,) in rows(path, "SELECT payload FROM kernel_outbox WHERE event_type = ? ORDER BY rowid", (event_type,))]


def customer(c):
    email = "orev-%s@example.com" % uuid.uuid4().hex[:10]
    return c.customers.create(email, "Ada", "Lovelace").id


def item(sku, qty, price, name=None):
    return ke.CreateOrderItemInput(sku, name or ("Item " + sku), qty, price)


def reservations(path, order_id=None):
    sql = ("SELECT r.id, i.sku, r.location_id, r.quantity, r.status, r.reference_type, r.reference_id, r.expires_at "
           "FROM inventory_reservations r JOIN inventory_items i ON i.id = r.item_id")
    params = ()
    if order_id is not None:
        sql += " WHERE r.reference_type = 'order' AND r.reference_id = ?"
        params = (order_id,)
    sql += " ORDER BY r.created_at, r.rowid"
    return rows(path, sql, params)


def balance(path, sku, location_id=1):
    r = rows(path, "SELECT b.quantity_on_hand, b.quantity_allocated, b.quantity_available, b.version "
                   "FROM inventory_balances b JOIN inventory_items i ON i.id = b.item_id "
                   "WHERE i.sku = ? AND b.location_id = ?", (sku, location_id))
    return r[0] if r else None


def backorders(path, order_id):
    return rows(path, "SELECT sku, quantity_ordered, quantity_remaining, status, priority, notes "
                      "FROM backorders WHERE order_id = ? ORDER BY created_at, rowid", (order_id,))


def add_location_balance(path, sku, location_id, on_hand):
    """Put stock of an existing item at another inventory location."""
    execute(path, "INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (?, ?, ?)",
            (location_id, "Loc %d" % location_id, "L%d" % location_id))
    item_id = rows(path, "SELECT id FROM inventory_items WHERE sku = ?", (sku,))[0][0]
    execute(path, "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
                  "quantity_available, version, updated_at) VALUES (?, ?, ?, '0', ?, 1, '2024-01-01T00:00:00+00:00')",
            (item_id, location_id, on_hand, on_hand))


def table_counts(path, tables):
    return {t: rows(path, "SELECT COUNT(*) FROM %s" % t)[0][0] for t in tables}
