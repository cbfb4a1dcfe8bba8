"""A 500-line cycle count taken from creation to completion through
CycleCounts against the same statements through Python's sqlite3 and decimal.

On two database files with the same schema and connection settings, each
holding one warehouse with one location stocked with 500 SKUs, one round is a
whole count of that location:

- create: validation, the header and its 500 lines inserted in one
  "BEGIN IMMEDIATE" transaction, the count read back with its lines;
- start: the count loaded, the status moved to in_progress, read back;
- record_counts: 500 counted quantities, each line's variance written, the
  header touched, read back;
- complete: every line's variance written, the location stock of each line
  with a variance moved (read, update, movement row; about two lines in
  three), the count completed and read back, and the variance total the
  completion event reports.

The engine's CycleCounts methods (input objects built in the timed loop)
against sqlite3 running the engine's SQL texts, statements repeated per line
as executemany, values converted as a program would hand them on (ids
through uuid.UUID, quantities through Decimal, times through datetime). The
engine's write unit also runs "PRAGMA defer_foreign_keys"; the baseline
leaves it out, since running it in sqlite3 expires every cached statement
and would only slow the baseline down.

Goal: the whole round at least as fast (ratio >= 1.0). The four steps are
printed too, to show where the time goes. Rounds alternate between the two
sides so that load on a shared machine falls on both:

    python bench/warehouse/cycle_counts_bench.py [rounds] [lines]
"""
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal

import kestrune_embedded as ke

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 30
LINES = int(sys.argv[2]) if len(sys.argv) > 2 else 500
GOAL = 1.0
STEPS = ("create", "start", "record_counts", "complete")
START_ON_HAND = 10

INSERT_COUNT = ("INSERT INTO cycle_counts (id, warehouse_id, location_id, status, scheduled_date, counted_by, "
                "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)")
INSERT_LINE = ("INSERT INTO cycle_count_lines (id, cycle_count_id, sku, lot_id, expected_quantity) "
               "VALUES (?1, ?2, ?3, ?4, ?5)")
SELECT_COUNT = "SELECT * FROM cycle_counts WHERE id = ?1"
SELECT_LINES = "SELECT * FROM cycle_count_lines WHERE cycle_count_id = ?1 ORDER BY sku, lot_id"
SET_STATUS = "UPDATE cycle_counts SET status = ?1, updated_at = ?2 WHERE id = ?3"
RECORD_LINE = ("UPDATE cycle_count_lines SET counted_quantity = ?1, variance = ?2 "
               "WHERE cycle_count_id = ?3 AND sku = ?4 AND lot_id = ?5")
TOUCH_COUNT = "UPDATE cycle_counts SET updated_at = ?1 WHERE id = ?2"
SET_VARIANCE = "UPDATE cycle_count_lines SET variance = ?1 WHERE id = ?2"
COMPLETE_COUNT = "UPDATE cycle_counts SET status = ?1, updated_at = ?2, completed_at = ?2 WHERE id = ?3"
SELECT_QUANTITIES = ("SELECT quantity_on_hand, quantity_reserved FROM location_inventory WHERE location_id = ?1 "
                     "AND sku = ?2 AND COALESCE(lot_id, '') = ?3")
UPDATE_ON_HAND = ("UPDATE location_inventory SET quantity_on_hand = ?1, updated_at = ?2 WHERE location_id = ?3 "
                  "AND sku = ?4 AND COALESCE(lot_id, '') = ?5")
INSERT_STOCK = ("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand, quantity_reserved, "
                "updated_at) VALUES (?1, ?2, ?3, ?4, '0', ?5)")
INSERT_MOVEMENT = ("INSERT INTO inventory_movements (id, movement_type, from_location_id, to_location_id, sku, "
                   "lot_id, quantity, reference_type, reference_id, reason, performed_by, created_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")

# cycle_counts and cycle_count_lines in table order.
C_ID, C_WAREHOUSE, C_LOCATION, C_STATUS, C_SCHEDULED, C_COUNTED_BY, C_CREATED, C_UPDATED, C_COMPLETED = range(9)
L_ID, L_COUNT, L_SKU, L_LOT, L_EXPECTED, L_COUNTED, L_VARIANCE = range(7)
STATUSES = ("draft", "in_progress", "completed", "cancelled")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def now_text():
    return datetime.now(timezone.utc).isoformat()


def optional(convert, value):
    return None if value is None else convert(value)


def uuid_text(value):
    return str(uuid.UUID(value))


def decimal_text(value):
    return str(Decimal(value))


class Count:
    """What the baseline hands back: the count with its lines, checked."""

    def __init__(self, header, lines):
        if header[C_STATUS] not in STATUSES:
            raise ValueError("Invalid cycle count status: " + header[C_STATUS])
        self.id = uuid_text(header[C_ID])
        self.warehouse_id = header[C_WAREHOUSE]
        self.location_id = header[C_LOCATION]
        self.status = header[C_STATUS]
        self.scheduled_date = optional(datetime.fromisoformat, header[C_SCHEDULED])
        self.counted_by = header[C_COUNTED_BY]
        self.created_at = datetime.fromisoformat(header[C_CREATED])
        self.updated_at = datetime.fromisoformat(header[C_UPDATED])
        self.completed_at = optional(datetime.fromisoformat, header[C_COMPLETED])
        self.lines = [{"id": uuid_text(l[L_ID]), "cycle_count_id": uuid_text(l[L_COUNT]), "sku": l[L_SKU],
                       "lot_id": uuid_text(l[L_LOT]) if l[L_LOT] else None,
                       "expected_quantity": decimal_text(l[L_EXPECTED]),
                       "counted_quantity": optional(decimal_text, l[L_COUNTED]),
                       "variance": optional(decimal_text, l[L_VARIANCE])} for l in lines]


def load(conn, count_id):
    header = conn.execute(SELECT_COUNT, (count_id,)).fetchone()
    if header is None:
        raise LookupError("Not found")
    return header, conn.execute(SELECT_LINES, (count_id,)).fetchall()


def read_back(conn, count_id):
    return Count(*load(conn, count_id))


def in_unit(conn, body):
    conn.execute("BEGIN IMMEDIATE")
    try:
        result = body()
        conn.execute("COMMIT")
        return result
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_create(conn, warehouse_id, lines, location_id, counted_by):
    if warehouse_id < 1:
        raise ValueError("cycle count warehouse_id must be positive")
    if not lines:
        raise ValueError("cycle count requires at least one line")
    rows = []
    count_id = str(uuid.uuid4())
    for n, (sku, expected, lot) in enumerate(lines):
        quantity = Decimal(expected)
        if not sku.strip():
            raise ValueError("cycle count line %d has an empty sku" % n)
        if quantity < 0:
            raise ValueError("cycle count line %d has a negative expected_quantity" % n)
        rows.append((str(uuid.uuid4()), count_id, sku, uuid_text(lot) if lot else "", str(quantity)))

    def body():
        conn.execute(INSERT_COUNT, (count_id, warehouse_id, location_id, "draft", None, counted_by, now_text()))
        conn.executemany(INSERT_LINE, rows)
        return read_back(conn, count_id)

    return in_unit(conn, body)


def baseline_start(conn, count_id):
    count_id = uuid_text(count_id)

    def body():
        header, _ = load(conn, count_id)
        if header[C_STATUS] != "draft":
            raise ValueError("cannot transition cycle count from %s to in_progress" % header[C_STATUS])
        conn.execute(SET_STATUS, ("in_progress", now_text(), count_id))
        return read_back(conn, count_id)

    return in_unit(conn, body)


def baseline_record(conn, count_id, counts):
    count_id = uuid_text(count_id)
    recorded = []
    for sku, counted, lot in counts:
        quantity = Decimal(counted)
        if not sku.strip():
            raise ValueError("recorded count has an empty sku")
        if quantity < 0:
            raise ValueError("counted_quantity cannot be negative")
        recorded.append((sku, uuid_text(lot) if lot else "", quantity))

    def body():
        header, lines = load(conn, count_id)
        if header[C_STATUS] != "in_progress":
            raise ValueError("counts can only be recorded on an in_progress cycle count (status: %s)"
                             % header[C_STATUS])
        expected = {(l[L_SKU], l[L_LOT]): Decimal(l[L_EXPECTED]) for l in lines}
        updates = []
        for sku, key, quantity in recorded:
            if (sku, key) not in expected:
                raise ValueError("cycle count has no line for sku %s (lot: %s)" % (sku, key))
            updates.append((str(quantity), str(quantity - expected[sku, key]), count_id, sku, key))
        conn.executemany(RECORD_LINE, updates)
        conn.execute(TOUCH_COUNT, (now_text(), count_id))
        return read_back(conn, count_id)

    return in_unit(conn, body)


def apply_variance(conn, header, line, variance, now):
    location_id, sku, key = header[C_LOCATION], line[L_SKU], line[L_LOT]
    negative = "cycle count adjustment for sku %s would result in negative inventory" % sku
    stock = conn.execute(SELECT_QUANTITIES, (location_id, sku, key)).fetchone()
    if stock is not None:
        updated = Decimal(stock[0]) + variance
        Decimal(stock[1])  # read and checked, as the engine does, though unused here
        if updated < 0:
            raise ValueError(negative)
        conn.execute(UPDATE_ON_HAND, (str(updated), now, location_id, sku, key))
    else:
        if variance < 0:
            raise ValueError(negative)
        conn.execute(INSERT_STOCK, (location_id, sku, key, str(variance), now))
    conn.execute(INSERT_MOVEMENT, (str(uuid.uuid4()), "cycle_count", None, location_id, sku, key or None,
                                   str(variance), "cycle_count", header[C_ID], "Cycle count variance",
                                   header[C_COUNTED_BY], now))


def baseline_complete(conn, count_id):
    count_id = uuid_text(count_id)

    def body():
        header, lines = load(conn, count_id)
        if header[C_STATUS] != "in_progress":
            raise ValueError("cannot complete cycle count in status " + header[C_STATUS])
        now = now_text()
        variances = []
        for line in lines:
            if line[L_COUNTED] is None:
                raise ValueError("cycle count line for sku %s has no recorded count" % line[L_SKU])
            variance = Decimal(line[L_COUNTED]) - Decimal(line[L_EXPECTED])
            variances.append((str(variance), line[L_ID]))
            if variance == 0:
                continue
            if header[C_LOCATION] is None:
                raise ValueError("cycle count has no location_id; cannot apply variance adjustments")
            apply_variance(conn, header, line, variance, now)
        conn.executemany(SET_VARIANCE, variances)
        conn.execute(COMPLETE_COUNT, ("completed", now, count_id))
        return read_back(conn, count_id)

    count = in_unit(conn, body)
    # What the completion event carries.
    present = [Decimal(line["variance"]) for line in count.lines if line["variance"] is not None]
    count.event = (len(count.lines), sum(1 for v in present if v != 0), sum(present, Decimal(0)))
    return count


def seed(conn, skus):
    stamp = now_text()
    conn.execute("BEGIN")
    conn.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'WH1', 'Main')")
    conn.execute("INSERT INTO locations (id, warehouse_id, code) VALUES (1, 1, 'A-01')")
    conn.executemany("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand, updated_at) "
                     "VALUES (1, ?, '', ?, ?)", [(sku, str(START_ON_HAND), stamp) for sku in skus])
    conn.execute("COMMIT")


def plan(skus, on_hand, round_no):
    """Expected (what the books say) and counted quantity of each line: one
    line in three is one short, one in three one over, the rest exact."""
    return [(sku, str(on_hand[sku]), str(on_hand[sku] + (n + round_no) % 3 - 1)) for n, sku in enumerate(skus)]


def engine_round(counts, planned, times):
    t0 = time.perf_counter()
    c = counts.create(1, [ke.CycleCountLineInput(sku, expected, None) for sku, expected, _ in planned],
                      location_id=1, counted_by="bench")
    t1 = time.perf_counter()
    counts.start(c.id)
    t2 = time.perf_counter()
    counts.record_counts(c.id, [ke.RecordCycleCountLineInput(sku, counted, None) for sku, _, counted in planned])
    t3 = time.perf_counter()
    done = counts.complete(c.id)
    t4 = time.perf_counter()
    for step, elapsed in zip(STEPS, (t1 - t0, t2 - t1, t3 - t2, t4 - t3)):
        times[step] += elapsed
    return done


def baseline_round(conn, planned, times):
    t0 = time.perf_counter()
    c = baseline_create(conn, 1, [(sku, expected, None) for sku, expected, _ in planned], 1, "bench")
    t1 = time.perf_counter()
    baseline_start(conn, c.id)
    t2 = time.perf_counter()
    baseline_record(conn, c.id, [(sku, counted, None) for sku, _, counted in planned])
    t3 = time.perf_counter()
    done = baseline_complete(conn, c.id)
    t4 = time.perf_counter()
    for step, elapsed in zip(STEPS, (t1 - t0, t2 - t1, t3 - t2, t4 - t3)):
        times[step] += elapsed
    return done


def stock(conn):
    return conn.execute("SELECT sku, quantity_on_hand FROM location_inventory ORDER BY sku").fetchall()


def main():
    work = tempfile.mkdtemp(prefix="cycle_counts_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    skus = ["SKU-%05d" % n for n in range(LINES)]
    seed(engine_conn, skus)
    seed(conn, skus)
    counts = shop.cycle_counts

    on_hand = {sku: START_ON_HAND for sku in skus}
    engine_times = dict.fromkeys(STEPS, 0.0)
    base_times = dict.fromkeys(STEPS, 0.0)
    for round_no in range(ROUNDS):
        planned = plan(skus, on_hand, round_no)
        if round_no % 2:
            done = engine_round(counts, planned, engine_times)
            base = baseline_round(conn, planned, base_times)
        else:
            base = baseline_round(conn, planned, base_times)
            done = engine_round(counts, planned, engine_times)
        assert done.status == base.status == "completed"
        assert [l.variance for l in done.lines] == [l["variance"] for l in base.lines]
        for sku, _, counted in planned:
            on_hand[sku] = int(counted)
    assert stock(engine_conn) == stock(conn) == [(sku, str(on_hand[sku])) for sku in skus]
    moved = "SELECT COUNT(*) FROM inventory_movements"
    assert engine_conn.execute(moved).fetchone() == conn.execute(moved).fetchone()

    print("%d rounds of a %d-line cycle count (create, start, record_counts, complete)" % (ROUNDS, LINES))
    print(f"{'operation':<34}{'engine/s':>10}{'sqlite3/s':>11}{'ratio':>8}")
    for step in STEPS:
        engine, base = ROUNDS / engine_times[step], ROUNDS / base_times[step]
        print(f"{'  CycleCounts.' + step:<34}{engine:>10.1f}{base:>11.1f}{engine / base:>8.2f}")
    engine, base = ROUNDS / sum(engine_times.values()), ROUNDS / sum(base_times.values())
    ratio = engine / base
    print(f"{'cycle count completed (counts/s)':<34}{engine:>10.1f}{base:>11.1f}{ratio:>8.2f}  >= {GOAL:.1f}  "
          + ("met" if ratio >= GOAL else "MISSED"))
    engine_conn.close()
    conn.close()
    del shop
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
