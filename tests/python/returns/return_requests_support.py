"""A shop on a database file with shipped orders to return from, a plain
sqlite3 connection beside it for arranging and checking rows, and small
helpers shared by the returns and warranties checks."""
import json
import re
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

import kestrune_embedded as ke

NIL = "00000000-0000-0000-0000-000000000000"
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


@pytest.fixture
def order_of(commerce):
    """An order of (sku, quantity, unit price) lines, shipped in full unless
    `ship` is False; gives the order read back (items in line order)."""

    def make(lines, ship=True):
        customer = commerce.customers.create("c-%s@example.com" % uuid.uuid4().hex[:10], "Ann", "Lee")
        order = commerce.orders.create(
            customer.id, [ke.CreateOrderItemInput(sku, "Item " + sku, qty, price) for sku, qty, price in lines])
        if ship:
            commerce.orders.ship(order.id)
        return commerce.orders.get(order.id)

    return make


def item(order_item_id, quantity):
    return ke.CreateReturnItemInput(order_item_id, quantity)


def outbox(raw, event_type):
    return [(aggregate, json.loads(payload), payload, key) for aggregate, payload, key in raw.execute(
        "SELECT aggregate_id, payload, idempotency_key FROM kernel_outbox WHERE event_type = ? ORDER BY rowid",
        (event_type,))]


def count_rows(raw, table):
    return raw.execute("SELECT COUNT(*) FROM " + table).fetchone()[0]


def raises(exc, text, fn, *args, **kwargs):
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value
