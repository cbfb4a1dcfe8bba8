"""A bill keeps its total, paid and due amounts to 4 places, and the three
always add up: a payment finer than that is refused before anything is
written (it would be rounded into the paid amount, leaving a fraction owed on
a bill shown as paid), and the due amount is what the stored total leaves
after the stored paid amount, also when a host wrote a finer allocation."""
from decimal import Decimal

import pytest

from payables_support import STAMP, bill_of, count, new_id


def stored(raw, bill):
    return raw.execute("SELECT total_amount, amount_paid, amount_due, status FROM ap_bills WHERE id = ?",
                       (bill,)).fetchone()


@pytest.mark.parametrize("amount", [99.999999, 33.33335, 0.00001])
def test_a_payment_finer_than_the_stored_amounts_is_refused(ap, supplier, raw, amount):
    bill = bill_of(ap, raw, supplier, "100")
    with pytest.raises(RuntimeError) as e:
        ap.pay_bill(bill, amount)
    assert str(e.value) == "Validation error: Payment amount cannot have more than 4 decimal places"
    assert stored(raw, bill) == ("100", "0", "100", "approved")
    assert count(raw, "ap_payments") == count(raw, "ap_payment_allocations") == 0


def test_four_places_pay_to_the_last_fraction(ap, supplier, raw):
    bill = bill_of(ap, raw, supplier, "100")
    assert ap.pay_bill(bill, 99.9999).status == "PartiallyPaid"
    assert stored(raw, bill) == ("100", "99.9999", "0.0001", "partially_paid")
    assert ap.pay_bill(bill, 0.0001).status == "Paid"
    assert stored(raw, bill) == ("100", "100.0000", "0.0000", "paid")


def test_paid_and_due_add_up_to_the_total_after_a_finer_host_allocation(ap, supplier, raw):
    bill = bill_of(ap, raw, supplier, "100")
    # A payment an outside host recorded with more places than the bill keeps.
    payment = new_id()
    raw.execute("INSERT INTO ap_payments (id, payment_number, supplier_id, payment_date, payment_method, amount,"
                " currency, status, created_at, updated_at) VALUES (?, 'APMT-HOST-1', ?, ?, 'check', '33.33335',"
                " 'USD', 'pending', ?, ?)", (payment, supplier, STAMP, STAMP, STAMP))
    raw.execute("INSERT INTO ap_payment_allocations (id, payment_id, bill_id, amount, created_at)"
                " VALUES (?, ?, ?, '33.33335', ?)", (new_id(), payment, bill, STAMP))
    ap.pay_bill(bill, 10)
    total, paid, due, status = stored(raw, bill)
    assert (total, paid, status) == ("100", "43.3334", "partially_paid")
    assert Decimal(paid) + Decimal(due) == Decimal(total)
