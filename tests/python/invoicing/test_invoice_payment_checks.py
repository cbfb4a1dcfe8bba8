"""Money recorded on an invoice: a voided or written-off invoice takes none
(it stays as it is, not turned into a paid one), and an amount that is nothing
at the invoice's 2 places is refused instead of recording nothing while
moving the status, as is one finer than a cent, which would be rounded into
the paid total. Overpayment is still taken."""
import uuid

import pytest

from invoicing_support import stored

COLUMNS = ("status", "amount_paid", "balance_due", "paid_at", "updated_at")


@pytest.mark.parametrize("status", ["voided", "written_off"])
@pytest.mark.parametrize("amount", [1, 10, 150])
def test_a_closed_invoice_takes_no_payment(commerce, raw, invoice_with_total, status, amount):
    invoice = invoice_with_total("10")
    if status == "voided":
        commerce.invoices.void(invoice.id)
    else:
        raw.execute("UPDATE invoices SET status = 'written_off' WHERE id = ?", (invoice.id,))
    before = stored(raw, invoice.id, *COLUMNS)
    with pytest.raises(RuntimeError) as e:
        commerce.invoices.record_payment(invoice.id, amount)
    assert str(e.value) == "Failed to record payment: Validation error: Cannot record a payment on a %s invoice" % (
        status)
    assert stored(raw, invoice.id, *COLUMNS) == before


ZERO = "Invoice payment amount rounds to zero at 2 decimal places"
PLACES = "Invoice payment amount cannot have more than 2 decimal places"


@pytest.mark.parametrize("amount,refusal", [(0.004, ZERO), (0.0049, ZERO), (1e-9, ZERO), (0.006, PLACES),
                                            (1.001, PLACES), (0.015, PLACES), (10.005, PLACES)])
def test_an_amount_finer_than_a_cent_is_refused(commerce, raw, invoice_with_total, amount, refusal):
    invoice = invoice_with_total("10")
    commerce.invoices.record_payment(invoice.id, 1)
    before = stored(raw, invoice.id, *COLUMNS)
    with pytest.raises(RuntimeError) as e:
        commerce.invoices.record_payment(invoice.id, amount)
    assert str(e.value) == "Failed to record payment: Validation error: " + refusal
    assert stored(raw, invoice.id, *COLUMNS) == before


@pytest.mark.parametrize("status", ["draft", "sent", "overdue", "disputed", "paid"])
def test_open_invoices_still_take_payments_and_overpayment(commerce, raw, invoice_with_total, status):
    invoice = invoice_with_total("10")
    raw.execute("UPDATE invoices SET status = ? WHERE id = ?", (status, invoice.id))
    paid = commerce.invoices.record_payment(invoice.id, 15)
    assert (paid.status, paid.amount_paid, paid.balance_due) == ("paid", 15.0, -5.0)


# (payments in turn, the amount paid, balance due and status stored after)
WHOLE_CENTS = [
    ((1.25,), "1.25", "8.75", "partially_paid"),
    ((0.01, 0.01, 0.01), "0.03", "9.97", "partially_paid"),
    ((0.1, 0.2), "0.3", "9.7", "partially_paid"),
    ((2.5, 7.5), "10.0", "0.0", "paid"),
]


@pytest.mark.parametrize("payments,paid,balance,status", WHOLE_CENTS)
def test_whole_cents_are_recorded_as_received(commerce, raw, invoice_with_total, payments, paid, balance, status):
    invoice = invoice_with_total("10")
    for amount in payments:
        commerce.invoices.record_payment(invoice.id, amount)
    assert stored(raw, invoice.id, "amount_paid", "balance_due", "status") == (paid, balance, status)
