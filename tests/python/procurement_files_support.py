"""A shop on a database file with a plain sqlite3 connection beside it, and
helpers that write the procurement rows Python cannot make itself."""
import sqlite3
import threading
import time
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

NOW = "2024-05-01T10:00:00+00:00"


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def notes(error):
    return getattr(error, "__notes__", [])


def uuid_forms(value):
    """The four accepted texts of one UUID, in upper case where the form allows it."""
    u = uuid.UUID(value)
    return [str(u).upper(), u.hex.upper(), "{%s}" % str(u).upper(), "urn:uuid:%s" % u]


@pytest.fixture
def po(commerce):
    return commerce.purchase_orders


@pytest.fixture
def rc(commerce):
    return commerce.receiving


@pytest.fixture
def skus(commerce):
    return commerce.supplier_skus


@pytest.fixture
def warehouses(raw):
    """Warehouses 1, 7 and -3 (integer keys)."""
    raw.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main'), (7, 'EAST', 'East'),"
                " (-3, 'NEG', 'Negative')")


def seed_supplier(raw, name, code=None, is_active=1):
    sid = new_id()
    raw.execute(
        "INSERT INTO suppliers (id, supplier_code, name, payment_terms, currency, is_active, created_at, updated_at)"
        " VALUES (?, ?, ?, 'net_30', 'USD', ?, ?, ?)",
        (sid, code or "C-" + sid[:12], name, is_active, NOW, NOW))
    return sid


def seed_order(raw, supplier_id, order_date=NOW, total="0", status="draft"):
    oid = new_id()
    raw.execute(
        "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, payment_terms, currency,"
        " subtotal, total, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'net_30', 'USD', ?, ?, ?, ?)",
        (oid, "PO-SEED-" + oid[:13], supplier_id, status, order_date, total, total, NOW, NOW))
    return oid


def seed_receipt(raw, warehouse_id=1, status="expected", receipt_type="purchase_order", created_at=NOW,
                 number=None):
    rid = new_id()
    raw.execute(
        "INSERT INTO receipts (id, receipt_number, receipt_type, status, warehouse_id, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        (rid, number or "RCV-SEED-" + rid[:8], receipt_type, status, warehouse_id, created_at, created_at))
    return rid


def seed_line(raw, receipt_id, line_number, sku="SKU-1", expected="10", unit_cost=None, status="pending"):
    lid = new_id()
    raw.execute(
        "INSERT INTO receipt_items (id, receipt_id, line_number, sku, expected_quantity, unit_cost, status,"
        " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (lid, receipt_id, line_number, sku, expected, unit_cost, status, NOW, NOW))
    return lid


def count(raw, table):
    return raw.execute("SELECT COUNT(*) FROM %s" % table).fetchone()[0]


class LockHolder(threading.Thread):
    """Another connection that holds the write lock for a while, runs its
    statements inside it and commits."""

    def __init__(self, path, statements=(), hold=0.2):
        super().__init__(daemon=True)
        self.path, self.statements, self.hold = path, statements, hold
        self.locked = threading.Event()
        self.error = None

    def run(self):
        conn = sqlite3.connect(self.path, isolation_level=None, timeout=30)
        try:
            conn.execute("BEGIN IMMEDIATE")
            for sql, params in self.statements:
                conn.execute(sql, params)
            self.locked.set()
            time.sleep(self.hold)
            conn.execute("COMMIT")
        except Exception as e:  # pragma: no cover - reported by the test
            self.error = e
            self.locked.set()
        finally:
            conn.close()
