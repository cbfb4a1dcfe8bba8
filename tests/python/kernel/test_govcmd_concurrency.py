"""A mixed run of the governed stock and order commands from 8 threads, each
on its own Commerce over one database file: every receipt must agree with
the rows left behind."""
import random
import threading
from collections import Counter, defaultdict
from decimal import Decimal

import kestrune_embedded as ke
from govcmds_support import POLICY, envelope, make_order, put_stock, query, run

SKUS = ("A", "B", "C")
THREADS = 8


def worker(db_path, index, order_id, receipts, failures):
    commerce = ke.Commerce(db_path)
    rng = random.Random(index)
    mine = []

    def go(command_type, payload):
        env = envelope(command_type, payload)
        receipt = run(commerce, env, POLICY)
        receipts.append((env, receipt))
        return receipt

    try:
        for step in range(8):
            sku = rng.choice(SKUS)
            r = go("inventory.reserve", {"sku": sku, "quantity": str(rng.randint(1, 4)), "reference_type": "cart",
                                         "reference_id": "t%d-%d" % (index, step)})
            if r["status"] == "succeeded":
                mine.append(r["result"]["id"])
            if mine and step % 3 == 1:
                go("inventory.reservation.confirm", {"reservation_id": rng.choice(mine), "quantity": "1"})
            if mine and step % 3 == 2:
                go("inventory.reservation.release", {"reservation_id": mine.pop(0)})
        go("orders.transition", {"order_id": order_id, "status": "confirmed"})
        go("orders.transition", {"order_id": order_id, "status": "processing"})
        if index % 2:
            go("orders.ship", {"order_id": order_id})
        else:
            go("orders.transition", {"order_id": order_id, "status": "cancelled"})
    except Exception as error:  # reported by the test thread
        failures.append(error)


def test_mixed_run_leaves_receipts_and_rows_consistent(db_path):
    commerce = ke.Commerce(db_path)
    for sku in SKUS:
        put_stock(db_path, sku, "40")
    orders = [make_order(commerce, [(SKUS[i % 3], 2), (SKUS[(i + 1) % 3], 1)])[0] for i in range(THREADS)]
    receipts, failures = [], []
    threads = [threading.Thread(target=worker, args=(db_path, i, orders[i], receipts, failures))
               for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    assert all(r["status"] in ("succeeded", "rejected") for _, r in receipts)
    assert {r["error_code"] for _, r in receipts if r["status"] == "rejected"} <= {
        "commerce.insufficient_stock", "commerce.reservation_not_confirmable"}

    # Every reported outbox row exists, belongs to exactly one receipt and carries its command id.
    claimed = Counter(e for _, r in receipts for e in r["event_ids"])
    assert all(n == 1 for n in claimed.values())
    owners = dict(query(db_path, "SELECT id, command_id FROM kernel_outbox"))
    for env, r in receipts:
        assert all(owners[e] == env["command_id"] for e in r["event_ids"])

    # Each succeeded reserve made exactly one reservation; its final state matches the last receipt about it.
    reservations = {row[0]: row[1:] for row in query(
        db_path, "SELECT id, item_id, quantity, status FROM inventory_reservations")}
    reserved = [r["result"]["id"] for _, r in receipts
                if r["command_type"] == "inventory.reserve" and r["status"] == "succeeded"]
    assert len(reserved) == len(set(reserved)) and set(reserved) <= set(reservations)
    last = {}
    for _, r in receipts:
        if r["command_type"].startswith("inventory.") and r["status"] == "succeeded":
            last[r["result"]["id"]] = r["result"]["status"]
    # A split reports the new reservation and leaves its source's status as it was.
    assert {i: reservations[i][2] for i in last} == last

    # Allocated equals the sum of open reservations, and available is on hand less allocated.
    open_sum = defaultdict(Decimal)
    for item_id, quantity, status in reservations.values():
        if status in ("pending", "confirmed", "allocated"):
            open_sum[item_id] += Decimal(quantity)
    for item_id, on_hand, allocated, available in query(
            db_path, "SELECT item_id, quantity_on_hand, quantity_allocated, quantity_available FROM inventory_balances"):
        assert Decimal(allocated) == open_sum[item_id]
        assert Decimal(available) == Decimal(on_hand) - Decimal(allocated)

    # Orders: shipped ones hold confirmed stock, cancelled ones none.
    for i, order_id in enumerate(orders):
        ((status, version),) = query(db_path, "SELECT status, version FROM orders WHERE id = ?", order_id)
        assert status == ("shipped" if i % 2 else "cancelled") and version == 4
        states = {s for (s,) in query(db_path, "SELECT status FROM inventory_reservations WHERE reference_id = ?",
                                      order_id)}
        assert states <= ({"confirmed"} if i % 2 else {"released"})
