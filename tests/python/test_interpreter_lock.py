"""The interpreter lock is released while the engine works or waits: a write
blocked by another process's transaction, or a Commerce(path) that creates a
file or waits for another process's write lock, does not freeze the host
program's other threads, and calls on two Commerce objects from many threads
neither deadlock nor lose writes."""
import gc
import sqlite3
import subprocess
import sys
import threading

import kestrune_embedded
import pytest
from thread_ticks_support import tick_rate, ticks_while

HOLD_SECONDS = 2.0

# Holds BEGIN IMMEDIATE on the file for HOLD_SECONDS, announcing it on stdout.
LOCK_HOLDER = r"""
import sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN IMMEDIATE")
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
conn.execute("COMMIT")
"""


# Creates a new file in WAL mode and holds its write lock for argv[2] seconds,
# as another process that opened it first and is applying its scripts.
NEW_FILE_LOCK_HOLDER = r"""
import sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("PRAGMA journal_mode = WAL")
conn.execute("BEGIN IMMEDIATE")
conn.execute("CREATE TABLE another_process (x)")
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
conn.execute("COMMIT")
"""


def test_a_blocked_write_leaves_other_threads_running(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    free_rate = tick_rate(0.5)

    holder = subprocess.Popen(
        [sys.executable, "-c", LOCK_HOLDER, path, str(HOLD_SECONDS)],
        stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "locked"
        rate, elapsed, outcome = ticks_while(
            lambda: shop.customers.create("blocked@example.com", "Ann", "Lee"))
    finally:
        holder.wait(60)
        holder.stdout.close()

    assert "error" not in outcome, outcome.get("error")
    # The write waited for the other process, then landed exactly once.
    assert elapsed >= HOLD_SECONDS * 0.5
    assert [c.email for c in shop.customers.list()] == ["blocked@example.com"]
    # Meanwhile this thread kept running at a good share of its free rate.
    assert rate >= free_rate / 4, (rate, elapsed, free_rate)


@pytest.mark.parametrize("start", ["new file", "another process holds the write lock"])
def test_opening_a_file_leaves_other_threads_running(tmp_path, start):
    path = str(tmp_path / "shop.db")
    free_rate = tick_rate(0.5)
    holder = None
    if start == "another process holds the write lock":
        holder = subprocess.Popen([sys.executable, "-c", NEW_FILE_LOCK_HOLDER, path, str(HOLD_SECONDS)],
                                  stdout=subprocess.PIPE, text=True)
    try:
        if holder:
            assert holder.stdout.readline().strip() == "locked"
        rate, elapsed, outcome = ticks_while(lambda: kestrune_embedded.Commerce(path))
    finally:
        if holder:
            holder.wait(60)
            holder.stdout.close()

    assert "error" not in outcome, outcome.get("error")
    assert outcome["value"].customers.count() == 0
    if holder:
        # The opening waited for the other process, then applied its scripts.
        assert elapsed >= HOLD_SECONDS * 0.5
        conn = sqlite3.connect(path)
        assert conn.execute("SELECT count(*) FROM another_process").fetchone() == (0,)
        conn.close()
    # Meanwhile this thread kept running at a good share of its free rate.
    assert rate >= free_rate / 4, (rate, elapsed, free_rate)


def test_eight_threads_over_two_commerce_objects(tmp_path):
    shops = [kestrune_embedded.Commerce(str(tmp_path / f"shop{i}.db")) for i in range(2)]
    threads_count, per_thread = 8, 30
    start = threading.Barrier(threads_count)
    failures = []

    def work(t):
        shop = shops[t % 2]
        start.wait()
        try:
            for i in range(per_thread):
                c = shop.customers.create(f"t{t}-{i}@example.com", "Ann", f"T{t}")
                assert shop.customers.get(c.id).email == c.email
                p = shop.products.create(f"Product {t}-{i}")
                assert shop.products.get(p.id).name == p.name
                assert shop.customers.count() >= 1
                if i % 10 == 0:
                    # A fresh Commerce on the same file, dropped at once.
                    kestrune_embedded.Commerce(str(tmp_path / f"shop{t % 2}.db")).customers.count()
                    gc.collect()
        except Exception as exc:  # collected and reported below
            failures.append(exc)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(threads_count)]
    for th in threads:
        th.start()
    for th in threads:
        th.join(120)
    assert not any(th.is_alive() for th in threads), "deadlock: a thread never finished"
    assert failures == []
    for i, shop in enumerate(shops):
        writers = range(i, threads_count, 2)
        assert {c.email for c in shop.customers.list()} == {
            f"t{t}-{n}@example.com" for t in writers for n in range(per_thread)}
        assert shop.products.count() == len(writers) * per_thread
