"""Carts through the engine against the same statements through sqlite3.

Measures, on two database files with the same schema and connection
settings:

- add_item: Carts.add_item of a new line to a cart that holds up to three
  (the cart row and its lines read in one "BEGIN IMMEDIATE" unit, the line
  inserted, the totals recomputed in exact decimals, the cart row and every
  line's amounts written back) against sqlite3 running those statements;
- complete: Carts.complete of a ready guest cart of three lines (cart and
  lines read, the customer found by e-mail, the order row and its lines
  written, each line's stock looked up, the order confirmed and the cart
  marked completed, in one unit) against sqlite3 running those statements;
- list: Carts.list(customer_id, status, limit=50), a page of 50 carts of
  three lines each out of a customer's 200, against sqlite3 reading the
  page with one statement and the lines of all its carts with one IN query
  (rows as sqlite3's plain tuples, each cart's lines gathered in a list
  beside it).

Goal: at least as fast as the sqlite3 baseline (ratio >= 1.0) for the
writes; for the page, at most 1.5 times sqlite3's time (ratio >= 0.67).
Prints operations per second and the ratios:

    python bench/carts_bench.py [carts]
"""
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal

import kestrune_embedded as ke

CARTS = int(sys.argv[1]) if len(sys.argv) > 1 else 500
GOAL = 1.0
LIST_GOAL = 1 / 1.5
PAGE = 50
PAGE_CARTS = 200
PAGE_ROUNDS = 300
CENT = Decimal("0.01")

CART = "SELECT * FROM carts WHERE id = ?"
LINES = "SELECT * FROM cart_items WHERE cart_id = ? ORDER BY created_at, rowid"
INSERT_CART = ("INSERT INTO carts (id, customer_id, customer_email, status, currency, subtotal, discount_amount, "
               "tax_amount, shipping_amount, grand_total, billing_same_as_shipping, expires_at, created_at, "
               "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
INSERT_LINE = ("INSERT INTO cart_items (id, cart_id, product_id, variant_id, sku, name, description, image_url, "
               "quantity, unit_price, original_price, discount_amount, tax_amount, line_total, weight, "
               "requires_shipping, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
UPDATE_CART = ("UPDATE carts SET customer_id = ?, customer_email = ?, status = ?, subtotal = ?, discount_amount = ?, "
               "tax_amount = ?, shipping_amount = ?, grand_total = ?, coupon_code = ?, shipping_address = ?, "
               "billing_address = ?, billing_same_as_shipping = ?, shipping_method = ?, shipping_carrier = ?, "
               "notes = ?, metadata = ?, expires_at = ?, updated_at = ? WHERE id = ?")
UPDATE_LINE = ("UPDATE cart_items SET quantity = ?, discount_amount = ?, tax_amount = ?, line_total = ?, "
               "updated_at = ? WHERE id = ?")
CUSTOMER = "SELECT id FROM customers WHERE email = ?"
INSERT_ORDER = ("INSERT INTO orders (id, order_number, customer_id, status, order_date, total_amount, currency, "
                "payment_status, fulfillment_status, payment_method, shipping_method, notes, shipping_address, "
                "billing_address, created_at, updated_at, cart_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)")
INSERT_ORDER_LINE = ("INSERT INTO order_items (id, order_id, product_id, variant_id, sku, name, quantity, unit_price, "
                     "discount, tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
ITEM_BY_SKU = "SELECT id FROM inventory_items WHERE sku = ?"
STATE = "SELECT version, status, payment_status FROM orders WHERE id = ?"
CONFIRM = "UPDATE orders SET status = ?, payment_status = ?, updated_at = ?, version = version + 1 WHERE id = ?"
COMPLETE = ("UPDATE carts SET status = 'completed', order_id = ?, order_number = ?, completed_at = ?, updated_at = ?, "
            "customer_id = ? WHERE id = ?")
ADDRESS = '{"first_name":"Ann","last_name":"Lee","company":null,"line1":"1 Main","line2":null,"city":"Town",' \
          '"state":null,"postal_code":"12345","country":"US","phone":null,"email":null}'


def now():
    return datetime.now(timezone.utc).isoformat()


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def unit(conn, body):
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        result = body()
        conn.execute("COMMIT")
        return result
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_cart(conn):
    cart_id, stamp = str(uuid.uuid4()), now()
    conn.execute(INSERT_CART, (cart_id, None, "guest@example.com", "active", "USD", "0.00", "0.00", "0.00", "0.00",
                               "0.00", 1, stamp, stamp, stamp))
    conn.execute("UPDATE carts SET shipping_address = ? WHERE id = ?", (ADDRESS, cart_id))
    return cart_id


def baseline_add(conn, cart_id, sku):
    def body():
        stamp = now()
        cart = dict(conn.execute(CART, (cart_id,)).fetchone())
        lines = [dict(r) for r in conn.execute(LINES, (cart_id,))]
        line = {"id": str(uuid.uuid4()), "quantity": 2, "unit_price": "9.99", "discount_amount": "0.00",
                "tax_amount": "0.00"}
        conn.execute(INSERT_LINE, (line["id"], cart_id, None, None, sku, sku, None, None, 2, "9.99", None, "0", "0",
                                   "0", None, 1, stamp, stamp))
        lines.append(line)
        subtotal = Decimal(0)
        for l in lines:
            gross = Decimal(l["unit_price"]) * l["quantity"]
            l["line_total"] = str(gross.quantize(CENT))
            subtotal += gross
        total = str(subtotal.quantize(CENT))
        conn.execute(UPDATE_CART, (None, cart["customer_email"], "active", total, "0.00", "0.00", "0.00", total, None,
                                   cart["shipping_address"], None, 1, None, None, None, None, cart["expires_at"],
                                   stamp, cart_id))
        for l in lines:
            conn.execute(UPDATE_LINE, (l["quantity"], "0.00", "0.00", l["line_total"], stamp, l["id"]))

    unit(conn, body)


def baseline_complete(conn, cart_id, n):
    def body():
        stamp = now()
        cart = dict(conn.execute(CART, (cart_id,)).fetchone())
        lines = [dict(r) for r in conn.execute(LINES, (cart_id,))]
        row = conn.execute(CUSTOMER, (cart["customer_email"],)).fetchone()
        customer = row[0]
        order_id = str(uuid.uuid4())
        conn.execute(INSERT_ORDER, (order_id, "B-%d" % n, customer, "pending", stamp, cart["grand_total"], "USD",
                                    "pending", "unfulfilled", None, None, None, ADDRESS, ADDRESS, stamp, stamp,
                                    cart_id))
        for l in lines:
            conn.execute(INSERT_ORDER_LINE, (str(uuid.uuid4()), order_id, str(uuid.uuid4()), None, l["sku"], l["name"],
                                             l["quantity"], l["unit_price"], "0", "0", l["line_total"]))
        for l in lines:
            conn.execute(ITEM_BY_SKU, (l["sku"],)).fetchone()
        state = conn.execute(STATE, (order_id,)).fetchone()
        conn.execute(CONFIRM, ("confirmed", state["payment_status"], stamp, order_id))
        conn.execute(COMPLETE, (order_id, "B-%d" % n, stamp, stamp, customer, cart_id))

    unit(conn, body)


PAGE_SQL = ("SELECT * FROM carts WHERE 1 = 1 AND customer_id = ? AND status = ? "
            "ORDER BY created_at DESC, id DESC LIMIT %d OFFSET 0" % PAGE)


def baseline_page(conn, customer_id):
    carts = conn.execute(PAGE_SQL, (customer_id, "active")).fetchall()
    by_cart = {c[0]: [] for c in carts}
    sql = ("SELECT * FROM cart_items WHERE cart_id IN (%s) ORDER BY created_at, rowid"
           % ", ".join("?" * len(by_cart)))
    for line in conn.execute(sql, list(by_cart)):
        by_cart[line[1]].append(line)
    return [(c, by_cart[c[0]]) for c in carts]


def page_carts(shop, base, base_path):
    """A customer with PAGE_CARTS carts of three lines on each side."""
    engine_customer = shop.customers.create("pages@example.com", "Page", "Buyer").id
    base_customer = ke.Commerce(base_path).customers.create("pages@example.com", "Page", "Buyer").id
    items = [ke.AddCartItemInput("PAGE-%d" % i, "Item", 2, "9.99") for i in range(3)]
    for _ in range(PAGE_CARTS):
        cart = shop.carts.create(customer_id=engine_customer)
        for item in items:
            shop.carts.add_item(cart.id, item)
        cart_id, stamp = str(uuid.uuid4()), now()
        base.execute(INSERT_CART, (cart_id, base_customer, None, "active", "USD", "59.94", "0.00", "0.00", "0.00",
                                   "59.94", 1, stamp, stamp, stamp))
        for i in range(3):
            base.execute(INSERT_LINE, (str(uuid.uuid4()), cart_id, None, None, "PAGE-%d" % i, "Item", None, None,
                                       2, "9.99", None, "0.00", "0.00", "19.98", None, 1, stamp, stamp))
    return engine_customer, base_customer


def rate(n, seconds):
    return n / seconds if seconds > 0 else float("inf")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        engine_path, base_path = os.path.join(tmp, "engine.db"), os.path.join(tmp, "base.db")
        shop = ke.Commerce(engine_path)
        shop.customers.create("guest@example.com", "Gus", "Guest")
        ke.Commerce(base_path).customers.create("guest@example.com", "Gus", "Guest")
        base = connection(base_path)
        address = ke.CartAddress("Ann", "Lee", "1 Main", "Town", "12345", "US")
        engine_carts = []
        for _ in range(CARTS):
            c = shop.carts.create(customer_email="guest@example.com")
            shop.carts.set_shipping_address(c.id, address)
            engine_carts.append(c.id)
        base_carts = [baseline_cart(base) for _ in range(CARTS)]
        items = [ke.AddCartItemInput("SKU-%d" % i, "Item", 2, "9.99") for i in range(3)]

        start = time.perf_counter()
        for cart_id in engine_carts:
            for item in items:
                shop.carts.add_item(cart_id, item)
        engine_add = rate(3 * CARTS, time.perf_counter() - start)
        start = time.perf_counter()
        for cart_id in base_carts:
            for i in range(3):
                baseline_add(base, cart_id, "SKU-%d" % i)
        base_add = rate(3 * CARTS, time.perf_counter() - start)

        start = time.perf_counter()
        for cart_id in engine_carts:
            shop.carts.complete(cart_id)
        engine_complete = rate(CARTS, time.perf_counter() - start)
        start = time.perf_counter()
        for n, cart_id in enumerate(base_carts):
            baseline_complete(base, cart_id, n)
        base_complete = rate(CARTS, time.perf_counter() - start)

        engine_customer, base_customer = page_carts(shop, base, base_path)
        assert len(shop.carts.list(engine_customer, "active", limit=PAGE)) == PAGE
        plain = connection(base_path)
        plain.row_factory = None
        assert len(baseline_page(plain, base_customer)) == PAGE
        start = time.perf_counter()
        for _ in range(PAGE_ROUNDS):
            shop.carts.list(engine_customer, "active", limit=PAGE)
        engine_list = rate(PAGE_ROUNDS, time.perf_counter() - start)
        start = time.perf_counter()
        for _ in range(PAGE_ROUNDS):
            baseline_page(plain, base_customer)
        base_list = rate(PAGE_ROUNDS, time.perf_counter() - start)

        for name, engine, baseline, goal in (("add_item", engine_add, base_add, GOAL),
                                             ("complete", engine_complete, base_complete, GOAL),
                                             ("list", engine_list, base_list, LIST_GOAL)):
            ratio = engine / baseline
            print("%-9s engine %9.0f/s  sqlite3 %9.0f/s  ratio %.2f  %s" % (
                name, engine, baseline, ratio, "ok" if ratio >= goal else "below goal %.2f" % goal))


if __name__ == "__main__":
    main()
