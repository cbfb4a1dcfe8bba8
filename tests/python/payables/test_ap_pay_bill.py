"""AccountsPayableApi.pay_bill: instalments, payment methods, the stored
payment and allocation, the order of its checks, and a busy database."""
import math
import re
from decimal import Decimal

import pytest

from payables_files_support import (UNKNOWN, LockHolder, ap, commerce, count, db_path, new_id, raises, raw,  # noqa: F401
                         seed_bill, utc_today)


def payments(raw, bid):
    return raw.execute(
        "SELECT p.payment_number, p.supplier_id, p.payment_date, p.payment_method, p.amount, p.currency,"
        " p.status, p.created_at, a.amount FROM ap_payments p JOIN ap_payment_allocations a"
        " ON a.payment_id = p.id WHERE a.bill_id = ? ORDER BY p.created_at", (bid,)).fetchall()


def test_forty_then_sixty_pays_a_bill_of_one_hundred(ap, raw):
    supplier = new_id()
    bid = seed_bill(raw, total="100", supplier_id=supplier, currency="EUR")
    first = ap.pay_bill(bid, 40)
    assert (first.status, first.amount_paid, first.amount_due, first.total_amount) == (
        "PartiallyPaid", 40.0, 60.0, 100.0)
    second = ap.pay_bill(bid, 60.0)
    assert (second.status, second.amount_paid, second.amount_due) == ("Paid", 100.0, 0.0)
    row = raw.execute("SELECT status, amount_paid, amount_due FROM ap_bills WHERE id = ?", (bid,)).fetchone()
    assert (row[0], Decimal(row[1]), Decimal(row[2])) == ("paid", 100, 0)
    rows = payments(raw, bid)
    assert len(rows) == 2
    today = utc_today()
    for number, sup, date, method, amount, currency, status, created, alloc in rows:
        assert re.fullmatch(r"APMT-%s-[0-9A-F]{6}" % today.strftime("%Y%m%d"), number)
        assert (sup, method, currency, status) == (supplier, "check", "EUR", "pending")
        assert date == created[:10] + "T00:00:00+00:00" == today.isoformat() + "T00:00:00+00:00"
        assert amount == alloc
    assert [Decimal(r[4]) for r in rows] == [40, 60]
    raises(RuntimeError, "Validation error: Bill is not in a payable status", ap.pay_bill, bid, 1)


def test_float_amount_keeps_its_significant_digits(ap, raw):
    bid = seed_bill(raw, total="1")
    assert ap.pay_bill(bid, 0.1).amount_due == 0.9
    assert payments(raw, bid)[0][4] == "0.1"


@pytest.mark.parametrize("method, stored", [
    (None, "check"), ("ACH", "ach"), ("creditcard", "other"), ("credit_card", "credit_card"),
    ("Wire", "wire"), ("CASH", "cash"), ("check", "check"), ("bitcoin", "other"), ("", "other"),
    (" ach", "other"),
])
def test_payment_methods(ap, raw, method, stored):
    bid = seed_bill(raw)
    ap.pay_bill(bid, 10, method)
    assert payments(raw, bid)[0][3] == stored


def test_payment_method_by_keyword(ap, raw):
    bid = seed_bill(raw)
    ap.pay_bill(id=bid, amount=5, payment_method="wire")
    assert payments(raw, bid)[0][3] == "wire"


@pytest.mark.parametrize("status, shown", [("approved", "PartiallyPaid"), ("overdue", "PartiallyPaid"),
                                           ("partially_paid", "PartiallyPaid")])
def test_payable_statuses(ap, raw, status, shown):
    assert ap.pay_bill(seed_bill(raw, status=status), 1).status == shown


@pytest.mark.parametrize("status", ["draft", "pending", "paid", "cancelled", "disputed"])
def test_unpayable_statuses_write_nothing(ap, raw, status):
    bid = seed_bill(raw, status=status)
    raises(RuntimeError, "Validation error: Bill is not in a payable status", ap.pay_bill, bid, 10)
    assert count(raw, "ap_payments") == 0


@pytest.mark.parametrize("status, amount, text", [
    ("approved", 0, "Validation error: Payment amount must be greater than zero"),
    ("approved", -5, "Validation error: Payment amount must be greater than zero"),
    ("draft", 0, "Validation error: Payment amount must be greater than zero"),
    ("draft", 500, "Validation error: Bill is not in a payable status"),
    ("approved", 100.01, "Validation error: Payment amount exceeds bill amount due"),
    ("approved", 1e20, "Validation error: Payment amount exceeds bill amount due"),
])
def test_checks_in_order(ap, raw, status, amount, text):
    bid = seed_bill(raw, status=status, total="100")
    raises(RuntimeError, text, ap.pay_bill, bid, amount)
    assert count(raw, "ap_payments") == 0 and count(raw, "ap_payment_allocations") == 0


def test_amount_equal_to_due_pays_in_full(ap, raw):
    bid = seed_bill(raw, total="100.25")
    assert ap.pay_bill(bid, 100.25).status == "Paid"


def test_unknown_and_malformed_ids(ap, raw):
    raises(RuntimeError, "Record not found", ap.pay_bill, UNKNOWN, 10)
    raises(ValueError, "Invalid UUID", ap.pay_bill, "nope", 10)


@pytest.mark.parametrize("amount", [math.nan, math.inf, -math.inf])
def test_amounts_that_are_no_number(ap, raw, amount):
    bid = seed_bill(raw)
    raises(ValueError, "Invalid amount: expected a finite decimal value", ap.pay_bill, bid, amount)


@pytest.mark.parametrize("args", [(UNKNOWN, "10"), (UNKNOWN, None), (UNKNOWN, b"10"), (UNKNOWN, 10, 3),
                                  (1, 10), (UNKNOWN,), (UNKNOWN, 10, None, None)])
def test_wrong_types(ap, args):
    with pytest.raises(TypeError):
        ap.pay_bill(*args)


def test_amount_takes_what_float_takes(ap, raw):
    bid = seed_bill(raw, total="100")
    assert ap.pay_bill(bid, Decimal("12.5")).amount_paid == 12.5
    assert ap.pay_bill(bid, True).amount_paid == 13.5


def test_pay_bill_waits_for_a_writer_and_pays_once(ap, raw, db_path):
    bid = seed_bill(raw, total="100")
    with LockHolder(db_path, 0.5):
        bill = ap.pay_bill(bid, 25)
    assert (bill.status, bill.amount_paid) == ("PartiallyPaid", 25.0)
    assert count(raw, "ap_payments") == 1 and count(raw, "ap_payment_allocations") == 1
