"""Invoices from Python over rows arranged with plain SQL: how stored text
becomes an `Invoice` (status and type spellings, instants, amounts as
floats, the balance computed on read, the repr), payments and their
rounding, list orders, and the per-method failure texts."""
import datetime

import pytest
from invoice_rows_support import column, due_in, new_id, plain, rfc3339, utc_now
from invoice_rows_support import invoice, commerce, db_path, raw  # noqa: F401 (fixtures)


@pytest.mark.parametrize("stored, shown", [
    ("PAID", "paid"), ("Paid", "paid"), ("Partially_Paid", "partially_paid"), ("WRITTEN_OFF", "written_off"),
    ("disputed", "disputed"), ("Overdue", "overdue"), ("VIEWED", "viewed"),
])
def test_status_is_read_in_any_letter_case_and_shown_in_its_own_form(commerce, invoice, stored, shown):
    made = invoice(status=stored)
    assert commerce.invoices.get(made).status == shown
    assert [i.status for i in commerce.invoices.list()] == [shown]


@pytest.mark.parametrize("stored", ["Credit_Note", "DEBIT_NOTE", "credit_memo", "Proforma", "FINAL", "recurring"])
def test_every_invoice_type_spelling_reads(commerce, invoice, stored):
    made = invoice(invoice_type=stored)
    assert commerce.invoices.get(made).id == made


@pytest.mark.parametrize("columns, message", [
    ({"status": " paid"}, "Invalid kestrune_core::models::invoice::InvoiceStatus for invoice.status: ' paid' -"
                          " Unknown invoice status:  paid"),
    ({"status": "Settled"}, "Invalid kestrune_core::models::invoice::InvoiceStatus for invoice.status: 'Settled'"
                            " - Unknown invoice status: Settled"),
    ({"invoice_type": "Receipt"}, "Invalid kestrune_core::models::invoice::InvoiceType for invoice.invoice_type:"
                                  " 'Receipt' - Unknown invoice type: Receipt"),
    ({"order_id": "order-7"}, "Invalid UUID for invoice.order_id: 'order-7'"),
    ({"total": "lots"}, "Invalid decimal for invoice.total: 'lots'"),
    ({"due_date": "soon"}, "Invalid datetime for invoice.due_date: 'soon' - expected RFC3339 or SQLite datetime"),
])
def test_a_row_that_does_not_read_fails_get_and_list_with_their_prefixes(commerce, invoice, columns, message):
    invoice()
    made = invoice(**columns)
    for call, prefix in [(lambda: commerce.invoices.get(made), "Failed to get invoice: Database error: "),
                         (commerce.invoices.list, "Failed to list invoices: Database error: ")]:
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value).startswith(prefix)
        assert message in str(caught.value)


def test_an_empty_order_id_reads_as_none(commerce, invoice):
    assert commerce.invoices.get(invoice(order_id="")).order_id is None


@pytest.mark.parametrize("stored, shown", [
    ("2020-01-02 03:04:05", "2020-01-02T03:04:05+00:00"),
    ("2020-01-02 03:04:05.5", "2020-01-02T03:04:05.500+00:00"),
    ("2020-01-02T03:04:05", "2020-01-02T03:04:05+00:00"),
    ("2020-01-02T03:04:05Z", "2020-01-02T03:04:05+00:00"),
    ("2020-01-02T05:04:05.123456+02:00", "2020-01-02T03:04:05.123456+00:00"),
    ("2020-01-02T03:04:05.1234+00:00", "2020-01-02T03:04:05.123400+00:00"),
    ("2020-01-02T03:04:05.000000001+00:00", "2020-01-02T03:04:05.000000001+00:00"),
    ("2020-01-02T03:04:05.000+00:00", "2020-01-02T03:04:05+00:00"),
])
def test_instants_come_out_as_utc_rfc3339(commerce, invoice, stored, shown):
    made = invoice(due_date=stored, created_at=stored)
    got = commerce.invoices.get(made)
    assert (got.due_date, got.created_at) == (shown, shown)


def test_new_invoice_instants_and_identity(commerce, raw):
    customer = new_id()
    made = commerce.invoices.create(customer.upper(), billing_email="not an email")
    assert made.customer_id == customer and made.id == made.id.lower()
    invoice_date, created_at, due_date = column(raw, "invoices", made.id, "invoice_date", "created_at", "due_date")
    assert invoice_date == created_at == made.created_at and due_date == made.due_date
    assert made.created_at.endswith("+00:00") and made.due_date.endswith("+00:00")
    assert abs(datetime.datetime.fromisoformat(made.created_at[:26] + "+00:00") - utc_now()) < datetime.timedelta(
        minutes=5)


AMOUNTS = ["0", "1234.5", "0.1", "-2.5", "19.99", "100.005", "0.30000000000000004", "123456789012345678",
           "100000000000000000000", "0.0000001", "1.50", "79228162514264337593543950335", "-0.000000000000000001",
           "7.9228162514264337593543950335", "-1234567.891"]


@pytest.mark.parametrize("total", AMOUNTS)
def test_stored_decimals_become_the_nearest_float(commerce, invoice, total):
    made = invoice(subtotal=total, tax_amount=total, total=total)
    got = commerce.invoices.get(made)
    assert (got.subtotal, got.tax_amount, got.total) == (float(total),) * 3
    assert type(got.total) is float and type(got.amount_paid) is float


@pytest.mark.parametrize("total", AMOUNTS)
def test_repr_writes_the_total_in_plain_shortest_form(commerce, invoice, total):
    made = invoice(total=total)
    got = commerce.invoices.get(made)
    number = got.invoice_number
    assert repr(got) == "Invoice(number='%s', status='draft', total=%s)" % (number, plain(float(total)))


def test_repr_puts_the_number_and_status_in_as_they_are(commerce, invoice):
    made = invoice(invoice_number="INV-O'Brien \\ 7", status="Paid", total="3")
    assert repr(commerce.invoices.get(made)) == "Invoice(number='INV-O'Brien \\ 7', status='paid', total=3)"


@pytest.mark.parametrize("total, paid, stored_balance", [
    ("100", "30.1", "999"), ("10.001", "0", "10"), ("0.3", "0.1", "0.2"), ("5", "7.25", "0"),
])
def test_balance_due_is_the_float_difference_not_the_column(commerce, invoice, total, paid, stored_balance):
    made = invoice(total=total, amount_paid=paid, balance_due=stored_balance)
    got = commerce.invoices.get(made)
    assert got.balance_due == float(total) - float(paid)
    assert got.amount_paid == float(paid)


@pytest.mark.parametrize("total, pay, amount_paid, balance_due, status", [
    # Amounts finer than a cent are refused (invoicing's
    # test_invoice_payment_checks); a total finer than a cent still leaves a
    # balance that rounds half away from zero.
    ("10.005", 5, "5", "5.01", "partially_paid"),
    ("10.125", 0.1, "0.1", "10.03", "partially_paid"),
    ("0.105", 0.1, "0.1", "0.01", "partially_paid"),
    ("10", 10, "10", "0", "paid"),
    ("10.00", 9.99, "9.99", "0.01", "partially_paid"),
])
def test_payments_round_half_away_from_zero_to_cents(commerce, raw, invoice, total, pay, amount_paid,
                                                    balance_due, status):
    made = invoice(total=total, balance_due=total)
    got = commerce.invoices.record_payment(made, pay)
    assert column(raw, "invoices", made, "amount_paid", "balance_due", "status") == (amount_paid, balance_due, status)
    assert (got.status, got.amount_paid) == (status, float(amount_paid))
    assert got.balance_due == float(total) - float(amount_paid)


# Voided and written-off invoices take no payment (invoicing's
# test_invoice_payment_checks).
@pytest.mark.parametrize("status", ["draft", "disputed", "paid", "overdue"])
def test_a_part_payment_from_any_status_is_partially_paid(commerce, invoice, status):
    made = invoice(status=status, total="50", balance_due="50")
    assert commerce.invoices.record_payment(made, 20).status == "partially_paid"


def test_a_payment_that_cannot_read_its_invoice_changes_nothing(commerce, raw, invoice):
    made = invoice(total="100", amount_paid="ten", status="sent")
    before = column(raw, "invoices", made, "amount_paid", "balance_due", "status", "updated_at", "paid_at")
    with pytest.raises(RuntimeError) as caught:
        commerce.invoices.record_payment(made, 5)
    assert str(caught.value).startswith("Failed to record payment: Database error: ")
    assert "Invalid decimal for invoice.amount_paid: 'ten'" in str(caught.value)
    assert column(raw, "invoices", made, "amount_paid", "balance_due", "status", "updated_at", "paid_at") == before


def test_a_payment_beyond_the_decimal_range_changes_nothing(commerce, raw, invoice):
    made = invoice(total="1", amount_paid="79228162514264337593543950335", status="sent")
    before = column(raw, "invoices", made, "amount_paid", "balance_due", "status", "updated_at")
    with pytest.raises(RuntimeError) as caught:
        commerce.invoices.record_payment(made, 1)
    assert str(caught.value).startswith("Failed to record payment: ")
    assert column(raw, "invoices", made, "amount_paid", "balance_due", "status", "updated_at") == before


def test_send_and_void_leave_the_amounts(commerce, invoice):
    made = invoice(total="100", balance_due="100")
    commerce.invoices.record_payment(made, 40)
    voided = commerce.invoices.void(made)
    assert (voided.status, voided.amount_paid, voided.balance_due, voided.total) == ("voided", 40.0, 60.0, 100.0)
    sent = commerce.invoices.send(made)
    assert (sent.status, sent.amount_paid, sent.balance_due) == ("sent", 40.0, 60.0)


def test_lists_are_newest_invoice_date_first(commerce, raw, invoice):
    dates = ["2021-03-01T00:00:00+00:00", "2023-01-01T00:00:00+00:00", "2019-12-31T23:59:59+00:00",
             "2022-06-15T12:00:00+00:00"]
    ids = {invoice(invoice_date=d, due_date="2000-01-01T00:00:00+00:00", status="sent"): d for d in dates}
    expected = sorted(ids, key=ids.get, reverse=True)
    assert [i.id for i in commerce.invoices.list()] == expected
    assert [i.id for i in commerce.invoices.get_overdue()] == expected
    assert commerce.invoices.count() == 4


def test_overdue_starts_the_day_after_the_due_day(commerce, invoice):
    now = utc_now()
    late_today = now.strftime("%Y-%m-%dT23:59:59+00:00")
    early_today = now.strftime("%Y-%m-%dT00:00:00+00:00")
    late_yesterday = (now - datetime.timedelta(days=1)).strftime("%Y-%m-%dT23:59:59.999+00:00")
    sqlite_form = (now - datetime.timedelta(days=3)).strftime("%Y-%m-%d %H:%M:%S")
    overdue = {invoice(due_date=late_yesterday), invoice(due_date=sqlite_form, status="written_off"),
               invoice(due_date=late_yesterday, status="disputed")}
    invoice(due_date=late_today)
    invoice(due_date=early_today)
    invoice(due_date=late_yesterday, status="paid")
    invoice(due_date=late_yesterday, status="voided")
    invoice(due_date=due_in(days=10))
    assert {i.id for i in commerce.invoices.get_overdue()} == overdue
    assert commerce.invoices.count() == 8


def test_overdue_compares_the_stored_text(commerce, invoice):
    """A due date stored in SQLite's own form is compared as it stands, so
    one a minute old is already overdue, and a status stored as PAID is not
    one of the excluded texts."""
    a_minute_ago = (utc_now() - datetime.timedelta(minutes=1)).strftime("%Y-%m-%d %H:%M:%S")
    past = rfc3339(utc_now() - datetime.timedelta(days=2))
    expected = {invoice(due_date=a_minute_ago), invoice(due_date=past, status="PAID"),
                invoice(due_date=past, status="Voided")}
    invoice(due_date=past, status="paid")
    got = commerce.invoices.get_overdue()
    assert {i.id for i in got} == expected
    assert sorted(i.status for i in got) == ["draft", "paid", "voided"]


METHOD_PREFIXES = [
    (lambda inv, known: inv.create(new_id()), "Failed to create invoice: "),
    (lambda inv, known: inv.get(known), "Failed to get invoice: "),
    (lambda inv, known: inv.list(), "Failed to list invoices: "),
    (lambda inv, known: inv.send(known), "Failed to send invoice: "),
    (lambda inv, known: inv.record_payment(known, 1), "Failed to record payment: "),
    (lambda inv, known: inv.void(known), "Failed to void invoice: "),
    (lambda inv, known: inv.get_overdue(), "Failed to get overdue invoices: "),
    (lambda inv, known: inv.count(), "Failed to count invoices: "),
]


@pytest.mark.parametrize("call, prefix", METHOD_PREFIXES, ids=[p for _, p in METHOD_PREFIXES])
def test_storage_failures_carry_the_method_prefix(commerce, raw, call, prefix):
    known = commerce.invoices.create(new_id()).id
    raw.execute("ALTER TABLE invoices RENAME TO invoices_away")
    with pytest.raises(RuntimeError) as caught:
        call(commerce.invoices, known)
    assert str(caught.value).startswith(prefix + "Database error: ")
    assert "no such table: invoices" in str(caught.value)
    assert type(caught.value) is RuntimeError


def test_get_takes_any_letter_case_of_the_id(commerce):
    made = commerce.invoices.create(new_id())
    assert commerce.invoices.get(made.id.upper()).id == made.id
    assert commerce.invoices.get(made.id.replace("-", "")).id == made.id
    assert commerce.invoices.send(made.id.upper()).status == "sent"


def test_lists_have_no_page_limit(commerce, raw, invoice):
    template = invoice(status="sent", due_date="2001-01-01T00:00:00+00:00")
    raw.execute(
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
        "INSERT INTO invoices (id, invoice_number, customer_id, status, invoice_date, due_date, created_at,"
        " updated_at) SELECT printf('%08x-0000-4000-8000-%012x', k, k), 'INV-BULK-' || k, customer_id, status,"
        " invoice_date, due_date, created_at, updated_at FROM n, invoices WHERE id = ?", (template,))
    assert len(commerce.invoices.list()) == 1001
    assert len(commerce.invoices.get_overdue()) == 1001
    assert commerce.invoices.count() == 1001
