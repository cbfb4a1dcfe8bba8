"""GeneralLedgerApi.close_month on a database file: the four steps in order
with their texts and statuses, skips and their reasons, warnings, dry runs
that write nothing, month-end due dates, reruns, and runs over more items
than one list page holds. Revenue contracts, drafts, the auto-posting
configuration and account sub types are seeded with plain SQL."""
import json
from decimal import Decimal

import pytest

import kestrune_embedded as ke
from ledger_support import new_id, now_text, seed_entry
from text_signatures import METHODS

STEP_NAMES = ("depreciation", "revenue_recognition", "fx_revaluation", "period_close")
NO_DEPRECIATION_EXPENSE = (
    "Validation error: auto-post depreciation requires a depreciation_expense account on the asset or in the chart"
    " of accounts"
)


class Books:
    """A small ledger (cash, sales, rent, retained earnings), an open period
    for March 2024, and ways to add what a month end works on."""

    def __init__(self, commerce, raw):
        self.gl, self.fa, self.raw = commerce.general_ledger, commerce.fixed_assets, raw
        self.periods = 0
        self.cash = self.account("1010", "Cash", "asset", "cash")
        self.sales = self.account("4010", "Sales", "revenue", "sales_revenue")
        self.rent = self.account("6000", "Rent", "expense")
        self.retained = self.account("3100", "Retained Earnings", "equity", "retained_earnings")
        self.march = self.period()

    def account(self, number, name, kind, sub_type=None, currency=None):
        account_id = self.gl.create_account(number, name, kind).id
        if sub_type:
            self.raw.execute("UPDATE gl_accounts SET account_sub_type = ? WHERE id = ?", (sub_type, account_id))
        if currency:
            self.raw.execute("UPDATE gl_accounts SET currency = ? WHERE id = ?", (currency, account_id))
        return account_id

    def period(self, start="2024-03-01", end="2024-03-31", name="March 2024", status="open"):
        self.periods += 1
        period = self.gl.create_period(name, int(start[:4]), self.periods, start, end)
        if status != "future":
            self.gl.open_period(period.id)
        if status in ("closed", "locked"):
            self.raw.execute("UPDATE gl_periods SET status = ? WHERE id = ?", (status, period.id))
        return period.id

    def post(self, debit, credit, amount, day="2024-03-10", period=None, status=None):
        entry = seed_entry(self.raw, period or self.march, [(debit, amount, "0"), (credit, "0", amount)],
                           entry_date=day)
        if status is None:
            self.gl.post_journal_entry(entry, "ann")
        else:
            self.raw.execute("UPDATE gl_journal_entries SET status = ? WHERE id = ?", (status, entry))
        return entry

    def activity(self):
        """Sales of 1000.00 and rent of 400.00 in March."""
        self.post(self.cash, self.sales, "1000.00")
        self.post(self.rent, self.cash, "400.00", day="2024-03-12")

    def asset(self, in_service="2024-01-31", schedule=True, **accounts):
        """1000.00 less 100.00 salvage over three months: 300.00 a month."""
        asset = self.fa.create("Lathe", "machinery", "2024-01-15", "1000.00", "100.00", 3, "straight_line",
                               in_service_date=in_service, **accounts)
        if schedule:
            self.fa.generate_schedule(asset.id)
        return asset

    def depreciation_accounts(self):
        return dict(
            depreciation_expense_account_id=self.account("6100", "Depreciation", "expense", "depreciation_expense"),
            accumulated_depreciation_account_id=self.account("1590", "Accumulated depreciation", "asset",
                                                             "accumulated_depreciation"),
        )

    def contract(self, entries, status="active", number=None, stamp=None):
        """One contract with one obligation whose schedule rows are
        (period_start, amount[, status]); gives (contract_number, obligation id)."""
        contract_id, obligation_id = new_id(), new_id()
        number = number or "RC-" + contract_id[:8]
        stamp = stamp or now_text()
        total = str(sum(float(e[1]) for e in entries))
        self.raw.execute(
            "INSERT INTO revenue_contracts (id, contract_number, customer_id, transaction_price, currency, status,"
            " effective_date, created_at, updated_at) VALUES (?, ?, ?, ?, 'USD', ?, '2024-01-01', ?, ?)",
            (contract_id, number, new_id(), total, status, stamp, stamp))
        method = json.dumps({"method": "ratable_over_time", "start": "2024-01-01", "end": "2024-12-31"})
        self.raw.execute(
            "INSERT INTO performance_obligations (id, contract_id, description, allocated_amount, recognition_method,"
            " recognized_amount, created_at, updated_at) VALUES (?, ?, 'Support', ?, ?, '0', ?, ?)",
            (obligation_id, contract_id, total, method, stamp, stamp))
        for period, entry in enumerate(entries, start=1):
            self.raw.execute(
                "INSERT INTO revenue_schedule_entries (obligation_id, period, period_start, amount, status)"
                " VALUES (?, ?, ?, ?, ?)", (obligation_id, period, entry[0], entry[1], *(entry[2:] or ("deferred",))))
        return number, obligation_id

    def auto_posting(self, depreciation=False, revenue=False, unearned=True):
        unearned_id = self.account("2400", "Deferred revenue", "liability", "unearned_revenue") if unearned else None
        stamp = now_text()
        self.raw.execute(
            "INSERT INTO gl_auto_posting_config (id, config_name, cash_account_id, accounts_receivable_account_id,"
            " inventory_account_id, accounts_payable_account_id, unearned_revenue_account_id,"
            " sales_revenue_account_id, cogs_account_id, is_active, created_at, updated_at, auto_post_depreciation,"
            " auto_post_revenue_recognition) VALUES (?, 'default', ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)",
            (new_id(), self.cash, self.cash, self.cash, self.cash, unearned_id, self.sales, self.rent, stamp, stamp,
             int(depreciation), int(revenue)))

    def foreign_accounts(self, count, gain_loss=False):
        for n in range(count):
            self.account("1%d00" % (n + 2), "Euro account %d" % n, "asset", currency="EUR")
        if gain_loss:
            self.account("7900", "FX gain/loss", "expense", "other_expense")

    def scalar(self, sql, *args):
        return self.raw.execute(sql, args).fetchone()[0]

    def depreciation_statuses(self, asset_id):
        return [r[0] for r in self.raw.execute(
            "SELECT status FROM fixed_asset_depreciation_entries WHERE asset_id = ? ORDER BY period", (asset_id,))]

    def revenue_statuses(self, obligation_id):
        return [r[0] for r in self.raw.execute(
            "SELECT status FROM revenue_schedule_entries WHERE obligation_id = ? ORDER BY period", (obligation_id,))]

    def entries_of(self, source_type):
        return self.raw.execute(
            "SELECT entry_date, status, total_debits FROM gl_journal_entries WHERE source_document_type = ?"
            " ORDER BY entry_date", (source_type,)).fetchall()


@pytest.fixture
def books(commerce, raw):
    return Books(commerce, raw)


def step_values(step):
    return step.status, step.entry_count, step.total_amount, step.warnings


def all_steps(report):
    return [step_values(getattr(report, name)) for name in STEP_NAMES]


# ---- surface ---------------------------------------------------------------


def test_signature_doc_and_place_in_the_method_table():
    method = ke.GeneralLedgerApi.close_month
    assert method.__text_signature__ == METHODS["GeneralLedgerApi"]["close_month"]
    assert method.__doc__ == (
        "Close the month: post scheduled depreciation, recognize revenue\n"
        "through period end, revalue foreign-currency balances, then run the\n"
        "period close (closing entries + close period).\n\n"
        "Pass `dry_run=True` to compute per-step counts and amounts without\n"
        "writing anything.")
    names = [n for n in vars(ke.GeneralLedgerApi) if not n.startswith("__")]
    assert names[-2:] == ["revalue", "close_month"]


@pytest.mark.parametrize("cls, attributes", [
    (ke.CloseMonthStep, [
        ("status", "One of `executed`, `skipped`, `dry_run`"),
        ("entry_count", "Entries posted (or that would be posted in a dry run)"),
        ("total_amount", "Exact decimal string"),
        ("warnings", "Per-item failures that did not abort the close"),
    ]),
    (ke.CloseMonthReport, [
        ("period_id", None),
        ("period_name", None),
        ("dry_run", None),
        ("depreciation", "Step 1: scheduled depreciation due through period end"),
        ("revenue_recognition", "Step 2: deferred revenue recognized through period end"),
        ("fx_revaluation", "Step 3: FX revaluation as of period end"),
        ("period_close", "Step 4: closing entries + close period"),
        ("closing_entry", "Posted closing entry; None for dry runs or skipped closes"),
        ("period_status", "Period status after the run (`closed` after a real close)"),
    ]),
])
def test_result_classes_attributes_in_table_order_with_their_docs(cls, attributes):
    assert [n for n in vars(cls) if not n.startswith("__")] == [name for name, _ in attributes]
    assert [(name, getattr(cls, name).__doc__) for name, _ in attributes] == attributes


def test_report_is_a_read_only_snapshot(books):
    report = books.gl.close_month(books.march, dry_run=True)
    assert type(report) is ke.CloseMonthReport and type(report.depreciation) is ke.CloseMonthStep
    assert report.depreciation is not report.depreciation
    report.depreciation.warnings.append("x")
    assert report.depreciation.warnings == []
    with pytest.raises(AttributeError):
        report.dry_run = False
    with pytest.raises(AttributeError):
        report.period_close.status = "executed"
    for cls in (ke.CloseMonthStep, ke.CloseMonthReport):
        with pytest.raises(TypeError):
            cls()


@pytest.mark.parametrize("call, error, text", [
    (lambda gl, pid: gl.close_month("abc"), ValueError, "Invalid UUID"),
    (lambda gl, pid: gl.close_month(new_id()), RuntimeError, "Failed to close month: Record not found"),
    (lambda gl, pid: gl.close_month(), TypeError, None),
    (lambda gl, pid: gl.close_month(pid, bogus=True), TypeError, None),
    (lambda gl, pid: gl.close_month(pid, False, False, False, False, False, "ann", 1), TypeError, None),
])
def test_argument_errors_write_nothing(books, call, error, text):
    before = list(books.raw.iterdump())
    with pytest.raises(error) as e:
        call(books.gl, books.march)
    if text is not None:
        assert str(e.value) == text
    assert list(books.raw.iterdump()) == before


@pytest.mark.parametrize("kwargs, name", [
    (dict(period_id=1), "period_id"),
    (dict(dry_run="yes"), "dry_run"),
    (dict(skip_depreciation=0), "skip_depreciation"),
    (dict(skip_revenue_recognition="no"), "skip_revenue_recognition"),
    (dict(skip_fx_revaluation=1.0), "skip_fx_revaluation"),
    (dict(skip_period_close=1), "skip_period_close"),
    (dict(closed_by=7), "closed_by"),
])
def test_wrong_argument_types_name_the_argument(books, kwargs, name):
    with pytest.raises(TypeError) as e:
        books.gl.close_month(**{"period_id": books.march, **kwargs})
    assert e.value.__notes__ == ["while processing '%s'" % name]


def test_any_uuid_form_names_the_period_and_reads_back_plain(books):
    braced = "{" + books.march.upper() + "}"
    report = books.gl.close_month(braced, dry_run=True)
    assert (report.period_id, report.period_name, report.dry_run) == (books.march, "March 2024", True)


# ---- skips ------------------------------------------------------------------


def test_every_step_skipped(books):
    books.activity()
    books.asset()
    report = books.gl.close_month(books.march, dry_run=False, skip_depreciation=True, skip_revenue_recognition=True,
                                  skip_fx_revaluation=True, skip_period_close=True)
    assert all_steps(report) == [("skipped", 0, "0", [])] * 4
    assert (report.closing_entry, report.period_status) == (None, "open")
    assert books.scalar("SELECT count(*) FROM fixed_asset_depreciation_entries WHERE status = 'posted'") == 0


@pytest.mark.parametrize("flag", [
    "skip_depreciation", "skip_revenue_recognition", "skip_fx_revaluation", "skip_period_close"])
def test_each_skip_flag_skips_only_its_own_step(books, flag):
    books.activity()
    books.asset()
    books.contract([("2024-03-01", "250.00")])
    books.foreign_accounts(1)
    report = books.gl.close_month(books.march, dry_run=True, **{flag: True})
    skipped = STEP_NAMES[["skip_depreciation", "skip_revenue_recognition", "skip_fx_revaluation",
                          "skip_period_close"].index(flag)]
    for name in STEP_NAMES:
        expected = "skipped" if name == skipped else "dry_run"
        assert getattr(report, name).status == expected, name
    assert step_values(getattr(report, skipped)) == ("skipped", 0, "0", [])


@pytest.mark.parametrize("base", ["USDC", "USDT"])
def test_base_currency_without_an_iso_code_skips_the_revaluation(books, base):
    books.raw.execute("UPDATE store_currency_settings SET base_currency = ? WHERE id = 'default'", (base,))
    books.foreign_accounts(2)
    report = books.gl.close_month(books.march, dry_run=True)
    assert step_values(report.fx_revaluation) == (
        "skipped", 0, "0", ["store base currency %s is not a valid ISO code" % base])


def test_revaluation_without_foreign_accounts_is_skipped_without_a_reason(books):
    books.activity()
    report = books.gl.close_month(books.march)
    assert step_values(report.fx_revaluation) == ("skipped", 0, "0", [])


def test_revaluation_refused_for_validation_is_skipped_with_the_message(books):
    books.activity()
    books.foreign_accounts(3)  # no gain/loss account anywhere
    dry = books.gl.close_month(books.march, dry_run=True)
    assert step_values(dry.fx_revaluation) == ("dry_run", 3, "0", [])
    books.raw.execute("DELETE FROM exchange_rates")
    books.raw.execute("INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at)"
                      " VALUES ('r1', 'EUR', 'USD', '1.1', 'manual', datetime('now'))")
    books.post(books.account("1900", "Euro cash", "asset", currency="EUR"), books.cash, "100.00")
    report = books.gl.close_month(books.march)
    assert step_values(report.fx_revaluation) == (
        "skipped", 0, "0", ["fx revaluation skipped: No FX gain/loss account configured for revaluation"])
    assert report.period_status == "closed"


def test_revaluation_books_one_entry_at_period_end(books):
    books.activity()
    books.raw.execute("DELETE FROM exchange_rates")
    books.raw.execute("INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at)"
                      " VALUES ('r1', 'EUR', 'USD', '1.1', 'manual', datetime('now'))")
    books.foreign_accounts(0, gain_loss=True)
    books.post(books.account("1900", "Euro cash", "asset", currency="EUR"), books.cash, "100.00")
    report = books.gl.close_month(books.march, skip_period_close=True)
    assert step_values(report.fx_revaluation) == ("executed", 1, "10.00", [])
    assert [(d, s) for d, s, _ in books.entries_of("fx_revaluation")] == [("2024-03-31", "posted")]


def test_revaluation_of_a_pair_with_only_sample_rates_is_skipped(books):
    # The schema's sample rows (EUR to USD 1.09 among them) are no rate to
    # value the books at.
    books.activity()
    books.foreign_accounts(0, gain_loss=True)
    books.post(books.account("1900", "Euro cash", "asset", currency="EUR"), books.cash, "100.00")
    report = books.gl.close_month(books.march)
    assert step_values(report.fx_revaluation) == (
        "skipped", 0, "0", ["fx revaluation skipped: No exchange rate available for EUR -> USD"])
    assert books.entries_of("fx_revaluation") == []
    assert report.period_status == "closed"


# ---- dry runs ---------------------------------------------------------------


@pytest.mark.parametrize("status", ["open", "future", "closed", "locked"])
def test_dry_run_reports_every_step_and_writes_nothing(books, status):
    books.activity()
    books.auto_posting(depreciation=True, revenue=True)
    asset = books.asset(**books.depreciation_accounts())
    _, obligation = books.contract([("2024-02-01", "250.00"), ("2024-03-01", "250.00"), ("2024-04-01", "250.00")])
    books.foreign_accounts(3)
    if status != "open":
        books.raw.execute("UPDATE gl_periods SET status = ? WHERE id = ?", (status, books.march))
    before = list(books.raw.iterdump())

    report = books.gl.close_month(books.march, dry_run=True)

    assert all_steps(report) == [
        ("dry_run", 3, "900.00", []),
        ("dry_run", 2, "500.00", []),
        ("dry_run", 3, "0", []),
        # Both totals added, not the net income the closing entry would carry.
        ("dry_run", 1, "1400.00", []),
    ]
    assert (report.dry_run, report.closing_entry, report.period_status) == (True, None, status)
    assert list(books.raw.iterdump()) == before
    assert books.depreciation_statuses(asset.id) == ["scheduled"] * 3
    assert books.revenue_statuses(obligation) == ["deferred"] * 3
    # Repeatable at will.
    assert all_steps(books.gl.close_month(books.march, dry_run=True)) == all_steps(report)


def test_dry_run_of_a_period_without_activity(books):
    report = books.gl.close_month(books.march, dry_run=True)
    assert all_steps(report) == [("dry_run", 0, "0", []), ("dry_run", 0, "0", []), ("skipped", 0, "0", []),
                                 ("dry_run", 0, "0", [])]


# ---- depreciation -----------------------------------------------------------


@pytest.mark.parametrize("start, end, due, total", [
    ("2024-03-01", "2024-03-31", 3, "900.00"),  # 01-31, 02-29, 03-31
    ("2024-03-01", "2024-03-30", 2, "600.00"),  # 03-31 is not due yet
    ("2024-02-01", "2024-02-29", 2, "600.00"),  # one month after 01-31 is 02-29
    ("2024-02-01", "2024-02-28", 1, "300.00"),
    ("2024-01-01", "2024-01-30", 0, "0"),  # in service after the period's end
])
def test_due_periods_keep_the_month_end(books, start, end, due, total):
    period = books.period(start, end, name="P " + end)
    asset = books.asset("2024-01-31")
    dry = books.gl.close_month(period, dry_run=True, skip_period_close=True)
    assert step_values(dry.depreciation) == ("dry_run", due, total, [])
    real = books.gl.close_month(period, skip_period_close=True)
    assert step_values(real.depreciation) == ("executed", due, total, [])
    assert books.depreciation_statuses(asset.id) == ["posted"] * due + ["scheduled"] * (3 - due)


def test_asset_without_a_schedule_is_a_warning(books):
    books.activity()
    bare = books.asset(schedule=False)
    books.asset()
    report = books.gl.close_month(books.march)
    assert step_values(report.depreciation) == (
        "executed", 3, "900.00", ["asset %s: no depreciation schedule generated" % bare.asset_number])


def test_depreciation_entry_is_dated_the_period_end(books):
    books.activity()
    books.auto_posting(depreciation=True)
    books.asset(**books.depreciation_accounts())
    report = books.gl.close_month(books.march)
    assert step_values(report.depreciation) == ("executed", 3, "900.00", [])
    # Today lies in no period here: dated today, the entry could not be made.
    assert books.entries_of("fixed_asset_depreciation") == [("2024-03-31", "posted", "900.00")]


def test_refused_ledger_entry_leaves_the_periods_to_post_again(books):
    books.activity()
    books.auto_posting(depreciation=True)
    asset = books.asset()  # no accounts on the asset, none in the chart
    report = books.gl.close_month(books.march, skip_period_close=True)
    assert step_values(report.depreciation) == (
        "executed", 0, "0", ["asset %s: %s" % (asset.asset_number, NO_DEPRECIATION_EXPENSE)])
    # Posting and its ledger entry are one unit: nothing stays half-posted.
    assert books.depreciation_statuses(asset.id) == ["scheduled"] * 3
    assert books.fa.get(asset.id).accumulated_depreciation == "0"

    books.depreciation_accounts()
    again = books.gl.close_month(books.march)
    assert step_values(again.depreciation) == ("executed", 3, "900.00", [])
    assert books.depreciation_statuses(asset.id) == ["posted"] * 3


# ---- revenue recognition ----------------------------------------------------


def test_revenue_due_through_period_end_is_recognized(books):
    books.activity()
    _, due = books.contract([("2024-02-01", "100.00"), ("2024-03-31", "100.00"), ("2024-04-01", "100.00")])
    _, done = books.contract([("2024-01-01", "50.00", "recognized"), ("2024-03-01", "50.00")])
    _, unscheduled = books.contract([])
    books.contract([("2024-03-01", "70.00")], status="draft")
    report = books.gl.close_month(books.march)
    assert step_values(report.revenue_recognition) == ("executed", 3, "250.00", [])
    assert books.revenue_statuses(due) == ["recognized", "recognized", "deferred"]
    assert books.revenue_statuses(done) == ["recognized", "recognized"]


def test_failed_recognition_is_a_warning_and_recognizes_nothing(books):
    books.activity()
    books.auto_posting(revenue=True, unearned=False)  # no deferred revenue account anywhere
    number, obligation = books.contract([("2024-03-01", "100.00")])
    report = books.gl.close_month(books.march)
    status, count, total, [warning] = step_values(report.revenue_recognition)
    assert (status, count, total) == ("executed", 0, "0")
    assert warning.startswith("contract %s obligation %s: Validation error: " % (number, obligation))
    assert books.revenue_statuses(obligation) == ["deferred"]


# ---- the real close ---------------------------------------------------------


def test_real_close_runs_the_four_steps_and_closes_the_period(books):
    books.activity()
    books.auto_posting(depreciation=True, revenue=True)
    books.asset(**books.depreciation_accounts())
    books.contract([("2024-03-01", "250.00")])

    report = books.gl.close_month(books.march)

    assert all_steps(report) == [
        ("executed", 3, "900.00", []),
        ("executed", 1, "250.00", []),
        ("skipped", 0, "0", []),
        # The closing entry's debits: revenue of 1000.00 + 250.00 recognised,
        # and the net loss of 50.00 after rent and depreciation.
        ("executed", 1, "1300.00", []),
    ]
    entry = report.closing_entry
    assert type(entry) is ke.JournalEntry
    assert (entry.status, entry.description, entry.entry_date) == (
        "Posted", "Closing entries for March 2024", "2024-03-31")
    assert report.period_status == "closed"
    assert books.raw.execute("SELECT status, closed_by FROM gl_periods WHERE id = ?", (books.march,)).fetchone() == (
        "closed", "system")
    assert books.entries_of("revenue_recognition") == [("2024-03-31", "posted", "250.00")]

    with pytest.raises(RuntimeError) as e:
        books.gl.close_month(books.march, closed_by="ann")
    assert str(e.value) == "Failed to close month: Validation error: Period must be open to close"


def test_closer_name_is_recorded(books):
    books.activity()
    books.gl.close_month(books.march, closed_by="ann")
    assert books.scalar("SELECT closed_by FROM gl_periods WHERE id = ?", books.march) == "ann"


def test_rerun_after_a_skipped_close_does_the_remaining_work(books):
    books.activity()
    asset = books.asset()
    first = books.gl.close_month(books.march, skip_period_close=True)
    assert (first.depreciation.entry_count, first.period_status) == (3, "open")
    second = books.gl.close_month(books.march)
    assert step_values(second.depreciation) == ("executed", 0, "0", [])
    assert second.period_status == "closed"
    assert books.depreciation_statuses(asset.id) == ["posted"] * 3


@pytest.mark.parametrize("status, message", [
    ("open", "Failed to close month: Validation error: No net income to close"),
    ("closed", "Failed to close month: Validation error: Period must be open to close"),
])
def test_aborted_close_keeps_what_the_earlier_steps_posted(books, status, message):
    if status == "closed":
        books.activity()
        books.raw.execute("UPDATE gl_periods SET status = 'closed' WHERE id = ?", (books.march,))
    asset = books.asset()
    with pytest.raises(RuntimeError) as e:
        books.gl.close_month(books.march)
    assert str(e.value) == message
    assert books.depreciation_statuses(asset.id) == ["posted"] * 3


def test_rerun_of_a_close_that_failed_at_its_last_step_books_nothing_twice(books):
    books.raw.execute("UPDATE gl_accounts SET account_sub_type = NULL WHERE id = ?", (books.retained,))
    books.activity()
    books.auto_posting(depreciation=True)
    asset = books.asset(**books.depreciation_accounts())
    books.raw.execute("DELETE FROM exchange_rates")
    books.raw.execute("INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at)"
                      " VALUES ('r1', 'EUR', 'USD', '1.1', 'manual', datetime('now'))")
    books.foreign_accounts(0, gain_loss=True)
    books.post(books.account("1900", "Euro cash", "asset", currency="EUR"), books.cash, "100.00")
    with pytest.raises(RuntimeError) as e:
        books.gl.close_month(books.march)
    assert str(e.value) == "Failed to close month: Validation error: Retained earnings account not found"
    booked = books.entries_of("fixed_asset_depreciation") + books.entries_of("fx_revaluation")

    books.raw.execute("UPDATE gl_accounts SET account_sub_type = 'retained_earnings' WHERE id = ?", (books.retained,))
    report = books.gl.close_month(books.march)
    assert step_values(report.depreciation) == ("executed", 0, "0", [])
    assert (report.fx_revaluation.entry_count, Decimal(report.fx_revaluation.total_amount)) == (0, 0)
    assert books.entries_of("fixed_asset_depreciation") + books.entries_of("fx_revaluation") == booked
    assert books.depreciation_statuses(asset.id) == ["posted"] * 3
    assert (report.period_status, len(books.entries_of("period_close"))) == ("closed", 1)


def test_close_that_booked_its_entry_but_left_the_period_open_finishes(books):
    books.activity()
    first = books.gl.close_month(books.march).closing_entry
    # As if moving the period to closed had failed after the entry posted.
    books.raw.execute("UPDATE gl_periods SET status = 'open', closed_by = NULL, closed_at = NULL WHERE id = ?",
                      (books.march,))
    report = books.gl.close_month(books.march)
    assert step_values(report.period_close) == ("executed", 1, "1000.00", [])
    assert report.closing_entry.id == first.id
    assert report.period_status == "closed"
    assert len(books.entries_of("period_close")) == 1


def test_reversed_entries_count_as_activity(books):
    books.activity()
    # 200.00 of sales booked and then reversed within the month: no activity.
    books.post(books.cash, books.sales, "200.00", day="2024-03-15", status="reversed")
    books.post(books.sales, books.cash, "200.00", day="2024-03-16")
    dry = books.gl.close_month(books.march, dry_run=True)
    assert step_values(dry.period_close) == ("dry_run", 1, "1400.00", [])
    real = books.gl.close_month(books.march)
    assert step_values(real.period_close) == ("executed", 1, "1000.00", [])


# ---- more items than one list page ------------------------------------------


def test_every_asset_contract_and_account_is_handled_past_the_first_page(books):
    books.activity()
    template = books.asset("2024-03-01")
    rows = books.raw.execute("SELECT * FROM fixed_assets WHERE id = ?", (template.id,)).fetchone()
    columns = [d[0] for d in books.raw.execute("SELECT * FROM fixed_assets LIMIT 0").description]
    id_at, number_at, created_at = columns.index("id"), columns.index("asset_number"), columns.index("created_at")
    clones = []
    for n in range(500):
        row = list(rows)
        row[id_at], row[number_at] = new_id(), "FA-CLONE-%03d" % n
        # Every clone is newer than the template, which is then the oldest.
        row[created_at] = "2099-01-01T00:00:%02d.%03dZ" % (n // 1000, n % 1000)
        clones.append(row)
    books.raw.executemany("INSERT INTO fixed_assets VALUES (%s)" % ", ".join("?" * len(columns)), clones)
    books.raw.execute(
        "INSERT INTO fixed_asset_depreciation_entries SELECT a.id, e.period, e.amount, e.accumulated, e.book_value,"
        " e.status FROM fixed_assets a, fixed_asset_depreciation_entries e WHERE a.id <> ? AND e.asset_id = ?",
        (template.id, template.id))
    _, oldest = books.contract([("2024-03-01", "1.00")], stamp="2024-01-01T00:00:00.000Z")
    for n in range(500):
        books.contract([("2024-03-01", "1.00")], stamp="2099-01-01T00:00:00.%03dZ" % n)
    # 500 accounts in the base currency come first by number; the foreign one is the 501st.
    stamp = now_text()
    books.raw.executemany(
        "INSERT INTO gl_accounts (id, account_number, name, account_type, created_at, updated_at)"
        " VALUES (?, ?, 'Filler', 'asset', ?, ?)", [(new_id(), "0%04d" % n, stamp, stamp) for n in range(500)])
    books.account("9990", "Euro cash", "asset", currency="EUR")

    dry = books.gl.close_month(books.march, dry_run=True)
    assert step_values(dry.depreciation) == ("dry_run", 501, "150300.00", [])
    assert step_values(dry.revenue_recognition) == ("dry_run", 501, "501.00", [])
    assert step_values(dry.fx_revaluation) == ("dry_run", 1, "0", [])

    real = books.gl.close_month(books.march, skip_fx_revaluation=True, skip_period_close=True)
    assert step_values(real.depreciation) == ("executed", 501, "150300.00", [])
    assert step_values(real.revenue_recognition) == ("executed", 501, "501.00", [])
    assert books.depreciation_statuses(template.id) == ["posted", "scheduled", "scheduled"]
    assert books.revenue_statuses(oldest) == ["recognized"]
    assert books.scalar("SELECT count(*) FROM fixed_asset_depreciation_entries WHERE status = 'posted'") == 501
