"""Invoices.create, Invoices.record_payment and Invoices.list against the same
work through Python's sqlite3 and decimal.

On two database files with the same schema and connection settings:

- create: the engine's Invoices.create (number, defaults, header insert, the
  totals recomputed from the lines, the read-back with lines, in one
  "BEGIN IMMEDIATE" transaction) against sqlite3 running those statements
  with the amounts in Decimal;
- record_payment: the engine's write unit (read total and amount paid, add,
  round to cents, write amounts, status and paid_at, read back with lines)
  against the same statements through sqlite3 and Decimal;
- list: every one of 2,000 invoices, newest first, each with its lines
  (loaded 500 invoices per query), as Python objects with float amounts,
  against sqlite3 reading the same rows into Decimal and datetime values.

Goals: create and record_payment at least as fast (ratio >= 1.0), list at
least 1.5 times as fast. Prints the rates and the ratios:

    python bench/invoicing/invoices_bench.py [invoices]
"""
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timedelta, timezone
from decimal import ROUND_HALF_UP, Decimal

import kestrune_embedded as ke

INVOICES = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
LIST_ROUNDS = 5
GOALS = {"create": 1.0, "record_payment": 1.0, "list": 1.5}
CENT = Decimal("0.01")

INSERT_HEADER = (
    "INSERT INTO invoices (id, invoice_number, customer_id, order_id, status, invoice_type, invoice_date, "
    "due_date, payment_terms, currency, billing_name, billing_email, billing_address, billing_city, "
    "billing_state, billing_postal_code, billing_country, subtotal, discount_amount, discount_percent, "
    "tax_amount, tax_rate, shipping_amount, total, amount_paid, balance_due, po_number, notes, terms, footer, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, 'draft', 'standard', ?, ?, NULL, 'USD', NULL, ?, NULL, NULL, "
    "NULL, NULL, NULL, '0', ?, NULL, ?, NULL, ?, '0', '0', '0', NULL, NULL, NULL, NULL, ?, ?)")
LINE_TOTALS = "SELECT line_total FROM invoice_items WHERE invoice_id = ?"
HEADER = "SELECT discount_amount, tax_amount, shipping_amount, amount_paid FROM invoices WHERE id = ?"
SET_TOTALS = "UPDATE invoices SET subtotal = ?, total = ?, balance_due = ?, updated_at = ? WHERE id = ?"
BY_ID = "SELECT * FROM invoices WHERE id = ?"
ITEMS = "SELECT * FROM invoice_items WHERE invoice_id = ? ORDER BY sort_order"
PAID = "SELECT total, amount_paid FROM invoices WHERE id = ?"
PAY = ("UPDATE invoices SET amount_paid = ?, balance_due = ?, status = ?,\n"
       "paid_at = COALESCE(?, paid_at), updated_at = ? WHERE id = ?")
AMOUNTS = ("subtotal", "discount_amount", "tax_amount", "shipping_amount", "total", "amount_paid", "balance_due")
INSTANTS = ("invoice_date", "due_date", "created_at", "updated_at")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def round2(value):
    return value if -value.as_tuple().exponent <= 2 else value.quantize(CENT, rounding=ROUND_HALF_UP)


def now_text():
    return datetime.now(timezone.utc).isoformat()


class Record:
    """What the baseline hands back: the invoice's values, amounts as floats."""

    def __init__(self, row, items):
        values = dict(row)
        for name in AMOUNTS:
            values[name] = float(Decimal(values[name]))
        for name in INSTANTS:
            values[name] = datetime.fromisoformat(values[name])
        values["id"] = str(uuid.UUID(values["id"]))
        values["customer_id"] = str(uuid.UUID(values["customer_id"]))
        values["items"] = [dict(item) for item in items]
        self.__dict__.update(values)


def read_back(conn, invoice_id):
    return Record(conn.execute(BY_ID, (invoice_id,)).fetchone(), conn.execute(ITEMS, (invoice_id,)).fetchall())


def recalculate(conn, invoice_id):
    subtotal = round2(sum((Decimal(r[0]) for r in conn.execute(LINE_TOTALS, (invoice_id,))), Decimal(0)))
    discount, tax, shipping, paid = (Decimal(v) for v in conn.execute(HEADER, (invoice_id,)).fetchone())
    total = round2(subtotal - discount + tax + shipping)
    conn.execute(SET_TOTALS, (str(subtotal), str(total), str(round2(total - paid)), now_text(), invoice_id))


def baseline_create(conn, customer_id, billing_email=None):
    invoice_id = str(uuid.uuid4())
    now = datetime.now(timezone.utc)
    number = "INV-" + now.strftime("%Y%m%d%H%M%S") + "%03d" % (now.microsecond // 1000) + "-" + str(
        uuid.uuid4())[:8]
    conn.execute("BEGIN IMMEDIATE")
    try:
        stamp = now.isoformat()
        conn.execute(INSERT_HEADER, (invoice_id, number, str(uuid.UUID(customer_id)), None, stamp,
                                     (now + timedelta(days=30)).isoformat(), billing_email, str(round2(Decimal(0))),
                                     str(round2(Decimal(0))), str(round2(Decimal(0))), stamp, stamp))
        recalculate(conn, invoice_id)
        record = read_back(conn, invoice_id)
        conn.execute("COMMIT")
        return record
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_pay(conn, invoice_id, amount):
    amount = Decimal(repr(float(amount)))
    if amount <= 0:
        raise ValueError("Invoice payment amount must be positive")
    stamp = now_text()
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        total, paid = (Decimal(v) for v in conn.execute(PAID, (invoice_id,)).fetchone())
        new_paid = round2(paid + amount)
        balance = round2(total - new_paid)
        status = "paid" if balance <= 0 else "partially_paid"
        conn.execute(PAY, (str(new_paid), str(balance), status, stamp if status == "paid" else None, stamp,
                           invoice_id))
        record = read_back(conn, invoice_id)
        conn.execute("COMMIT")
        return record
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def baseline_list(conn):
    rows = conn.execute("SELECT * FROM invoices WHERE 1=1 ORDER BY invoice_date DESC").fetchall()
    ids = [row["id"] for row in rows]
    items = {}
    for start in range(0, len(ids), 500):
        chunk = ids[start:start + 500]
        query = ("SELECT * FROM invoice_items WHERE invoice_id IN (" + ", ".join("?" * len(chunk)) +
                 ") ORDER BY sort_order")
        for item in conn.execute(query, chunk):
            items.setdefault(item["invoice_id"], []).append(item)
    return [Record(row, items.get(row["id"], ())) for row in rows]


def seed_lines(conn, invoice_ids):
    """One line per invoice, and totals that leave something to pay."""
    stamp = now_text()
    conn.execute("BEGIN")
    for n, invoice_id in enumerate(invoice_ids):
        conn.execute("INSERT INTO invoice_items (id, invoice_id, description, quantity, unit_price, line_total, "
                     "sort_order, created_at, updated_at) VALUES (?, ?, 'Service', '1', '1000', '1000', 0, ?, ?)",
                     (str(uuid.uuid4()), invoice_id, stamp, stamp))
        conn.execute("UPDATE invoices SET subtotal = '1000', total = '1000', balance_due = '1000', "
                     "invoice_date = ? WHERE id = ?",
                     ((datetime.now(timezone.utc) - timedelta(minutes=n)).isoformat(), invoice_id))
    conn.execute("COMMIT")


def rate(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def main():
    work = tempfile.mkdtemp(prefix="invoices_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    invoices = shop.invoices
    customers = [str(uuid.uuid4()) for _ in range(INVOICES)]

    engine_ids, base_ids = [], []
    results = {}
    results["create"] = (rate(lambda i: engine_ids.append(invoices.create(customers[i]).id), INVOICES),
                         rate(lambda i: base_ids.append(baseline_create(conn, customers[i]).id), INVOICES))
    seed_lines(engine_conn, engine_ids)
    seed_lines(conn, base_ids)
    results["record_payment"] = (rate(lambda i: invoices.record_payment(engine_ids[i], 250.5), INVOICES),
                                 rate(lambda i: baseline_pay(conn, base_ids[i], 250.5), INVOICES))
    assert invoices.get(engine_ids[0]).amount_paid == 250.5 == baseline_list(conn)[-1].amount_paid
    assert len(invoices.list()) == len(baseline_list(conn)) == INVOICES
    results["list"] = (rate(lambda _: invoices.list(), LIST_ROUNDS) * INVOICES,
                       rate(lambda _: baseline_list(conn), LIST_ROUNDS) * INVOICES)

    print(f"{'operation':<28}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"create": "Invoices.create", "record_payment": "Invoices.record_payment",
              "list": "Invoices.list (rows/s, %d)" % INVOICES}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<28}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
