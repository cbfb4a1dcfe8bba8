"""Returns.create against the same work through Python's sqlite3.

On two database files with the same schema and connection settings, each
shipped order line is returned once:

- engine: Returns.create with one line (the order read and its status, the
  line with its order's status, the quantity already on live returns, the
  return and line rows, the refund total, the read-back and the
  "returns.created.v1" outbox row, in one "BEGIN IMMEDIATE" transaction);
- baseline: sqlite3 running those statements, the amounts in Python's
  Decimal and the payload through json.dumps(sort_keys=True).

Goal: at least as fast as the baseline (ratio >= 1.0). Prints returns per
second and the ratio:

    python bench/shipping/returns_bench.py [returns]
"""
import json
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal

import kestrune_embedded as ke

RETURNS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
GOAL = 1.0

ORDER = "SELECT customer_id, status FROM orders WHERE id = ?"
LINE = ("SELECT oi.sku, oi.name, oi.unit_price, oi.order_id, oi.quantity, oi.shipped_quantity, o.status "
        "FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.id = ?")
RETURNED = ("SELECT COALESCE(SUM(ri.quantity), 0) FROM return_items ri JOIN returns r ON ri.return_id = r.id "
            "WHERE ri.order_item_id = ? AND r.status NOT IN ('rejected', 'cancelled')")
INSERT_RETURN = ("INSERT INTO returns (id, order_id, customer_id, status, reason, reason_details, idempotency_key, "
                 "notes, created_at, updated_at) VALUES (?, ?, ?, 'requested', ?, ?, ?, ?, ?, ?)")
INSERT_ITEM = ("INSERT INTO return_items (id, return_id, order_item_id, sku, name, quantity, condition, "
               "refund_amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
AMOUNTS = "SELECT refund_amount FROM return_items WHERE return_id = ?"
SET_TOTAL = "UPDATE returns SET refund_amount = ? WHERE id = ?"
BY_ID = "SELECT * FROM returns WHERE id = ?"
ITEMS = ("SELECT id, return_id, order_item_id, sku, name, quantity, condition, refund_amount, disposition, "
         "disposition_at, disposition_by FROM return_items WHERE return_id = ?")
INSERT_OUTBOX = ("INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, idempotency_key, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def setup(path, orders):
    """A shop with `orders` shipped orders of one line each; gives the shop and
    the (order id, line id) pairs."""
    shop = ke.Commerce(path)
    customer = shop.customers.create("bench@example.com", "Ben", "Ch").id
    conn = connection(path)
    pairs = []
    conn.execute("BEGIN")
    stamp = datetime.now(timezone.utc).isoformat()
    for n in range(orders):
        order_id, line_id = str(uuid.uuid4()), str(uuid.uuid4())
        conn.execute("INSERT INTO orders (id, order_number, customer_id, status, order_date, total_amount, currency, "
                     "payment_status, fulfillment_status, created_at, updated_at) "
                     "VALUES (?, ?, ?, 'shipped', ?, '19.99', 'USD', 'paid', 'fulfilled', ?, ?)",
                     (order_id, "R-%d" % n, customer, stamp, stamp, stamp))
        conn.execute("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, shipped_quantity, "
                     "unit_price, discount, tax_amount, total) VALUES (?, ?, ?, 'SKU', 'Item', 1, 1, '19.99', '0', "
                     "'0', '19.99')", (line_id, order_id, str(uuid.uuid4())))
        pairs.append((order_id, line_id))
    conn.execute("COMMIT")
    return shop, conn, pairs


def baseline_create(conn, order_id, line_id, quantity, reason):
    return_id, stamp = str(uuid.uuid4()), datetime.now(timezone.utc).isoformat()
    conn.execute("BEGIN IMMEDIATE")
    try:
        order = conn.execute(ORDER, (order_id,)).fetchone()
        if order is None:
            raise LookupError("Order not found: " + order_id)
        if order["status"].lower() not in ("partially_shipped", "shipped", "delivered"):
            raise ValueError("not shipped")
        conn.execute(INSERT_RETURN, (return_id, order_id, order["customer_id"], reason, None, None, None, stamp,
                                     stamp))
        line = conn.execute(LINE, (line_id,)).fetchone()
        if line is None or line["order_id"] != order_id:
            raise LookupError("Order item not found")
        returned = conn.execute(RETURNED, (line_id,)).fetchone()[0]
        if returned + quantity > line["shipped_quantity"]:
            raise ValueError("exceeds returnable")
        refund = Decimal(line["unit_price"]) * quantity
        conn.execute(INSERT_ITEM, (str(uuid.uuid4()), return_id, line_id, line["sku"], line["name"], quantity, "new",
                                   str(refund)))
        total = sum((Decimal(r[0]) for r in conn.execute(AMOUNTS, (return_id,))), Decimal(0))
        conn.execute(SET_TOTAL, (str(total), return_id))
        stored = dict(conn.execute(BY_ID, (return_id,)).fetchone())
        stored["items"] = [dict(r) for r in conn.execute(ITEMS, (return_id,))]
        payload = {"return_id": return_id, "order_id": order_id, "status": stored["status"],
                   "refund_amount": stored["refund_amount"], "item_count": len(stored["items"])}
        conn.execute(INSERT_OUTBOX, (str(uuid.uuid4()), "returns.created.v1", "return", return_id,
                                     json.dumps(payload, sort_keys=True, separators=(",", ":")), None, stamp))
        conn.execute("COMMIT")
        return stored
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def timed(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def main():
    work = tempfile.mkdtemp(prefix="returns_bench_")
    shop, _, engine_pairs = setup(os.path.join(work, "engine.db"), RETURNS)
    _, conn, base_pairs = setup(os.path.join(work, "baseline.db"), RETURNS)
    returns = shop.returns

    def engine_create(i):
        order_id, line_id = engine_pairs[i]
        returns.create(order_id, "defective", [ke.CreateReturnItemInput(line_id, 1)])

    def base_create(i):
        order_id, line_id = base_pairs[i]
        baseline_create(conn, order_id, line_id, 1, "defective")

    engine = timed(engine_create, RETURNS)
    base = timed(base_create, RETURNS)
    assert returns.count() == RETURNS
    ratio = engine / base
    print(f"{'operation':<20}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    print(f"{'Returns.create':<20}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOAL:.1f}  "
          + ("met" if ratio >= GOAL else "MISSED"))


if __name__ == "__main__":
    main()
