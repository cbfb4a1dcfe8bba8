"""Orders through the engine against the same statements through sqlite3.

Measures, on two database files with the same schema and the same
connection settings:

- create: Orders.create with 3 stock-tracked lines, each reserved at
  location 1 (order row, 3 line rows, per line the item lookup, the balance
  sum, the reservation row, the balance update under its version and the
  reservation's outbox row, all in one "BEGIN IMMEDIATE" unit) against
  sqlite3 running those statements;
- get: Orders.get against the order row and its lines, turned into dicts;
- list: Orders.list() (500 newest with their lines) against the same two
  queries;
- ship: Orders.ship of a processing order (version check, line plan,
  reservation sweep and confirmations with their outbox rows, shipped
  quantities, the order update, the re-read and the order's outbox row)
  against sqlite3 running those statements.

Goals: writes no slower than the sqlite3 baseline (ratio >= 1.0), reads at
least 1.5x faster. Prints operations per second and the ratios:

    python bench/orders_bench.py [orders]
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

ORDERS = int(sys.argv[1]) if len(sys.argv) > 1 else 1500
READS = 10000
LIST_CALLS = 30
WRITE_GOAL = 1.0
READ_GOAL = 1.5
SKUS = ("BENCH-A", "BENCH-B", "BENCH-C")

INSERT_ORDER = ("INSERT INTO orders (id, order_number, customer_id, status, order_date, total_amount, currency, "
                "payment_status, fulfillment_status, payment_method, shipping_method, notes, shipping_address, "
                "billing_address, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
INSERT_ITEM = ("INSERT INTO order_items (id, order_id, product_id, variant_id, sku, name, quantity, unit_price, "
               "discount, tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
ITEM_BY_SKU = "SELECT id FROM inventory_items WHERE sku = ?"
AVAILABLE = "SELECT quantity_available FROM inventory_balances WHERE item_id = ?"
LAPSED = ("SELECT id FROM inventory_reservations WHERE item_id = ? AND location_id = ? AND status IN "
          "('pending', 'confirmed', 'allocated') AND expires_at IS NOT NULL AND expires_at < ?")
BALANCE = "SELECT * FROM inventory_balances WHERE item_id = ? AND location_id = ?"
INSERT_RESERVATION = ("INSERT INTO inventory_reservations (id, item_id, location_id, quantity, status, "
                      "reference_type, reference_id, expires_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
UPDATE_BALANCE = ("UPDATE inventory_balances SET quantity_allocated = ?, quantity_available = ?, version = version + 1, "
                  "updated_at = ? WHERE item_id = ? AND location_id = ? AND version = ?")
INSERT_OUTBOX = ("INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?)")
BY_ID = "SELECT * FROM orders WHERE id = ?"
ITEMS = ("SELECT id, order_id, product_id, variant_id, sku, name, quantity, shipped_quantity, unit_price, discount, "
         "tax_amount, total FROM order_items WHERE order_id = ?")
LIST = "SELECT * FROM orders WHERE 1=1 ORDER BY order_date DESC, id DESC LIMIT 500"
STATE = "SELECT version, status, payment_status FROM orders WHERE id = ?"
PLAN = "SELECT id, sku, quantity, shipped_quantity FROM order_items WHERE order_id = ? ORDER BY rowid"
RESERVATIONS = "SELECT id FROM inventory_reservations WHERE reference_type = ? AND reference_id = ? ORDER BY created_at"
RESERVATION = "SELECT item_id, location_id, quantity, status, expires_at FROM inventory_reservations WHERE id = ?"
CONFIRM = "UPDATE inventory_reservations SET status = 'confirmed' WHERE id = ?"
SHIP_LINE = "UPDATE order_items SET shipped_quantity = shipped_quantity + ? WHERE id = ?"
UPDATE_ORDER = ("UPDATE orders SET updated_at = ?, status = ?, tracking_number = ?, version = version + 1 "
                "WHERE id = ? AND version = ?")


def now():
    return datetime.now(timezone.utc).isoformat()


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def setup(path):
    shop = ke.Commerce(path)
    customer = shop.customers.create("bench@example.com", "Ben", "Ch").id
    conn = connection(path)
    for sku in SKUS:
        conn.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
        conn.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_available) "
                     "SELECT id, 1, '100000000', '100000000' FROM inventory_items WHERE sku = ?", (sku,))
    return shop, conn, customer


def unit(conn, body):
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        result = body()
        conn.execute("COMMIT")
        return result
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_create(conn, customer, n):
    def body():
        order_id, stamp = str(uuid.uuid4()), now()
        lines = [(str(uuid.uuid4()), sku, 2, Decimal("9.99")) for sku in SKUS]
        total = sum((q * p).quantize(Decimal("0.01")) for _, _, q, p in lines)
        conn.execute(INSERT_ORDER, (order_id, "B-%d" % n, customer, "pending", stamp, str(total), "USD", "pending",
                                    "unfulfilled", None, None, None, None, None, stamp, stamp))
        for line_id, sku, q, p in lines:
            conn.execute(INSERT_ITEM, (line_id, order_id, str(uuid.uuid4()), None, sku, sku, q, str(p), "0", "0",
                                       str((q * p).quantize(Decimal("0.01")))))
        for line_id, sku, q, p in lines:
            item_id = conn.execute(ITEM_BY_SKU, (sku,)).fetchone()[0]
            sum(Decimal(r[0]) for r in conn.execute(AVAILABLE, (item_id,)))
            conn.execute(ITEM_BY_SKU, (sku,)).fetchone()
            conn.execute(LAPSED, (item_id, 1, stamp)).fetchall()
            bal = conn.execute(BALANCE, (item_id, 1)).fetchone()
            reservation = str(uuid.uuid4())
            conn.execute(INSERT_RESERVATION, (reservation, item_id, 1, str(q), "pending", "order", order_id, None, stamp))
            allocated = Decimal(bal["quantity_allocated"]) + q
            conn.execute(UPDATE_BALANCE, (str(allocated), str(Decimal(bal["quantity_on_hand"]) - allocated), stamp,
                                          item_id, 1, bal["version"]))
            payload = {"reservation_id": reservation, "item_id": item_id, "location_id": 1, "quantity": str(q),
                       "status": "pending", "reference_type": "order", "reference_id": order_id,
                       "balance_version": bal["version"] + 1}
            conn.execute(INSERT_OUTBOX, (str(uuid.uuid4()), "inventory.reservation_created.v1",
                                         "inventory_reservation", reservation,
                                         json.dumps(payload, sort_keys=True, separators=(",", ":")), stamp))
        return order_id

    return unit(conn, body)


def baseline_get(conn, order_id):
    order = dict(conn.execute(BY_ID, (order_id,)).fetchone())
    order["items"] = [dict(r) for r in conn.execute(ITEMS, (order_id,))]
    return order


def baseline_list(conn):
    orders = [dict(r) for r in conn.execute(LIST)]
    ids = [o["id"] for o in orders]
    grouped = {}
    sql = ITEMS.replace("order_id = ?", "order_id IN (%s)" % ", ".join("?" * len(ids)))
    for r in conn.execute(sql, ids):
        grouped.setdefault(r["order_id"], []).append(dict(r))
    for o in orders:
        o["items"] = grouped.get(o["id"], [])
    return orders


def baseline_ship(conn, order_id):
    # Orders.ship reads the order twice before it ships (the status walk-up
    # check and the "before" of its events).
    baseline_get(conn, order_id)
    baseline_get(conn, order_id)

    def body():
        stamp = now()
        state = conn.execute(STATE, (order_id,)).fetchone()
        plan = conn.execute(PLAN, (order_id,)).fetchall()
        reservations = [r[0] for r in conn.execute(RESERVATIONS, ("order", order_id))]
        for rid in reservations:
            conn.execute(RESERVATION, (rid,)).fetchone()
        for rid in reservations:
            row = conn.execute(RESERVATION, (rid,)).fetchone()
            conn.execute(CONFIRM, (rid,))
            payload = {"reservation_id": rid, "item_id": row["item_id"], "location_id": row["location_id"],
                       "quantity": row["quantity"], "status": "confirmed"}
            conn.execute(INSERT_OUTBOX, (str(uuid.uuid4()), "inventory.reservation_confirmed.v1",
                                         "inventory_reservation", rid,
                                         json.dumps(payload, sort_keys=True, separators=(",", ":")), stamp))
        for line in plan:
            conn.execute(SHIP_LINE, (line["quantity"] - line["shipped_quantity"], line["id"]))
        conn.execute(UPDATE_ORDER, (stamp, "shipped", "T", order_id, state["version"]))
        after = baseline_get(conn, order_id)
        payload = {"order_id": order_id, "status_before": state["status"], "status_after": after["status"],
                   "payment_status_before": state["payment_status"], "payment_status_after": after["payment_status"],
                   "fulfillment_status_after": after["fulfillment_status"], "version_before": state["version"],
                   "version_after": after["version"], "total_amount": after["total_amount"]}
        conn.execute(INSERT_OUTBOX, (str(uuid.uuid4()), "orders.updated.v1", "order", order_id,
                                     json.dumps(payload, sort_keys=True, separators=(",", ":")), stamp))
        return after

    return unit(conn, body)


def rate(n, seconds):
    return n / seconds if seconds > 0 else float("inf")


def timed(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    return rate(n, time.perf_counter() - start)


def main():
    work = tempfile.mkdtemp(prefix="orders_bench_")
    shop, _, customer = setup(os.path.join(work, "engine.db"))
    _, conn, base_customer = setup(os.path.join(work, "baseline.db"))
    orders = shop.orders
    lines = [ke.CreateOrderItemInput(sku, sku, 2, 9.99) for sku in SKUS]

    engine_ids = []
    engine_create = timed(lambda i: engine_ids.append(orders.create(customer, lines).id), ORDERS)
    base_ids = []
    base_create = timed(lambda i: base_ids.append(baseline_create(conn, base_customer, i)), ORDERS)

    engine_get = timed(lambda i: orders.get(engine_ids[i % ORDERS]), READS)
    base_get = timed(lambda i: baseline_get(conn, base_ids[i % ORDERS]), READS)
    engine_list = timed(lambda i: orders.list(), LIST_CALLS)
    base_list = timed(lambda i: baseline_list(conn), LIST_CALLS)

    # Both sides ship processing orders.
    for order_id in engine_ids:
        orders.update_status(order_id, "confirmed")
        orders.update_status(order_id, "processing")
    conn.execute("UPDATE orders SET status = 'processing'")
    engine_ship = timed(lambda i: orders.ship(engine_ids[i], tracking_number="T"), ORDERS)
    base_ship = timed(lambda i: baseline_ship(conn, base_ids[i]), ORDERS)

    rows = [
        ("create (3 lines)", engine_create, base_create, WRITE_GOAL),
        ("get", engine_get, base_get, READ_GOAL),
        ("list (500 + lines)", engine_list, base_list, READ_GOAL),
        ("ship", engine_ship, base_ship, WRITE_GOAL),
    ]
    print(f"orders: {ORDERS}, reads: {READS}, list calls: {LIST_CALLS}")
    print(f"{'operation':<20}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}  goal")
    for name, mine, base, goal in rows:
        ratio = mine / base
        verdict = "" if goal is None else (f">= {goal:.1f}  " + ("met" if ratio >= goal else "MISSED"))
        print(f"{name:<20}{mine:>12.0f}{base:>12.0f}{ratio:>8.2f}  {verdict}")


if __name__ == "__main__":
    main()
