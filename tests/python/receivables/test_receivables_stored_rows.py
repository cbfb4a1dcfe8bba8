"""AccountsReceivableApi over invoices and memos arranged with plain SQL:
bucket limits just inside and outside 30, 60 and 90 days, exact sums,
which rows are read at all, days sales outstanding over its window, and
credit memos as created and stored."""
import datetime
import re

import pytest
from invoice_rows_support import column, due_in, new_id, raises, utc_now
from invoice_rows_support import invoice, commerce, db_path, raw  # noqa: F401 (fixtures)

UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")
BUCKETS = ("current", "days_1_30", "days_31_60", "days_61_90", "days_over_90")


def amounts(summary):
    return tuple(getattr(summary, b) for b in BUCKETS) + (summary.total,)


@pytest.mark.parametrize("due, bucket", [
    (dict(minutes=2), "current"),
    (dict(seconds=-5), "days_1_30"),
    (dict(days=-30, minutes=2), "days_1_30"),
    (dict(days=-30, minutes=-2), "days_31_60"),
    (dict(days=-60, minutes=2), "days_31_60"),
    (dict(days=-60, minutes=-2), "days_61_90"),
    (dict(days=-90, minutes=2), "days_61_90"),
    (dict(days=-90, minutes=-2), "days_over_90"),
    (dict(days=-3650), "days_over_90"),
])
def test_buckets_are_whole_second_spans_back_from_now(commerce, invoice, due, bucket):
    invoice(status="sent", total="12.5", balance_due="12.5", due_date=due_in(**due))
    summary = commerce.accounts_receivable.get_aging_summary()
    assert amounts(summary) == tuple(12.5 if b == bucket else 0.0 for b in BUCKETS) + (12.5,)


def test_sums_are_exact_decimals(commerce, invoice):
    for balance in ("0.1", "0.2", "0.000000000000000000000000001"):
        invoice(status="sent", balance_due=balance, due_date=due_in(days=3))
    invoice(status="viewed", balance_due="0.1", due_date=due_in(days=-40))
    invoice(status="viewed", balance_due="0.2", due_date=due_in(days=-40))
    summary = commerce.accounts_receivable.get_aging_summary()
    assert (summary.current, summary.days_31_60, summary.total) == (0.3, 0.3, 0.6)


def test_sqlite_instants_are_aged_too(commerce, invoice):
    old = (utc_now() - datetime.timedelta(days=45)).strftime("%Y-%m-%d %H:%M:%S")
    invoice(status="sent", balance_due="7", due_date=old)
    assert commerce.accounts_receivable.get_aging_summary().days_31_60 == 7.0


def test_a_bad_due_date_fails_even_with_nothing_owed(commerce, invoice):
    invoice(status="sent", balance_due="0", due_date="next week")
    error = pytest.raises(RuntimeError, commerce.accounts_receivable.get_aging_summary).value
    assert str(error).startswith("Database error: ")
    assert str(error).endswith(
        "Invalid datetime for invoice.due_date: 'next week' - expected RFC3339 or SQLite datetime")


@pytest.mark.parametrize("status", ["paid", "voided", "written_off"])
def test_closed_invoices_are_not_read_at_all(commerce, invoice, status):
    invoice(status=status, balance_due="junk", due_date="never")
    invoice(status="sent", balance_due="3", due_date=due_in(days=1))
    assert commerce.accounts_receivable.get_aging_summary().total == 3.0


def test_a_bad_balance_names_its_column(commerce, invoice):
    invoice(status="sent", balance_due="ten", due_date=due_in(days=1))
    error = pytest.raises(RuntimeError, commerce.accounts_receivable.get_aging_summary).value
    assert str(error).startswith("Database error: ")
    assert "Invalid decimal for invoice.balance_due: 'ten'" in str(error)


def test_dso_counts_every_open_balance_against_all_recent_sales(commerce, invoice):
    ar = commerce.accounts_receivable
    invoice(status="sent", total="100", balance_due="100")
    invoice(status="partially_paid", total="200", balance_due="-40")
    invoice(status="voided", total="300", balance_due="300")
    invoice(status="paid", total="400", balance_due="400")
    # Receivables 60 (the negative balance counts), sales 1000 (every status).
    assert ar.get_dso() == ar.get_dso(30) == ar.get_dso(days=None) == 1.8
    assert ar.get_dso(0) == 0.0
    assert ar.get_dso(1000) == 60.0


def test_dso_window_takes_the_whole_boundary_day(commerce, invoice):
    now = utc_now()
    boundary_day = (now - datetime.timedelta(days=1)).strftime("%Y-%m-%dT00:00:01+00:00")
    day_before = (now - datetime.timedelta(days=2)).strftime("%Y-%m-%dT23:59:59+00:00")
    invoice(status="sent", total="50", balance_due="10", created_at=boundary_day)
    invoice(status="paid", total="1000", balance_due="0", created_at=day_before)
    assert commerce.accounts_receivable.get_dso(1) == 0.2


def test_dso_reports_a_bad_total_without_prefix(commerce, invoice):
    invoice(total="many")
    error = pytest.raises(RuntimeError, commerce.accounts_receivable.get_dso).value
    assert str(error).startswith("Database error: ")
    assert "Invalid decimal for invoices.total: 'many'" in str(error)


@pytest.mark.parametrize("days", [-1, -30, -2 ** 31])
def test_negative_days_are_refused(commerce, days):
    raises(RuntimeError, "Validation error: days must not be negative", commerce.accounts_receivable.get_dso, days)


@pytest.mark.parametrize("call", [
    lambda ar: ar.get_aging_summary(),
    lambda ar: ar.get_dso(),
    lambda ar: ar.get_dso(7),
])
def test_failures_are_the_error_text_alone(commerce, raw, call):
    raw.execute("ALTER TABLE invoices RENAME TO invoices_away")
    error = pytest.raises(RuntimeError, call, commerce.accounts_receivable).value
    assert str(error).startswith("Database error: ")
    assert "no such table: invoices" in str(error)


# Amounts of zero or less, or finer than a cent, are refused (receivables'
# test_credit_memo_amounts).
@pytest.mark.parametrize("amount, shown, stored", [
    (10, 10.0, "10"), (25.5, 25.5, "25.5"), (0.25, 0.25, "0.25"),
])
def test_a_new_memo_is_open_with_everything_unapplied(commerce, raw, amount, shown, stored):
    customer = new_id()
    memo = commerce.accounts_receivable.create_credit_memo(customer.upper(), amount, "Goodwill")
    assert UUID4.match(memo.id) and memo.customer_id == customer
    assert (memo.amount, memo.reason, memo.status) == (shown, "GoodwillAdjustment", "Open")
    assert type(memo.amount) is float
    row = column(raw, "ar_credit_memos", memo.id, "credit_memo_number", "customer_id", "original_invoice_id",
                 "reason", "amount", "applied_amount", "unapplied_amount", "status", "notes", "gl_journal_entry_id",
                 "issue_date", "created_at", "updated_at")
    assert row[:10] == (memo.credit_memo_number, customer, None, "goodwill_adjustment", stored, "0", stored, "open",
                        None, None)
    issue_date, created_at, updated_at = row[10:]
    assert issue_date == created_at == updated_at and INSTANT.match(issue_date)
    assert memo.credit_memo_number[3:11] == issue_date[:10].replace("-", "")


@pytest.mark.parametrize("text, name", [
    ("RETURNED_GOODS", "ReturnedGoods"), ("Return", "ReturnedGoods"), ("PRICE", "PricingError"),
    ("Pricing_Error", "PricingError"), ("OverPayment", "Overpayment"), ("DAMAGED", "Damaged"),
    ("Service_Credit", "ServiceCredit"), ("SERVICE", "ServiceCredit"), ("GOODWILL_ADJUSTMENT", "GoodwillAdjustment"),
    ("ADJUSTMENT", "GoodwillAdjustment"), ("OTHER", "Other"), (" return", "Other"), ("returns", "Other"),
    ("returned goods", "Other"), ("pricing-error", "Other"), ("service credit", "Other"), ("ſervice", "Other"),
])
def test_reason_texts(commerce, text, name):
    assert commerce.accounts_receivable.create_credit_memo(new_id(), 1, text).reason == name


def test_memos_need_no_customer_row_and_are_numbered_apart(commerce, raw):
    ar = commerce.accounts_receivable
    customer = new_id()
    memos = [ar.create_credit_memo(customer, n, "other") for n in range(1, 21)]
    numbers = {m.credit_memo_number for m in memos}
    assert len(numbers) == 20 and all(re.fullmatch(r"CM-\d{8}-[0-9A-F]{6}", n) for n in numbers)
    assert raw.execute("SELECT COUNT(*) FROM ar_credit_memos WHERE customer_id = ?", (customer,)).fetchone() == (20,)
    assert raw.execute("SELECT COUNT(*) FROM customers").fetchone() == (0,)


def test_new_memos_do_not_touch_the_aging(commerce, raw, invoice):
    made = invoice(status="sent", total="40", balance_due="40", due_date=due_in(days=2))
    customer = commerce.invoices.get(made).customer_id
    commerce.accounts_receivable.create_credit_memo(customer, 40, "overpayment")
    assert commerce.accounts_receivable.get_aging_summary().total == 40.0
    assert column(raw, "invoices", made, "amount_paid", "balance_due", "status") == ("0", "40", "sent")


def test_status_tests_are_exact_sql_text(commerce, invoice):
    """The open-invoice test is SQL text against the stored spelling: a
    status stored as PAID reads as paid yet is still aged."""
    made = invoice(status="PAID", total="8", balance_due="8", due_date=due_in(days=-5))
    assert commerce.invoices.get(made).status == "paid"
    assert commerce.accounts_receivable.get_aging_summary().days_1_30 == 8.0


def test_dso_skips_empty_balances_that_the_summary_cannot_read(commerce, invoice):
    invoice(status="sent", total="10", balance_due="")
    invoice(status="sent", total="20", balance_due="6")
    assert commerce.accounts_receivable.get_dso(30) == 6.0
    error = pytest.raises(RuntimeError, commerce.accounts_receivable.get_aging_summary).value
    assert str(error).startswith("Database error: ")
    assert "invoice.balance_due: ''" in str(error)
