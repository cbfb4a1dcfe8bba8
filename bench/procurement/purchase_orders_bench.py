"""PurchaseOrders.create and PurchaseOrders.list against the same work
through Python's sqlite3 and decimal.

On two database files with the same schema and connection settings:

- create: the engine's PurchaseOrders.create (the supplier read, number,
  header insert, totals recomputed from the lines, the read-back with lines,
  in one "BEGIN IMMEDIATE" transaction) against sqlite3 running those
  statements with the amounts in Decimal;
- list: the default page of 500 orders of 3 lines each, newest first, each
  with its lines (one query per order, as the engine runs it), as Python
  objects with a float total, against sqlite3 reading the same rows into
  Decimal, datetime and UUID values.

Goals: create at least as fast (ratio >= 1.0), list at least 1.5 times as
fast. Prints the rates and the ratios:

    python bench/procurement/purchase_orders_bench.py [orders]
"""
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import kestrune_embedded as ke

ORDERS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
PAGE = 500
LINES_PER_ORDER = 3
LIST_ROUNDS = 10
GOALS = {"create": 1.0, "list": 1.5}

SUPPLIER = "SELECT * FROM suppliers WHERE id = ?"
INSERT_HEADER = (
    "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, ship_to_address, "
    "ship_to_city, ship_to_state, ship_to_postal_code, ship_to_country, payment_terms, currency, subtotal, "
    "tax_amount, shipping_cost, discount_amount, total, amount_paid, notes, supplier_notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
LINE_TOTALS = "SELECT line_total FROM purchase_order_items WHERE purchase_order_id = ?"
HEADER = "SELECT tax_amount, shipping_cost, discount_amount FROM purchase_orders WHERE id = ?"
SET_TOTALS = "UPDATE purchase_orders SET subtotal = ?, total = ?, updated_at = ? WHERE id = ?"
BY_ID = "SELECT * FROM purchase_orders WHERE id = ?"
ITEMS = "SELECT * FROM purchase_order_items WHERE purchase_order_id = ?"
PAGE_QUERY = "SELECT * FROM purchase_orders WHERE 1=1 ORDER BY order_date DESC, id DESC LIMIT 500 OFFSET 0"
AMOUNTS = ("subtotal", "tax_amount", "shipping_cost", "discount_amount", "total", "amount_paid")
INSTANTS = ("order_date", "created_at", "updated_at")
LINE_AMOUNTS = ("quantity_ordered", "quantity_received", "unit_cost", "line_total", "tax_amount", "discount_amount")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def now_text():
    return datetime.now(timezone.utc).isoformat()


class Line:
    """A line as the engine reads it: ids, amounts and instants typed."""

    def __init__(self, row):
        values = dict(row)
        for name in LINE_AMOUNTS:
            values[name] = Decimal(values[name])
        for name in ("id", "purchase_order_id"):
            values[name] = uuid.UUID(values[name])
        for name in ("created_at", "updated_at"):
            values[name] = datetime.fromisoformat(values[name])
        self.__dict__.update(values)


class Record:
    """What the baseline hands back: the order's values typed, the total also as a float."""

    def __init__(self, row, items):
        values = dict(row)
        for name in AMOUNTS:
            values[name] = Decimal(values[name])
        for name in INSTANTS:
            values[name] = datetime.fromisoformat(values[name])
        values["id"] = str(uuid.UUID(values["id"]))
        values["supplier_id"] = str(uuid.UUID(values["supplier_id"]))
        values["total_amount"] = float(values["total"])
        values["items"] = [Line(item) for item in items]
        self.__dict__.update(values)


def read_back(conn, order_id):
    return Record(conn.execute(BY_ID, (order_id,)).fetchone(), conn.execute(ITEMS, (order_id,)).fetchall())


def recalculate(conn, order_id):
    subtotal = sum((Decimal(r[0]) for r in conn.execute(LINE_TOTALS, (order_id,))), Decimal(0))
    tax, shipping, discount = (Decimal(v) for v in conn.execute(HEADER, (order_id,)).fetchone())
    total = subtotal + tax + shipping - discount
    conn.execute(SET_TOTALS, (str(subtotal), str(total), now_text(), order_id))


def baseline_create(conn, supplier_id):
    supplier_id = str(uuid.UUID(supplier_id))
    conn.execute("BEGIN IMMEDIATE")
    try:
        supplier = conn.execute(SUPPLIER, (supplier_id,)).fetchone()
        if supplier is None:
            raise LookupError("Record not found")
        order_id = str(uuid.uuid4())
        now = datetime.now(timezone.utc)
        number = "PO-" + now.strftime("%Y%m%d%H%M%S") + "-" + str(uuid.uuid4())[:8]
        stamp = now.isoformat()
        conn.execute(INSERT_HEADER, (order_id, number, supplier_id, "draft", stamp, None, None, None, None, None,
                                     None, supplier["payment_terms"], supplier["currency"], "0", "0", "0", "0",
                                     "0", "0", None, None, stamp, stamp))
        recalculate(conn, order_id)
        record = read_back(conn, order_id)
        conn.execute("COMMIT")
        return record
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_list(conn):
    items = conn.cursor()
    return [Record(row, items.execute(ITEMS, (row["id"],)).fetchall()) for row in conn.execute(PAGE_QUERY)]


def seed_lines(conn, order_ids):
    """Three lines per order and dates a minute apart, the same in both files."""
    base = datetime(2024, 1, 1, tzinfo=timezone.utc)
    conn.execute("BEGIN")
    for n, order_id in enumerate(order_ids):
        stamp = (base + timedelta(minutes=n)).isoformat()
        for k in range(LINES_PER_ORDER):
            conn.execute(
                "INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, "
                "quantity_received, unit_cost, line_total, tax_amount, discount_amount, created_at, updated_at) "
                "VALUES (?, ?, ?, 'Widget', '4', '0', '2.50', '10.00', '0', '0', ?, ?)",
                (str(uuid.uuid4()), order_id, "SKU-%d" % k, stamp, stamp))
        conn.execute("UPDATE purchase_orders SET subtotal = '30.00', total = '30.00', order_date = ? WHERE id = ?",
                     (stamp, order_id))
    conn.execute("COMMIT")


def rate(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def main():
    work = tempfile.mkdtemp(prefix="purchase_orders_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    orders = shop.purchase_orders
    supplier = orders.create_supplier("Bench Supplies").id
    # The same supplier row in the baseline's file.
    columns = [r[1] for r in engine_conn.execute("PRAGMA table_info(suppliers)")]
    row = engine_conn.execute("SELECT * FROM suppliers").fetchone()
    conn.execute("INSERT INTO suppliers (%s) VALUES (%s)" % (", ".join(columns), ", ".join("?" * len(columns))),
                 tuple(row))

    engine_ids, base_ids = [], []
    results = {}
    results["create"] = (rate(lambda _: engine_ids.append(orders.create(supplier).id), ORDERS),
                         rate(lambda _: base_ids.append(baseline_create(conn, supplier).id), ORDERS))
    seed_lines(engine_conn, engine_ids)
    seed_lines(conn, base_ids)
    engine_page, base_page = orders.list(), baseline_list(conn)
    assert len(engine_page) == len(base_page) == min(PAGE, ORDERS)
    assert engine_page[0].total_amount == 30.0 == base_page[0].total_amount
    assert len(base_page[0].items) == LINES_PER_ORDER
    results["list"] = (rate(lambda _: orders.list(), LIST_ROUNDS) * len(engine_page),
                       rate(lambda _: baseline_list(conn), LIST_ROUNDS) * len(base_page))

    print(f"{'operation':<44}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"create": "PurchaseOrders.create",
              "list": "PurchaseOrders.list (rows/s, %d x %d lines)" % (PAGE, LINES_PER_ORDER)}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<44}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
