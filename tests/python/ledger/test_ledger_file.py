"""GeneralLedgerApi on a ledger file: accounts, periods, posting of
entries written beside the engine, the float view of balances, the trial
balance and the revaluation of foreign-currency accounts."""
import decimal
import math
import uuid

import pytest

from ledger_asset_files_support import (commerce, db_path, gl, open_period, raises, raw, seed_auto_posting,  # noqa: F401
                         seed_entry, seed_rates, set_columns)


@pytest.mark.parametrize("text, kind", [
    ("liability", "Liability"), ("LIABILITY", "Liability"), ("LiAbIlItY", "Liability"),
    ("equity", "Equity"), ("Revenue", "Revenue"), ("EXPENSE", "Expense"),
    ("asset", "Asset"), ("assets", "Asset"), ("liabilty", "Asset"), ("", "Asset"), ("liability ", "Asset"),
])
def test_account_type_text(gl, raw, text, kind):
    account = gl.create_account("1", "n", text)
    assert (account.account_type, account.status, account.current_balance) == (kind, "Active", 0.0)
    stored = raw.execute("SELECT account_type, normal_balance, is_header, is_posting, currency, description"
                         " FROM gl_accounts WHERE id = ?", (account.id,)).fetchone()
    assert stored == (kind.lower(), "credit" if kind in ("Liability", "Equity", "Revenue") else "debit",
                      0, 1, "USD", None)


def test_account_reads(gl):
    account = gl.create_account("1010", "Cash", "asset", "till")
    hexed = uuid.UUID(account.id).hex
    for form in [account.id.upper(), hexed, "{" + account.id + "}", "{" + account.id.upper() + "}",
                 "urn:uuid:" + account.id]:
        assert gl.get_account(form).id == account.id
    assert gl.get_account(str(uuid.uuid4())) is None
    assert gl.get_account_by_number("1010").id == account.id
    assert gl.get_account_by_number(" 1010") is None
    assert gl.get_account_by_number("1011") is None
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: gl_accounts.account_number",
           gl.create_account, "1010", "Other", "asset")


def test_list_accounts_pages_500_by_number(gl):
    assert gl.list_accounts() == []
    for n in range(600):
        gl.create_account("A%04d" % (599 - n), "n", "asset")
    listed = [a.account_number for a in gl.list_accounts()]
    assert listed == ["A%04d" % n for n in range(500)]


def test_chart_of_accounts(gl):
    gl.create_account("1010", "Till", "expense")
    made = gl.initialize_chart_of_accounts()
    assert [(a.account_number, a.name, a.account_type) for a in made] == [
        ("1000", "Assets", "Asset"), ("1100", "Accounts Receivable", "Asset"), ("1200", "Inventory", "Asset"),
        ("2000", "Liabilities", "Liability"), ("2010", "Accounts Payable", "Liability"),
        ("3000", "Equity", "Equity"), ("3100", "Retained Earnings", "Equity"), ("4000", "Revenue", "Revenue"),
        ("4010", "Sales Revenue", "Revenue"), ("5000", "Expenses", "Expense"),
        ("5010", "Cost of Goods Sold", "Expense"), ("5900", "Bad Debt Expense", "Expense")]
    assert gl.initialize_chart_of_accounts() == []
    assert gl.get_account_by_number("1010").name == "Till"


def test_periods(gl, raw):
    period = gl.create_period("Jan", 2024, 1, "2024-01-01", "2024-01-31")
    assert [(n, getattr(period, n)) for n in ("period_name", "fiscal_year", "period_number", "start_date",
                                              "end_date", "status", "closed_by")] == [
        ("period_name", "Jan"), ("fiscal_year", 2024), ("period_number", 1), ("start_date", "2024-01-01"),
        ("end_date", "2024-01-31"), ("status", "future"), ("closed_by", None)]
    opened = gl.open_period(period.id)
    assert (opened.id, opened.status, opened.closed_by) == (period.id, "open", None)
    assert gl.open_period(period.id).status == "open"
    raises(RuntimeError, "Failed to create period: Conflict: UNIQUE constraint failed: gl_periods.fiscal_year,"
           " gl_periods.period_number", gl.create_period, "Again", 2024, 1, "2024-02-01", "2024-02-29")
    raises(RuntimeError, "Failed to open period: Record not found", gl.open_period, str(uuid.uuid4()))
    set_columns(raw, "gl_periods", period.id, status="closed", closed_by="alice")
    assert (gl.open_period(period.id).status, gl.open_period(period.id).closed_by) == ("closed", "alice")
    early = gl.create_period("Old", 999, 1, "0999-01-01", "0999-12-31")
    assert (early.start_date, early.end_date) == ("0999-01-01", "0999-12-31")
    backwards = gl.create_period("Odd", 2031, 1, "2031-02-01", "2031-01-01")
    assert (backwards.start_date, backwards.end_date) == ("2031-02-01", "2031-01-01")


@pytest.fixture
def books(gl, raw):
    period = open_period(gl)
    accounts = {kind: gl.create_account(number, kind, kind) for number, kind in
                [("1010", "asset"), ("2010", "liability"), ("4010", "revenue"), ("5010", "expense")]}
    return period, accounts


def test_posting_moves_balances_and_leaves_one_outbox_row(gl, raw, books):
    period, a = books
    entry = seed_entry(raw, period.id, [(a["asset"].id, "100.10", "0"), (a["revenue"].id, "0", "70.10"),
                                        (a["expense"].id, "0", "30"), (a["liability"].id, "20", "0"),
                                        (a["revenue"].id, "0", "20")], description="")
    before = gl.get_journal_entry(entry)
    assert (before.description, before.status, before.entry_date) == ("", "Draft", "2024-05-10")
    posted = gl.post_journal_entry(entry, "")
    assert (posted.id, posted.status, posted.description) == (entry, "Posted", "")
    assert [gl.get_account(a[k].id).current_balance for k in ("asset", "liability", "revenue", "expense")] == [
        100.1, -20.0, 90.1, -30.0]
    assert raw.execute("SELECT posted_by FROM gl_journal_entries WHERE id = ?", (entry,)).fetchone() == ("",)
    rows = raw.execute("SELECT event_type, aggregate_type, aggregate_id FROM kernel_outbox").fetchall()
    assert rows == [("ledger.journal_entry_posted.v1", "journal_entry", entry)]
    raises(RuntimeError, "Validation error: Entry cannot be posted - must be draft and balanced",
           gl.post_journal_entry, entry, "again")
    assert gl.get_account(a["asset"].id).current_balance == 100.1


def test_posting_failures_are_the_bare_message(gl, raw, books):
    period, a = books
    unbalanced = seed_entry(raw, period.id, [(a["asset"].id, "100", "0"), (a["revenue"].id, "0", "60")])
    raises(RuntimeError, "Journal entry %s does not balance: debits 100 != credits 60" % unbalanced,
           gl.post_journal_entry, unbalanced, "me")
    stale = seed_entry(raw, period.id, [(a["asset"].id, "90", "0"), (a["revenue"].id, "0", "90")],
                       totals=("100", "100"))
    raises(RuntimeError, "Journal entry %s does not balance: debits 90 != credits 90" % stale,
           gl.post_journal_entry, stale, "me")
    double = seed_entry(raw, period.id, [(a["asset"].id, "5", "0"), (a["revenue"].id, "5", "5")],
                        totals=("10", "5"))
    raises(RuntimeError, "Journal line 2 of entry %s must have either a positive debit or a positive credit,"
           " not both and not neither" % double, gl.post_journal_entry, double, "me")
    empty = seed_entry(raw, period.id, [], totals=("0", "0"))
    raises(RuntimeError, "Validation error: Entry cannot be posted - must be draft and balanced",
           gl.post_journal_entry, empty, "me")
    raises(RuntimeError, "Record not found", gl.post_journal_entry, str(uuid.uuid4()), "me")
    assert gl.get_journal_entry(str(uuid.uuid4())) is None
    assert gl.get_account(a["asset"].id).current_balance == 0.0
    assert gl.get_journal_entry(unbalanced).status == "Draft"


@pytest.mark.parametrize("stored, shown", [
    ("draft", "Draft"), ("PENDING", "Pending"), ("posted", "Posted"), ("Voided", "Voided"), ("reversed", "Reversed")])
def test_entry_status_names(gl, raw, books, stored, shown):
    period, a = books
    entry = seed_entry(raw, period.id, [(a["asset"].id, "1", "0"), (a["revenue"].id, "0", "1")], status=stored)
    assert gl.get_journal_entry(entry).status == shown


def spec_float(text):
    """The documented decimal-to-float rule, written out step by step."""
    sign, digits, exponent = decimal.Decimal(text).as_tuple()
    mantissa = int("".join(map(str, digits)))
    scale = -exponent
    if scale == 0:
        value = float(mantissa)
    else:
        q, r = divmod(mantissa, 10 ** scale)
        f = float(r) / float(10 ** scale)
        if f == 0:
            value = float(q)
        else:
            p = 10.0 ** scale
            x = (q + f) * p
            value = math.floor(x + 0.5) / p
    return -value if sign else value


@pytest.mark.parametrize("balance", [
    "0.1", "0.10", "-0.1", "-25", "123.455", "1.005", "0.000000001", "12345678901234567.89",
    "9007199254740993.5", "1234567.8912345678", "79228162514264337593543950335"])
def test_current_balance_as_float(gl, raw, balance):
    account = gl.create_account("1", "n", "asset")
    set_columns(raw, "gl_accounts", account.id, current_balance=balance)
    shown = gl.get_account(account.id).current_balance
    assert type(shown) is float
    assert shown == spec_float(balance)


def test_trial_balance(gl, raw):
    tb = gl.get_trial_balance()
    assert (tb.total_debits, tb.total_credits, tb.is_balanced) == (0.0, 0.0, True)
    debit_side = [gl.create_account("1%03d" % n, "n", "asset") for n in range(3)]
    credit_side = gl.create_account("4000", "n", "revenue")
    for account in debit_side:
        set_columns(raw, "gl_accounts", account.id, current_balance="0.1")
    set_columns(raw, "gl_accounts", credit_side.id, current_balance="0.30")
    for as_of in [None, "31/12/2024", "2024-01-01"]:
        tb = gl.get_trial_balance(as_of)
        assert (tb.total_debits, tb.total_credits, tb.is_balanced) == (0.3, 0.3, True)
    set_columns(raw, "gl_accounts", credit_side.id, status="inactive")
    tb = gl.get_trial_balance()
    assert (tb.total_debits, tb.total_credits, tb.is_balanced) == (0.3, 0.0, False)


def test_failed_reads_of_stored_rows(gl, raw, books):
    period, a = books
    set_columns(raw, "gl_accounts", a["asset"].id, status="bogus")
    raises(RuntimeError, "Database error: Conversion error from type Text at index: 11, Unknown account status: bogus",
           gl.get_account, a["asset"].id)
    set_columns(raw, "gl_accounts", a["asset"].id, status="ARCHIVED")
    assert gl.get_account(a["asset"].id).status == "Archived"
    set_columns(raw, "gl_periods", period.id, status="x")
    raises(RuntimeError, "Failed to open period: Database error: Conversion error from type Text at index: 6,"
           " Unknown period status: x", gl.open_period, period.id)


# --- revaluation -------------------------------------------------------------------------------


@pytest.fixture
def fx_books(gl, raw):
    """An open period, a USD cash account and an other_expense account for the gain or loss."""
    period = open_period(gl)

    def account(number, kind, currency, sub_type=None):
        made = gl.create_account(number, number, kind)
        set_columns(raw, "gl_accounts", made.id, currency=currency, account_sub_type=sub_type)
        return made

    cash = account("1010", "asset", "USD")
    gain_loss = account("7900", "expense", "USD", "other_expense")

    def book(foreign, debit, credit, status=None):
        """Posts an entry against cash through the engine, or leaves it in the given status."""
        lines = [(foreign.id, debit, credit), (cash.id, credit, debit)]
        entry = seed_entry(raw, period.id, lines, status=status or "draft")
        if status is None:
            gl.post_journal_entry(entry, "me")
        return entry

    return dict(period=period, account=account, cash=cash, gain_loss=gain_loss, book=book)


def line_values(result):
    return [(l.account_number, l.currency, l.normal_balance, l.foreign_balance, l.carrying_value, l.rate,
             l.revalued_value, l.adjustment, l.unrealized_gain_loss) for l in result.lines]


def entry_lines(raw, entry_id):
    return raw.execute("SELECT account_number, description, debit_amount, credit_amount, reference_type"
                       " FROM gl_journal_entry_lines WHERE journal_entry_id = ? ORDER BY line_number",
                       (entry_id,)).fetchall()


def test_revalue_asset_and_liability(gl, raw, fx_books):
    euro = fx_books["account"]("1500", "asset", "EUR")
    pound = fx_books["account"]("2600", "liability", "GBP")
    fx_books["book"](euro, "100", "0")
    fx_books["book"](pound, "0", "100")
    seed_rates(raw, ("EUR", "USD", "1.1"), ("GBP", "USD", "1.04"))
    result = gl.revalue("2024-05-10")
    assert (result.as_of_date, result.base_currency, result.total_unrealized_gain_loss) == ("2024-05-10", "USD", "6.00")
    assert line_values(result) == [
        ("1500", "EUR", "debit", "100", "100", "1.1", "110.0", "10.0", "10.0"),
        ("2600", "GBP", "credit", "100", "100", "1.04", "104.00", "4.00", "-4.00")]
    entry = result.journal_entry
    assert (entry.status, entry.entry_date, entry.description) == ("Posted", "2024-05-10",
                                                                    "FX revaluation as of 2024-05-10")
    assert entry_lines(raw, entry.id) == [
        ("1500", "FX revaluation of 1500 (EUR)", "10.0", "0", "fx_revaluation"),
        ("2600", "FX revaluation of 2600 (GBP)", "0", "4.00", "fx_revaluation"),
        ("7900", "Unrealized FX gain/loss", "0", "6.00", "fx_revaluation")]
    assert result.journal_entry is not result.journal_entry
    again = gl.revalue("2024-05-10")
    assert again.journal_entry is None
    assert [l.adjustment for l in again.lines] == ["0.0", "0.00"]


@pytest.mark.parametrize("rate, revalued", [
    ("1.00125", "100.12"), ("1.00135", "100.14"), ("1.001255", "100.13"), ("1.001249", "100.12")])
def test_revalued_value_rounds_half_even_to_the_base_scale(gl, raw, fx_books, rate, revalued):
    euro = fx_books["account"]("1500", "asset", "EUR")
    fx_books["book"](euro, "100", "0")
    seed_rates(raw, ("EUR", "USD", rate))
    assert gl.revalue("2024-05-10").lines[0].revalued_value == revalued


def test_revalue_uses_the_inverse_rate_and_base_scale(gl, raw, fx_books):
    euro = fx_books["account"]("1500", "asset", "EUR")
    fx_books["book"](euro, "100", "0")
    seed_rates(raw, ("USD", "EUR", "3"), ("EUR", "JPY", "160.5"), ("USD", "JPY", "150.25"))
    line = gl.revalue("2024-05-10").lines[0]
    assert (line.rate, line.revalued_value) == ("0.3333333333333333333333333333", "33.33")
    jpy = gl.revalue("2024-05-10", "jpy")
    assert jpy.base_currency == "JPY"
    # the gain/loss account carries the first run's booking and is listed after these two
    assert [(l.account_number, l.foreign_balance, l.revalued_value) for l in jpy.lines][:2] == [
        ("1010", "-100", "-15025"), ("1500", "100", "16050")]


def test_revalue_counts_posted_and_reversed_entries_only(gl, raw, fx_books):
    euro = fx_books["account"]("1500", "asset", "EUR")
    for status, amount in [("draft", "1"), ("voided", "10"), ("reversed", "100"), ("posted", "1000")]:
        fx_books["book"](euro, amount, "0", status=status)
    seed_rates(raw, ("EUR", "USD", "2"))
    assert line_values(gl.revalue("2024-05-10"))[0][3] == "1100"


def test_revalue_failures(gl, raw, fx_books):
    raises(RuntimeError, "Failed to revalue: Validation error: Base currency USDC is not a valid ISO code:"
           " currency code must be exactly 3 characters, got 4", gl.revalue, "2024-05-10", "usdc")
    euro = fx_books["account"]("1500", "asset", "EUR")
    fx_books["account"]("1550", "asset", "CHF")  # nothing booked: needs no rate
    fx_books["book"](euro, "100", "0")
    seed_rates(raw)
    raises(RuntimeError, "Failed to revalue: Validation error: No exchange rate available for EUR -> USD",
           gl.revalue, "2024-05-10")
    seed_rates(raw, ("EUR", "USD", "1.1"))
    set_columns(raw, "gl_accounts", fx_books["gain_loss"].id, account_sub_type="cash")
    raises(RuntimeError, "Failed to revalue: Validation error: No FX gain/loss account configured for revaluation",
           gl.revalue, "2024-05-10")
    set_columns(raw, "gl_accounts", fx_books["gain_loss"].id, account_sub_type="other_revenue")
    raises(RuntimeError, "Failed to revalue: Validation error: No period found for date 2030-01-01",
           gl.revalue, "2030-01-01")
    raw.execute("UPDATE store_currency_settings SET base_currency = 'X\"Z'")
    raises(RuntimeError, 'Failed to revalue: Database error: Invalid store base currency "X\\"Z":'
           ' Unknown currency code: X"Z', gl.revalue, "2024-05-10")
    raw.execute("UPDATE store_currency_settings SET base_currency = 'eur'")
    assert gl.revalue("2024-05-10", "usd").base_currency == "USD"


def test_the_configured_gain_loss_account_wins(gl, raw, fx_books):
    configured = fx_books["account"]("7950", "revenue", "USD")
    seed_auto_posting(raw, gl, fx_account_id=configured.id)
    euro = fx_books["account"]("1500", "asset", "EUR")
    fx_books["book"](euro, "100", "0")
    seed_rates(raw, ("EUR", "USD", "1.1"))
    result = gl.revalue("2024-05-10")
    assert [row[0] for row in entry_lines(raw, result.journal_entry.id)] == ["1500", "7950"]
