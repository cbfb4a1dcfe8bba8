"""The invoicing and receivables classes as Python sees them: method and
attribute tables in order, text signatures, documentation, read-only
records, and the Commerce attributes that hand the API objects out."""
import gc

import pytest

import kestrune_embedded as ke
from invoice_rows_support import invoice, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS as SIGNATURES

METHODS = {
    "Invoices": [
        ("create", SIGNATURES["Invoices"]["create"], "Create a new invoice."),
        ("get", SIGNATURES["Invoices"]["get"], "Get an invoice by ID."),
        ("list", SIGNATURES["Invoices"]["list"], "List all invoices."),
        ("send", SIGNATURES["Invoices"]["send"], "Send an invoice."),
        ("record_payment", SIGNATURES["Invoices"]["record_payment"],
         "Record a payment against an invoice."),
        ("void", SIGNATURES["Invoices"]["void"], "Void an invoice."),
        ("get_overdue", SIGNATURES["Invoices"]["get_overdue"], "Get overdue invoices."),
        ("count", SIGNATURES["Invoices"]["count"], "Count invoices."),
    ],
    # The text signature is the whole documentation of these methods.
    "AccountsReceivableApi": [
        ("get_aging_summary", SIGNATURES["AccountsReceivableApi"]["get_aging_summary"], None),
        ("create_credit_memo", SIGNATURES["AccountsReceivableApi"]["create_credit_memo"], None),
        ("get_dso", SIGNATURES["AccountsReceivableApi"]["get_dso"], None),
    ],
}

ATTRIBUTES = {
    "Invoice": ["id", "invoice_number", "customer_id", "order_id", "status", "subtotal", "tax_amount", "total",
                "amount_paid", "due_date", "created_at", "balance_due"],
    "ArAgingSummary": ["current", "days_1_30", "days_31_60", "days_61_90", "days_over_90", "total"],
    "CreditMemo": ["id", "credit_memo_number", "customer_id", "amount", "reason", "status"],
}


@pytest.mark.parametrize("name", sorted(METHODS))
def test_methods_in_order_with_signatures_and_documentation(name):
    cls = getattr(ke, name)
    assert [k for k in vars(cls) if not k.startswith("__")] == [m for m, _, _ in METHODS[name]]
    for method, signature, doc in METHODS[name]:
        fn = vars(cls)[method]
        assert fn.__text_signature__ == signature, method
        assert fn.__doc__ == doc, method


@pytest.mark.parametrize("name", sorted(ATTRIBUTES))
def test_attributes_in_order_without_documentation(name):
    cls = getattr(ke, name)
    assert [k for k in vars(cls) if not k.startswith("__")] == ATTRIBUTES[name]
    for attr in ATTRIBUTES[name]:
        assert vars(cls)[attr].__doc__ is None, attr


@pytest.mark.parametrize("name", ["Invoices", "Invoice", "AccountsReceivableApi", "ArAgingSummary", "CreditMemo"])
def test_registered_and_not_constructible(name):
    cls = getattr(ke, name)
    assert name in ke.__all__ and cls.__name__ == name
    assert cls.__text_signature__ is None
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_only_invoice_has_its_own_repr():
    assert "__repr__" in vars(ke.Invoice)
    for name in ("Invoices", "AccountsReceivableApi", "ArAgingSummary", "CreditMemo"):
        assert "__repr__" not in vars(getattr(ke, name)), name


@pytest.mark.parametrize("attr, cls, doc", [
    ("invoices", "Invoices", "Get the invoices API."),
    ("accounts_receivable", "AccountsReceivableApi", "Get the accounts receivable API."),
])
def test_commerce_hands_out_a_new_api_object_per_read(commerce, attr, cls, doc):
    assert getattr(ke.Commerce, attr).__doc__ == doc
    first, second = getattr(commerce, attr), getattr(commerce, attr)
    assert type(first) is getattr(ke, cls) and first is not second
    with pytest.raises(AttributeError):
        setattr(commerce, attr, None)
    with pytest.raises(AttributeError):
        delattr(commerce, attr)


def test_api_objects_keep_the_shop_alive_and_share_it(db_path):
    shop = ke.Commerce(db_path)
    invoices, receivables = shop.invoices, shop.accounts_receivable
    made = shop.invoices.create("7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e")
    del shop
    gc.collect()
    assert [i.id for i in invoices.list()] == [made.id]
    assert receivables.get_aging_summary().total == 0.0
    assert receivables.create_credit_memo(made.customer_id, 1, "other").status == "Open"


def read_only_cases():
    for name, attrs in ATTRIBUTES.items():
        for attr in attrs:
            yield name, attr


@pytest.fixture
def records(commerce):
    invoice = commerce.invoices.create("7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e")
    return {
        "Invoice": invoice,
        "ArAgingSummary": commerce.accounts_receivable.get_aging_summary(),
        "CreditMemo": commerce.accounts_receivable.create_credit_memo(invoice.customer_id, 2.5, "damaged"),
    }


@pytest.mark.parametrize("name, attr", list(read_only_cases()))
def test_record_attributes_cannot_be_assigned_or_deleted(records, name, attr):
    record = records[name]
    before = getattr(record, attr)
    with pytest.raises(AttributeError):
        setattr(record, attr, before)
    with pytest.raises(AttributeError):
        delattr(record, attr)
    with pytest.raises(AttributeError):
        record.extra = 1
    assert getattr(record, attr) == before


def test_records_are_copies_taken_when_the_call_returned(commerce):
    invoices = commerce.invoices
    made = invoices.create("7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e")
    invoices.record_payment(made.id, 5)
    invoices.void(made.id)
    assert (made.status, made.amount_paid, made.balance_due) == ("draft", 0.0, 0.0)
    now = invoices.get(made.id)
    assert (now.status, now.amount_paid, now.balance_due) == ("voided", 5.0, -5.0)
