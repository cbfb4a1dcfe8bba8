"""Serials, inspections and work orders against the same statements through
Python's sqlite3.

On two database files with the same schema and connection settings:

- serial create: SerialsApi.create (insert, read back) against sqlite3
  running the insert and the read, the row typed;
- change_status: SerialsApi.change_status (in one "BEGIN IMMEDIATE": read,
  update, history entry, read back) against the same statements;
- get_by_serial: one unit by its serial text, typed;
- list_inspections: the default page of 500 inspections with their items
  (one items query per page);
- WorkOrders.list: the default page of 500 work orders, each with its
  tasks and materials (three reads per order, as the engine runs them);
  measured only when the WorkOrders class can list.

The baseline types what it reads as the engine does (UUID, datetime,
Decimal). Goals: writes at least as fast (ratio >= 1.0), reads at least
1.5 times as fast. Prints the rates and the ratios:

    python bench/quality/quality_bench.py [units]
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

UNITS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
PAGE = 500
LIST_ROUNDS = 10
GOALS = {"create": 1.0, "change_status": 1.0, "get_by_serial": 1.5, "list_inspections": 1.5, "work_orders": 1.5}

INSERT_SERIAL = (
    "INSERT INTO serial_numbers (id, serial, sku, status, lot_id, lot_number, current_location_id,\n"
    "manufactured_at, notes, attributes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
SERIAL_BY_ID = "SELECT * FROM serial_numbers WHERE id = ?"
SERIAL_BY_TEXT = "SELECT * FROM serial_numbers WHERE serial = ?"
CHANGE = ("UPDATE serial_numbers SET status = ?, current_location_id = COALESCE(?, current_location_id), "
          "current_owner_id = COALESCE(?, current_owner_id), current_owner_type = COALESCE(?, current_owner_type), "
          "updated_at = ? WHERE id = ?")
HISTORY = ("INSERT INTO serial_history (id, serial_id, event_type, reference_type, reference_id, from_status, "
           "to_status, from_location_id, to_location_id, from_owner_id, to_owner_id, performed_by, notes, created_at)"
           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
INSPECTION_PAGE = "SELECT * FROM inspections WHERE 1=1 ORDER BY created_at DESC, id DESC LIMIT 500 OFFSET 0"
WORK_ORDER_IDS = "SELECT id FROM manufacturing_work_orders WHERE 1=1 ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?"
WORK_ORDER = ("SELECT id, work_order_number, product_id, bom_id, work_center_id, assigned_to, status, priority, "
              "quantity_to_build, quantity_completed, scheduled_start, scheduled_end, actual_start, actual_end, notes, "
              "created_at, updated_at FROM manufacturing_work_orders WHERE id = ?")
TASKS = ("SELECT id, work_order_id, sequence, task_name, status, estimated_hours, actual_hours, assigned_to, "
         "started_at, completed_at, notes, created_at, updated_at FROM manufacturing_work_order_tasks "
         "WHERE work_order_id = ? ORDER BY sequence")
MATERIALS = ("SELECT id, work_order_id, component_id, component_sku, component_name, reserved_quantity, "
             "consumed_quantity, inventory_reservation_id, created_at, updated_at "
             "FROM manufacturing_work_order_materials WHERE work_order_id = ?")
STATUS_NAMES = {"available": "Available", "sold": "Sold", "reserved": "Reserved"}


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


def instant(text):
    return None if text is None else datetime.fromisoformat(text)


class Serial:
    def __init__(self, row):
        self.id = str(uuid.UUID(row["id"]))
        self.serial, self.sku = row["serial"], row["sku"]
        self.status = STATUS_NAMES[row["status"].lower()]
        for name in ("manufactured_at", "sold_at", "activated_at"):
            setattr(self, name, instant(row[name]))
        self.created_at = instant(row["created_at"]).isoformat()


class Item:
    def __init__(self, row):
        self.id = uuid.UUID(row["id"])
        self.quantities = [Decimal(row[n]) for n in ("quantity_inspected", "quantity_passed", "quantity_failed")]
        self.result = row["result"]


class InspectionRecord:
    def __init__(self, row):
        self.id = str(uuid.UUID(row["id"]))
        self.number, self.status = row["inspection_number"], row["status"]
        self.reference_id = str(uuid.UUID(row["reference_id"]))
        self.created_at = instant(row["created_at"]).isoformat()
        self.items = []


class WorkOrderRecord:
    def __init__(self, row, tasks, materials):
        self.id = str(uuid.UUID(row["id"]))
        self.number, self.status = row["work_order_number"], row["status"]
        self.quantity_to_build = float(Decimal(row["quantity_to_build"]))
        self.quantity_completed = float(Decimal(row["quantity_completed"]))
        self.created_at = instant(row["created_at"]).isoformat()
        self.tasks = [(uuid.UUID(t["id"]), t["task_name"], instant(t["created_at"])) for t in tasks]
        self.materials = [(uuid.UUID(m["id"]), Decimal(m["consumed_quantity"])) for m in materials]


def baseline_create(conn, sku):
    serial_id = str(uuid.uuid4())
    serial = "SN-" + uuid.uuid4().hex[:12].upper()
    stamp = now_text()
    conn.execute(INSERT_SERIAL, (serial_id, serial, sku, "available", None, None, None, None, None, "null", stamp,
                                 stamp))
    return Serial(conn.execute(SERIAL_BY_ID, (serial_id,)).fetchone())


def baseline_change_status(conn, serial_id, status):
    conn.execute("BEGIN IMMEDIATE")
    try:
        stamp = now_text()
        current = conn.execute(SERIAL_BY_ID, (serial_id,)).fetchone()
        if current is None:
            raise LookupError("Record not found")
        Serial(current)
        conn.execute(CHANGE, (status, None, None, None, stamp, serial_id))
        conn.execute(HISTORY, (str(uuid.uuid4()), serial_id, "status_changed", None, None, current["status"], status,
                               current["current_location_id"], current["current_location_id"],
                               current["current_owner_id"], current["current_owner_id"], None, None, stamp))
        record = Serial(conn.execute(SERIAL_BY_ID, (serial_id,)).fetchone())
        conn.execute("COMMIT")
        return record
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_list_inspections(conn):
    page = [InspectionRecord(r) for r in conn.execute(INSPECTION_PAGE)]
    by_id = {p.id: p for p in page}
    if page:
        rows = conn.execute("SELECT * FROM inspection_items WHERE inspection_id IN (%s)" % ", ".join("?" * len(page)),
                            [p.id for p in page])
        for r in rows:
            by_id[r["inspection_id"]].items.append(Item(r))
    return page


def baseline_list_work_orders(conn):
    out = []
    for (order_id,) in conn.execute(WORK_ORDER_IDS, (PAGE, 0)).fetchall():
        row = conn.execute(WORK_ORDER, (order_id,)).fetchone()
        if row is not None:
            out.append(WorkOrderRecord(row, conn.execute(TASKS, (order_id,)).fetchall(),
                                       conn.execute(MATERIALS, (order_id,)).fetchall()))
    return out


def seed_inspections(conn, count):
    """Inspections with two items each and creation instants a minute apart."""
    base = datetime(2024, 1, 1, tzinfo=timezone.utc)
    conn.execute("BEGIN")
    for n in range(count):
        inspection_id, stamp = str(uuid.uuid4()), (base + timedelta(minutes=n)).isoformat()
        conn.execute("INSERT INTO inspections (id, inspection_number, inspection_type, reference_type, reference_id, "
                     "status, created_at, updated_at) VALUES (?, ?, 'final', 'receipt', ?, 'pending', ?, ?)",
                     (inspection_id, "INS-%d" % n, str(uuid.uuid4()), stamp, stamp))
        for k in range(2):
            conn.execute("INSERT INTO inspection_items (id, inspection_id, sku, quantity_inspected, quantity_passed, "
                         "quantity_failed, defect_codes, result, created_at) VALUES (?, ?, ?, '10', '0', '0', '[]', "
                         "'pending', ?)", (str(uuid.uuid4()), inspection_id, "SKU-%d" % k, stamp))
    conn.execute("COMMIT")


def seed_work_orders(conn, count):
    """Work orders with two tasks and one material line each, a minute apart."""
    base = datetime(2024, 1, 1, tzinfo=timezone.utc)
    conn.execute("BEGIN")
    for n in range(count):
        order_id, stamp = str(uuid.uuid4()), (base + timedelta(minutes=n)).isoformat()
        conn.execute("INSERT INTO manufacturing_work_orders (id, work_order_number, product_id, status, priority, "
                     "quantity_to_build, quantity_completed, created_at, updated_at) VALUES (?, ?, ?, 'planned', "
                     "'normal', '10', '0', ?, ?)", (order_id, "WO-%d" % n, str(uuid.uuid4()), stamp, stamp))
        for k in (1, 2):
            conn.execute("INSERT INTO manufacturing_work_order_tasks (id, work_order_id, sequence, task_name, status, "
                         "created_at, updated_at) VALUES (?, ?, ?, 'step', 'pending', ?, ?)",
                         (str(uuid.uuid4()), order_id, k, stamp, stamp))
        conn.execute("INSERT INTO manufacturing_work_order_materials (id, work_order_id, component_sku, component_name, "
                     "reserved_quantity, consumed_quantity, created_at, updated_at) VALUES (?, ?, 'BOLT', 'Bolt', '4', "
                     "'0', ?, ?)", (str(uuid.uuid4()), order_id, stamp, stamp))
    conn.execute("COMMIT")


def rate(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def paired(engine_fn, base_fn, n, blocks=4):
    """Rates of both, measured in alternating blocks so that neither side is
    favoured by running first (a cold disk and page cache) or last; `fn(i)`
    sees each i from 0 to n - 1 once."""
    spent = [0.0, 0.0]
    size = max(1, n // blocks)
    for start in range(0, n, size):
        stop = min(n, start + size)
        order = [(0, engine_fn), (1, base_fn)]
        if start // size % 2:
            order.reverse()
        for side, fn in order:
            begin = time.perf_counter()
            for i in range(start, stop):
                fn(i)
            spent[side] += time.perf_counter() - begin
    return tuple(n / t if t > 0 else float("inf") for t in spent)


def main():
    work = tempfile.mkdtemp(prefix="quality_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    serials = shop.serials

    engine_units, base_units = [], []
    results = {}
    results["create"] = paired(lambda _: engine_units.append(serials.create("BENCH")),
                               lambda _: base_units.append(baseline_create(conn, "BENCH")), UNITS)
    words = ("sold", "available")
    results["change_status"] = paired(
        lambda i: serials.change_status(engine_units[i].id, words[i % 2]),
        lambda i: baseline_change_status(conn, base_units[i].id, words[i % 2]), UNITS)
    assert serials.get_by_serial(engine_units[0].serial).status == "Sold"
    results["get_by_serial"] = paired(
        lambda i: serials.get_by_serial(engine_units[i].serial),
        lambda i: Serial(conn.execute(SERIAL_BY_TEXT, (base_units[i].serial,)).fetchone()), UNITS)

    seed_inspections(engine_conn, PAGE)
    seed_inspections(conn, PAGE)
    engine_page, base_page = shop.quality.list_inspections(), baseline_list_inspections(conn)
    assert len(engine_page) == len(base_page) == PAGE and len(base_page[0].items) == 2
    results["list_inspections"] = tuple(r * PAGE for r in paired(
        lambda _: shop.quality.list_inspections(), lambda _: baseline_list_inspections(conn), LIST_ROUNDS, 2))

    labels = {"create": "SerialsApi.create", "change_status": "SerialsApi.change_status",
              "get_by_serial": "SerialsApi.get_by_serial",
              "list_inspections": "QualityApi.list_inspections (rows/s, 500 x 2)",
              "work_orders": "WorkOrders.list (rows/s, 500 x 2 tasks, 1 line)"}
    work_orders = getattr(shop, "work_orders", None)
    if work_orders is not None and hasattr(work_orders, "list"):
        seed_work_orders(engine_conn, PAGE)
        seed_work_orders(conn, PAGE)
        assert len(work_orders.list()) == len(baseline_list_work_orders(conn)) == PAGE
        results["work_orders"] = tuple(r * PAGE for r in paired(
            lambda _: work_orders.list(), lambda _: baseline_list_work_orders(conn), LIST_ROUNDS, 2))

    print(f"{'operation':<50}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<50}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))
    if "work_orders" not in results:
        print("WorkOrders.list: not measured (the WorkOrders class has no list method in this build)")


if __name__ == "__main__":
    main()
