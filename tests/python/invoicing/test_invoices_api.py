"""Invoices from Python: creation, reads, payments, status changes, the
overdue list and counts, on a database file."""
import datetime
import math
import re
import threading
import uuid

import pytest
from invoicing_support import stored

import kestrune_embedded as ke

NUMBER = re.compile(r"^INV-\d{17}-[0-9a-f]{8}$")


def parse_instant(text):
    return datetime.datetime.fromisoformat(text)


def test_create_gives_a_draft_due_thirty_days_later(commerce, raw):
    customer = str(uuid.uuid4())
    invoice = commerce.invoices.create(customer, billing_email="ann@example.com")
    assert NUMBER.match(invoice.invoice_number)
    assert invoice.status == "draft"
    assert invoice.customer_id == customer
    assert invoice.order_id is None
    assert (invoice.subtotal, invoice.tax_amount, invoice.total, invoice.amount_paid, invoice.balance_due) == (
        0.0, 0.0, 0.0, 0.0, 0.0)
    assert parse_instant(invoice.due_date) - parse_instant(invoice.created_at) == datetime.timedelta(days=30)
    assert repr(invoice) == "Invoice(number='%s', status='draft', total=0)" % invoice.invoice_number
    assert stored(raw, invoice.id, "billing_email", "currency", "invoice_type", "total") == (
        "ann@example.com", "USD", "standard", "0")

    order_id = str(uuid.uuid4())
    with_order = commerce.invoices.create(customer, order_id)
    assert with_order.order_id == order_id
    assert commerce.invoices.get(with_order.id).order_id == order_id
    assert type(commerce.invoices) is ke.Invoices and type(invoice) is ke.Invoice


def test_repr_writes_the_total_in_its_shortest_plain_form(commerce, invoice_with_total):
    invoice = invoice_with_total("1234.5")
    assert repr(commerce.invoices.get(invoice.id)).endswith("', status='draft', total=1234.5)")


BAD_ARGUMENTS = [
    (lambda inv, good: inv.create("not-a-uuid"), ValueError, "Invalid customer UUID"),
    (lambda inv, good: inv.create(str(uuid.uuid4()), "nope"), ValueError, "Invalid order UUID"),
    (lambda inv, good: inv.get("nope"), ValueError, "Invalid UUID"),
    (lambda inv, good: inv.send("nope"), ValueError, "Invalid UUID"),
    (lambda inv, good: inv.void("nope"), ValueError, "Invalid UUID"),
    (lambda inv, good: inv.record_payment("nope", float("nan")), ValueError, "Invalid UUID"),
    (lambda inv, good: inv.record_payment(good, float("nan")), ValueError,
     "Invalid amount: expected a finite decimal value"),
    (lambda inv, good: inv.record_payment(good, math.inf), ValueError,
     "Invalid amount: expected a finite decimal value"),
    (lambda inv, good: inv.record_payment(good, 0), RuntimeError,
     "Failed to record payment: Validation error: Invoice payment amount must be positive"),
    (lambda inv, good: inv.record_payment(good, -5.0), RuntimeError,
     "Failed to record payment: Validation error: Invoice payment amount must be positive"),
    (lambda inv, good: inv.send(str(uuid.uuid4())), RuntimeError, "Failed to send invoice: Record not found"),
    (lambda inv, good: inv.void(str(uuid.uuid4())), RuntimeError, "Failed to void invoice: Record not found"),
    (lambda inv, good: inv.record_payment(str(uuid.uuid4()), 5), RuntimeError,
     "Failed to record payment: Record not found"),
]


@pytest.mark.parametrize("call, error, text", BAD_ARGUMENTS)
def test_bad_arguments_and_missing_invoices(commerce, raw, call, error, text):
    good = commerce.invoices.create(str(uuid.uuid4())).id
    with pytest.raises(error) as caught:
        call(commerce.invoices, good)
    assert str(caught.value) == text
    assert stored(raw, good, "status", "amount_paid") == ("draft", "0")


@pytest.mark.parametrize("call", [
    lambda inv: inv.create(),
    lambda inv: inv.create(123),
    lambda inv: inv.get(),
    lambda inv: inv.record_payment(str(uuid.uuid4()), "40"),
    lambda inv: inv.count(1),
])
def test_wrong_argument_types_raise_type_error(commerce, call):
    with pytest.raises(TypeError):
        call(commerce.invoices)


def test_get_of_an_unknown_invoice_is_none_and_an_empty_shop_counts_nothing(commerce):
    assert commerce.invoices.get(str(uuid.uuid4())) is None
    assert commerce.invoices.list() == []
    assert commerce.invoices.count() == 0


def test_payments_of_40_then_60_settle_a_total_of_100(commerce, raw, invoice_with_total):
    invoice = invoice_with_total("100")
    first = commerce.invoices.record_payment(invoice.id, 40, "card", "ref-1")
    assert (first.status, first.amount_paid, first.balance_due) == ("partially_paid", 40.0, 60.0)
    assert stored(raw, invoice.id, "amount_paid", "balance_due", "paid_at") == ("40", "60", None)
    second = commerce.invoices.record_payment(invoice.id, 60.0)
    assert (second.status, second.amount_paid, second.balance_due) == ("paid", 100.0, 0.0)
    amount_paid, balance_due, paid_at = stored(raw, invoice.id, "amount_paid", "balance_due", "paid_at")
    assert (amount_paid, balance_due) == ("100", "0")
    assert paid_at is not None and paid_at.endswith("+00:00")


def test_overpayment_is_accepted_and_leaves_a_negative_balance(commerce, raw, invoice_with_total):
    invoice = invoice_with_total("100")
    paid = commerce.invoices.record_payment(invoice.id, 150)
    assert (paid.status, paid.amount_paid, paid.balance_due) == ("paid", 150.0, -50.0)
    assert stored(raw, invoice.id, "balance_due") == ("-50",)


def test_a_payment_on_a_new_invoice_pays_it(commerce):
    invoice = commerce.invoices.create(str(uuid.uuid4()))
    paid = commerce.invoices.record_payment(invoice.id, 40)
    assert (paid.status, paid.amount_paid, paid.balance_due) == ("paid", 40.0, -40.0)


def test_payments_round_to_cents(commerce, raw, invoice_with_total):
    invoice = invoice_with_total("10.005")
    # An amount finer than a cent is refused (see
    # test_invoice_payment_checks); a balance finer than one rounds, half a
    # cent up.
    commerce.invoices.record_payment(invoice.id, 0.01)
    assert stored(raw, invoice.id, "amount_paid", "balance_due") == ("0.01", "10.00")


def test_send_and_void_move_any_status(commerce, raw):
    invoice = commerce.invoices.create(str(uuid.uuid4()))
    voided = commerce.invoices.void(invoice.id)
    assert voided.status == "voided"
    sent = commerce.invoices.send(invoice.id)
    assert sent.status == "sent"
    sent_at, voided_at = stored(raw, invoice.id, "sent_at", "voided_at")
    assert sent_at and voided_at
    assert commerce.invoices.record_payment(invoice.id, 1).status == "paid"


def test_two_payments_from_two_connections_both_count(db_path, invoice_with_total):
    invoice = invoice_with_total("20")
    shops = [ke.Commerce(db_path) for _ in range(2)]
    barrier = threading.Barrier(2)
    errors = []

    def pay(shop):
        try:
            barrier.wait()
            shop.invoices.record_payment(invoice.id, 10)
        except Exception as exc:  # pragma: no cover - reported below
            errors.append(exc)

    threads = [threading.Thread(target=pay, args=(shop,)) for shop in shops]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    final = shops[0].invoices.get(invoice.id)
    assert (final.amount_paid, final.balance_due, final.status) == (20.0, 0.0, "paid")


def test_overdue_is_due_before_today_and_neither_paid_nor_voided(commerce, raw):
    now = datetime.datetime.now(datetime.timezone.utc)
    yesterday = (now - datetime.timedelta(days=1)).strftime("%Y-%m-%dT23:59:59+00:00")
    today_early = now.strftime("%Y-%m-%dT00:00:00+00:00")
    tomorrow = (now + datetime.timedelta(days=1)).strftime("%Y-%m-%dT00:00:00+00:00")
    seeded = {}
    for status in ["draft", "sent", "viewed", "partially_paid", "paid", "overdue", "voided", "written_off",
                   "disputed"]:
        for label, due in [("yesterday", yesterday), ("today", today_early), ("tomorrow", tomorrow)]:
            invoice = commerce.invoices.create(str(uuid.uuid4()))
            raw.execute("UPDATE invoices SET status = ?, due_date = ? WHERE id = ?", (status, due, invoice.id))
            seeded[invoice.id] = (status, label)
    expected = {i for i, (status, label) in seeded.items()
                if label == "yesterday" and status not in ("paid", "voided")}
    overdue = commerce.invoices.get_overdue()
    assert {i.id for i in overdue} == expected
    assert len(overdue) == 7


def test_count_equals_the_unpaged_list_over_600_invoices(commerce, raw):
    customer = str(uuid.uuid4())
    for _ in range(600):
        commerce.invoices.create(customer)
    # Spread the invoice dates so the order of the list is checkable.
    raw.execute("UPDATE invoices SET invoice_date = strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', "
                "'-' || (rowid * 60) || ' seconds')")
    listed = commerce.invoices.list()
    assert commerce.invoices.count() == len(listed) == 600
    dates = [row[0] for row in raw.execute("SELECT invoice_date FROM invoices ORDER BY invoice_date DESC")]
    by_id = dict(raw.execute("SELECT id, invoice_date FROM invoices"))
    assert [by_id[i.id] for i in listed] == dates


def test_a_create_whose_read_back_fails_stores_nothing(commerce, raw):
    """The invoice is read back inside its transaction: a read that fails
    leaves no invoice behind the error."""
    raw.execute("CREATE TRIGGER spoil AFTER INSERT ON invoices WHEN NEW.billing_email = 'spoil' "
                "BEGIN UPDATE invoices SET status = 'lost' WHERE id = NEW.id; END")
    with pytest.raises(RuntimeError) as caught:
        commerce.invoices.create(str(uuid.uuid4()), billing_email="spoil")
    assert str(caught.value).startswith("Failed to create invoice: ")
    assert "Unknown invoice status: lost" in str(caught.value)
    assert raw.execute("SELECT COUNT(*) FROM invoices").fetchone()[0] == 0
