"""ReceivingApi.list_receipts and SupplierSkus.bulk_upsert against the same
work through Python's sqlite3, uuid, datetime and decimal.

On two database files with the same schema and connection settings:

- list_receipts: the 500 newest of 2,000 receipts as Python objects (the
  engine's Receipt), against sqlite3 running the list's statement and
  reading each row's identifiers, instants and quantities into UUID,
  datetime and Decimal values;
- bulk_upsert: 1,000 items for a new supplier in one write unit (supplier
  and product ids parsed, costs read as exact decimals, one upsert per item
  inside "BEGIN IMMEDIATE" ... "COMMIT"), against the same statements through
  sqlite3.

Goals: bulk_upsert at least as fast (ratio >= 1.0), list_receipts at least
1.5 times as fast. Prints the rates and the ratios:

    python bench/procurement/receiving_bench.py [receipts]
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

RECEIPTS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
LIST_ROUNDS = 20
BULK_ITEMS = 1000
BULK_ROUNDS = 5
GOALS = {"list_receipts": 1.5, "bulk_upsert": 1.0}

LIST = "SELECT * FROM receipts WHERE 1=1 ORDER BY created_at DESC LIMIT 500"
UPSERT = ("INSERT INTO supplier_skus (id, product_id, supplier_id, sku, unit_cost, currency, is_preferred, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'USD', 0, ?, ?) "
          "ON CONFLICT(product_id, supplier_id, sku) DO UPDATE SET unit_cost = excluded.unit_cost, "
          "updated_at = excluded.updated_at")
QUANTITIES = ("expected_quantity", "received_quantity", "pending_inspection_quantity", "put_away_quantity")
INSTANTS = ("created_at", "updated_at")
OPTIONAL_INSTANTS = ("expected_date", "received_date", "completed_date")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def optional_uuid(text):
    return str(uuid.UUID(text)) if text else None


class Record:
    """What the baseline hands back: the receipt's values, read as the engine reads them."""

    def __init__(self, row):
        values = dict(row)
        values["id"] = str(uuid.UUID(values["id"]))
        values["reference_id"] = optional_uuid(values["reference_id"])
        values["supplier_id"] = optional_uuid(values["supplier_id"])
        for name in QUANTITIES:
            values[name] = Decimal(values[name])
        for name in INSTANTS:
            values[name] = datetime.fromisoformat(values[name])
        for name in OPTIONAL_INSTANTS:
            values[name] = datetime.fromisoformat(values[name]) if values[name] else None
        values["warehouse_id"] = str(values["warehouse_id"])
        self.__dict__.update(values)


def baseline_list(conn):
    return [Record(row) for row in conn.execute(LIST)]


def baseline_bulk_upsert(conn, supplier_id, items):
    supplier = str(uuid.UUID(supplier_id))
    rows = [(str(uuid.UUID(product)), sku, None if cost is None else str(Decimal(cost))) for product, sku, cost in items]
    stamp = datetime.now(timezone.utc).isoformat()
    written = 0
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        for product, sku, cost in rows:
            written += conn.execute(UPSERT, (str(uuid.uuid4()), product, supplier, sku, cost, stamp, stamp)).rowcount
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    return written


def seed_receipts(conn):
    """The same receipts on both files: warehouse 1, a supplier, a minute apart."""
    conn.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')")
    start = datetime(2024, 1, 1, tzinfo=timezone.utc)
    conn.execute("BEGIN")
    for n in range(RECEIPTS):
        stamp = (start + timedelta(minutes=n)).isoformat()
        conn.execute("INSERT INTO receipts (id, receipt_number, receipt_type, status, reference_type, reference_id,"
                     " supplier_id, warehouse_id, expected_quantity, received_quantity, created_at, updated_at)"
                     " VALUES (?, ?, 'purchase_order', 'in_progress', 'purchase_order', ?, ?, 1, '12.50', '4',"
                     " ?, ?)",
                     (str(uuid.uuid4()), "RCV-%06d" % n, str(uuid.uuid4()), str(uuid.uuid4()), stamp, stamp))
    conn.execute("COMMIT")


def rate(fn, n, per_call=1):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n * per_call / elapsed if elapsed > 0 else float("inf")


def main():
    work = tempfile.mkdtemp(prefix="receiving_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    seed_receipts(engine_conn)
    seed_receipts(conn)
    receiving, skus = shop.receiving, shop.supplier_skus

    engine_list, base_list = receiving.list_receipts(), baseline_list(conn)
    assert len(engine_list) == len(base_list) == 500
    assert engine_list[0].receipt_number == base_list[0].receipt_number == "RCV-%06d" % (RECEIPTS - 1)

    texts = [(str(uuid.uuid4()), "SUP-%04d" % n, "%d.%02d" % (n, n % 100)) for n in range(BULK_ITEMS)]
    inputs = [ke.SupplierSkuBulkItemInput(p, s, c) for p, s, c in texts]
    engine_suppliers = [str(uuid.uuid4()) for _ in range(BULK_ROUNDS)]
    base_suppliers = [str(uuid.uuid4()) for _ in range(BULK_ROUNDS)]

    results = {}
    results["list_receipts"] = (rate(lambda _: receiving.list_receipts(), LIST_ROUNDS, 500),
                                rate(lambda _: baseline_list(conn), LIST_ROUNDS, 500))
    results["bulk_upsert"] = (
        rate(lambda i: skus.bulk_upsert(engine_suppliers[i], inputs), BULK_ROUNDS, BULK_ITEMS),
        rate(lambda i: baseline_bulk_upsert(conn, base_suppliers[i], texts), BULK_ROUNDS, BULK_ITEMS))
    assert skus.bulk_upsert(engine_suppliers[0], inputs) == BULK_ITEMS
    assert (engine_conn.execute("SELECT COUNT(*) FROM supplier_skus").fetchone()[0]
            == conn.execute("SELECT COUNT(*) FROM supplier_skus").fetchone()[0] == BULK_ITEMS * BULK_ROUNDS)

    print(f"{'operation':<40}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"list_receipts": "ReceivingApi.list_receipts (rows/s, 500)",
              "bulk_upsert": "SupplierSkus.bulk_upsert (items/s, %d)" % BULK_ITEMS}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<40}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
