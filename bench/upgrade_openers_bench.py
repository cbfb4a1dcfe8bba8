"""Several processes opening a large file whose newest schema scripts are due.

The file is what the build before 076_fts_key_tables made: scripts 001-075
applied and recorded with their checksums, then about a million orders,
92,000 products, 100,000 customers and 100,000 inventory items put in with
SQL in one transaction (the 074 full-text triggers fill their tables as the
rows go in). Opening it applies 076 (which rebuilds the full-text tables of
all four) and 077, which holds the write lock for tens of seconds.

Measures, each on a fresh copy of that file:

- one opener alone: the time `Commerce(path)` takes;
- OPENERS processes started at once: each one's outcome and time, and the
  wall time until the last has opened.

Goal: every opener opens (an opener that finds scripts due waits for another
process's upgrade up to the bound docs/threads_and_processes.md states instead of the 30-second
busy time of ordinary calls). Baseline, the build before that change on this
file: one opener 33.2 s; of three at once, two failed after 30.1 s with
"database is locked".

    python bench/upgrade_openers_bench.py [orders] [--openers N] [--no-single]

The file at schema 075 is built once (about a minute) and kept in TMPDIR
under a name that carries the row counts and the scripts' checksum.
"""
import hashlib
import os
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
SCRIPTS = sorted((ROOT / "engine" / "storage" / "migrations").glob("*.sql"))
LAST_BEFORE = "075_x402_store_settings"
PRODUCTS = 92_000
CUSTOMERS = 100_000
ITEMS = 100_000
ORDERS = 947_000
BUSY_SECONDS = 30
BASELINE = "one opener 33.2 s; of 3 at once, 2 failed after 30.1 s (database is locked)"

# A child waits for the start file, opens the shop and reports how long the
# constructor took and whether it opened.
OPENER = """
import os, sys, time
go = sys.argv[2]
while not os.path.exists(go):
    time.sleep(0.001)
import kestrune_embedded
started = time.monotonic()
try:
    shop = kestrune_embedded.Commerce(sys.argv[1])
    shop.orders.count()
    print("opened %.1f" % (time.monotonic() - started))
except Exception as e:
    print("failed %.1f %s" % (time.monotonic() - started, e))
"""


def scripts_before():
    names = [s.stem for s in SCRIPTS]
    return SCRIPTS[: names.index(LAST_BEFORE) + 1]


def build_file(path, orders):
    """The file the build before 076 left, with the rows of a large shop."""
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA journal_mode = WAL")
    conn.execute("PRAGMA synchronous = OFF")
    conn.execute("CREATE TABLE _migrations (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, checksum TEXT,"
                 " applied_at TEXT NOT NULL DEFAULT (datetime('now')))")
    for script in scripts_before():
        text = script.read_bytes()
        conn.executescript(text.decode())
        conn.execute("INSERT INTO _migrations (name, checksum) VALUES (?, ?)",
                     (script.stem, hashlib.sha256(text).hexdigest()))
    conn.execute("BEGIN")
    series = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
    conn.execute(series + "INSERT INTO products (id, name, slug, description) "
                 "SELECT printf('p%07d', i), 'Product ' || i, 'product-' || i, 'A thing to sell, number ' || i "
                 "FROM n", (PRODUCTS,))
    conn.execute(series + "INSERT INTO customers (id, email, first_name, last_name) "
                 "SELECT printf('c%07d', i), 'buyer' || i || '@example.com', 'Ann', 'Lee ' || i FROM n",
                 (CUSTOMERS,))
    conn.execute(series + "INSERT INTO inventory_items (sku, name) SELECT printf('SKU-%07d', i), 'Item ' || i "
                 "FROM n", (ITEMS,))
    conn.execute(series + "INSERT INTO orders (id, order_number, customer_id, status, total_amount, notes) "
                 "SELECT printf('o%08d', i), printf('ORD-%08d', i), printf('c%07d', 1 + i % ?), "
                 "CASE i % 3 WHEN 0 THEN 'pending' WHEN 1 THEN 'processing' ELSE 'shipped' END, "
                 "(i % 500) || '.99', 'gift wrap ' || (i % 7) FROM n", (orders, CUSTOMERS))
    conn.execute("COMMIT")
    conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    conn.close()


def base_file(orders):
    digest = hashlib.sha256(b"".join(s.read_bytes() for s in scripts_before())).hexdigest()[:12]
    # Kept between runs in a folder of this user's own: a file of another
    # user's under a name it could guess would be copied as the shop.
    folder = pathlib.Path(tempfile.gettempdir()) / f"kestrune_upgrade_bench-{os.geteuid()}"
    folder.mkdir(mode=0o700, exist_ok=True)
    if folder.lstat().st_uid != os.geteuid() or folder.lstat().st_mode & 0o077:
        raise SystemExit(f"{folder} is not a folder of this user's alone")
    path = folder / f"base_{orders}_{digest}.db"
    if not path.exists():
        began = time.monotonic()
        partial = path.with_suffix(".partial")
        for leftover in (partial, pathlib.Path(str(partial) + "-wal"), pathlib.Path(str(partial) + "-shm")):
            leftover.unlink(missing_ok=True)
        build_file(str(partial), orders)
        os.replace(partial, path)
        print(f"built {path} in {time.monotonic() - began:.0f} s")
    return path


def race(base, work, openers):
    path = work / "shop.db"
    for suffix in ("", "-wal", "-shm"):
        pathlib.Path(str(path) + suffix).unlink(missing_ok=True)
    shutil.copyfile(base, path)
    go = work / "go"
    go.unlink(missing_ok=True)
    children = [subprocess.Popen([sys.executable, "-c", OPENER, str(path), str(go)], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True) for _ in range(openers)]
    time.sleep(1.0)  # every child imported and waiting
    began = time.monotonic()
    go.touch()
    outcomes = [c.communicate(timeout=1800)[0].strip() for c in children]
    wall = time.monotonic() - began
    conn = sqlite3.connect(path)
    recorded = [r[0] for r in conn.execute("SELECT name FROM _migrations ORDER BY id")]
    conn.close()
    return outcomes, wall, recorded


def main():
    args = sys.argv[1:]
    openers = 3
    single = True
    orders = ORDERS
    while args:
        arg = args.pop(0)
        if arg == "--openers":
            openers = int(args.pop(0))
        elif arg == "--no-single":
            single = False
        else:
            orders = int(arg)
    base = base_file(orders)
    expected = [s.stem for s in SCRIPTS]
    print(f"file: {orders} orders, {PRODUCTS} products, {CUSTOMERS} customers, {ITEMS} inventory items; "
          f"{len(scripts_before())} scripts recorded, {len(SCRIPTS) - len(scripts_before())} due")
    with tempfile.TemporaryDirectory(prefix="kestrune-upgrade-bench-") as folder:
        work = pathlib.Path(folder)
        rounds = ([1] if single else []) + [openers]
        all_opened = True
        alone = 0.0
        for count in rounds:
            outcomes, wall, recorded = race(base, work, count)
            opened = sum(o.startswith("opened") for o in outcomes)
            all_opened &= opened == count and recorded == expected
            print(f"{count} opener(s) at once: {opened}/{count} opened, wall {wall:.1f} s, "
                  f"every script recorded once: {recorded == expected}")
            for outcome in outcomes:
                print(f"    {outcome}")
            if count == 1:
                alone = wall
        if single and alone < BUSY_SECONDS:
            print(f"note: the upgrade alone took {alone:.1f} s, under the {BUSY_SECONDS} s busy time of ordinary "
                  "calls, so this run does not show the wait past it; give more orders (or a busier machine)")
    print(f"baseline (build before the upgrade wait): {BASELINE}")
    print("goal: every opener opens:", "met" if all_opened else "NOT met")


if __name__ == "__main__":
    main()
