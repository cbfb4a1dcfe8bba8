"""LotsApi.get_lots_by_sku and LotsApi.get_expiring_lots over 10,000 lots
against the same queries through Python's sqlite3.

Two database files with the same schema and connection settings hold the
same 10,000 lots (made through LotsApi.create_lot on the engine's file and
copied row for row to the baseline's): 50 SKUs of 200 lots each, one lot in
ten quarantined, one in ten with nothing remaining, one in ten without an
expiry, the others expiring over the next year.

- get_lots_by_sku: the active lots of one SKU with something remaining,
  newest first, the first page of 100 (about 160 match);
- get_expiring_lots(30): the active lots expiring within 30 days, soonest
  first (about 600).

The engine builds Lot objects from every column it reads (ids, quantities,
times and the attributes JSON checked); the baseline runs the engine's SQL
texts and reads each row into the same values: ids through uuid.UUID,
quantities through Decimal (float where the Lot shows one), times through
datetime, the attributes through json.loads, the status checked against its
texts.

Goal: both reads at least 1.5 times as fast. Calls alternate between the two
sides so that load on a shared machine falls on both. Prints calls and rows
per second and the ratios:

    python bench/warehouse/lots_bench.py [seconds per read]
"""
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import kestrune_embedded as ke

SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
SKUS = 50
LOTS_PER_SKU = 200
DAYS_AHEAD = 30
PAGE = 100
GOAL = 1.5

BY_SKU = ("SELECT * FROM lots WHERE 1=1 AND sku = ? AND status = ? AND CAST(quantity_remaining AS REAL) > 0 "
          "ORDER BY created_at DESC LIMIT ? OFFSET ?")
EXPIRING = ("SELECT * FROM lots WHERE status = 'active' AND expiration_date IS NOT NULL\n"
            "AND expiration_date <= ? AND expiration_date > datetime('now')\n"
            "ORDER BY expiration_date ASC")
STATUS_NAMES = {"active": "Active", "quarantine": "Quarantine", "expired": "Expired", "consumed": "Consumed",
                "on_hold": "OnHold", "recalled": "Recalled", "scrapped": "Scrapped"}
LAST_COMPARABLE_YEAR = 9999


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def optional(convert, value):
    return None if value is None else convert(value)


def uuid_text(value):
    return str(uuid.UUID(value))


class Lot:
    """What the baseline hands back: one lots row, every column checked."""

    __slots__ = ("id", "lot_number", "sku", "status", "quantity_produced", "quantity_remaining",
                 "quantity_reserved", "quantity_quarantined", "production_date", "expiration_date",
                 "best_before_date", "supplier_lot", "supplier_id", "work_order_id", "purchase_order_id",
                 "cost_per_unit", "attributes", "notes", "created_at", "updated_at")

    def __init__(self, row):
        (lot_id, self.lot_number, self.sku, status, produced, remaining, reserved, quarantined, production,
         expiration, best_before, self.supplier_lot, supplier, work_order, purchase_order, cost, attributes,
         self.notes, created, updated) = row
        self.attributes = json.loads(attributes)
        self.id = uuid_text(lot_id)
        self.status = STATUS_NAMES.get(status.lower())
        if self.status is None:
            raise ValueError("Unknown lot status: " + status)
        self.quantity_produced = Decimal(produced)
        self.quantity_remaining = float(Decimal(remaining))
        self.quantity_reserved = Decimal(reserved)
        self.quantity_quarantined = Decimal(quarantined)
        self.production_date = datetime.fromisoformat(production)
        self.expiration_date = optional(datetime.fromisoformat, expiration)
        self.best_before_date = optional(datetime.fromisoformat, best_before)
        self.supplier_id = optional(uuid_text, supplier)
        self.work_order_id = optional(uuid_text, work_order)
        self.purchase_order_id = optional(uuid_text, purchase_order)
        self.cost_per_unit = optional(Decimal, cost)
        self.created_at = datetime.fromisoformat(created)
        self.updated_at = datetime.fromisoformat(updated)


def baseline_by_sku(conn, sku):
    return [Lot(row) for row in conn.execute(BY_SKU, (sku, "active", PAGE, 0))]


def baseline_expiring(conn, days_ahead):
    cutoff = datetime.now(timezone.utc) + timedelta(days=days_ahead)
    if cutoff.year > LAST_COMPARABLE_YEAR:
        raise ValueError("expiry horizon out of range")
    return [Lot(row) for row in conn.execute(EXPIRING, (cutoff.isoformat(),))]


def sku_name(n):
    return "SKU-%03d" % n


def seed(lots, engine_conn):
    """Lot n is of SKU n % SKUS; its place k = n // SKUS among that SKU's lots
    picks one lot in ten of each SKU for quarantine, one for nothing
    remaining and one for no expiry."""
    now = datetime.now(timezone.utc)
    for n in range(SKUS * LOTS_PER_SKU):
        k = n // SKUS
        expiry = None if k % 10 == 3 else (now + timedelta(days=1 + n % 365, hours=n % 24)).isoformat()
        lots.create_lot(sku_name(n % SKUS), "LOT-%06d" % n, 5.0 + n % 40, expiry)
    place = "(CAST(substr(lot_number, 5) AS INTEGER) / %d) %% 10" % SKUS
    engine_conn.execute("UPDATE lots SET status = 'quarantine', quantity_quarantined = quantity_remaining "
                        "WHERE %s = 1" % place)
    engine_conn.execute("UPDATE lots SET quantity_remaining = '0' WHERE %s = 2" % place)


def copy_lots(conn, engine_path):
    conn.execute("ATTACH DATABASE ? AS engine", (engine_path,))
    conn.execute("BEGIN")
    conn.execute("INSERT INTO lots SELECT * FROM engine.lots")
    conn.execute("INSERT INTO lot_transactions SELECT * FROM engine.lot_transactions")
    conn.execute("COMMIT")
    conn.execute("DETACH DATABASE engine")


def measure(engine_call, base_call):
    """Calls per second of each side, alternating for SECONDS of each."""
    spent = [0.0, 0.0]
    calls = [0, 0]
    n = 0
    while min(spent) < SECONDS:
        for side, call in ((0, engine_call), (1, base_call)) if n % 2 else ((1, base_call), (0, engine_call)):
            start = time.perf_counter()
            call(n)
            spent[side] += time.perf_counter() - start
            calls[side] += 1
        n += 1
    return calls[0] / spent[0], calls[1] / spent[1]


def main():
    work = tempfile.mkdtemp(prefix="lots_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    lots = shop.lots
    seed(lots, engine_conn)
    copy_lots(conn, engine_path)
    # The engine's file was written by 10,000 units and the baseline's by one:
    # both are checkpointed so that neither reads through a longer log.
    for c in (engine_conn, conn):
        c.execute("PRAGMA wal_checkpoint(TRUNCATE)")

    for sku in (sku_name(0), sku_name(SKUS - 1)):
        engine, base = lots.get_lots_by_sku(sku), baseline_by_sku(conn, sku)
        assert [l.id for l in engine] == [l.id for l in base] and len(engine) == PAGE
    engine, base = lots.get_expiring_lots(DAYS_AHEAD), baseline_expiring(conn, DAYS_AHEAD)
    assert [l.id for l in engine] == [l.id for l in base] and engine

    expiring = len(engine)
    results = {
        "get_lots_by_sku": measure(lambda n: lots.get_lots_by_sku(sku_name(n % SKUS)),
                                   lambda n: baseline_by_sku(conn, sku_name(n % SKUS))),
        "get_expiring_lots": measure(lambda n: lots.get_expiring_lots(DAYS_AHEAD),
                                     lambda n: baseline_expiring(conn, DAYS_AHEAD)),
    }

    print("%d lots (%d SKUs); get_lots_by_sku gives %d lots, get_expiring_lots(%d) %d"
          % (SKUS * LOTS_PER_SKU, SKUS, PAGE, DAYS_AHEAD, expiring))
    print(f"{'operation (calls/s)':<30}{'engine/s':>10}{'sqlite3/s':>11}{'ratio':>8}")
    labels = {"get_lots_by_sku": "LotsApi.get_lots_by_sku",
              "get_expiring_lots": "LotsApi.get_expiring_lots(%d)" % DAYS_AHEAD}
    row_counts = {"get_lots_by_sku": PAGE, "get_expiring_lots": expiring}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<30}{engine:>10.0f}{base:>11.0f}{ratio:>8.2f}  >= {GOAL:.1f}  "
              + ("met" if ratio >= GOAL else "MISSED")
              + "   (%.0f vs %.0f lots/s)" % (engine * row_counts[name], base * row_counts[name]))
    engine_conn.close()
    conn.close()
    del shop
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
