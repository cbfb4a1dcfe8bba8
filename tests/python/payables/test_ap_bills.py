"""Bills from Python: creation, approval, the overdue list, paying, aging."""
import re
import sqlite3
import threading
import time

import pytest

import kestrune_embedded as ke
from payables_support import bill_of, count, day, new_id, set_bill

NUMBER = re.compile(r"^BILL-\d{8}-[0-9A-F]{6}$")
PAYMENT = re.compile(r"^APMT-\d{8}-[0-9A-F]{6}$")


@pytest.mark.parametrize("due, shown", [
    ("2025-03-31T00:00:00Z", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31T18:45:00Z", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31T02:00:00+02:00", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31T23:30:00-05:00", "2025-04-01T00:00:00+00:00"),
    ("2025-03-31 10:00:00.5Z", "2025-03-31T00:00:00+00:00"),
])
def test_create_bill_keeps_the_utc_day_of_the_due_date(ap, supplier, raw, due, shown):
    bill = ap.create_bill(supplier, due)
    assert (bill.status, bill.total_amount, bill.amount_paid, bill.amount_due) == ("Draft", 0.0, 0.0, 0.0)
    assert bill.due_date == shown
    assert NUMBER.match(bill.bill_number)
    assert raw.execute("SELECT due_date, currency, status FROM ap_bills WHERE id = ?",
                       (bill.id,)).fetchone() == (shown, "USD", "draft")


@pytest.mark.parametrize("supplier_id, due, message", [
    ("abc", "2025-03-31T00:00:00Z", "Invalid UUID"),
    ("abc", "2025-03-31", "Invalid UUID"),
    (None, "2025-03-31", "Invalid due_date format"),
    (None, "31/03/2025 10:00", "Invalid due_date format"),
    (None, "2025-03-31T10:00", "Invalid due_date format"),
])
def test_create_bill_refuses_bad_values_supplier_first(ap, supplier, raw, supplier_id, due, message):
    with pytest.raises(ValueError) as e:
        ap.create_bill(supplier_id or supplier, due)
    assert str(e.value) == message
    assert count(raw, "ap_bills") == 0


def test_a_generated_bill_number_that_clashes_is_drawn_again(ap, supplier, raw):
    raw.executescript(
        "CREATE TABLE clash (n INTEGER); INSERT INTO clash VALUES (2);"
        "CREATE TRIGGER clash_number BEFORE INSERT ON ap_bills WHEN (SELECT n FROM clash) > 0 "
        "BEGIN UPDATE clash SET n = n - 1; "
        "SELECT RAISE(FAIL, 'UNIQUE constraint failed: ap_bills.bill_number'); END;")
    bill = ap.create_bill(supplier, day(5))
    assert NUMBER.match(bill.bill_number)
    assert count(raw, "ap_bills") == 1


def test_approve_bill_moves_drafts_and_returns_others_unchanged(ap, supplier, raw):
    draft = ap.create_bill(supplier, day(5))
    assert ap.approve_bill(draft.id).status == "Approved"
    paid = bill_of(ap, raw, supplier, "100", status="paid")
    assert ap.approve_bill(paid).status == "Paid"
    with pytest.raises(RuntimeError) as e:
        ap.approve_bill(new_id())
    assert str(e.value) == "Database error: Failed to approve bill"
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        ap.approve_bill("bill-1")


@pytest.mark.parametrize("offset, status, overdue", [
    (-1, "approved", True),
    (-1, "disputed", True),
    (-1, "draft", True),
    (-40, "partially_paid", True),
    (0, "approved", False),
    (1, "approved", False),
    (-1, "paid", False),
    (-1, "cancelled", False),
])
def test_overdue_bills_are_open_bills_due_before_today(ap, supplier, raw, offset, status, overdue):
    bill = bill_of(ap, raw, supplier, "10", status=status, due=day(offset, hour=23 if offset == 0 else 0))
    assert [b.id for b in ap.get_overdue_bills()] == ([bill] if overdue else [])


def test_list_bills_gives_every_bill_earliest_due_first(ap, supplier):
    ids = [ap.create_bill(supplier, day(n)).id for n in (5, -3, 12, 0)]
    assert [b.id for b in ap.list_bills()] == [ids[1], ids[3], ids[0], ids[2]]


def test_pay_bill_in_two_parts(ap, supplier, raw):
    bill = bill_of(ap, raw, supplier, "100")
    first = ap.pay_bill(bill, 40)
    assert (first.status, first.amount_paid, first.amount_due) == ("PartiallyPaid", 40.0, 60.0)
    second = ap.pay_bill(bill, 60.0)
    assert (second.status, second.amount_paid, second.amount_due) == ("Paid", 100.0, 0.0)
    rows = raw.execute("SELECT payment_number, status, amount, currency, payment_date, created_at FROM ap_payments"
                       " ORDER BY amount").fetchall()
    assert [(r[1], r[2], r[3]) for r in rows] == [("pending", "40", "USD"), ("pending", "60", "USD")]
    for number, _, _, _, payment_date, created_at in rows:
        assert PAYMENT.match(number) and number[5:13] == created_at[:10].replace("-", "")
        assert payment_date == created_at[:10] + "T00:00:00+00:00"


@pytest.mark.parametrize("method, stored", [(None, "check"), ("ACH", "ach"), ("creditcard", "other"),
                                            ("Credit_Card", "credit_card"), ("bitcoin", "other")])
def test_pay_bill_payment_methods(ap, supplier, raw, method, stored):
    bill = bill_of(ap, raw, supplier, "10")
    ap.pay_bill(bill, 10, method)
    assert raw.execute("SELECT payment_method FROM ap_payments").fetchone()[0] == stored


@pytest.mark.parametrize("status, amount, error, message", [
    ("approved", 0, RuntimeError, "Validation error: Payment amount must be greater than zero"),
    ("approved", -5, RuntimeError, "Validation error: Payment amount must be greater than zero"),
    ("draft", 10, RuntimeError, "Validation error: Bill is not in a payable status"),
    ("disputed", 10, RuntimeError, "Validation error: Bill is not in a payable status"),
    ("paid", 10, RuntimeError, "Validation error: Bill is not in a payable status"),
    ("approved", 100.01, RuntimeError, "Validation error: Payment amount exceeds bill amount due"),
    ("approved", float("nan"), ValueError, "Invalid amount: expected a finite decimal value"),
    ("approved", float("inf"), ValueError, "Invalid amount: expected a finite decimal value"),
])
def test_pay_bill_refusals_write_nothing(ap, supplier, raw, status, amount, error, message):
    bill = bill_of(ap, raw, supplier, "100", status=status)
    with pytest.raises(error) as e:
        ap.pay_bill(bill, amount)
    assert str(e.value) == message
    assert count(raw, "ap_payments") == 0


def test_pay_bill_unknown_and_malformed_ids(ap):
    with pytest.raises(RuntimeError, match="^Record not found$"):
        ap.pay_bill(new_id(), 1)
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        ap.pay_bill("nope", 1)
    with pytest.raises(TypeError):
        ap.pay_bill(new_id(), "10")


def test_a_generated_payment_number_that_clashes_is_drawn_again(ap, supplier, raw):
    bill = bill_of(ap, raw, supplier, "10")
    raw.executescript(
        "CREATE TABLE clash (n INTEGER); INSERT INTO clash VALUES (3);"
        "CREATE TRIGGER clash_number BEFORE INSERT ON ap_payments WHEN (SELECT n FROM clash) > 0 "
        "BEGIN UPDATE clash SET n = n - 1; "
        "SELECT RAISE(FAIL, 'UNIQUE constraint failed: ap_payments.payment_number'); END;")
    assert ap.pay_bill(bill, 10).status == "Paid"
    assert count(raw, "ap_payments") == 1


def test_pay_bill_waits_for_another_writer_and_pays_once(ap, supplier, raw, db_path):
    bill = bill_of(ap, raw, supplier, "100")
    other = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    other.execute("BEGIN IMMEDIATE")
    release = threading.Timer(0.5, other.execute, ("COMMIT",))
    release.start()
    try:
        paid = ap.pay_bill(bill, 100)
    finally:
        release.join()
        other.close()
    assert paid.status == "Paid"
    assert count(raw, "ap_payments") == 1 and count(raw, "ap_payment_allocations") == 1


def test_aging_summary_over_five_buckets(ap, supplier, raw):
    for offset, amount in [(3, "1.5"), (-1, "10"), (-29, "20"), (-30, "40"), (-59, "80"), (-61, "160"),
                           (-89, "320"), (-95, "640"), (-10, "9999")]:
        bill_of(ap, raw, supplier, amount, due=day(offset))
    # A paid and a cancelled bill never count.
    set_bill(raw, bill_of(ap, raw, supplier, "5000", due=day(-5)), status="paid")
    set_bill(raw, bill_of(ap, raw, supplier, "7000", due=day(-5)), status="cancelled")
    set_bill(raw, raw.execute("SELECT id FROM ap_bills WHERE amount_due = '9999'").fetchone()[0],
             status="disputed", amount_due="-9")
    a = ap.get_aging_summary()
    assert (a.current, a.days_1_30, a.days_31_60, a.days_61_90, a.days_over_90) == (1.5, 21.0, 120.0, 480.0, 640.0)
    assert a.total == 1262.5
    with pytest.raises(AttributeError):
        a.total = 0
    with pytest.raises(TypeError):
        ke.ApAgingSummary()


def test_aging_summary_of_an_empty_shop(ap):
    a = ap.get_aging_summary()
    assert [a.current, a.days_1_30, a.days_31_60, a.days_61_90, a.days_over_90, a.total] == [0.0] * 6


def test_an_unreadable_amount_due_fails_the_aging(ap, supplier, raw):
    set_bill(raw, bill_of(ap, raw, supplier, "10"), amount_due="ten")
    with pytest.raises(RuntimeError) as e:
        ap.get_aging_summary()
    assert str(e.value).startswith("Database error: Invalid decimal for ap_bills.amount_due: 'ten' - ")


def test_get_bill(ap, supplier):
    bill = ap.create_bill(supplier, day(3))
    assert (ap.get_bill(bill.id).bill_number, ap.get_bill(bill.id.upper()).id) == (bill.bill_number, bill.id)
    assert ap.get_bill(new_id()) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        ap.get_bill("x")
