"""The interpreter lock is released while the engine works: a write that waits
for another connection's transaction lets the waiting program's other threads
run, and lands once that transaction ends. Were the lock held, this thread
could not end the transaction and the write would fail after the database's
busy time-out."""
import sqlite3
import threading
import time

import pytest

from warehouse_lots_support import commerce, db_path, lots, raw, wh  # noqa: F401

WRITES = {
    "create_warehouse": lambda shop, ids: shop.warehouse.create_warehouse("W2", "Second", "a, b, c"),
    "create_location": lambda shop, ids: shop.warehouse.create_location(ids["warehouse"], "A-2", "pick"),
    "create_lot": lambda shop, ids: shop.lots.create_lot("S", "L2", 1.5, "2030-01-01T00:00:00Z"),
    "quarantine_lot": lambda shop, ids: shop.lots.quarantine_lot(ids["lot"], "held"),
}

LANDED = {
    "create_warehouse": "SELECT COUNT(*) FROM warehouses WHERE code = 'W2'",
    "create_location": "SELECT COUNT(*) FROM locations WHERE code = 'A-2'",
    "create_lot": "SELECT COUNT(*) FROM lots WHERE lot_number = 'L2'",
    "quarantine_lot": "SELECT COUNT(*) FROM lot_transactions WHERE transaction_type = 'quarantined'",
}


@pytest.mark.parametrize("name", sorted(WRITES))
def test_a_waiting_write_leaves_the_other_threads_running(commerce, db_path, name):
    ids = {"warehouse": commerce.warehouse.create_warehouse("W1", "Main").id,
           "lot": commerce.lots.create_lot("S", "L1", 5).id}
    holder = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    outcome = {}

    def write():
        try:
            outcome["result"] = WRITES[name](commerce, ids)
        except Exception as exc:  # reported below
            outcome["error"] = exc

    worker = threading.Thread(target=write)
    worker.start()
    try:
        # The worker reaches the engine and waits there for the database.
        time.sleep(0.3)
        assert worker.is_alive()
        assert holder.execute(LANDED[name]).fetchone() == (0,)
    finally:
        holder.execute("COMMIT")
        worker.join(60)
    assert not worker.is_alive()
    assert "error" not in outcome, outcome.get("error")
    assert holder.execute(LANDED[name]).fetchone() == (1,)
    holder.close()


def test_threads_sharing_one_shop_neither_deadlock_nor_lose_writes(commerce, raw):
    failures = []
    start = threading.Barrier(6)

    def work(t):
        start.wait()
        try:
            for n in range(15):
                lot = commerce.lots.create_lot("S%d" % t, "L%d-%d" % (t, n), n + 1, "2030-01-01T00:00:00Z")
                commerce.lots.quarantine_lot(lot.id, "r")
                w = commerce.warehouse.create_warehouse("W%d-%d" % (t, n), "n", "a, b, c")
                commerce.warehouse.create_location(w.id, "x", "pick")
                commerce.lots.get_expiring_lots(10000)
                commerce.warehouse.list_warehouses()
        except Exception as exc:  # reported below
            failures.append(exc)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(6)]
    for th in threads:
        th.start()
    for th in threads:
        th.join(120)
    assert not any(th.is_alive() for th in threads)
    assert failures == []
    assert raw.execute("SELECT (SELECT COUNT(*) FROM lots), (SELECT COUNT(*) FROM lot_transactions),"
                       " (SELECT COUNT(*) FROM warehouses), (SELECT COUNT(*) FROM locations)").fetchone() == (
        90, 180, 90, 90)
