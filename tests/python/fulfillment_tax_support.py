"""Small helpers shared by the tax, fulfillment, backorder and print-station review tests."""
import re
import sqlite3
import uuid

import kestrune_embedded as ke
from db_template import migrated_copy

RFC3339 = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def open_commerce(tmp_path, name="trev.db"):
    path = migrated_copy(tmp_path / name)
    return ke.Commerce(path), path


def rows(path, sql, params=()):
    db = sqlite3.connect(path)
    try:
        return db.execute(sql, params).fetchall()
    finally:
        db.close()


def execute(path, sql, params=(), foreign_keys=True):
    db = sqlite3.connect(path)
    try:
        db.execute("PRAGMA foreign_keys = %s" % ("ON" if foreign_keys else "OFF"))
        cur = db.execute(sql, params)
        db.commit()
        return cur.lastrowid
    finally:
        db.close()


def table_snapshot(path, *tables):
    return {t: sorted(map(repr, rows(path, f"SELECT * FROM {t}"))) for t in tables}


def new_uuid():
    return str(uuid.uuid4())


def make_warehouse(path, code="WH1"):
    return execute(path, "INSERT INTO warehouses (code, name) VALUES (?, ?)", (code, "Main " + code))


def make_location(path, warehouse_id, code="A-01"):
    return execute(path, "INSERT INTO locations (warehouse_id, code) VALUES (?, ?)", (warehouse_id, code))


def make_pick_task(path, warehouse_id, location_id, *, wave_id=None, quantity="5", status="pending",
                   sku="SKU-1", priority=0, pick_sequence=0, order_id=None, created_at="2026-01-01T00:00:00+00:00"):
    task_id = new_uuid()
    execute(
        path,
        "INSERT INTO pick_tasks (id, wave_id, order_id, order_item_id, warehouse_id, status, sku,"
        " source_location_id, quantity_requested, priority, pick_sequence, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (task_id, wave_id, order_id or new_uuid(), new_uuid(), warehouse_id, status, sku, location_id,
         quantity, priority, pick_sequence, created_at, created_at),
    )
    return task_id


def make_customer(commerce, email="tax.buyer@example.com"):
    return commerce.customers.create(email, "Tax", "Buyer").id
