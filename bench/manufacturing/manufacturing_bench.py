"""BomApi.list and WorkOrders.list against the same reads through Python's
sqlite3 and decimal.

On two database files made by Commerce (same schema and connection
settings), seeded alike with 2,000 bills of materials of 5 components each
and 2,000 work orders:

- BomApi.list: the newest 100 BOMs with their components (one page query
  and one IN query for the page's components), each BOM parsed (ids, status,
  instants) into a Bom object, against sqlite3 running the same two queries
  and building the same values (UUID checks, the status word, instants
  parsed, quantities through Decimal to float);
- WorkOrders.list(limit=500): the newest 500 work orders, each read with its
  tasks and materials as the work-order store reads it (the page of ids,
  then per work order its row, its tasks and its materials) and parsed into
  a WorkOrder object, against sqlite3 running the same statements and
  building the same values. Shown only when the build has work orders.

Goal: 1.5 times as fast (ratio >= 1.5). Engine and baseline run in
alternating chunks. Prints the rates and the ratios:

    python bench/manufacturing/manufacturing_bench.py [rounds]
"""
import datetime
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import uuid
from decimal import Decimal

import kestrune_embedded as ke

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 200
BOMS = 2000
COMPONENTS = 5
WORK_ORDERS = 2000
CHUNKS = 4
GOAL = 1.5

BOM_PAGE = ("SELECT id, bom_number, product_id, name, description, revision, status, created_by, updated_by, "
            "created_at, updated_at FROM manufacturing_boms WHERE 1=1 ORDER BY created_at DESC LIMIT ? OFFSET ?")
COMPONENT_COLUMNS = ("SELECT id, bom_id, component_product_id, component_sku, name, quantity, unit_of_measure, "
                     "position, notes, created_at, updated_at FROM manufacturing_bom_components WHERE bom_id IN (")
WORK_ORDER_PAGE = ("SELECT id FROM manufacturing_work_orders WHERE 1=1 ORDER BY created_at DESC, id DESC "
                   "LIMIT ? OFFSET ?")
WORK_ORDER = "SELECT * FROM manufacturing_work_orders WHERE id = ?"
TASKS = ("SELECT id, work_order_id, sequence, task_name, status, estimated_hours, actual_hours, assigned_to, "
         "started_at, completed_at, notes, created_at, updated_at FROM manufacturing_work_order_tasks "
         "WHERE work_order_id = ? ORDER BY sequence")
MATERIALS = ("SELECT id, work_order_id, component_id, component_sku, component_name, reserved_quantity, "
             "consumed_quantity, inventory_reservation_id, created_at, updated_at "
             "FROM manufacturing_work_order_materials WHERE work_order_id = ?")
BOM_STATUSES = {"draft", "active", "obsolete"}


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY"):
        conn.execute("PRAGMA " + pragma)
    return conn


def instant(text):
    return datetime.datetime.fromisoformat(text).astimezone(datetime.timezone.utc).isoformat()


def seed(path):
    conn = connection(path)
    base = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
    conn.execute("BEGIN")
    for i in range(BOMS):
        bom_id = str(uuid.uuid4())
        at = (base + datetime.timedelta(seconds=i)).isoformat()
        conn.execute("INSERT INTO manufacturing_boms (id, bom_number, product_id, name, description, revision,"
                     " status, created_at, updated_at) VALUES (?, ?, ?, ?, 'seeded', 'A', 'active', ?, ?)",
                     (bom_id, "BOM-%06d" % i, str(uuid.uuid4()), "Bom %d" % i, at, at))
        for c in range(COMPONENTS):
            conn.execute("INSERT INTO manufacturing_bom_components (id, bom_id, component_sku, name, quantity,"
                         " unit_of_measure, position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'each', ?, ?, ?)",
                         (str(uuid.uuid4()), bom_id, "SKU-%d" % c, "Part %d" % c, "%d.25" % (c + 1), str(c), at, at))
    for i in range(WORK_ORDERS):
        at = (base + datetime.timedelta(seconds=i)).isoformat()
        conn.execute("INSERT INTO manufacturing_work_orders (id, work_order_number, product_id, status, priority,"
                     " quantity_to_build, quantity_completed, created_at, updated_at) VALUES (?, ?, ?, 'planned',"
                     " 'normal', '10', '0', ?, ?)", (str(uuid.uuid4()), "WO-%06d" % i, str(uuid.uuid4()), at, at))
    conn.execute("COMMIT")
    conn.close()


def baseline_boms(conn):
    rows = conn.execute(BOM_PAGE, (100, 0)).fetchall()
    boms = []
    for r in rows:
        if r[6] not in BOM_STATUSES:
            raise ValueError(r[6])
        boms.append({"id": str(uuid.UUID(r[0])), "bom_number": r[1], "product_id": str(uuid.UUID(r[2])),
                     "name": r[3], "revision": r[5], "status": r[6], "created_at": instant(r[9]),
                     "updated_at": instant(r[10]), "components": []})
    if boms:
        by_id = {b["id"]: b for b in boms}
        sql = COMPONENT_COLUMNS + ", ".join("?" * len(boms)) + ") ORDER BY position, created_at"
        for c in conn.execute(sql, [b["id"] for b in boms]).fetchall():
            by_id[str(uuid.UUID(c[1]))]["components"].append(
                {"id": str(uuid.UUID(c[0])), "name": c[4], "quantity": float(Decimal(c[5])), "unit": c[6],
                 "created_at": instant(c[9])})
    return boms


def baseline_work_orders(conn):
    out = []
    for (work_order_id,) in conn.execute(WORK_ORDER_PAGE, (500, 0)).fetchall():
        r = conn.execute(WORK_ORDER, (work_order_id,)).fetchone()
        tasks = conn.execute(TASKS, (work_order_id,)).fetchall()
        materials = conn.execute(MATERIALS, (work_order_id,)).fetchall()
        out.append({"id": str(uuid.UUID(r[0])), "number": r[1], "product_id": str(uuid.UUID(r[2])),
                    "status": r[6], "priority": r[7], "to_build": float(Decimal(r[8])),
                    "completed": float(Decimal(r[9])), "created_at": instant(r[15]), "updated_at": instant(r[16]),
                    "tasks": tasks, "materials": materials})
    return out


def timed(work, n):
    start = time.perf_counter()
    for _ in range(n):
        work()
    return time.perf_counter() - start


def race(name, engine, baseline):
    size = max(1, ROUNDS // CHUNKS)
    engine_s = baseline_s = 0.0
    for _ in range(CHUNKS):
        engine_s += timed(engine, size)
        baseline_s += timed(baseline, size)
    n = size * CHUNKS
    ratio = baseline_s / engine_s
    print("%-22s engine %8.0f/s  sqlite3 %8.0f/s  ratio %.2f (goal %.1f) %s"
          % (name, n / engine_s, n / baseline_s, ratio, GOAL, "ok" if ratio >= GOAL else "below goal"))


def main():
    folder = tempfile.mkdtemp(prefix="kestrune_manufacturing_bench_")
    try:
        engine_path, baseline_path = os.path.join(folder, "engine.db"), os.path.join(folder, "baseline.db")
        ke.Commerce(engine_path)
        seed(engine_path)
        shutil.copy(engine_path, baseline_path)
        shop = ke.Commerce(engine_path)
        conn = connection(baseline_path)
        assert len(shop.bom.list()) == len(baseline_boms(conn)) == 100
        race("BomApi.list", shop.bom.list, lambda: baseline_boms(conn))
        if hasattr(shop.work_orders, "list"):
            assert len(shop.work_orders.list(limit=500)) == len(baseline_work_orders(conn)) == 500
            race("WorkOrders.list(500)", lambda: shop.work_orders.list(limit=500), lambda: baseline_work_orders(conn))
        else:
            print("WorkOrders.list: not in this build")
        conn.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
