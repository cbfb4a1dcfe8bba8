"""Payments through the engine against the same statements through sqlite3.

Measures, on two database files with the same schema and the same
connection settings (WAL, synchronous NORMAL, foreign keys on):

- create: Payments.create_exact for an order (validation, one write unit:
  order total, counted payments, insert, outbox row) against sqlite3 running
  the same two SELECTs, the INSERT and the outbox INSERT inside
  "BEGIN IMMEDIATE" ... "COMMIT";
- get: Payments.get against "SELECT * FROM payments WHERE id = ?" with the
  row turned into a dict.

Goals as for the catalog: writes no slower than the sqlite3 baseline
(ratio >= 1.0), reads at least 1.5x faster. Prints operations per second and
the ratios. Run with the built module on PYTHONPATH:

    python bench/payments_bench.py [payments]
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

PAYMENTS = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
READS = 20000
ORDERS = 100
WRITE_GOAL = 1.0
READ_GOAL = 1.5

# The order's total, or the grand total of the cart it was made from.
ORDER_TOTAL = "SELECT o.total_amount, c.grand_total FROM orders o LEFT JOIN carts c ON c.id = o.cart_id WHERE o.id = ?"
COUNTED = ("SELECT id, amount FROM payments WHERE order_id = ? AND status IN ('pending', 'processing', "
           "'requires_action', 'completed', 'partially_refunded', 'refunded')")
INSERT = ("INSERT INTO payments (id, payment_number, order_id, invoice_id, customer_id, status, "
          "payment_method, amount, currency, amount_refunded, external_id, idempotency_key, processor, "
          "card_brand, card_last4, card_exp_month, card_exp_year, billing_email, billing_name, "
          "billing_address, description, metadata, created_at, updated_at) "
          "VALUES (?, ?, ?, NULL, NULL, 'pending', 'credit_card', ?, 'USD', '0', NULL, NULL, NULL, NULL, "
          "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, ?, ?)")
OUTBOX = ("INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, idempotency_key, "
          "created_at, attempts) VALUES (?, 'payments.created.v1', 'payment', ?, ?, NULL, ?, 0)")
BY_ID = "SELECT * FROM payments WHERE id = ?"


def seed_orders(path):
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA foreign_keys = OFF")
    ids = []
    for _ in range(ORDERS):
        order_id = str(uuid.uuid4())
        conn.execute("INSERT INTO orders (id, order_number, customer_id, total_amount) VALUES (?, ?, ?, ?)",
                     (order_id, "ORD-" + order_id, str(uuid.uuid4()), "1000000.00"))
        ids.append(order_id)
    conn.close()
    return ids


def baseline_connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL",
                   "synchronous = NORMAL", "cache_size = -16000", "temp_store = MEMORY",
                   "mmap_size = 268435456", "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def baseline_create(conn, order_id, amount):
    from decimal import Decimal

    now = datetime.now(timezone.utc).isoformat()
    payment_id = str(uuid.uuid4())
    number = "PAY-%d-%s" % (int(time.time() * 1000), uuid.uuid4().hex[:12].upper())
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        order_total, cart_total = conn.execute(ORDER_TOTAL, (order_id,)).fetchone()
        total = Decimal(cart_total if cart_total is not None else order_total)
        captured = sum((Decimal(r[1]) for r in conn.execute(COUNTED, (order_id,))), Decimal(0))
        if captured + Decimal(amount) > total:
            raise RuntimeError("over the order total")
        conn.execute(INSERT, (payment_id, number, order_id, amount, now, now))
        payload = json.dumps({"amount": amount, "currency": "USD", "order_id": order_id, "payment_id": payment_id,
                              "payment_number": number, "status": "pending"}, sort_keys=True, separators=(",", ":"))
        conn.execute(OUTBOX, (str(uuid.uuid4()), payment_id, payload, now))
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    return payment_id


def rate(n, seconds):
    return n / seconds if seconds > 0 else float("inf")


def timed(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    return rate(n, time.perf_counter() - start)


def main():
    work = tempfile.mkdtemp(prefix="payments_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    engine = ke.Commerce(engine_path).payments
    ke.Commerce(base_path)  # the same schema
    engine_orders, base_orders = seed_orders(engine_path), seed_orders(base_path)
    conn = baseline_connection(base_path)

    engine_ids, base_ids = [], []
    engine_create = timed(
        lambda i: engine_ids.append(engine.create_exact("12.50", order_id=engine_orders[i % ORDERS]).id), PAYMENTS)
    base_create = timed(lambda i: base_ids.append(baseline_create(conn, base_orders[i % ORDERS], "12.50")), PAYMENTS)

    engine_get = timed(lambda i: engine.get(engine_ids[i % PAYMENTS]), READS)
    base_get = timed(lambda i: dict(conn.execute(BY_ID, (base_ids[i % PAYMENTS],)).fetchone()), READS)

    rows = [("create (order cap)", engine_create, base_create, WRITE_GOAL), ("get", engine_get, base_get, READ_GOAL)]
    print(f"payments: {PAYMENTS} over {ORDERS} orders, reads: {READS}")
    print(f"{'operation':<20}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}  goal")
    for name, mine, base, goal in rows:
        ratio = mine / base
        print(f"{name:<20}{mine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {goal:.1f}  " +
              ("met" if ratio >= goal else "MISSED"))


if __name__ == "__main__":
    main()
