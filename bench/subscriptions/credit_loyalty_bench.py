"""CreditApi.check_credit and Loyalty.adjust_points against the same work
through Python's sqlite3 and decimal.

On two database files with the same schema and connection settings:

- check_credit: the engine reads the customer's account (fifteen columns,
  amounts as exact decimals, instants and enumerations parsed), decides the
  verdict and hands back a CreditCheckResult with float amounts, against
  sqlite3 running the same query with the amounts in Decimal, the instants
  as datetime values, the same verdict and reason;
- adjust_points: the engine's write unit (read the balance and the lifetime
  total, test overflow and the floor of zero, update the balance, add to the
  lifetime total, insert the transaction, read it back) against the same
  statements through sqlite3 in one "BEGIN IMMEDIATE" transaction.

Goals: adjust_points at least as fast (ratio >= 1.0), check_credit at least
1.5 times as fast. Prints the rates and the ratios:

    python bench/subscriptions/credit_loyalty_bench.py [calls]
"""
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal

import kestrune_embedded as ke

CALLS = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
ACCOUNTS = 200
GOALS = {"check_credit": 1.5, "adjust_points": 1.0}
MAX_I64 = 2**63 - 1

ACCOUNT = ("SELECT id, customer_id, credit_limit, available_credit, current_balance, hold_amount, currency, status, "
           "payment_terms, risk_rating, last_review_date, next_review_date, notes, created_at, updated_at "
           "FROM credit_accounts WHERE customer_id = ?")
INSERT_ACCOUNT = (
    "INSERT INTO credit_accounts (id, customer_id, credit_limit, available_credit, current_balance, hold_amount, "
    "currency, status, payment_terms, risk_rating, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, '0', '0', 'USD', 'active', NULL, NULL, NULL, ?, ?)")
STATUSES = {"active", "suspended", "on_hold", "closed", "pending_review"}
POINTS = "SELECT points_balance, lifetime_points FROM loyalty_accounts WHERE id = ?"
SET_BALANCE = "UPDATE loyalty_accounts SET points_balance = ?, updated_at = ? WHERE id = ?"
ADD_LIFETIME = "UPDATE loyalty_accounts SET lifetime_points = lifetime_points + ? WHERE id = ?"
INSERT_TRANSACTION = ("INSERT INTO loyalty_transactions (id, account_id, points, type, reference_id, notes, "
                      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
TRANSACTION = "SELECT * FROM loyalty_transactions WHERE id = ?"
TYPES = {"earn", "redeem", "adjust", "expire", "bonus", "refund"}


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def now_text():
    return datetime.now(timezone.utc).isoformat()


def instant(text):
    return None if text is None else datetime.fromisoformat(text)


class CheckResult:
    """What the baseline check hands back, amounts as floats."""

    __slots__ = ("customer_id", "requested_amount", "approved", "requires_approval", "reason", "credit_limit",
                 "available_credit", "current_balance", "checked_at")

    def __init__(self, customer_id, requested, approved, requires_approval, reason, limit, available, balance):
        self.customer_id = customer_id
        self.requested_amount = requested
        self.approved = approved
        self.requires_approval = requires_approval
        self.reason = reason
        self.credit_limit = float(limit)
        self.available_credit = float(available)
        self.current_balance = float(balance)
        self.checked_at = datetime.now(timezone.utc)


def baseline_check(conn, customer_id, order_amount):
    customer = uuid.UUID(customer_id)
    requested = Decimal(repr(float(order_amount)))
    row = conn.execute(ACCOUNT, (str(customer),)).fetchone()
    if row is None:
        return CheckResult(customer, requested, False, True, "No credit account found", 0, 0, 0)
    uuid.UUID(row[0])
    limit, available, balance, hold = (Decimal(v) for v in row[2:6])
    if len(row[6]) != 3 or not row[6].isalpha():
        raise ValueError("currency")
    status = row[7].lower()
    if status not in STATUSES:
        raise ValueError("status")
    for text in row[10:15]:
        instant(text)
    if status != "active":
        return CheckResult(customer, requested, False, False, "Account status: " + status, limit, available, balance)
    if available >= requested:
        return CheckResult(customer, requested, True, False, None, limit, available, balance)
    return CheckResult(customer, requested, False, True,
                       "Insufficient credit: available $%s, required $%s" % (available, requested), limit, available,
                       balance)


class PointsRecord:
    """What the baseline adjustment hands back."""

    def __init__(self, row):
        self.id = str(uuid.UUID(row[0]))
        self.account_id = str(uuid.UUID(row[1]))
        self.points = row[2]
        if row[3].lower() not in TYPES:
            raise ValueError("type")
        self.transaction_type = row[3].lower()
        self.reference_id = row[4]
        self.description = row[5]
        self.created_at = datetime.fromisoformat(row[6]).isoformat()


def baseline_adjust(conn, account_id, points, transaction_type, reference_id=None, description=None):
    account = str(uuid.UUID(account_id))
    kind = transaction_type.lower()
    if kind not in TYPES:
        raise ValueError("Invalid transaction_type")
    transaction_id = str(uuid.uuid4())
    stamp = now_text()
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        row = conn.execute(POINTS, (account,)).fetchone()
        if row is None:
            raise LookupError("Record not found")
        balance, lifetime = row
        new_balance = balance + points
        if new_balance > MAX_I64 or new_balance < -MAX_I64 - 1 or (points > 0 and lifetime + points > MAX_I64):
            raise ValueError("Points adjustment overflows")
        if new_balance < 0:
            raise ValueError("Insufficient points balance")
        conn.execute(SET_BALANCE, (new_balance, stamp, account))
        if points > 0:
            conn.execute(ADD_LIFETIME, (points, account))
        conn.execute(INSERT_TRANSACTION, (transaction_id, account, points, kind, reference_id, description, stamp))
        record = PointsRecord(conn.execute(TRANSACTION, (transaction_id,)).fetchone())
        conn.execute("COMMIT")
        return record
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def seed_credit(conn, customers):
    stamp = now_text()
    conn.execute("BEGIN")
    for customer in customers:
        conn.execute(INSERT_ACCOUNT, (str(uuid.uuid4()), customer, "1000", "1000", stamp, stamp))
    conn.execute("COMMIT")


def rate(fn, n):
    start = time.perf_counter()
    for i in range(n):
        fn(i)
    elapsed = time.perf_counter() - start
    return n / elapsed if elapsed > 0 else float("inf")


def main():
    work = tempfile.mkdtemp(prefix="credit_loyalty_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    conn = connection(base_path)
    credit, loyalty = shop.credit, shop.loyalty

    customers = [str(uuid.uuid4()) for _ in range(ACCOUNTS)]
    for customer in customers:
        credit.create_credit_account(customer, 1000.0)
    seed_credit(conn, customers)
    # Every third check is over the available credit, so both verdicts are timed.
    amounts = [250.0, 999.99, 1000.01]
    engine_check = credit.check_credit(customers[0], 1000.01)
    base_check = baseline_check(conn, customers[0], 1000.01)
    assert (engine_check.approved, engine_check.reason) == (base_check.approved, base_check.reason)

    engine_accounts = [loyalty.enroll(str(uuid.uuid4()), str(uuid.uuid4())).id for _ in range(ACCOUNTS)]
    base_accounts = []
    for _ in range(ACCOUNTS):
        account_id, stamp = str(uuid.uuid4()), now_text()
        conn.execute("INSERT INTO loyalty_accounts (id, program_id, customer_id, points_balance, lifetime_points, "
                     "tier, status, created_at, updated_at) VALUES (?, ?, ?, 0, 0, 'bronze', 'active', ?, ?)",
                     (account_id, str(uuid.uuid4()), str(uuid.uuid4()), stamp, stamp))
        base_accounts.append(account_id)

    results = {
        "check_credit": (
            rate(lambda i: credit.check_credit(customers[i % ACCOUNTS], amounts[i % 3]), CALLS),
            rate(lambda i: baseline_check(conn, customers[i % ACCOUNTS], amounts[i % 3]), CALLS)),
        "adjust_points": (
            rate(lambda i: loyalty.adjust_points(engine_accounts[i % ACCOUNTS], 10, "earn", "order", None), CALLS),
            rate(lambda i: baseline_adjust(conn, base_accounts[i % ACCOUNTS], 10, "earn", "order", None), CALLS)),
    }
    assert loyalty.get_account(engine_accounts[0]).points_balance == conn.execute(
        "SELECT points_balance FROM loyalty_accounts WHERE id = ?", (base_accounts[0],)).fetchone()[0]

    print(f"{'operation':<28}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"check_credit": "CreditApi.check_credit", "adjust_points": "Loyalty.adjust_points"}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<28}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
