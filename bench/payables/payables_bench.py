"""Accounts payable against the same work through Python's sqlite3 and decimal.

On two database files with the same schema, connection settings and rows:

- pay_bill: the engine's AccountsPayableApi.pay_bill (read and check the
  bill, then in one "BEGIN IMMEDIATE" unit: check it again, insert the
  payment and its allocation, recompute the totals from the lines and live
  allocations, set the status; read the payment and the bill back) against
  sqlite3 running those statements with the amounts in Decimal;
- list_bills: every one of 10,000 bills, earliest due first, as Python
  objects, against sqlite3 reading the same rows into Decimal, datetime and
  UUID values;
- get_aging_summary: the five buckets over the open bills, against sqlite3
  with Decimal sums and datetime comparisons;
- three_way_match: a bill of 50 lines against its order's 50 lines and 20
  receipts, against the same reads and comparisons in Decimal.

Goals: pay_bill at least as fast (ratio >= 1.0), list_bills 1.5 times,
get_aging_summary and three_way_match 3 times. Prints the rates and ratios:

    python bench/payables/payables_bench.py [bills]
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

BILLS = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
PAYMENTS = 1000
MATCH_LINES = 50
MATCH_RECEIPTS = 20
GOALS = {"pay_bill": 1.0, "list_bills": 1.5, "aging": 3.0, "match": 3.0}
FOUR = Decimal("0.0001")

AMOUNTS = ("subtotal", "tax_amount", "shipping_amount", "discount_amount", "total_amount", "amount_paid",
           "amount_due")
INSTANTS = ("bill_date", "due_date", "created_at", "updated_at")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def stamp(moment):
    return moment.isoformat()


class BillRecord:
    """A bill as the engine reads it: ids, amounts and instants typed; the Python attributes beside them."""

    def __init__(self, row):
        values = dict(row)
        for name in AMOUNTS:
            values[name] = Decimal(values[name])
        for name in INSTANTS:
            values[name] = datetime.fromisoformat(values[name].replace("Z", "+00:00"))
        for name in ("id", "supplier_id"):
            values[name] = uuid.UUID(values[name])
        self.__dict__.update(values)
        self.total = float(values["total_amount"])
        self.paid = float(values["amount_paid"])
        self.due = float(values["amount_due"])


def seed_bills(conn, supplier, count, base):
    """`count` approved bills of one line of 100.00, due a day apart around `base`; gives their ids."""
    ids = []
    conn.execute("BEGIN")
    for n in range(count):
        bill_id = str(uuid.UUID(int=n + 1))
        due = stamp(base + timedelta(days=(n % 200) - 100))
        conn.execute(
            "INSERT INTO ap_bills (id, bill_number, supplier_id, status, bill_date, due_date, subtotal, total_amount,"
            " amount_due, currency, created_at, updated_at) VALUES (?, ?, ?, 'approved', ?, ?, '100.00', '100.00',"
            " '100.00', 'USD', ?, ?)",
            (bill_id, "BILL-SEED-%06d" % n, supplier, due, due, due, due))
        conn.execute(
            "INSERT INTO ap_bill_items (id, bill_id, line_number, description, quantity, unit_price, amount,"
            " tax_amount, created_at) VALUES (?, ?, 1, 'Beans', '1', '100.00', '100.00', '0', ?)",
            (str(uuid.UUID(int=10 ** 9 + n)), bill_id, due))
        ids.append(bill_id)
    conn.execute("COMMIT")
    return ids


def recalculate(conn, bill_id):
    subtotal = tax = Decimal(0)
    for amount, line_tax in conn.execute("SELECT amount, tax_amount FROM ap_bill_items WHERE bill_id = ?1",
                                         (bill_id,)):
        subtotal += Decimal(amount)
        tax += Decimal(line_tax)
    paid = sum((Decimal(r[0]) for r in conn.execute(
        "SELECT a.amount FROM ap_payment_allocations a JOIN ap_payments p ON p.id = a.payment_id "
        "WHERE a.bill_id = ?1 AND p.status NOT IN ('voided', 'failed')", (bill_id,))), Decimal(0))
    total = subtotal + tax
    due = total - paid
    conn.execute("UPDATE ap_bills SET subtotal = ?1, tax_amount = ?2, total_amount = ?3, amount_paid = ?4, "
                 "amount_due = ?5 WHERE id = ?6",
                 tuple(str(v.quantize(FOUR, ROUND_HALF_UP)) if -v.as_tuple().exponent > 4 else str(v)
                       for v in (subtotal, tax, total, paid, due)) + (bill_id,))
    return paid, due


def baseline_pay_bill(conn, bill_id, amount):
    bill_id = str(uuid.UUID(bill_id))
    amount = Decimal(repr(amount))
    bill = BillRecord(conn.execute("SELECT * FROM ap_bills WHERE id = ?1", (bill_id,)).fetchone())
    if amount <= 0 or bill.status not in ("approved", "partially_paid", "overdue") or amount > bill.amount_due:
        raise RuntimeError("Validation error")
    now = datetime.now(timezone.utc)
    payment_id = str(uuid.uuid4())
    conn.execute("BEGIN IMMEDIATE")
    try:
        supplier, status, due = conn.execute("SELECT supplier_id, status, amount_due FROM ap_bills WHERE id = ?1",
                                             (bill_id,)).fetchone()
        if uuid.UUID(supplier) != bill.supplier_id or amount > Decimal(due):
            raise RuntimeError("Validation error")
        conn.execute(
            "INSERT INTO ap_payments (id, payment_number, supplier_id, payment_date, payment_method, amount,"
            " currency, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'check', ?5, ?6, 'pending', ?7, ?7)",
            (payment_id, "APMT-" + now.strftime("%Y%m%d") + "-" + str(uuid.uuid4())[:6].upper(), supplier,
             now.strftime("%Y-%m-%dT00:00:00+00:00"), str(amount), bill.currency, stamp(now)))
        conn.execute("INSERT INTO ap_payment_allocations (id, payment_id, bill_id, amount, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)", (str(uuid.uuid4()), payment_id, bill_id, str(amount), stamp(now)))
        paid, due = recalculate(conn, bill_id)
        BillRecord(conn.execute("SELECT * FROM ap_bills WHERE id = ?1", (bill_id,)).fetchone())
        new_status = "paid" if due <= 0 else ("partially_paid" if paid > 0 else status)
        conn.execute("UPDATE ap_bills SET status = ?1 WHERE id = ?2", (new_status, bill_id))
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    conn.execute("SELECT * FROM ap_payments WHERE id = ?1", (payment_id,)).fetchone()
    return BillRecord(conn.execute("SELECT * FROM ap_bills WHERE id = ?1", (bill_id,)).fetchone())


def baseline_list_bills(conn):
    return [BillRecord(row) for row in conn.execute("SELECT * FROM ap_bills WHERE 1=1 ORDER BY due_date")]


def baseline_aging(conn):
    now = datetime.now(timezone.utc)
    limits = [now - timedelta(days=d) for d in (30, 60, 90)]
    buckets = [Decimal(0)] * 5
    for due, amount in conn.execute(
            "SELECT due_date, amount_due FROM ap_bills WHERE status NOT IN ('paid', 'cancelled')"):
        due = datetime.fromisoformat(due.replace("Z", "+00:00"))
        index = 0 if due >= now else 1 if due >= limits[0] else 2 if due >= limits[1] else 3 if due >= limits[2] else 4
        buckets[index] += Decimal(amount)
    return [float(b) for b in buckets] + [float(sum(buckets, Decimal(0)))]


def within(expected, actual, tolerance):
    if expected == 0:
        return actual == 0
    return abs(actual - expected) * 100 <= abs(expected) * tolerance


def baseline_match(conn, bill_id, tolerance="0"):
    tolerance = max(Decimal(tolerance), Decimal(0))
    bill = BillRecord(conn.execute("SELECT * FROM ap_bills WHERE id = ?1", (str(uuid.UUID(bill_id)),)).fetchone())
    order_id = bill.purchase_order_id
    lines = conn.execute("SELECT * FROM ap_bill_items WHERE bill_id = ?1 ORDER BY line_number",
                         (str(bill.id),)).fetchall()
    ordered = {r["id"]: (Decimal(r["quantity_ordered"]), Decimal(r["unit_cost"])) for r in conn.execute(
        "SELECT * FROM purchase_order_items WHERE purchase_order_id = ?", (order_id,))}
    received = []
    for r in conn.execute("SELECT * FROM receipts WHERE 1=1 AND reference_id = ? ORDER BY created_at DESC LIMIT 1000",
                          (order_id,)).fetchall():
        if r["status"] == "cancelled":
            continue
        received += [(i["po_line_id"], Decimal(i["received_quantity"])) for i in conn.execute(
            "SELECT * FROM receipt_items WHERE receipt_id = ?1 ORDER BY line_number", (r["id"],))]
    total_received = sum((q for _, q in received), Decimal(0))
    out = []
    for line in lines:
        quantity, price = Decimal(line["quantity"]), Decimal(line["unit_price"])
        issues = []
        got = sum((q for po, q in received if po == line["po_line_id"]), Decimal(0))
        order_line = ordered.get(line["po_line_id"])
        if order_line is None:
            issues.append("bill line is not linked to a purchase order line")
        else:
            if not within(order_line[0], quantity, tolerance):
                issues.append("billed quantity %s differs from ordered quantity %s beyond tolerance"
                              % (quantity, order_line[0]))
            if not within(order_line[1], price, tolerance):
                issues.append("billed unit price %s differs from ordered unit cost %s beyond tolerance"
                              % (price, order_line[1]))
            if not within(got, quantity, tolerance):
                issues.append("billed quantity %s differs from received quantity %s beyond tolerance" % (quantity, got)
                              if got else "no quantity received against this purchase order line")
        out.append((str(quantity - got), str(price - order_line[1]) if order_line else "0", issues))
    variance = sum(1 for _, _, issues in out if issues)
    return "pending" if total_received == 0 else "variance" if variance else "matched", out


def seed_match(conn, supplier, order_id, bill_id, base):
    """One order of 50 lines, 20 receipts splitting each line's quantity, and a bill of 50 linked lines."""
    s = stamp(base)
    conn.execute("BEGIN")
    conn.execute("INSERT OR IGNORE INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')")
    conn.execute("INSERT INTO suppliers (id, supplier_code, name, created_at, updated_at) VALUES (?, 'SUP-B', 'B', ?, ?)",
                 (supplier, s, s))
    conn.execute("INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, created_at, updated_at)"
                 " VALUES (?, 'PO-B', ?, 'sent', ?, ?, ?)", (order_id, supplier, s, s, s))
    conn.execute(
        "INSERT INTO ap_bills (id, bill_number, supplier_id, purchase_order_id, status, bill_date, due_date,"
        " currency, created_at, updated_at) VALUES (?, 'BILL-MATCH', ?, ?, 'approved', ?, ?, 'USD', ?, ?)",
        (bill_id, supplier, order_id, s, s, s, s))
    po_lines = [str(uuid.UUID(int=5 * 10 ** 9 + k)) for k in range(MATCH_LINES)]
    for k, line in enumerate(po_lines):
        conn.execute("INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered,"
                     " unit_cost, line_total, created_at, updated_at) VALUES (?, ?, ?, 'Beans', '40', '2.50', '100',"
                     " ?, ?)", (line, order_id, "SKU-%d" % k, s, s))
        conn.execute("INSERT INTO ap_bill_items (id, bill_id, line_number, description, quantity, unit_price, amount,"
                     " tax_amount, po_line_id, created_at) VALUES (?, ?, ?, 'Beans', '40', '2.50', '100.00', '0', ?,"
                     " ?)", (str(uuid.UUID(int=6 * 10 ** 9 + k)), bill_id, k + 1, line, s))
    for r in range(MATCH_RECEIPTS):
        receipt = str(uuid.UUID(int=7 * 10 ** 9 + r))
        conn.execute("INSERT INTO receipts (id, receipt_number, status, reference_type, reference_id, warehouse_id,"
                     " created_at, updated_at) VALUES (?, ?, 'received', 'purchase_order', ?, 1, ?, ?)",
                     (receipt, "RCV-%d" % r, order_id, stamp(base + timedelta(minutes=r)), s))
        for k, line in enumerate(po_lines):
            conn.execute("INSERT INTO receipt_items (id, receipt_id, line_number, sku, po_line_id, expected_quantity,"
                         " received_quantity, created_at, updated_at) VALUES (?, ?, ?, 'SKU', ?, '2', '2', ?, ?)",
                         (str(uuid.UUID(int=8 * 10 ** 9 + r * 1000 + k)), receipt, k + 1, line, s, s))
    conn.execute("COMMIT")


def rate(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def timed_rounds(fn, budget=1.0):
    """Calls per second of `fn`, repeated for about `budget` seconds."""
    fn()
    calls, start = 0, time.perf_counter()
    while time.perf_counter() - start < budget:
        fn()
        calls += 1
    return calls / (time.perf_counter() - start)


def main():
    work = tempfile.mkdtemp(prefix="payables_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    ap = shop.accounts_payable
    supplier = str(uuid.uuid4())
    base = datetime.now(timezone.utc).replace(hour=0, minute=0, second=0, microsecond=0)
    ids = seed_bills(engine_conn, supplier, BILLS, base)
    seed_bills(conn, supplier, BILLS, base)

    results = {}
    pay = ids[:PAYMENTS]
    results["pay_bill"] = (rate(lambda i: ap.pay_bill(pay[i], 100.0), PAYMENTS),
                           rate(lambda i: baseline_pay_bill(conn, pay[i], 100.0), PAYMENTS))
    engine_rows, base_rows = ap.list_bills(), baseline_list_bills(conn)
    assert len(engine_rows) == len(base_rows) == BILLS
    assert [b.id for b in engine_rows[:50]] == [str(b.id) for b in base_rows[:50]]
    results["list_bills"] = (timed_rounds(ap.list_bills) * BILLS, timed_rounds(lambda: baseline_list_bills(conn)) * BILLS)
    engine_aging, base_aging = ap.get_aging_summary(), baseline_aging(conn)
    assert [engine_aging.current, engine_aging.days_1_30, engine_aging.days_31_60, engine_aging.days_61_90,
            engine_aging.days_over_90, engine_aging.total] == base_aging
    results["aging"] = (timed_rounds(ap.get_aging_summary), timed_rounds(lambda: baseline_aging(conn)))

    match_ids = (str(uuid.uuid4()), str(uuid.uuid4()), str(uuid.uuid4()))
    seed_match(engine_conn, *match_ids, base)
    seed_match(conn, *match_ids, base)
    bill_id = match_ids[2]
    engine_match, (base_status, base_lines) = ap.three_way_match(bill_id), baseline_match(conn, bill_id)
    assert engine_match.match_status == base_status == "matched"
    assert [(l.quantity_variance, l.issues) for l in engine_match.lines] == [(q, i) for q, _, i in base_lines]
    results["match"] = (timed_rounds(lambda: ap.three_way_match(bill_id)),
                        timed_rounds(lambda: baseline_match(conn, bill_id)))

    print(f"{'operation':<46}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"pay_bill": "AccountsPayableApi.pay_bill",
              "list_bills": "list_bills (rows/s over %d bills)" % BILLS,
              "aging": "get_aging_summary (%d bills)" % BILLS,
              "match": "three_way_match (%d lines, %d receipts)" % (MATCH_LINES, MATCH_RECEIPTS)}
    for name, (engine, baseline) in results.items():
        ratio = engine / baseline
        print(f"{labels[name]:<46}{engine:>12.0f}{baseline:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
