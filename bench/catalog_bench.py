"""Products through the engine against the same statements through sqlite3.

Measures, on two database files with the same schema and the same
connection settings (WAL, synchronous NORMAL, foreign keys on):

- create: Products.create with 2 variants (validation, slug, one transaction:
  slug check, product insert with its full-text row, per variant a SKU check
  and an insert) against sqlite3 running the same checks and INSERTs inside
  "BEGIN IMMEDIATE" ... "COMMIT";
- get / get_variant_by_sku: Products.get and Products.get_variant_by_sku
  against the engine's own statements, "SELECT <the table's columns> FROM
  products WHERE id = ?" / "... FROM product_variants WHERE sku = ?", with
  the row turned into a dict;
- list: Products.list() (the first 500 by name) against the same SELECT with
  its ORDER BY and LIMIT, each row a dict.

Goals: writes no slower than the sqlite3 baseline (ratio >= 1.0), reads at
least 1.5x faster. Prints operations per second and the ratios. Run with the
built module on PYTHONPATH:

    python bench/catalog_bench.py [products]
"""
import json
import os
import re
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone

import kestrune_embedded as ke

PRODUCTS = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
READS = 20000
LIST_CALLS = 50
WRITE_GOAL = 1.0
READ_GOAL = 1.5

COUNT_SLUG = "SELECT COUNT(*) FROM products WHERE slug = ?"
COUNT_SKU = "SELECT COUNT(*) FROM product_variants WHERE sku = ?"
INSERT_PRODUCT = ("INSERT INTO products (id, name, slug, description, status, product_type, attributes, seo, "
                  "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
INSERT_VARIANT = ("INSERT INTO product_variants (id, product_id, sku, name, price, compare_at_price, cost, barcode, "
                  "weight, weight_unit, options, is_default, is_active, created_at, updated_at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)")
PRODUCT_COLUMNS = "id, name, slug, description, status, product_type, attributes, seo, created_at, updated_at"
VARIANT_COLUMNS = ("id, product_id, sku, name, price, compare_at_price, cost, barcode, weight, weight_unit, options, "
                   "is_default, is_active, created_at, updated_at")
BY_ID = f"SELECT {PRODUCT_COLUMNS} FROM products WHERE id = ?"
BY_SKU = f"SELECT {VARIANT_COLUMNS} FROM product_variants WHERE sku = ?"
LIST = "SELECT * FROM products WHERE 1=1 AND status != 'archived' ORDER BY name ASC, id ASC LIMIT 500"


def baseline_connection(path):
    ke.Commerce(path)  # lays down the same schema (and full-text triggers)
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL",
                   "synchronous = NORMAL", "cache_size = -16000", "temp_store = MEMORY",
                   "mmap_size = 268435456", "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def baseline_create(conn, name, skus):
    now = datetime.now(timezone.utc).isoformat()
    slug = "-".join(p for p in re.split(r"[^0-9a-z]+", name.lower()) if p)
    product_id = str(uuid.uuid4())
    conn.execute("BEGIN IMMEDIATE")
    try:
        if conn.execute(COUNT_SLUG, (slug,)).fetchone()[0]:
            raise RuntimeError("Duplicate product slug: " + slug)
        conn.execute(INSERT_PRODUCT, (product_id, name, slug, "", "draft", "simple", json.dumps([]), None, now, now))
        for k, (sku, price) in enumerate(skus):
            if conn.execute(COUNT_SKU, (sku,)).fetchone()[0]:
                raise RuntimeError("Duplicate SKU: " + sku)
            conn.execute(INSERT_VARIANT, (str(uuid.uuid4()), product_id, sku, sku, price, None, None, None, None,
                                          None, json.dumps([]), 1 if k == 0 else 0, now, now))
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def rate(n, seconds):
    return n / seconds if seconds > 0 else float("inf")


def timed(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    return rate(n, time.perf_counter() - start)


def main():
    work = tempfile.mkdtemp(prefix="catalog_bench_")
    engine = ke.Commerce(os.path.join(work, "engine.db")).products
    conn = baseline_connection(os.path.join(work, "baseline.db"))
    Variant = ke.CreateProductVariantInput

    engine_create = timed(
        lambda i: engine.create(f"Product {i}", None, [Variant(f"P{i}-A", 19.99), Variant(f"P{i}-B", 24.5)]),
        PRODUCTS)
    base_create = timed(
        lambda i: baseline_create(conn, f"Product {i}", [(f"P{i}-A", "19.99"), (f"P{i}-B", "24.5")]), PRODUCTS)

    ids = [p.id for p in engine.list()]
    base_ids = [r["id"] for r in conn.execute(LIST)]
    skus = [f"P{i}-A" for i in range(PRODUCTS)]

    engine_get = timed(lambda i: engine.get(ids[i % len(ids)]), READS)
    base_get = timed(lambda i: dict(conn.execute(BY_ID, (base_ids[i % len(base_ids)],)).fetchone()), READS)
    engine_sku = timed(lambda i: engine.get_variant_by_sku(skus[i % PRODUCTS]), READS)
    base_sku = timed(lambda i: dict(conn.execute(BY_SKU, (skus[i % PRODUCTS],)).fetchone()), READS)
    engine_list = timed(lambda i: engine.list(), LIST_CALLS)
    base_list = timed(lambda i: [dict(r) for r in conn.execute(LIST)], LIST_CALLS)

    rows = [
        ("create (2 variants)", engine_create, base_create, WRITE_GOAL),
        ("get", engine_get, base_get, READ_GOAL),
        ("get_variant_by_sku", engine_sku, base_sku, READ_GOAL),
        ("list (500 rows)", engine_list, base_list, READ_GOAL),
    ]
    print(f"products: {PRODUCTS}, reads: {READS}, list calls: {LIST_CALLS}")
    print(f"{'operation':<22}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}  goal")
    for name, mine, base, goal in rows:
        ratio = mine / base
        verdict = f">= {goal:.1f}  " + ("met" if ratio >= goal else "MISSED")
        print(f"{name:<22}{mine:>12.0f}{base:>12.0f}{ratio:>8.2f}  {verdict}")


if __name__ == "__main__":
    main()
