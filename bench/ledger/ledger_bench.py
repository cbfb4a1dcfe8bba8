"""GeneralLedgerApi and FixedAssets against the same work through Python's
sqlite3 and decimal.

On two database files made by Commerce (same schema and connection settings),
seeded row for row alike through sqlite3 with 2,000 active accounts (400 of
each type), an open period, 25,000 posted four-line entries (100,000 lines, of
which 50,000 on revenue and expense accounts, dated over the last year; the
balances those lines make) and 2,000 four-line drafts dated today, then
checkpointed and vacuumed:

- post_journal_entry: each draft posted (the entry and its lines read, the
  draft checked, its period's status read, four accounts read and their
  balances moved by the sign of their type, the status written, the
  "ledger.journal_entry_posted.v1" outbox row, in one "BEGIN IMMEDIATE"
  transaction, then the entry and its lines read back) against sqlite3
  running those statements, the amounts in Decimal and the payload through
  json.dumps(sort_keys=True). No Python method creates a journal entry, so
  the drafts are seeded and only the posting is timed;
- get_trial_balance: the 2,000 active posting accounts, each balance in its
  normal side's column, both totals, against sqlite3 reading the same rows
  into Decimal;
- income statement over the year (50,000 posted lines summed per account)
  and the arithmetic of a 1,200-month depreciation schedule (straight line,
  and declining balance at 0.5% a month, cents rounded half to even, no row
  stored): no Python method runs either, so the engine side is
  GeneralLedgerRepository::get_income_statement and
  compute_depreciation_entries, timed by the native program
  bench_ledger_native_bench (bench/ledger/ledger_native_bench.cpp, built with
  -DKESTRUNE_BENCH=ON, as scripts/setup.sh does) on this same engine file,
  and shown only when that program is found (see NATIVE below). The statement's baseline is the
  faster of the engine's statement with a Python decimal_sum aggregate and a
  plain per-line SELECT summed into Decimal per account; the schedule's is
  the same loop in Decimal;
- generate_schedule: the same 1,200-month schedules computed and their rows
  replacing the asset's, in one transaction, against the same computation in
  Decimal and the same statements (rows through executemany). Both sides
  write the same 1,200 rows, which take most of either's time;
- get_schedule: the asset and its 1,200 rows read back, against sqlite3
  reading them into Decimal.

Goals: post_journal_entry at least as fast (ratio >= 1.0), trial balance
and income statement 1.5 times as fast, the schedules 3 times as fast.
Engine (or native program) and baseline run in alternating chunks, so a
busy machine slows both alike. Prints the rates and the ratios:

    python bench/ledger/ledger_bench.py [drafts] [rounds]
"""
import glob
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid
from datetime import date, datetime, timedelta, timezone
from decimal import ROUND_HALF_EVEN, Decimal, getcontext

import kestrune_embedded as ke

DRAFTS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
ACCOUNTS_PER_TYPE = 400
POSTED_ENTRIES = 25_000
SCHEDULE_MONTHS = 1200
CHUNKS = 4
GOALS = {"post": 1.0, "trial_balance": 1.5, "income_statement": 1.5, "compute": 3.0, "generate": 3.0,
         "get_schedule": 3.0}
CENT = Decimal("0.01")
TYPES = ("asset", "liability", "equity", "revenue", "expense")
CREDIT_NORMAL = {"liability", "equity", "revenue"}
# The native half: bench_ledger_native_bench from a build with
# -DKESTRUNE_BENCH=ON; KESTRUNE_LEDGER_NATIVE names it, else it is looked for
# beside the extension module (a build directory on PYTHONPATH), then in the
# build directories of scripts/setup.sh.
NATIVE_NAME = "bench_ledger_native_bench"
NATIVE = os.environ.get("KESTRUNE_LEDGER_NATIVE") or next(
    (path for path in [os.path.join(os.path.dirname(os.path.abspath(ke.__file__)), NATIVE_NAME)] + sorted(
        glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "*", NATIVE_NAME)))
     if os.access(path, os.X_OK)), NATIVE_NAME)

ACCOUNT_BY_ID = (
    "SELECT id, account_number, name, description, account_type, account_sub_type, parent_account_id, is_header, "
    "is_posting, normal_balance, currency, status, current_balance, created_at, updated_at FROM gl_accounts "
    "WHERE id = ?1")
ENTRY_BY_ID = (
    "SELECT id, entry_number, entry_date, period_id, entry_type, source, source_document_type, source_document_id, "
    "description, total_debits, total_credits, is_balanced, status, posted_at, posted_by, reversed_entry_id, "
    "reversing_entry_id, created_at, updated_at FROM gl_journal_entries WHERE id = ?1")
LINES = (
    "SELECT id, journal_entry_id, line_number, account_id, account_number, account_name, description, "
    "debit_amount, credit_amount, currency, reference_type, reference_id, created_at FROM gl_journal_entry_lines "
    "WHERE journal_entry_id = ?1 ORDER BY line_number")
PERIOD_STATUS = "SELECT status FROM gl_periods WHERE id = ?1"
SET_BALANCE = "UPDATE gl_accounts SET current_balance = ?1 WHERE id = ?2"
MARK_POSTED = ("UPDATE gl_journal_entries SET status = 'posted', posted_at = ?1, posted_by = ?2 "
               "WHERE id = ?3 AND status = 'draft'")
INSERT_OUTBOX = (
    "INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, command_id, "
    "idempotency_key, principal_type, principal_id, correlation_id, causation_id, created_at, "
    "published_at, attempts, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
TRIAL_BALANCE = (
    "SELECT a.id, a.account_number, a.name, a.account_type, a.normal_balance, a.current_balance FROM gl_accounts a "
    "WHERE a.is_posting = 1 AND a.status = 'active' ORDER BY a.account_number")
INCOME_STATEMENT = (
    "SELECT a.id, a.account_number, a.name, a.account_type, a.account_sub_type, decimal_sum(l.debit_amount) as "
    "total_debits, decimal_sum(l.credit_amount) as total_credits FROM gl_accounts a LEFT JOIN gl_journal_entry_lines "
    "l ON a.id = l.account_id LEFT JOIN gl_journal_entries je ON l.journal_entry_id = je.id WHERE a.is_posting = 1 "
    "AND a.status = 'active' AND a.account_type IN ('revenue', 'expense') AND (je.status IN ('posted', 'reversed') "
    "OR je.id IS NULL) AND (je.entry_date >= ?1 AND je.entry_date <= ?2 OR je.id IS NULL) GROUP BY a.id ORDER BY "
    "a.account_number")
STATEMENT_ACCOUNTS = (
    "SELECT id, account_number, name, account_type, account_sub_type FROM gl_accounts WHERE is_posting = 1 "
    "AND status = 'active' AND account_type IN ('revenue', 'expense') ORDER BY account_number")
STATEMENT_LINES = (
    "SELECT l.account_id, l.debit_amount, l.credit_amount FROM gl_journal_entry_lines l JOIN gl_journal_entries je "
    "ON l.journal_entry_id = je.id JOIN gl_accounts a ON a.id = l.account_id WHERE a.account_type IN ('revenue', "
    "'expense') AND je.status IN ('posted', 'reversed') AND je.entry_date >= ?1 AND je.entry_date <= ?2")
ASSET_BY_ID = "SELECT * FROM fixed_assets WHERE id = ?"
COUNT_POSTED = "SELECT COUNT(*) FROM fixed_asset_depreciation_entries WHERE asset_id = ? AND status = 'posted'"
DELETE_SCHEDULE = "DELETE FROM fixed_asset_depreciation_entries WHERE asset_id = ?"
INSERT_SCHEDULE = ("INSERT INTO fixed_asset_depreciation_entries (asset_id, period, amount, accumulated, book_value, "
                   "status) VALUES (?, ?, ?, ?, ?, ?)")
SCHEDULE_ROWS = "SELECT * FROM fixed_asset_depreciation_entries WHERE asset_id = ? ORDER BY period"


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def rfc3339(moment=None):
    return (moment or datetime.now(timezone.utc)).isoformat(timespec="microseconds")


def round_cents(value):
    return value.quantize(CENT, rounding=ROUND_HALF_EVEN)


class Record:
    def __init__(self, **values):
        self.__dict__.update(values)


# ---- seeding (the same rows on both files) ----

def seed(path, today):
    """Accounts, an open period, posted history and drafts; gives the draft ids
    and the period's dates. Every id comes from a seeded generator, so both
    files hold the same rows."""
    rng = random.Random(2024)
    new_id = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4))  # noqa: E731
    stamp = rfc3339()
    conn = connection(path)
    conn.execute("BEGIN")
    accounts = {kind: [] for kind in TYPES}
    for t, kind in enumerate(TYPES):
        for n in range(ACCOUNTS_PER_TYPE):
            accounts[kind].append((new_id(), "%d%05d" % (t + 1, n), "%s %d" % (kind.title(), n)))
    period_id = new_id()
    start, end = today - timedelta(days=400), today + timedelta(days=30)
    conn.execute("INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status,"
                 " created_at, updated_at) VALUES (?, 'Bench year', ?, 1, ?, ?, 'open', ?, ?)",
                 (period_id, start.year, str(start), str(end), stamp, stamp))
    balances = {}
    entry_rows, line_rows = [], []

    def add_entry(entry_date, status, posted_at):
        entry_id = new_id()
        cents = [rng.randint(100, 500_000) for _ in range(2)]
        split = rng.randint(1, cents[0] + cents[1] - 1)
        lines = [("asset", cents[0], 0), ("expense", cents[1], 0),
                 ("revenue", 0, split), ("liability", 0, cents[0] + cents[1] - split)]
        total = Decimal(cents[0] + cents[1]) / 100
        entry_rows.append((entry_id, "JE-%s" % entry_id, str(entry_date), period_id, "Bench entry", str(total),
                           str(total), status, posted_at, "seed" if posted_at else None, stamp, stamp))
        for number, (kind, debit, credit) in enumerate(lines, start=1):
            account_id, account_number, name = rng.choice(accounts[kind])
            debit, credit = Decimal(debit) / 100, Decimal(credit) / 100
            line_rows.append((new_id(), entry_id, number, account_id, account_number, name, str(debit), str(credit),
                              stamp))
            if status == "posted":
                change = credit - debit if kind in CREDIT_NORMAL else debit - credit
                balances[account_id] = balances.get(account_id, Decimal(0)) + change
        return entry_id

    for _ in range(POSTED_ENTRIES):
        add_entry(today - timedelta(days=rng.randint(1, 360)), "posted", stamp)
    drafts = [add_entry(today, "draft", None) for _ in range(DRAFTS)]
    conn.executemany(
        "INSERT INTO gl_accounts (id, account_number, name, account_type, normal_balance, current_balance,"
        " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        [(a, number, name, kind, "credit" if kind in CREDIT_NORMAL else "debit", str(balances.get(a, Decimal(0))),
          stamp, stamp) for kind in TYPES for a, number, name in accounts[kind]])
    conn.executemany(
        "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source, description,"
        " total_debits, total_credits, is_balanced, status, posted_at, posted_by, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, 'standard', 'manual', ?, ?, ?, 1, ?, ?, ?, ?, ?)", entry_rows)
    conn.executemany(
        "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, account_number,"
        " account_name, description, debit_amount, credit_amount, currency, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, 'USD', ?)", line_rows)
    conn.execute("COMMIT")
    return conn, drafts, (today - timedelta(days=365), today)


def settle(conn):
    conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    conn.execute("VACUUM")
    conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")


# ---- the baseline ----

def baseline_post(conn, entry_id, posted_by):
    posted_at = rfc3339()
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        entry = conn.execute(ENTRY_BY_ID, (entry_id,)).fetchone()
        if entry is None:
            raise LookupError("Not found")
        lines = [(row[3], Decimal(row[7]), Decimal(row[8])) for row in conn.execute(LINES, (entry_id,))]
        if entry[12] != "draft" or not lines:
            raise ValueError("Only draft entries can be posted")
        debits = credits = Decimal(0)
        for _, debit, credit in lines:
            if not ((debit > 0 and credit == 0) or (debit == 0 and credit > 0)):
                raise ValueError("Journal line is not single-sided")
            debits += debit
            credits += credit
        if Decimal(entry[9]) != debits or Decimal(entry[10]) != credits or debits != credits:
            raise ValueError("Journal entry is unbalanced")
        period = conn.execute(PERIOD_STATUS, (entry[3],)).fetchone()
        if period is None or period[0] != "open":
            raise ValueError("Period is not open for posting")
        for account_id, debit, credit in lines:
            account = conn.execute(ACCOUNT_BY_ID, (account_id,)).fetchone()
            if account is None:
                raise LookupError("Not found")
            change = credit - debit if account[4] in CREDIT_NORMAL else debit - credit
            conn.execute(SET_BALANCE, (str(Decimal(account[12]) + change), account_id))
        if conn.execute(MARK_POSTED, (posted_at, posted_by, entry_id)).rowcount == 0:
            raise ValueError("Journal entry was modified concurrently")
        payload = {"journal_entry_id": entry_id, "entry_number": entry[1], "source": entry[5],
                   "total_debits": str(debits), "total_credits": str(credits), "line_count": len(lines),
                   "posted_by": posted_by, "status": "posted"}
        conn.execute(INSERT_OUTBOX, (str(uuid.uuid4()), "ledger.journal_entry_posted.v1", "journal_entry", entry_id,
                                     json.dumps(payload, sort_keys=True, separators=(",", ":")), None, None, None,
                                     None, None, None, rfc3339(), None, 0, None))
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    entry = conn.execute(ENTRY_BY_ID, (entry_id,)).fetchone()
    lines = conn.execute(LINES, (entry_id,)).fetchall()
    return Record(id=entry[0], entry_number=entry[1], description=entry[8], status=entry[12].title(),
                  entry_date=entry[2], lines=lines)


def baseline_trial_balance(conn):
    debits = credits = Decimal(0)
    lines = []
    for account_id, number, name, kind, side, balance in conn.execute(TRIAL_BALANCE):
        if kind not in TYPES or side not in ("debit", "credit"):
            raise ValueError("unreadable account " + number)
        balance = Decimal(balance)
        if side == "debit":
            debits += balance
            lines.append((account_id, number, name, kind, balance, Decimal(0)))
        else:
            credits += balance
            lines.append((account_id, number, name, kind, Decimal(0), balance))
    return Record(total_debits=debits, total_credits=credits, is_balanced=debits == credits, lines=lines)


class DecimalSum:
    """decimal_sum as a Python aggregate: NULLs skipped, "0" for none."""

    def __init__(self):
        self.total = Decimal(0)

    def step(self, value):
        if value is not None:
            self.total += Decimal(value)

    def finalize(self):
        return str(self.total)


def statement_from(rows):
    revenue, expenses = [], []
    total_revenue = total_expenses = Decimal(0)
    for account_id, number, name, kind, sub_type, debits, credits in rows:
        amount = credits - debits if kind == "revenue" else debits - credits
        if amount == 0:
            continue
        if kind == "revenue":
            total_revenue += amount
            revenue.append((account_id, number, name, sub_type, amount))
        else:
            total_expenses += amount
            expenses.append((account_id, number, name, sub_type, amount))
    return Record(revenue=revenue, expenses=expenses, total_revenue=total_revenue, total_expenses=total_expenses,
                  net_income=total_revenue - total_expenses)


def baseline_income_aggregate(conn, start, end):
    """The engine's statement, decimal_sum running in Python."""
    return statement_from((row[0], row[1], row[2], row[3], row[4], Decimal(row[5]), Decimal(row[6]))
                          for row in conn.execute(INCOME_STATEMENT, (str(start), str(end))))


def baseline_income_lines(conn, start, end):
    """The accounts, then every counted line summed into Decimal per account."""
    sums = {}
    for account_id, debit, credit in conn.execute(STATEMENT_LINES, (str(start), str(end))):
        pair = sums.get(account_id)
        if pair is None:
            sums[account_id] = [Decimal(debit), Decimal(credit)]
        else:
            pair[0] += Decimal(debit)
            pair[1] += Decimal(credit)
    zero = (Decimal(0), Decimal(0))
    return statement_from((a, number, name, kind, sub_type, *sums.get(a, zero))
                          for a, number, name, kind, sub_type in conn.execute(STATEMENT_ACCOUNTS))


def load_asset(conn, asset_id):
    row = conn.execute(ASSET_BY_ID, (asset_id,)).fetchone()
    if row is None:
        raise LookupError("Not found")
    method = json.loads(row[9])
    return Record(id=row[0], asset_number=row[1], name=row[2], category=row[4],
                  acquisition_date=date.fromisoformat(row[5]), acquisition_cost=Decimal(row[6]),
                  salvage_value=Decimal(row[7]), useful_life_months=row[8], method=method["method"],
                  rate=Decimal(method["rate"]) if "rate" in method else None, status=row[10],
                  accumulated_depreciation=Decimal(row[16]), currency=row[17])


def compute_schedule(asset):
    base = asset.acquisition_cost - asset.salvage_value
    months = asset.useful_life_months
    if months == 0 or months > SCHEDULE_MONTHS or base <= 0:
        raise ValueError("no time-based schedule")
    share = round_cents(base / months)
    entries = []
    accumulated = Decimal(0)
    for period in range(1, months + 1):
        remaining = base - accumulated
        if period == months:
            raw = remaining
        elif asset.method == "straight_line":
            raw = share
        else:
            raw = round_cents((asset.acquisition_cost - accumulated) * asset.rate)
        amount = round_cents(max(min(raw, remaining), Decimal(0)))
        accumulated += amount
        entries.append((period, amount, accumulated, asset.acquisition_cost - accumulated, "scheduled"))
    return entries, base


def baseline_generate(conn, asset_id):
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        asset = load_asset(conn, asset_id)
        if conn.execute(COUNT_POSTED, (asset_id,)).fetchone()[0] > 0:
            raise ValueError("cannot regenerate a schedule with posted depreciation entries")
        entries, base = compute_schedule(asset)
        conn.execute(DELETE_SCHEDULE, (asset_id,))
        conn.executemany(INSERT_SCHEDULE, ((asset_id, p, str(a), str(acc), str(b), s)
                                           for p, a, acc, b, s in entries))
        conn.execute("COMMIT")
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    return Record(asset_id=asset_id, method=asset.method, entries=entries, total_depreciation=base)


def baseline_get_schedule(conn, asset_id):
    asset = load_asset(conn, asset_id)
    entries = [(row[1], Decimal(row[2]), Decimal(row[3]), Decimal(row[4]), row[5])
               for row in conn.execute(SCHEDULE_ROWS, (asset_id,))]
    return Record(asset_id=asset_id, method=asset.method, entries=entries,
                  total_depreciation=sum((e[1] for e in entries), Decimal(0)))


# ---- timing ----

def alternate(engine_fn, base_fn, n):
    """Calls engine_fn(i) and base_fn(i) for i < n in CHUNKS alternating
    chunks; gives each side's calls per second."""
    spent = [0.0, 0.0]
    step = max(1, n // CHUNKS)
    for start in range(0, n, step):
        for side, fn in enumerate((engine_fn, base_fn)):
            t = time.perf_counter()
            for i in range(start, min(n, start + step)):
                fn(i)
            spent[side] += time.perf_counter() - t
    return n / spent[0], n / spent[1]


def native_figures(path, start, end, rounds):
    """The native program's "key value" lines, or {} without it."""
    if not os.access(NATIVE, os.X_OK):
        return {}
    out = subprocess.run([NATIVE, path, str(start), str(end), str(rounds)], check=True, capture_output=True,
                         text=True).stdout
    return dict(re.findall(r"^(\S+) (\S+)$", out, re.M))


def main():
    getcontext().prec = 28
    work = tempfile.mkdtemp(prefix="ledger_bench_")
    try:
        run(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(work):
    today = datetime.now(timezone.utc).date()
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    base_shop = ke.Commerce(base_path)
    engine_conn, engine_drafts, (start, end) = seed(engine_path, today)
    conn, base_drafts, _ = seed(base_path, today)
    assert engine_drafts == base_drafts
    gl, fa = shop.general_ledger, shop.fixed_assets
    assets = {}
    for method, rate in (("straight_line", None), ("declining_balance", "0.005")):
        args = ("Warehouse", "building", str(today), "1234567.89", "1000.00", SCHEDULE_MONTHS, method)
        assets[method] = (fa.create(*args, declining_balance_rate=rate).id,
                          base_shop.fixed_assets.create(*args, declining_balance_rate=rate).id)
    for c in (engine_conn, conn):
        settle(c)

    results = {}
    tb = gl.get_trial_balance()
    base_tb = baseline_trial_balance(conn)
    assert tb.is_balanced and base_tb.is_balanced and tb.total_debits == float(base_tb.total_debits)
    results["trial_balance"] = alternate(lambda _: gl.get_trial_balance(), lambda _: baseline_trial_balance(conn),
                                         ROUNDS)

    conn.create_aggregate("decimal_sum", 1, DecimalSum)
    by_aggregate, by_lines = baseline_income_aggregate(conn, start, end), baseline_income_lines(conn, start, end)
    assert by_aggregate.net_income == by_lines.net_income and len(by_lines.revenue) == ACCOUNTS_PER_TYPE
    counted = conn.execute("SELECT COUNT(*) FROM (" + STATEMENT_LINES + ")", (str(start), str(end))).fetchone()[0]
    # The native program runs in CHUNKS calls, each followed by a chunk of
    # every baseline it is compared with, so that load on the machine falls
    # on both alike.
    computed = {method: load_asset(conn, base_id) for method, (_, base_id) in assets.items()}
    baselines = {"lines": lambda: baseline_income_lines(conn, start, end),
                 "aggregate": lambda: baseline_income_aggregate(conn, start, end)}
    baselines.update({method: (lambda a=a: compute_schedule(a)) for method, a in computed.items()})
    chunk = max(1, ROUNDS // CHUNKS)
    spent = dict.fromkeys(baselines, 0.0)
    native_runs = []
    for _ in range(CHUNKS):
        figures = native_figures(engine_path, start, end, chunk)
        if figures:
            native_runs.append(figures)
        for key, fn in baselines.items():
            t = time.perf_counter()
            for _ in range(chunk):
                fn()
            spent[key] += time.perf_counter() - t
    base_rate = {key: CHUNKS * chunk / seconds for key, seconds in spent.items()}

    def native_rate(key):
        return len(native_runs) / sum(1 / float(run[key]) for run in native_runs) if native_runs else None

    if native_runs:
        assert Decimal(native_runs[0]["income_statement_net"]) == by_lines.net_income, "income statements differ"
        for method, asset in computed.items():
            assert Decimal(native_runs[0]["schedule_%s_book_sum" % method]) == sum(
                e[3] for e in compute_schedule(asset)[0]), method + " schedule arithmetic differs"
    per_line, per_aggregate = base_rate["lines"], base_rate["aggregate"]
    results["income_statement"] = (native_rate("income_statement_per_s"), max(per_line, per_aggregate))
    for method in computed:
        results["compute " + method] = (native_rate("schedule_%s_per_s" % method), base_rate[method])

    for method, (engine_id, base_id) in assets.items():
        schedule = fa.generate_schedule(engine_id)
        mine = baseline_generate(conn, base_id)
        assert [(e.period, e.amount, e.accumulated, e.book_value) for e in schedule.entries] == [
            (p, str(a), str(acc), str(b)) for p, a, acc, b, _ in mine.entries], method + " schedules differ"
        results["generate " + method] = alternate(lambda _: fa.generate_schedule(engine_id),
                                                  lambda _: baseline_generate(conn, base_id), ROUNDS)
    engine_id, base_id = assets["declining_balance"]
    assert len(fa.get_schedule(engine_id).entries) == len(baseline_get_schedule(conn, base_id).entries)
    results["get_schedule"] = alternate(lambda _: fa.get_schedule(engine_id),
                                        lambda _: baseline_get_schedule(conn, base_id), ROUNDS)

    posted = gl.post_journal_entry(engine_drafts[0], "bench")
    mine = baseline_post(conn, base_drafts[0], "bench")
    assert (posted.status, posted.entry_number) == (mine.status, mine.entry_number) == ("Posted",
                                                                                         "JE-" + base_drafts[0])
    results["post"] = alternate(lambda i: gl.post_journal_entry(engine_drafts[i + 1], "bench"),
                                lambda i: baseline_post(conn, base_drafts[i + 1], "bench"), DRAFTS - 1)
    after = {a.account_number: a.current_balance for a in gl.list_accounts()}
    mine = {number: float(Decimal(balance)) for number, balance in
            conn.execute("SELECT account_number, current_balance FROM gl_accounts ORDER BY account_number LIMIT 500")}
    assert after == mine, "balances differ after posting"

    print("%d accounts, %d posted lines (%d in the income statement), %d drafts, %d rounds"
          % (len(TYPES) * ACCOUNTS_PER_TYPE, POSTED_ENTRIES * 4, counted, DRAFTS, ROUNDS))
    print(f"{'operation':<42}{'engine/s':>10}{'sqlite3/s':>11}{'ratio':>8}  goal")
    labels = {"post": "post_journal_entry (4 lines)", "trial_balance": "get_trial_balance (2,000 accounts)",
              "income_statement": "income statement (native engine)",
              "compute straight_line": "schedule arithmetic (straight, native)",
              "compute declining_balance": "schedule arithmetic (declining, native)",
              "generate straight_line": "generate_schedule (straight line)",
              "generate declining_balance": "generate_schedule (declining)",
              "get_schedule": "get_schedule (1,200 rows)"}
    for name in ("post", "trial_balance", "income_statement", "compute straight_line", "compute declining_balance",
                 "generate straight_line", "generate declining_balance", "get_schedule"):
        engine, base = results[name]
        goal = GOALS[name.split()[0]]
        if engine is None:
            print(f"{labels[name]:<42}{'n/a':>10}{base:>11.1f}{'':>8}  >= {goal:.1f}  not run: no {NATIVE}")
            continue
        ratio = engine / base
        print(f"{labels[name]:<42}{engine:>10.1f}{base:>11.1f}{ratio:>8.2f}  >= {goal:.1f}  "
              + ("met" if ratio >= goal else "MISSED"))
    print("income statement baseline: per-line SELECT %.1f/s, Python decimal_sum aggregate %.1f/s"
          % (per_line, per_aggregate))


if __name__ == "__main__":
    main()
