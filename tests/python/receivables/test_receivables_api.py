"""AccountsReceivableApi from Python: the aging summary over seeded
balances, days sales outstanding, and credit memos with their reasons,
numbers and argument errors."""
import datetime
import math
import re

import pytest

from receivables_support import now, seed_invoice


def test_empty_database_has_an_all_zero_summary(ar):
    s = ar.get_aging_summary()
    assert [s.current, s.days_1_30, s.days_31_60, s.days_61_90, s.days_over_90, s.total] == [0.0] * 6
    assert ar.get_dso() == 0.0


def test_summary_ages_open_positive_balances(ar, raw, ann):
    seeds = [
        ("10.25", None, "sent", 5),
        ("20", None, "overdue", -10),
        ("30", None, "draft", -45),
        ("40", None, "disputed", -75),
        ("50", None, "partially_paid", -120),
        ("1000", None, "paid", -10),
        ("1000", None, "voided", -10),
        ("1000", None, "written_off", -200),
        ("100", "0", "sent", -10),
        ("100", "-5.00", "sent", -10),
    ]
    for total, balance, status, due in seeds:
        seed_invoice(raw, ann.id, total, balance=balance, status=status, due_in_days=due)
    s = ar.get_aging_summary()
    assert (s.current, s.days_1_30, s.days_31_60, s.days_61_90, s.days_over_90) == (10.25, 20.0, 30.0, 40.0, 50.0)
    assert s.total == 150.25
    assert type(s).__name__ == "ArAgingSummary"
    with pytest.raises(AttributeError):
        s.total = 1.0


def test_dso_defaults_to_thirty_days(ar, raw, ann):
    seed_invoice(raw, ann.id, "100")
    seed_invoice(raw, ann.id, "200", balance="0", status="paid")
    assert ar.get_dso() == ar.get_dso(30) == ar.get_dso(None) == ar.get_dso(days=30)
    assert math.isclose(ar.get_dso(), 10.0)
    assert ar.get_dso(0) == 0.0
    # Sales older than the window do not count.
    old = (now() - datetime.timedelta(days=60)).isoformat(timespec="seconds")
    raw.execute("UPDATE invoices SET created_at = ?", (old,))
    assert ar.get_dso(30) == 0.0
    assert math.isclose(ar.get_dso(90), 30.0)


def test_dso_argument_errors(ar):
    with pytest.raises(RuntimeError) as e:
        ar.get_dso(-1)
    assert str(e.value) == "Validation error: days must not be negative"
    with pytest.raises(OverflowError):
        ar.get_dso(2**31)
    with pytest.raises(TypeError):
        ar.get_dso("30")


@pytest.mark.parametrize(
    "text, name",
    [
        ("return", "ReturnedGoods"), ("RETURN", "ReturnedGoods"), ("returned_goods", "ReturnedGoods"),
        ("Price", "PricingError"), ("pricing_error", "PricingError"), ("overpayment", "Overpayment"),
        ("damaged", "Damaged"), ("service", "ServiceCredit"), ("service_credit", "ServiceCredit"),
        ("goodwill", "GoodwillAdjustment"), ("goodwill_adjustment", "GoodwillAdjustment"),
        ("Adjustment", "GoodwillAdjustment"), ("other", "Other"), ("", "Other"), ("lost in post", "Other"),
    ],
)
def test_credit_memo_reasons(ar, ann, raw, text, name):
    memo = ar.create_credit_memo(ann.id, 10, text)
    assert memo.reason == name
    stored = raw.execute("SELECT reason FROM ar_credit_memos WHERE id = ?", (memo.id,)).fetchone()[0]
    assert stored == {"ReturnedGoods": "returned_goods", "PricingError": "pricing_error",
                      "Overpayment": "overpayment", "Damaged": "damaged", "ServiceCredit": "service_credit",
                      "GoodwillAdjustment": "goodwill_adjustment", "Other": "other"}[name]


def test_credit_memo_record_and_numbers(ar, ann, raw):
    a = ar.create_credit_memo(customer_id=ann.id, amount=10.0, reason="damaged")
    b = ar.create_credit_memo(ann.id, 25.5, "goodwill")
    today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
    for memo in (a, b):
        assert re.fullmatch(r"CM-" + today + r"-[0-9A-F]{6}", memo.credit_memo_number)
        assert memo.status == "Open"
        assert memo.customer_id == ann.id
    assert a.credit_memo_number != b.credit_memo_number
    assert (a.amount, b.amount) == (10.0, 25.5)
    row = raw.execute("SELECT amount, unapplied_amount, applied_amount, status FROM ar_credit_memos WHERE id = ?",
                      (b.id,)).fetchone()
    assert row == ("25.5", "25.5", "0", "open")
    with pytest.raises(AttributeError):
        a.amount = 1.0


def test_credit_memo_argument_errors(ar, ann):
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        ar.create_credit_memo("nope", float("nan"), "other")
    for bad in (float("nan"), float("inf")):
        with pytest.raises(ValueError, match="^Invalid amount: expected a finite decimal value$"):
            ar.create_credit_memo(ann.id, bad, "other")
    with pytest.raises(TypeError):
        ar.create_credit_memo(ann.id, 1.0)
    with pytest.raises(TypeError):
        ar.create_credit_memo(ann.id, "1.0", "other")
    with pytest.raises(TypeError):
        ar.create_credit_memo(ann.id, 1.0, 3)


def test_failures_carry_no_method_prefix(ar, ann, raw):
    raw.execute("DROP TABLE ar_credit_memos")
    with pytest.raises(RuntimeError) as e:
        ar.create_credit_memo(ann.id, 1.0, "other")
    assert str(e.value).startswith("Database error: ")


def test_summary_reports_a_broken_due_date(ar, ann, raw):
    invoice_id = seed_invoice(raw, ann.id, "10")
    raw.execute("UPDATE invoices SET due_date = 'soon' WHERE id = ?", (invoice_id,))
    with pytest.raises(RuntimeError) as e:
        ar.get_aging_summary()
    assert str(e.value).startswith("Database error: ")
    assert str(e.value).endswith("Invalid datetime for invoice.due_date: 'soon' - expected RFC3339 or SQLite datetime")
