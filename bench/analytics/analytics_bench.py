"""Analytics reads and integration mappings against the same work through
Python's sqlite3 with the amounts summed in decimal.Decimal.

One shop file holds 100,000 orders (one to three lines each, one in ten
cancelled) of 5,000 customers over the last 30 days, and 1,000 stock items
with two location balances each. On it:

- sales_summary: the engine's report against sqlite3 running the same three
  statements (current figures, items sold, previous period) with the
  revenue rows summed in Decimal;
- top_products: the ranking of the period's lines by SKU, revenue summed in
  Decimal and compared as a number, against the engine's report;
- low_stock_items: every item's balances summed in Decimal, filtered and
  sorted by availability;
- resolve: one value mapping looked up per call, among 10,000;
- bulk_upsert: 10,000 mappings written in one transaction, against sqlite3
  running the same upsert per item in one transaction.

Goals: the reads at least 1.5 times as fast, bulk_upsert at least as fast.
Prints the rates and the ratios:

    python bench/analytics/analytics_bench.py [orders]
"""
import os
import random
import shutil
import sqlite3
import sys
import tempfile
import time
import uuid
from collections import defaultdict
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import kestrune_embedded as ke

ORDERS = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
CUSTOMERS = 5_000
SKUS = 400
ITEMS = 1_000
MAPPINGS = 10_000
GOALS = {"sales_summary": 1.5, "top_products": 1.5, "low_stock_items": 1.5, "resolve": 1.5, "bulk_upsert": 1.0}

COUNTED = "status NOT IN ('cancelled', 'refunded')"
CURRENT = ("SELECT total_amount, customer_id FROM orders WHERE created_at >= ? AND created_at <= ? AND " + COUNTED)
ITEMS_SOLD = ("SELECT COALESCE(SUM(oi.quantity), 0) FROM order_items oi JOIN orders o ON oi.order_id = o.id "
              "WHERE o.created_at >= ? AND o.created_at <= ? AND o.status NOT IN ('cancelled', 'refunded')")
PREVIOUS = "SELECT total_amount FROM orders WHERE created_at >= ? AND created_at < ? AND " + COUNTED
LINES = ("SELECT oi.product_id, oi.sku, oi.name, oi.quantity, oi.total, oi.order_id, oi.unit_price FROM order_items "
         "oi JOIN orders o ON oi.order_id = o.id WHERE o.created_at >= ? AND o.created_at <= ? AND "
         "o.status NOT IN ('cancelled', 'refunded')")
BALANCES = ("SELECT ii.id, ii.sku, ii.name, ib.quantity_on_hand, ib.quantity_allocated, ib.reorder_point FROM "
            "inventory_items ii LEFT JOIN inventory_balances ib ON ii.id = ib.item_id ORDER BY ii.id")
RESOLVE = ("SELECT internal_value FROM integration_mappings WHERE integration = ? AND mapping_group = ? AND "
           "field_name = ? AND external_value = ? AND is_active = 1")
UPSERT = ("INSERT INTO integration_mappings (id, integration, mapping_group, field_name, external_value, "
          "internal_value, is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?) "
          "ON CONFLICT(integration, mapping_group, field_name, external_value) DO UPDATE SET "
          "internal_value = excluded.internal_value, is_active = 1, updated_at = excluded.updated_at")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def seed(conn):
    rng = random.Random(7)
    now = datetime.now(timezone.utc)
    conn.execute("BEGIN")
    customers = [str(uuid.uuid4()) for _ in range(CUSTOMERS)]
    conn.executemany("INSERT INTO customers (id, email, first_name, last_name, created_at, updated_at) "
                     "VALUES (?, ?, 'A', 'B', ?, ?)",
                     [(c, c + "@example.com", now.isoformat(), now.isoformat()) for c in customers])
    orders, lines = [], []
    for n in range(ORDERS):
        oid = str(uuid.uuid4())
        at = (now - timedelta(seconds=rng.uniform(3600, 29 * 86400))).isoformat()
        total = Decimal(0)
        for k in range(rng.randint(1, 3)):
            sku = "SKU-%03d" % rng.randrange(SKUS)
            quantity = rng.randint(1, 4)
            price = Decimal(rng.randint(100, 99_999)) / 100
            line = price * quantity
            total += line
            lines.append((oid + "-%d" % k, oid, str(uuid.uuid5(uuid.NAMESPACE_URL, sku)), sku, "Product " + sku,
                          quantity, str(price), str(line)))
        status = "cancelled" if n % 10 == 0 else "confirmed"
        orders.append((oid, "N-%07d" % n, rng.choice(customers), status, str(total), at, at))
    conn.executemany("INSERT INTO orders (id, order_number, customer_id, status, total_amount, created_at, "
                     "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)", orders)
    conn.executemany("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)", lines)
    conn.execute("INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (2, 'Second', 'LOC-2')")
    for n in range(ITEMS):
        item = conn.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)",
                            ("ITEM-%04d" % n, "Item %d" % n)).lastrowid
        for location in (1, 2):
            conn.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
                         "reorder_point) VALUES (?, ?, ?, ?, ?)",
                         (item, location, "%d.%02d" % (rng.randint(0, 40), rng.randint(0, 99)),
                          str(rng.randint(0, 5)), str(rng.randint(1, 20))))
    conn.execute("COMMIT")


def bounds(days):
    now = datetime.now(timezone.utc)
    return (now - timedelta(days=days)).isoformat(), now.isoformat()


def py_sales_summary(conn):
    start, end = bounds(30)
    revenue, count, customers = Decimal(0), 0, set()
    for total, customer in conn.execute(CURRENT, (start, end)):
        revenue += Decimal(total)
        count += 1
        customers.add(customer)
    items = conn.execute(ITEMS_SOLD, (start, end)).fetchone()[0]
    previous_start = (datetime.fromisoformat(start) - timedelta(days=30)).isoformat()
    previous = sum((Decimal(t) for (t,) in conn.execute(PREVIOUS, (previous_start, start))), Decimal(0))
    growth = (revenue - previous) / previous * 100 if previous else Decimal(100 if revenue else 0)
    return (float(revenue), count, float(revenue / count if count else 0), items, len(customers), growth)


def py_top_products(conn, limit=10):
    start, end = bounds(30)
    groups = {}
    for product_id, sku, name, quantity, total, order_id, unit_price in conn.execute(LINES, (start, end)):
        g = groups.get(sku)
        if g is None:
            g = groups[sku] = [product_id, name, 0, Decimal(0), set(), 0.0, 0]
        g[0] = max(g[0], product_id)
        g[1] = max(g[1], name)
        g[2] += quantity
        g[3] += Decimal(total)
        g[4].add(order_id)
        g[5] += float(unit_price)
        g[6] += 1
    ranked = sorted(groups.items(), key=lambda kv: (-kv[1][3], kv[0]))[:limit]
    return [(sku, str(uuid.UUID(g[0])), g[1], g[2], float(g[3]), len(g[4])) for sku, g in ranked]


def py_low_stock(conn, threshold=Decimal(10)):
    items = {}
    for item_id, sku, name, on_hand, allocated, reorder in conn.execute(BALANCES):
        it = items.get(item_id)
        if it is None:
            it = items[item_id] = [sku, name, Decimal(0), Decimal(0), None]
        if on_hand is not None:
            it[2] += Decimal(on_hand)
            it[3] += Decimal(allocated)
        if reorder is not None:
            r = Decimal(reorder)
            it[4] = r if it[4] is None or r > it[4] else it[4]
    kept = [(v[0], v[1], float(v[2]), float(v[3]), float(v[2] - v[3]), v[4]) for v in items.values()
            if v[2] - v[3] <= threshold]
    kept.sort(key=lambda v: v[4])
    return kept


def rate(fn, seconds=2.0, minimum=3):
    fn()
    runs, start = 0, time.perf_counter()
    while True:
        fn()
        runs += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds and runs >= minimum:
            return runs / elapsed


def main():
    folder = tempfile.mkdtemp(prefix="analytics-bench-")
    path = os.path.join(folder, "shop.db")
    shop = ke.Commerce(path)
    conn = connection(path)
    print("seeding %d orders ..." % ORDERS, flush=True)
    seed(conn)
    analytics = shop.analytics

    # Both sides see the same figures before they are timed.
    engine = analytics.sales_summary()
    mine = py_sales_summary(conn)
    assert (engine.order_count, engine.items_sold, engine.unique_customers) == (mine[1], mine[3], mine[4])
    assert abs(engine.total_revenue - mine[0]) < 1e-6 * max(1.0, mine[0])
    assert [p.sku for p in analytics.top_products()] == [p[0] for p in py_top_products(conn)]
    assert [i.sku for i in analytics.low_stock_items()] == [i[0] for i in py_low_stock(conn)]

    results = {}
    results["sales_summary"] = (rate(analytics.sales_summary), rate(lambda: py_sales_summary(conn)))
    results["top_products"] = (rate(analytics.top_products), rate(lambda: py_top_products(conn)))
    results["low_stock_items"] = (rate(analytics.low_stock_items), rate(lambda: py_low_stock(conn)))

    mappings = shop.integration_mappings
    inputs = [ke.CreateIntegrationMappingInput("shop", "carrier", "name", "EXT-%05d" % n, "int-%05d" % n)
              for n in range(MAPPINGS)]
    keys = ["EXT-%05d" % n for n in range(MAPPINGS)]
    calls = iter(range(10**9))

    def engine_resolve():
        for _ in range(1000):
            mappings.resolve("shop", "carrier", "name", keys[next(calls) % MAPPINGS])

    def py_resolve():
        for _ in range(1000):
            row = conn.execute(RESOLVE, ("shop", "carrier", "name", keys[next(calls) % MAPPINGS])).fetchone()
            _ = row[0] if row else None

    def engine_upsert():
        assert mappings.bulk_upsert(inputs) == str(MAPPINGS)

    def py_upsert():
        now = datetime.now(timezone.utc).isoformat()
        conn.execute("BEGIN IMMEDIATE")
        written = 0
        for i in inputs:
            written += conn.execute(UPSERT, (str(uuid.uuid4()), i.integration, i.mapping_group, i.field_name,
                                             i.external_value, i.internal_value, now, now)).rowcount
        conn.execute("COMMIT")
        assert written == MAPPINGS

    results["bulk_upsert"] = (rate(engine_upsert), rate(py_upsert))
    assert mappings.resolve("shop", "carrier", "name", "EXT-00042") == "int-00042"
    r_engine, r_py = rate(engine_resolve), rate(py_resolve)
    results["resolve"] = (r_engine * 1000, r_py * 1000)

    print("%-16s %14s %14s %8s %6s" % ("operation", "engine/s", "sqlite3/s", "ratio", "goal"))
    failed = False
    for name, (mine_rate, base_rate) in results.items():
        ratio = mine_rate / base_rate
        ok = ratio >= GOALS[name]
        failed |= not ok
        print("%-16s %14.1f %14.1f %7.2fx %5.1fx%s" % (name, mine_rate, base_rate, ratio, GOALS[name],
                                                       "" if ok else "  (below goal)"))
    conn.close()
    del shop, mappings, analytics
    shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
