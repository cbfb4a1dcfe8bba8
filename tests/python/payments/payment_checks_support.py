"""Shared helpers for the black-box payment checks: a file database and raw rows."""
import re
import sqlite3
import types
import uuid

import kestrune_embedded as ke
from db_template import migrated_copy

NIL = "00000000-0000-0000-0000-000000000000"
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def open_commerce(tmp_path, name="payments.db"):
    path = migrated_copy(tmp_path / name)
    return ke.Commerce(path), path


def raw(path):
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA busy_timeout = 30000")
    return conn


def insert_order(path, total):
    """Orders cannot be placed from Python yet: write the one row the payment cap reads."""
    order_id = str(uuid.uuid4())
    conn = raw(path)
    try:
        conn.execute(
            "INSERT INTO orders (id, order_number, customer_id, total_amount) VALUES (?, ?, ?, ?)",
            (order_id, "ORD-" + order_id[:8], str(uuid.uuid4()), total),
        )
    finally:
        conn.close()
    return order_id


def set_payment_status(path, payment_id, status):
    conn = raw(path)
    try:
        conn.execute("UPDATE payments SET status = ? WHERE id = ?", (status, payment_id))
    finally:
        conn.close()


def attribute_names(cls):
    return [k for k, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType)]


def attribute_doc(cls, name):
    return vars(cls)[name].__doc__


def method_names(cls):
    return [k for k, v in vars(cls).items() if not k.startswith("__") and callable(v)]


def notes(excinfo):
    return getattr(excinfo.value, "__notes__", [])
