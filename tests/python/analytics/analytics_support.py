"""A shop on a database file whose orders, customers, stock and returns are
written with plain sqlite3 at chosen instants, for the reports to read.
Instants are placed well inside the windows they are meant for: the middle
of a calendar window, or days away from its ends."""
import datetime
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

UTC = datetime.timezone.utc


def now():
    return datetime.datetime.now(UTC)


def ago(**delta):
    return now() - datetime.timedelta(**delta)


def midpoint(start, end):
    return start + (end - start) / 2


def stamp(at):
    """RFC 3339 text as the engine writes it."""
    if isinstance(at, str):
        return at
    return at.astimezone(UTC).isoformat()


def month_start(d, back=0):
    year, month = d.year, d.month - back
    while month < 1:
        month += 12
        year -= 1
    return datetime.datetime(year, month, 1, tzinfo=UTC)


def quarter_start(d, back=0):
    return month_start(datetime.datetime((d.year), (d.month - 1) // 3 * 3 + 1, 1, tzinfo=UTC), 3 * back)


class Shop:
    """Rows written straight into the shop's tables."""

    def __init__(self, raw):
        self.raw = raw
        self.items = {}

    def customer(self, created_at=None, first="Ada", last="Byron", email=None, status="active"):
        cid = new_id()
        self.raw.execute(
            "INSERT INTO customers (id, email, first_name, last_name, status, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            (cid, email or cid + "@example.com", first, last, status, stamp(created_at or ago(days=400)),
             stamp(created_at or ago(days=400))),
        )
        return cid

    def order(self, customer_id, total, created_at, status="pending", items=(), updated_at=None):
        """items: (sku, quantity, unit_price, total[, product_id[, name]])."""
        oid = new_id()
        self.raw.execute(
            "INSERT INTO orders (id, order_number, customer_id, status, total_amount, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            (oid, "N-" + oid, customer_id, status, total, stamp(created_at), stamp(updated_at or created_at)),
        )
        for item in items:
            sku, quantity, unit_price, line_total = item[:4]
            product_id = item[4] if len(item) > 4 else str(uuid.uuid5(uuid.NAMESPACE_URL, sku))
            name = item[5] if len(item) > 5 else "Product " + sku
            self.raw.execute(
                "INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                (new_id(), oid, product_id, sku, name, quantity, unit_price, line_total),
            )
        return oid

    def item(self, sku, name=None):
        cur = self.raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, name or "Item " + sku))
        self.items[sku] = cur.lastrowid
        return cur.lastrowid

    def balance(self, sku, on_hand, allocated="0", reorder_point=None, location=1):
        self.raw.execute(
            "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
            "reorder_point) VALUES (?, ?, ?, ?, ?)",
            (self.items[sku], location, on_hand, allocated, reorder_point),
        )

    def movement(self, sku, kind, quantity, created_at):
        self.raw.execute(
            "INSERT INTO inventory_transactions (item_id, transaction_type, quantity, created_at) VALUES (?, ?, ?, ?)",
            (self.items[sku], kind, quantity, stamp(created_at)),
        )

    def variant(self, sku, price, cost=None):
        pid = new_id()
        self.raw.execute("INSERT INTO products (id, name, slug) VALUES (?, ?, ?)", (pid, "P " + sku, "p-" + pid))
        self.raw.execute(
            "INSERT INTO product_variants (id, product_id, sku, name, price, cost) VALUES (?, ?, ?, ?, ?, ?)",
            (new_id(), pid, sku, "V " + sku, price, cost),
        )

    def a_return(self, order_id, customer_id, created_at, reason="defective", refund_amount=None, items=(),
                 status="requested"):
        """items: (sku, quantity[, name])."""
        rid = new_id()
        self.raw.execute(
            "INSERT INTO returns (id, order_id, customer_id, status, reason, refund_amount, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            (rid, order_id, customer_id, status, reason, refund_amount, stamp(created_at), stamp(created_at)),
        )
        for item in items:
            sku, quantity = item[:2]
            name = item[2] if len(item) > 2 else "Item " + sku
            self.raw.execute(
                "INSERT INTO return_items (id, return_id, order_item_id, sku, name, quantity, refund_amount) "
                "VALUES (?, ?, ?, ?, ?, ?, '0')",
                (new_id(), rid, new_id(), sku, name, quantity),
            )
        return rid


@pytest.fixture
def shop(raw):
    return Shop(raw)


@pytest.fixture
def analytics(commerce):
    return commerce.analytics
