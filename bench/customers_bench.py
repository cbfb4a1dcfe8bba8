"""Customers through the engine against the same statements through sqlite3.

Measures, on two database files with the same schema and the same
connection settings (WAL, synchronous NORMAL, foreign keys on):

- create: Customers.create (pre-check, validators, one write unit: duplicate
  check and insert) against sqlite3 running the same duplicate check and
  INSERT inside "BEGIN IMMEDIATE" ... "COMMIT";
- get / get_by_email: Customers.get and Customers.get_by_email against
  "SELECT * FROM customers WHERE id = ?" / "... WHERE email = ?" with the row
  turned into a dict;
- list: Customers.list() (500 newest) against the same SELECT with its
  ORDER BY and LIMIT.

Goals: writes no slower than the sqlite3 baseline (ratio >= 1.0), reads at
least 1.5x faster. Prints operations per second and the ratios. Run with the
built module on PYTHONPATH:

    python bench/customers_bench.py [customers]
"""
import json
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone

import kestrune_embedded as ke

CUSTOMERS = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
READS = 20000
LIST_CALLS = 50
WRITE_GOAL = 1.0
READ_GOAL = 1.5

INSERT = ("INSERT INTO customers (id, email, first_name, last_name, phone, status, accepts_marketing, "
          "email_verified, tags, metadata, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
TAKEN = "SELECT EXISTS(SELECT 1 FROM customers WHERE email = ? LIMIT 1)"
BY_ID = "SELECT * FROM customers WHERE id = ?"
BY_EMAIL = "SELECT * FROM customers WHERE email = ?"
LIST = ("SELECT * FROM customers WHERE 1=1 AND status != 'deleted' "
        "ORDER BY created_at DESC, id DESC LIMIT 500")


def baseline_connection(path):
    ke.Commerce(path)  # lays down the same schema (and full-text triggers)
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL",
                   "synchronous = NORMAL", "cache_size = -16000", "temp_store = MEMORY",
                   "mmap_size = 268435456", "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def baseline_create(conn, email):
    now = datetime.now(timezone.utc).isoformat()
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        if conn.execute(TAKEN, (email,)).fetchone()[0]:
            raise RuntimeError("Email already exists: " + email)
        conn.execute(INSERT, (str(uuid.uuid4()), email, "Ann", "Lee", None, "active", 0, 0,
                              json.dumps([]), None, now, now))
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
    work = tempfile.mkdtemp(prefix="customers_bench_")
    engine = ke.Commerce(os.path.join(work, "engine.db")).customers
    conn = baseline_connection(os.path.join(work, "baseline.db"))

    engine_create = timed(lambda i: engine.create(f"c{i}@example.com", "Ann", "Lee"), CUSTOMERS)
    base_create = timed(lambda i: baseline_create(conn, f"c{i}@example.com"), CUSTOMERS)

    ids = [c.id for c in engine.list()]
    base_ids = [r["id"] for r in conn.execute(LIST)]
    emails = [f"c{i}@example.com" for i in range(CUSTOMERS)]

    engine_get = timed(lambda i: engine.get(ids[i % len(ids)]), READS)
    base_get = timed(lambda i: dict(conn.execute(BY_ID, (base_ids[i % len(base_ids)],)).fetchone()), READS)
    engine_email = timed(lambda i: engine.get_by_email(emails[i % CUSTOMERS]), READS)
    base_email = timed(lambda i: dict(conn.execute(BY_EMAIL, (emails[i % CUSTOMERS],)).fetchone()), READS)
    engine_list = timed(lambda i: engine.list(), LIST_CALLS)
    base_list = timed(lambda i: [dict(r) for r in conn.execute(LIST)], LIST_CALLS)

    rows = [
        ("create", engine_create, base_create, WRITE_GOAL),
        ("get", engine_get, base_get, READ_GOAL),
        ("get_by_email", engine_email, base_email, READ_GOAL),
        ("list (500 rows)", engine_list, base_list, None),
    ]
    print(f"customers: {CUSTOMERS}, reads: {READS}, list calls: {LIST_CALLS}")
    print(f"{'operation':<18}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}  goal")
    for name, mine, base, goal in rows:
        ratio = mine / base
        verdict = "" if goal is None else (f">= {goal:.1f}  " + ("met" if ratio >= goal else "MISSED"))
        print(f"{name:<18}{mine:>12.0f}{base:>12.0f}{ratio:>8.2f}  {verdict}")


if __name__ == "__main__":
    main()
