"""Receivables aging summary and DSO against the same work through Python's
sqlite3 and decimal.

On one database file holding 10,000 open invoices (due dates spread over
150 days either side of today, a few paid and voided ones beside them):

- engine: AccountsReceivableApi.get_aging_summary() and get_dso(30);
- baseline: sqlite3 running the same SELECTs, each timestamp parsed with
  datetime.fromisoformat, each amount a decimal.Decimal, the buckets and the
  DSO quotient computed in Python (decimal context of 28 digits).

Goal: at least 3x the baseline for each. Prints calls per second and the
ratios:

    python bench/invoicing/receivables_bench.py [invoices] [rounds]
"""
import os
import random
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timedelta, timezone
from decimal import Decimal, getcontext

import kestrune_embedded as ke

INVOICES = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
GOAL = 3.0

OPEN = "SELECT due_date, balance_due FROM invoices WHERE status NOT IN ('paid', 'voided', 'written_off')"
RECEIVABLES = "SELECT balance_due FROM invoices WHERE status NOT IN ('paid', 'voided', 'written_off')"
SALES = "SELECT total FROM invoices WHERE created_at >= datetime('now', ?)"


def seed(path):
    ke.Commerce(path)  # creates the schema
    conn = sqlite3.connect(path, isolation_level=None)
    customer = str(uuid.uuid4())
    now = datetime.now(timezone.utc)
    rng = random.Random(7)
    rows = []
    for i in range(INVOICES + INVOICES // 20):
        status = "sent" if i < INVOICES else rng.choice(["paid", "voided"])
        due = (now + timedelta(days=rng.randint(-150, 150), seconds=rng.randint(0, 86399))).isoformat(
            timespec="seconds")
        created = (now - timedelta(days=rng.randint(0, 60))).isoformat(timespec="seconds")
        total = f"{rng.randint(100, 500000) / 100:.2f}"
        rows.append((str(uuid.uuid4()), f"INV-{i:08d}", customer, status, created, due, total, total, "0",
                     total if status == "sent" else "0", created, created))
    conn.execute("BEGIN")
    conn.executemany(
        "INSERT INTO invoices (id, invoice_number, customer_id, status, invoice_date, due_date, subtotal, total,"
        " amount_paid, balance_due, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    conn.execute("COMMIT")
    conn.close()


def baseline_summary(conn):
    as_of = datetime.now(timezone.utc)
    l30, l60, l90 = (as_of - timedelta(days=d) for d in (30, 60, 90))
    buckets = [Decimal(0)] * 5
    for due_text, balance_text in conn.execute(OPEN):
        due = datetime.fromisoformat(due_text)
        balance = Decimal(balance_text)
        if balance <= 0:
            continue
        if due >= as_of:
            k = 0
        elif due >= l30:
            k = 1
        elif due >= l60:
            k = 2
        elif due >= l90:
            k = 3
        else:
            k = 4
        buckets[k] += balance
    return buckets, sum(buckets, Decimal(0))


def baseline_dso(conn, days=30):
    receivables = sum((Decimal(t) for (t,) in conn.execute(RECEIVABLES) if t), Decimal(0))
    sales = sum((Decimal(t) for (t,) in conn.execute(SALES, (f"-{days} days",)) if t), Decimal(0))
    if sales == 0:
        return Decimal(0)
    return receivables / sales * days


def per_second(fn):
    fn()  # warm caches
    start = time.perf_counter()
    for _ in range(ROUNDS):
        fn()
    return ROUNDS / (time.perf_counter() - start)


def main():
    getcontext().prec = 28
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "ar.db")
        seed(path)
        ar = ke.Commerce(path).accounts_receivable
        conn = sqlite3.connect(path, isolation_level=None)
        conn.execute("PRAGMA journal_mode = WAL")
        # Both compute the same figures.
        _, total = baseline_summary(conn)
        assert abs(ar.get_aging_summary().total - float(total)) < 0.01, "summaries differ"
        assert abs(ar.get_dso(30) - float(baseline_dso(conn))) < 1e-6, "DSO differs"
        results = []
        for name, engine, base in (
            ("aging summary", ar.get_aging_summary, lambda: baseline_summary(conn)),
            ("DSO (30 days)", lambda: ar.get_dso(30), lambda: baseline_dso(conn)),
        ):
            e = per_second(engine)
            b = per_second(base)
            results.append((name, e, b, e / b))
        conn.close()
    print(f"{INVOICES} open invoices, {ROUNDS} rounds each")
    ok = True
    for name, e, b, ratio in results:
        print(f"{name}: engine {e:.1f}/s, sqlite3 + decimal {b:.1f}/s, ratio {ratio:.2f} (goal >= {GOAL})")
        ok = ok and ratio >= GOAL
    print("goal met" if ok else "goal NOT met")


if __name__ == "__main__":
    main()
