"""A shop on a database file for the analytics, fraud and integration mapping
areas, with a plain sqlite3 connection beside it for seeding the rows that the
reports read (customers, orders, returns, stock) and for reading back what the
engine stored."""
import datetime as dt
import re
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

UTC = dt.timezone.utc
NIL_UUID = "00000000-0000-0000-0000-000000000000"
RFC3339_UTC = re.compile(
    r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.(\d{3}|\d{6}|\d{9}))?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def now():
    return dt.datetime.now(UTC)


def stamp(instant):
    """The RFC 3339 form the engine writes and compares against."""
    text = instant.astimezone(UTC).strftime("%Y-%m-%dT%H:%M:%S")
    if instant.microsecond:
        text += ".%06d" % instant.microsecond
    return text + "+00:00"


def ago(**kwargs):
    return stamp(now() - dt.timedelta(**kwargs))


def midnight(day):
    return dt.datetime(day.year, day.month, day.day, tzinfo=UTC)


@pytest.fixture
def safe_clock():
    """Skips when the wall clock is so close to a day boundary that seeded
    instants could fall on the other side of it while the test runs."""
    n = now()
    since = n - midnight(n)
    if since < dt.timedelta(minutes=10) or since > dt.timedelta(hours=23, minutes=50):
        pytest.skip("too close to midnight")
    return n


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


class Seed:
    """Writes the rows the reports read, the way other areas would store them."""

    def __init__(self, conn):
        self.conn = conn
        self._n = 0

    def customer(self, created_at=None, email=None, first="Ann", last="Lee", status="active", cid=None):
        cid = cid or new_id()
        self._n += 1
        self.conn.execute(
            "INSERT INTO customers (id, email, first_name, last_name, status, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (cid, email or "c%d-%s@example.com" % (self._n, cid[:8]), first, last, status,
             created_at or ago(days=400), created_at or ago(days=400)))
        return cid

    def order(self, total, created_at, status="pending", customer_id=None, updated_at=None):
        oid = new_id()
        self._n += 1
        if customer_id is None:
            customer_id = self.customer()
        self.conn.execute(
            "INSERT INTO orders (id, order_number, customer_id, status, total_amount, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (oid, "ORD-%d-%s" % (self._n, oid[:8]), customer_id, status, total, created_at,
             updated_at or created_at))
        return oid

    def item(self, order_id, sku, quantity, unit_price, total, name=None, product_id=None):
        iid = new_id()
        self.conn.execute(
            "INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            (iid, order_id, product_id or new_id(), sku, name or "Item " + sku, quantity, unit_price, total))
        return iid

    def ret(self, created_at, reason="defective", refund=None, order_id=None):
        rid = new_id()
        self.conn.execute(
            "INSERT INTO returns (id, order_id, customer_id, reason, refund_amount, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (rid, order_id or new_id(), new_id(), reason, refund, created_at, created_at))
        return rid

    def return_item(self, return_id, sku, quantity, name=None):
        self.conn.execute(
            "INSERT INTO return_items (id, return_id, order_item_id, sku, name, quantity, refund_amount)"
            " VALUES (?, ?, ?, ?, ?, ?, '0')",
            (new_id(), return_id, new_id(), sku, name or "Item " + sku, quantity))

    def stock_item(self, sku, name=None):
        cur = self.conn.execute(
            "INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, name or "Stock " + sku))
        return cur.lastrowid

    def balance(self, item_id, on_hand, allocated="0", reorder_point=None, location_id=1):
        self.conn.execute(
            "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated,"
            " reorder_point) VALUES (?, ?, ?, ?, ?)",
            (item_id, location_id, on_hand, allocated, reorder_point))

    def movement(self, item_id, kind, quantity, created_at):
        self.conn.execute(
            "INSERT INTO inventory_transactions (item_id, transaction_type, quantity, created_at)"
            " VALUES (?, ?, ?, ?)", (item_id, kind, quantity, created_at))

    def variant(self, sku, price, cost=None):
        self.conn.execute(
            "INSERT INTO product_variants (id, product_id, sku, name, price, cost) VALUES (?, ?, ?, ?, ?, ?)",
            (new_id(), new_id(), sku, "V " + sku, price, cost))


@pytest.fixture
def seed(raw):
    raw.execute("PRAGMA foreign_keys = OFF")
    return Seed(raw)


@pytest.fixture
def analytics(commerce):
    return commerce.analytics


@pytest.fixture
def fraud(commerce):
    return commerce.fraud


@pytest.fixture
def mappings(commerce):
    return commerce.integration_mappings


@pytest.fixture
def field_mappings(commerce):
    return commerce.integration_field_mappings


def take_table_away(conn, table):
    """Renames a table so that every statement that reads it fails."""
    conn.execute("PRAGMA legacy_alter_table = ON")
    conn.execute("ALTER TABLE %s RENAME TO %s_gone" % (table, table))
