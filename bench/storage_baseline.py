"""Baseline for bench_storage_bench: the same storage work through Python's
sqlite3 module.

  python3 storage_baseline.py SCRIPTS_DIR WORK_DIR RUNS WRITES CONNECTIONS

SCRIPTS_DIR holds the migration scripts as NNN_name.sql (the native bench
writes the compiled-in texts there). Prints "key value" lines:
  open_new_ms      median time to open a new file and apply every script
  reopen_ms        median time to open that file again (checksums compared)
  write_units_per_s  single-row INSERT transactions per second
Each opening opens CONNECTIONS connections with the engine's PRAGMAs, as the
engine's pool does, and the bookkeeping statements match the engine's.
"""
import hashlib
import os
import sqlite3
import statistics
import sys
import time

SETUP = [
    "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 30000;",
    "PRAGMA journal_mode = WAL;",
    "PRAGMA synchronous = NORMAL;PRAGMA cache_size = -16000;PRAGMA temp_store = MEMORY;"
    "PRAGMA mmap_size = 268435456;PRAGMA wal_autocheckpoint = 10000;",
]
FTS5_SCRIPT = "028_bm25_search"


def connect(path):
    conn = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
    for batch in SETUP:
        conn.executescript(batch)
    return conn


def load_scripts(directory):
    scripts = []
    for name in sorted(os.listdir(directory)):
        if name.endswith(".sql"):
            with open(os.path.join(directory, name), "rb") as f:
                scripts.append((name[:-4], f.read().decode("utf-8")))
    return scripts


def migrate(conn, scripts):
    conn.execute(
        "CREATE TABLE IF NOT EXISTS _migrations (\n    id INTEGER PRIMARY KEY,\n"
        "    name TEXT NOT NULL UNIQUE,\n    checksum TEXT,\n"
        "    applied_at TEXT NOT NULL DEFAULT (datetime('now'))\n)")
    columns = [row[1] for row in conn.execute("PRAGMA table_info(_migrations)")]
    if "checksum" not in columns:
        conn.execute("ALTER TABLE _migrations ADD COLUMN checksum TEXT")
    for name, sql in scripts:
        if name == FTS5_SCRIPT:
            has = conn.execute("SELECT sqlite_compileoption_used('ENABLE_FTS5')").fetchone()[0]
            if has != 1:
                continue
        checksum = hashlib.sha256(sql.encode("utf-8")).hexdigest()
        row = conn.execute("SELECT checksum FROM _migrations WHERE name = ?", (name,)).fetchone()
        if row is not None:
            if row[0] != checksum:
                raise RuntimeError("checksum mismatch for " + name)
            continue
        # One transaction per script with its record, as the engine does; the
        # name and checksum are safe literals (digits, letters, "_").
        conn.executescript("BEGIN DEFERRED;\n" + sql + "\n;INSERT INTO _migrations (name, checksum) "
                           "VALUES ('" + name + "', '" + checksum + "');COMMIT;")


def open_database(path, scripts, connections):
    pool = [connect(path) for _ in range(connections)]
    migrate(pool[0], scripts)
    return pool


def remove(path):
    for suffix in ("", "-wal", "-shm"):
        try:
            os.unlink(path + suffix)
        except FileNotFoundError:
            pass


def main():
    scripts_dir, work_dir, runs, writes, connections = sys.argv[1:6]
    runs, writes, connections = int(runs), int(writes), int(connections)
    scripts = load_scripts(scripts_dir)
    path = os.path.join(work_dir, "baseline.db")

    open_new, reopen = [], []
    for _ in range(runs):
        remove(path)
        t = time.perf_counter()
        pool = open_database(path, scripts, connections)
        open_new.append((time.perf_counter() - t) * 1000)
        for c in pool:
            c.close()
        t = time.perf_counter()
        pool = open_database(path, scripts, connections)
        reopen.append((time.perf_counter() - t) * 1000)
        for c in pool:
            c.close()

    remove(path)
    conn = connect(path)
    conn.execute("CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, sku TEXT NOT NULL, qty TEXT NOT NULL)")
    t = time.perf_counter()
    for i in range(writes):
        conn.execute("PRAGMA defer_foreign_keys = ON")
        conn.execute("BEGIN IMMEDIATE")
        conn.execute("INSERT INTO bench_rows (sku, qty) VALUES (?, ?)", ("SKU-%d" % i, "1.50"))
        conn.execute("COMMIT")
    elapsed = time.perf_counter() - t
    conn.close()
    remove(path)

    print("open_new_ms %.3f" % statistics.median(open_new))
    print("reopen_ms %.3f" % statistics.median(reopen))
    print("write_units_per_s %.1f" % (writes / elapsed))


if __name__ == "__main__":
    main()
