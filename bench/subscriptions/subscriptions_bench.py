"""Subscriptions.subscribe and Subscriptions.list against the same work through
Python's sqlite3 and decimal.

On two database files with the same schema and connection settings:

- subscribe: the engine's Subscriptions.subscribe (the plan read with its
  lines, the first period, the number, then in one "BEGIN IMMEDIATE"
  transaction the subscription, its two lines, its two log entries and
  billing cycle 1 with its amounts, then the read-back with lines) against
  sqlite3 running those statements with the amounts in Decimal (line prices,
  the ten per cent discount and the total rounded half to even to cents);
- list: 500 subscriptions, newest first, each with its two lines (loaded in
  one query), as Python objects with float amounts, against sqlite3 reading
  the same rows into Decimal, UUID and datetime values.

Goals: subscribe at least as fast (ratio >= 1.0), list at least 1.5 times as
fast. Prints the rates and the ratios:

    python bench/subscriptions/subscriptions_bench.py [subscriptions]
"""
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timedelta, timezone
from decimal import ROUND_HALF_EVEN, Decimal

import kestrune_embedded as ke

SUBSCRIPTIONS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
LIST_SIZE = 500
LIST_ROUNDS = 20
GOALS = {"subscribe": 1.0, "list": 1.5}
CENT = Decimal("0.01")

PLAN = "SELECT * FROM subscription_plans WHERE id = ?1"
PLAN_ITEMS = ("SELECT id, plan_id, product_id, variant_id, sku, name, quantity, min_quantity, max_quantity, "
              "is_required, unit_price FROM subscription_plan_items WHERE plan_id = ?1")
INSERT_SUBSCRIPTION = (
    "INSERT INTO subscriptions (id, subscription_number, customer_id, plan_id, plan_name, status, billing_interval, "
    "custom_interval_days, price, currency, payment_method_id, started_at, current_period_start, "
    "current_period_end, next_billing_date, trial_ends_at, billing_cycle_count, failed_payment_attempts, "
    "shipping_address, billing_address, discount_percent, discount_amount, coupon_code, metadata, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0, 0, ?17, ?18, "
    "?19, ?20, ?21, ?22, ?23, ?24)")
INSERT_ITEM = ("INSERT INTO subscription_items (id, subscription_id, product_id, variant_id, sku, name, quantity, "
               "unit_price, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
INSERT_EVENT = ("INSERT INTO subscription_events (id, subscription_id, event_type, description, data, triggered_by, "
                "created_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)")
INSERT_CYCLE = ("INSERT INTO billing_cycles (id, subscription_id, cycle_number, status, period_start, period_end, "
                "subtotal, discount, tax, total, currency, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, 'scheduled', ?4, ?5, ?6, ?7, '0', ?8, ?9, ?10, ?11)")
BY_ID = "SELECT * FROM subscriptions WHERE id = ?1"
ITEMS = ("SELECT id, subscription_id, product_id, variant_id, sku, name, quantity, unit_price, line_total "
         "FROM subscription_items WHERE subscription_id = ?1")
INTERVAL_DAYS = {"weekly": 7, "bi-weekly": 14, "monthly": 30, "bi-monthly": 60, "quarterly": 90,
                 "semi-annual": 180, "yearly": 365}
INSTANTS = ("started_at", "current_period_start", "current_period_end", "next_billing_date", "trial_ends_at",
            "cancelled_at", "ends_at", "paused_at", "resume_at", "created_at", "updated_at")
OPTIONAL_AMOUNTS = ("discount_percent", "discount_amount")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def cents(value):
    return value.quantize(CENT, rounding=ROUND_HALF_EVEN) if -value.as_tuple().exponent > 2 else value


class Line:
    def __init__(self, row):
        self.__dict__.update(dict(row))
        for name in ("id", "subscription_id", "product_id"):
            setattr(self, name, str(uuid.UUID(getattr(self, name))))
        self.unit_price = Decimal(self.unit_price)
        self.line_total = Decimal(self.line_total)


class Record:
    """What the baseline hands back: the subscription's values, price as a float."""

    def __init__(self, row, items):
        values = dict(row)
        for name in ("id", "customer_id", "plan_id"):
            values[name] = str(uuid.UUID(values[name]))
        values["price"] = float(Decimal(values["price"]))
        for name in OPTIONAL_AMOUNTS:
            if values[name] is not None:
                values[name] = Decimal(values[name])
        for name in INSTANTS:
            if values[name] is not None:
                values[name] = datetime.fromisoformat(values[name])
        values["items"] = [Line(item) for item in items]
        self.__dict__.update(values)


def baseline_subscribe(conn, customer_id, plan_id):
    plan = conn.execute(PLAN, (str(uuid.UUID(plan_id)),)).fetchone()
    plan_items = conn.execute(PLAN_ITEMS, (plan["id"],)).fetchall()
    if plan["status"] != "active":
        raise RuntimeError("Plan is not active")
    start = datetime.now(timezone.utc)
    if plan["trial_days"] >= 1:
        end, status, trial_end = start + timedelta(days=plan["trial_days"]), "trial", None
        trial_end = end
    else:
        end, status, trial_end = start + timedelta(days=INTERVAL_DAYS[plan["billing_interval"]]), "active", None
    price = Decimal(plan["price"])
    share = cents(price / max(len(plan_items), 1))
    lines = []
    for item in plan_items:
        unit = Decimal(item["unit_price"]) if item["unit_price"] is not None else share
        lines.append((item, unit, unit * item["quantity"]))
    subtotal = sum((total for _, _, total in lines), Decimal(0)) if lines else price
    discount = Decimal(plan["discount_amount"] or 0) + Decimal(plan["discount_percent"] or 0) * subtotal
    discount = cents(discount)
    total = subtotal - discount
    total = Decimal(0) if total < 0 else cents(total)
    sid = str(uuid.uuid4())
    number = "SUB-%d-%08X" % (time.time_ns() // 1_000_000, uuid.uuid4().int >> 96)
    start_text, end_text = start.isoformat(), end.isoformat()
    conn.execute("BEGIN IMMEDIATE")
    try:
        conn.execute(INSERT_SUBSCRIPTION, (
            sid, number, str(uuid.UUID(customer_id)), plan["id"], plan["name"], status, plan["billing_interval"],
            plan["custom_interval_days"], str(price), plan["currency"], None, start_text, start_text, end_text,
            end_text, trial_end.isoformat() if trial_end else None, None, None, plan["discount_percent"],
            plan["discount_amount"], None, None, start_text, start_text))
        for item, unit, line_total in lines:
            conn.execute(INSERT_ITEM, (str(uuid.uuid4()), sid, item["product_id"], item["variant_id"], item["sku"],
                                       item["name"], item["quantity"], str(unit), str(line_total)))
        conn.execute(INSERT_EVENT, (str(uuid.uuid4()), sid, "created", "Subscription created", None,
                                    datetime.now(timezone.utc).isoformat()))
        second = ("trial_started", "Trial started, ends on " + end.date().isoformat()) if trial_end else (
            "activated", "Subscription activated")
        conn.execute(INSERT_EVENT, (str(uuid.uuid4()), sid, second[0], second[1], None,
                                    datetime.now(timezone.utc).isoformat()))
        now = datetime.now(timezone.utc).isoformat()
        conn.execute(INSERT_CYCLE, (str(uuid.uuid4()), sid, 1, start_text, end_text, str(subtotal), str(discount),
                                    str(total), plan["currency"], now, now))
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    return Record(conn.execute(BY_ID, (sid,)).fetchone(), conn.execute(ITEMS, (sid,)).fetchall())


def baseline_list(conn, limit):
    rows = conn.execute("SELECT * FROM subscriptions WHERE 1=1 ORDER BY created_at DESC LIMIT %d" % limit).fetchall()
    ids = [row["id"] for row in rows]
    items = {}
    for start in range(0, len(ids), 500):
        chunk = ids[start:start + 500]
        query = ("SELECT id, subscription_id, product_id, variant_id, sku, name, quantity, unit_price, line_total "
                 "FROM subscription_items WHERE subscription_id IN (" + ", ".join("?" * len(chunk)) + ")")
        for item in conn.execute(query, chunk):
            items.setdefault(item["subscription_id"], []).append(item)
    return [Record(row, items.get(row["id"], ())) for row in rows]


def seed(conn, customers, plan_id):
    """The customers, two products and the plan's two lines without prices,
    and a ten per cent discount on the plan."""
    conn.execute("BEGIN")
    for cid in customers:
        conn.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'Ann', 'Lee')",
                     (cid, cid + "@example.com"))
    for sku in ("BEANS", "FILTER"):
        product = str(uuid.uuid4())
        conn.execute("INSERT INTO products (id, name, slug) VALUES (?, ?, ?)", (product, sku, product))
        conn.execute("INSERT INTO subscription_plan_items (id, plan_id, product_id, sku, name, quantity) "
                     "VALUES (?, ?, ?, ?, ?, 2)", (str(uuid.uuid4()), plan_id, product, sku, sku))
    conn.execute("UPDATE subscription_plans SET discount_percent = '0.10' WHERE id = ?", (plan_id,))
    conn.execute("COMMIT")


def rate(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def main():
    work = tempfile.mkdtemp(prefix="subscriptions_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    subs = shop.subscriptions
    customers = [str(uuid.uuid4()) for _ in range(SUBSCRIPTIONS)]

    engine_plan = subs.activate_plan(subs.create_plan("BENCH", "Bench Box", 29.99).id).id
    base_plan = str(uuid.uuid4())
    stamp = datetime.now(timezone.utc).isoformat()
    conn.execute("INSERT INTO subscription_plans (id, code, name, status, billing_interval, price, currency, "
                 "created_at, updated_at) VALUES (?, 'BENCH', 'Bench Box', 'active', 'monthly', '29.99', 'USD', ?, ?)",
                 (base_plan, stamp, stamp))
    seed(engine_conn, customers, engine_plan)
    seed(conn, customers, base_plan)

    results = {}
    results["subscribe"] = (rate(lambda i: subs.subscribe(customers[i], engine_plan), SUBSCRIPTIONS),
                            rate(lambda i: baseline_subscribe(conn, customers[i], base_plan), SUBSCRIPTIONS))
    (engine_cycle,) = subs.list_billing_cycles(subscription_id=subs.list(limit=1)[0].id)
    base_cycle = conn.execute("SELECT total FROM billing_cycles ORDER BY created_at DESC LIMIT 1").fetchone()[0]
    assert engine_cycle.total == float(base_cycle) == 54.0  # 2 x 2 x 15.00 (29.99 / 2, to even), less 10 %
    assert len(subs.list(limit=LIST_SIZE)) == len(baseline_list(conn, LIST_SIZE)) == LIST_SIZE
    results["list"] = (rate(lambda _: subs.list(limit=LIST_SIZE), LIST_ROUNDS) * LIST_SIZE,
                       rate(lambda _: baseline_list(conn, LIST_SIZE), LIST_ROUNDS) * LIST_SIZE)

    print(f"{'operation':<34}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"subscribe": "Subscriptions.subscribe", "list": "Subscriptions.list (rows/s, %d)" % LIST_SIZE}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<34}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
