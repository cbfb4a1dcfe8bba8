"""Fixtures and helpers of the cart tests: one database file per test."""
import os
import sqlite3
import uuid

import pytest

import kestrune_embedded as k


@pytest.fixture
def db_path(tmp_path):
    return os.path.join(str(tmp_path), "shop.db")


@pytest.fixture
def commerce(db_path):
    return k.Commerce(db_path)


@pytest.fixture
def raw(db_path, commerce):
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    yield conn
    conn.close()


def new_id():
    return str(uuid.uuid4())


def line(sku="SKU-1", quantity=1, price="10.00", **kw):
    return k.AddCartItemInput(sku, "Item " + sku, quantity, price, **kw)


def address(city="Springfield", **kw):
    return k.CartAddress("Ann", "Lee", "1 Main St", city, "12345", "US", **kw)


def ready_cart(commerce, currency=None, lines=(("SKU-1", 2, "10.00"),), email="guest@example.com"):
    """An active cart with lines, an e-mail and a shipping address: ready to check out."""
    cart = commerce.carts.create(customer_email=email, currency=currency)
    for sku, quantity, price in lines:
        cart = commerce.carts.add_item(cart.id, line(sku, quantity, price))
    return commerce.carts.set_shipping_address(cart.id, address())


def put_stock(raw, sku, quantity):
    raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
    item_id = raw.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()[0]
    raw.execute(
        "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_available) "
        "VALUES (?, 1, ?, ?)",
        (item_id, quantity, quantity),
    )


def count(raw, table, where="1=1", params=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]
