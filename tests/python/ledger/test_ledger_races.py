"""Month-end closes and revaluations raced on one database file by several
workers, each with its own Commerce (threads, and separate processes): the
depreciation of the period and its closing entry are booked once, no later
month is posted, the revaluation is booked once, and a caller that fails has
booked nothing that a later run would book again. Each race runs for several
rounds on a fresh file, since one interleaving proves little."""
import json
import os
import sqlite3
import subprocess
import sys
import threading
import time
from decimal import Decimal

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy
from ledger_support import new_id, now_text, seed_entry

WORKERS = 4
MARCH_END = "2024-03-31"
CLOSED_ALREADY = "Failed to close month: Validation error: Period must be open to close"


class MarchBooks:
    """A shop file with an open March 2024: sales of 1000.00 and rent of
    400.00, a euro account holding EUR 100 at a stored rate of 1.1, and a
    lathe in service since 2024-01-31 depreciating 300.00 a month over six
    months (March owes periods 1 to 3), booked in the ledger. `busy_days`
    adds that many posted cash sales of 1.00, so reading the month takes
    long enough for racing closes to overlap."""

    def __init__(self, path, retained=True, busy_days=0):
        self.path = path
        self.shop = ke.Commerce(path)
        self.gl = self.shop.general_ledger
        self.raw = sqlite3.connect(path, isolation_level=None, timeout=30)
        self.cash = self.account("1010", "Cash", "asset", "cash")
        self.sales = self.account("4010", "Sales", "revenue", "sales_revenue")
        self.rent = self.account("6000", "Rent", "expense")
        if retained:
            self.retained_earnings()
        self.account("7900", "FX gain/loss", "expense", "other_expense")
        self.euro = self.account("1900", "Euro cash", "asset", currency="EUR")
        period = self.gl.create_period("March 2024", 2024, 3, "2024-03-01", MARCH_END)
        self.gl.open_period(period.id)
        self.march = period.id
        self.post(self.cash, self.sales, "1000.00")
        self.post(self.rent, self.cash, "400.00")
        self.post(self.euro, self.cash, "100.00")
        self.shop.currency.set_rate("EUR", "USD", 1.1)
        self.busy(busy_days)

    def retained_earnings(self):
        self.account("3100", "Retained Earnings", "equity", "retained_earnings")

    def busy(self, count):
        stamp = now_text()
        entries = [(new_id(), "JE-BUSY-%06d" % n) for n in range(count)]
        self.raw.execute("BEGIN")
        self.raw.executemany(
            "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source, description,"
            " total_debits, total_credits, is_balanced, status, created_at, updated_at)"
            " VALUES (?, ?, '2024-03-20', ?, 'standard', 'manual', 'Cash sale', '1.00', '1.00', 1, 'posted', ?, ?)",
            [(entry_id, number, self.march, stamp, stamp) for entry_id, number in entries])
        self.raw.executemany(
            "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, description,"
            " debit_amount, credit_amount, currency, created_at) VALUES (?, ?, ?, ?, '', ?, ?, 'USD', ?)",
            [row for entry_id, _ in entries for row in (
                (new_id(), entry_id, 1, self.cash, "1.00", "0", stamp),
                (new_id(), entry_id, 2, self.sales, "0", "1.00", stamp))])
        self.raw.execute("COMMIT")

    def account(self, number, name, kind, sub_type=None, currency=None):
        account_id = self.gl.create_account(number, name, kind).id
        self.raw.execute("UPDATE gl_accounts SET account_sub_type = ?, currency = coalesce(?, currency) WHERE id = ?",
                         (sub_type, currency, account_id))
        return account_id

    def post(self, debit, credit, amount):
        entry = seed_entry(self.raw, self.march, [(debit, amount, "0"), (credit, "0", amount)],
                           entry_date="2024-03-10")
        self.gl.post_journal_entry(entry, "ann")

    def depreciating_lathe(self):
        stamp = now_text()
        self.raw.execute(
            "INSERT INTO gl_auto_posting_config (id, config_name, cash_account_id, accounts_receivable_account_id,"
            " inventory_account_id, accounts_payable_account_id, sales_revenue_account_id, cogs_account_id,"
            " is_active, created_at, updated_at, auto_post_depreciation, auto_post_revenue_recognition)"
            " VALUES (?, 'default', ?, ?, ?, ?, ?, ?, 1, ?, ?, 1, 0)",
            (new_id(), self.cash, self.cash, self.cash, self.cash, self.sales, self.rent, stamp, stamp))
        fa = self.shop.fixed_assets
        asset = fa.create(
            "Lathe", "machinery", "2024-01-15", "1800.00", "0.00", 6, "straight_line", in_service_date="2024-01-31",
            depreciation_expense_account_id=self.account("6100", "Depreciation", "expense", "depreciation_expense"),
            accumulated_depreciation_account_id=self.account("1590", "Accumulated depreciation", "asset",
                                                             "accumulated_depreciation"))
        fa.generate_schedule(asset.id)
        self.lathe = asset.id

    def rows(self, sql, *args):
        return self.raw.execute(sql, args).fetchall()

    def entries(self, source_type):
        return self.rows("SELECT entry_date, total_debits FROM gl_journal_entries WHERE source_document_type = ?"
                         " AND status = 'posted'", source_type)

    def close(self):
        self.raw.close()


@pytest.fixture
def fresh_books(tmp_path):
    """A new MarchBooks on a new file at every call."""
    made = []

    def make(with_lathe=True, **options):
        books = MarchBooks(migrated_copy(os.path.join(str(tmp_path), "shop%d.db" % len(made))), **options)
        if with_lathe:
            books.depreciating_lathe()
        made.append(books)
        return books

    yield make
    for books in made:
        books.close()


def race(path, call, workers=WORKERS):
    """Runs call(Commerce) on `workers` threads at once, each thread on its
    own Commerce over `path`; gives each worker's result or exception."""
    shops = [ke.Commerce(path) for _ in range(workers)]
    barrier = threading.Barrier(workers)
    outcomes = [None] * workers

    def run(n):
        barrier.wait()
        try:
            outcomes[n] = call(shops[n])
        except Exception as e:  # noqa: BLE001 - every outcome is checked below
            outcomes[n] = e

    threads = [threading.Thread(target=run, args=(n,)) for n in range(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return outcomes


def assert_march_closed_once(books):
    """The invariants of any number of closes of March, however they raced."""
    statuses = [r[0] for r in books.rows(
        "SELECT status FROM fixed_asset_depreciation_entries WHERE asset_id = ? ORDER BY period", books.lathe)]
    assert statuses == ["posted"] * 3 + ["scheduled"] * 3
    depreciation = books.entries("fixed_asset_depreciation")
    assert {date for date, _ in depreciation} == {MARCH_END}
    assert sum(Decimal(total) for _, total in depreciation) == Decimal("900.00")
    assert len(books.entries("period_close")) == 1
    assert len(books.entries("fx_revaluation")) == 1
    assert Decimal(books.rows("SELECT current_balance FROM gl_accounts WHERE id = ?", books.euro)[0][0]) == 110
    assert books.rows("SELECT status FROM gl_periods WHERE id = ?", books.march) == [("closed",)]
    # The closing entry emptied every revenue and expense account of March.
    net = {}
    for number, debit, credit in books.rows(
            "SELECT a.account_number, l.debit_amount, l.credit_amount FROM gl_journal_entry_lines l"
            " JOIN gl_journal_entries je ON je.id = l.journal_entry_id JOIN gl_accounts a ON a.id = l.account_id"
            " WHERE je.status = 'posted' AND je.period_id = ? AND a.account_type IN ('revenue', 'expense')",
            books.march):
        net[number] = net.get(number, 0) + Decimal(debit) - Decimal(credit)
    assert net and set(net.values()) == {0}, net

def test_racing_closes_book_the_month_once(fresh_books):
    for _ in range(12):
        books = fresh_books(busy_days=500)
        outcomes = race(books.path, lambda shop: shop.general_ledger.close_month(books.march))
        reports = [o for o in outcomes if isinstance(o, ke.CloseMonthReport)]
        failures = [str(o) for o in outcomes if not isinstance(o, ke.CloseMonthReport)]
        # One close wins; the others find the period closed, as they would in turn.
        assert len(reports) == 1 and failures == [CLOSED_ALREADY] * (WORKERS - 1), failures
        assert reports[0].period_status == "closed"
        assert len(books.entries("period_close")) == 1
        assert_march_closed_once(books)


def test_racing_reruns_of_a_close_that_failed_late_book_nothing_twice(fresh_books):
    for _ in range(10):
        books = fresh_books(retained=False, busy_days=2000)
        with pytest.raises(RuntimeError) as e:
            books.gl.close_month(books.march)
        assert str(e.value) == "Failed to close month: Validation error: Retained earnings account not found"
        # The depreciation and the revaluation stay booked, the period open.
        assert len(books.entries("fixed_asset_depreciation")) == 1 and len(books.entries("fx_revaluation")) == 1
        books.retained_earnings()
        outcomes = race(books.path, lambda shop: shop.general_ledger.close_month(books.march))
        reports = [o for o in outcomes if isinstance(o, ke.CloseMonthReport)]
        assert len(reports) == 1, outcomes
        assert [str(o) for o in outcomes if o not in reports] == [CLOSED_ALREADY] * (WORKERS - 1)
        only = reports[0]
        assert (only.depreciation.entry_count, only.fx_revaluation.entry_count) == (0, 0)
        assert_march_closed_once(books)


CLOSE_IN_A_PROCESS = """
import json, sys, time
import kestrune_embedded as ke
path, period, start_at = sys.argv[1], sys.argv[2], float(sys.argv[3])
shop = ke.Commerce(path)
time.sleep(max(0.0, start_at - time.time()))
try:
    report = shop.general_ledger.close_month(period)
    print(json.dumps(["ok", report.depreciation.entry_count, report.period_status]))
except RuntimeError as e:
    print(json.dumps(["error", str(e)]))
"""


def test_closes_racing_from_separate_processes_book_the_month_once(fresh_books):
    for _ in range(3):
        books = fresh_books(busy_days=2000)
        start_at = time.time() + 2.0
        workers = [subprocess.Popen([sys.executable, "-c", CLOSE_IN_A_PROCESS, books.path, books.march,
                                     repr(start_at)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                   for _ in range(3)]
        outcomes = []
        for worker in workers:
            out, err = worker.communicate(timeout=120)
            assert worker.returncode == 0, err
            outcomes.append(json.loads(out))
        assert sorted(o[0] for o in outcomes) == ["error", "error", "ok"], outcomes
        assert [o[1] for o in outcomes if o[0] == "error"] == [CLOSED_ALREADY] * 2
        assert_march_closed_once(books)


def adjustments(result):
    return [(Decimal(line.carrying_value), Decimal(line.adjustment)) for line in result.lines]


def test_racing_revaluations_book_the_adjustment_once(fresh_books):
    for _ in range(20):
        books = fresh_books(with_lathe=False)
        outcomes = race(books.path, lambda shop: shop.general_ledger.revalue("2024-03-15"))
        assert all(isinstance(o, ke.RevaluationResult) for o in outcomes), outcomes
        booked = [o for o in outcomes if o.journal_entry is not None]
        assert len(booked) == 1
        assert adjustments(booked[0]) == [(100, 10)]
        # The others saw the adjustment carried, as a second run in sequence does.
        for other in outcomes:
            if other is not booked[0]:
                assert adjustments(other) == [(110, 0)]
        assert len(books.entries("fx_revaluation")) == 1
        assert Decimal(books.rows("SELECT current_balance FROM gl_accounts WHERE id = ?", books.euro)[0][0]) == 110
