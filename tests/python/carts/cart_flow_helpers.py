"""Small builders shared by the cart review tests."""
import datetime
import json
import sqlite3
import uuid

import kestrune_embedded as ke
from db_template import migrated_copy

ADDRESS_KEYS = ["first_name", "last_name", "company", "line1", "line2", "city",
                "state", "postal_code", "country", "phone", "email"]


def shop(tmp_path):
    path = migrated_copy(tmp_path / "shop.db")
    return ke.Commerce(path), path


def sql(path, query, params=()):
    con = sqlite3.connect(path)
    try:
        rows = con.execute(query, params).fetchall()
        con.commit()
        return rows
    finally:
        con.close()


def address(**over):
    fields = dict(first_name="Ann", last_name="Lee", line1="1 Main St", city="Springfield",
                  postal_code="12345", country="US")
    fields.update(over)
    return ke.CartAddress(**fields)


def line(sku="TEE-1", qty=1, price="10.00", **kw):
    return ke.AddCartItemInput(sku, kw.pop("name", sku), qty, price, **kw)


def ready_cart(c, currency=None, email="guest@example.com", lines=None, customer_id=None):
    """A cart with lines, a contact and a shipping address: ready to check out."""
    cart = c.carts.create(customer_id=customer_id, customer_email=None if customer_id else email,
                          currency=currency)
    for item in lines or [line()]:
        c.carts.add_item(cart.id, item)
    c.carts.set_shipping_address(cart.id, address())
    return c.carts.get(cart.id)


def add_zone(path, countries, methods):
    """Insert one shipping zone with its methods; returns (zone_id, [method ids])."""
    now = datetime.datetime.now(datetime.timezone.utc).isoformat()
    zone = str(uuid.uuid4())
    con = sqlite3.connect(path)
    con.execute("INSERT INTO shipping_zones (id, name, countries, priority) VALUES (?, ?, ?, 1)",
                (zone, "zone-" + zone[:4], json.dumps(countries)))
    ids = []
    for m in methods:
        mid = str(uuid.uuid4())
        con.execute(
            "INSERT INTO zone_shipping_methods (id, zone_id, name, carrier, method_type, base_rate,"
            " currency, min_delivery_days, max_delivery_days, is_active, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, 'flat', ?, ?, ?, ?, ?, ?, ?)",
            (mid, zone, m["name"], m.get("carrier"), m["rate"], m.get("currency", "USD"),
             m.get("min_days"), m.get("max_days"), m.get("active", 1), now, now))
        ids.append(mid)
    con.commit()
    con.close()
    return zone, ids
