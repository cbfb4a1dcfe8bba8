"""Receiving and supplier SKUs on a database file, with a plain sqlite3
connection beside it for seeding what Python cannot write (warehouses, a
receipt's lines and statuses) and for reading what the engine stored."""
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def receiving(commerce):
    return commerce.receiving


@pytest.fixture
def skus(commerce):
    return commerce.supplier_skus


@pytest.fixture
def warehouse(raw):
    """Warehouses 1 and 7 (integer keys); gives the text of the first."""
    raw.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main'), (7, 'EAST', 'East')")
    return "1"


def add_line(raw, receipt_id, sku="SKU-1", expected="10", unit_cost=None, status="pending", line_number=None):
    """A line on a stored receipt, as the storage layer writes one; gives its id."""
    line_id = new_id()
    if line_number is None:
        line_number = raw.execute("SELECT COUNT(*) + 1 FROM receipt_items WHERE receipt_id = ?",
                                  (receipt_id,)).fetchone()[0]
    raw.execute(
        "INSERT INTO receipt_items (id, receipt_id, line_number, sku, expected_quantity, unit_cost, status,"
        " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, '2024-01-01T00:00:00+00:00',"
        " '2024-01-01T00:00:00+00:00')",
        (line_id, receipt_id, line_number, sku, expected, unit_cost, status))
    return line_id


def stored(raw, table, row_id, *columns):
    return raw.execute("SELECT %s FROM %s WHERE id = ?" % (", ".join(columns), table), (row_id,)).fetchone()


def count(raw, table):
    return raw.execute("SELECT COUNT(*) FROM %s" % table).fetchone()[0]


def uuid_forms(value):
    """The four accepted texts of one UUID: hyphenated, plain, braced, URN (upper case where it can be)."""
    u = uuid.UUID(value)
    return [str(u).upper(), u.hex, "{%s}" % u, "urn:uuid:%s" % u]
