"""Suppliers and purchase orders on a database file, with a plain sqlite3
connection beside it for seeding dates, totals and statuses that Python
cannot set."""
import uuid

import pytest
from file_shop import commerce, db_path, raw  # noqa: F401


@pytest.fixture
def pos(commerce):
    return commerce.purchase_orders


@pytest.fixture
def supplier(pos):
    return pos.create_supplier("Acme Industrial", "orders@acme.test")


def stored(raw, order_id, *columns):
    return raw.execute("SELECT %s FROM purchase_orders WHERE id = ?" % ", ".join(columns), (order_id,)).fetchone()


def seed_orders(raw, supplier_id, rows):
    """Inserts orders directly: `rows` of (order_date, total, status); gives their ids in order."""
    ids = []
    raw.execute("BEGIN")
    for n, (order_date, total, status) in enumerate(rows):
        order_id = str(uuid.uuid4())
        raw.execute(
            "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, payment_terms, currency, "
            "subtotal, total, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'net_30', 'USD', ?, ?, ?, ?)",
            (order_id, "PO-SEED-%06d-%s" % (n, order_id[:8]), supplier_id, status, order_date, total, total,
             order_date, order_date))
        ids.append(order_id)
    raw.execute("COMMIT")
    return ids
