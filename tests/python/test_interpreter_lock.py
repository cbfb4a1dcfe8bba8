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
from thread_ticks_support import ticks_beside

# The most a holder keeps its lock: the test releases it far sooner, once
# this thread has ticked beside the waiting call.
HOLD_LIMIT_SECONDS = 60
# Ticks of this thread that must run while the engine waits (each at least
# a millisecond's sleep); an engine that kept the interpreter lock would let
# it tick only once the call ended.
TICKS_BESIDE = 100
# Ticks while a new file is created (which takes far longer than they do
# even unloaded; the test holds nothing, so the opening ends by itself).
TICKS_BESIDE_A_CREATION = 20

# Holds BEGIN IMMEDIATE on the file, announcing it on stdout, until a line
# on stdin (or argv[2] seconds).
LOCK_HOLDER = r"""
import select, sqlite3, sys
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN IMMEDIATE")
print("locked", flush=True)
select.select([sys.stdin], [], [], float(sys.argv[2]))
conn.execute("COMMIT")
"""


# Creates a new file in WAL mode and holds its write lock until a line on
# stdin (or argv[2] seconds), as another process that opened it first and
# is applying its scripts.
NEW_FILE_LOCK_HOLDER = r"""
import select, sqlite3, sys
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("PRAGMA journal_mode = WAL")
conn.execute("BEGIN IMMEDIATE")
conn.execute("CREATE TABLE another_process (x)")
print("locked", flush=True)
select.select([sys.stdin], [], [], float(sys.argv[2]))
conn.execute("COMMIT")
"""


def start_holder(script, path):
    holder = subprocess.Popen([sys.executable, "-c", script, path, str(HOLD_LIMIT_SECONDS)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert holder.stdout.readline().strip() == "locked"
    return holder


def release(holder):
    if holder.poll() is None:
        holder.stdin.write("\n")
        holder.stdin.flush()
    holder.wait(60)
    holder.stdin.close()
    holder.stdout.close()


def test_a_blocked_write_leaves_other_threads_running(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    holder = start_holder(LOCK_HOLDER, path)
    try:
        beside = ticks_beside(lambda: shop.customers.create("blocked@example.com", "Ann", "Lee"), TICKS_BESIDE)
        # Still waiting for the other process after this thread's ticks:
        # they all ran while the write waited.
        held_still = holder.poll() is None
    finally:
        release(holder)
    outcome = beside.join()
    assert "error" not in outcome, outcome.get("error")
    assert (beside.ticks, beside.running_after_ticks, held_still) == (TICKS_BESIDE, True, True)
    # The write waited for the other process, then landed exactly once.
    assert [c.email for c in shop.customers.list()] == ["blocked@example.com"]


@pytest.mark.parametrize("start", ["new file", "another process holds the write lock"])
def test_opening_a_file_leaves_other_threads_running(tmp_path, start):
    path = str(tmp_path / "shop.db")
    holder = None
    if start == "another process holds the write lock":
        holder = start_holder(NEW_FILE_LOCK_HOLDER, path)
    try:
        beside = ticks_beside(lambda: kestrune_embedded.Commerce(path),
                              TICKS_BESIDE if holder else TICKS_BESIDE_A_CREATION)
        held_still = holder is None or holder.poll() is None
    finally:
        if holder:
            release(holder)
    outcome = beside.join()
    assert "error" not in outcome, outcome.get("error")
    assert outcome["value"].customers.count() == 0
    # This thread ticked while the opening went on (for the held file: while
    # it waited for the other process, which it did, then applied its
    # scripts).
    assert beside.running_after_ticks and held_still, (beside.ticks, held_still)
    if holder:
        conn = sqlite3.connect(path)
        assert conn.execute("SELECT count(*) FROM another_process").fetchone() == (0,)
        conn.close()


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
