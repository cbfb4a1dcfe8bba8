"""PaymentObligations: creation and its argument texts, instalments within the
balance, linking bills, listing, and the dashboard over every open one."""
import json
import re

import pytest

from payables_files_support import UNKNOWN, batch, commerce, count, db_path, new_id, raises, raw  # noqa: F401
from text_signatures import METHODS


@pytest.fixture
def ob(commerce):
    return commerce.payment_obligations


def test_new_obligation(ob, raw):
    supplier = new_id()
    o = ob.create(supplier, "100.50", "2024-03-31")
    assert (o.number, o.supplier_id, o.purchase_order_id, o.amount, o.amount_paid, o.outstanding, o.currency,
            o.due_date, o.status, o.linked_bill_ids, o.notes) == (
        "OBL-" + o.id[:8], supplier, None, "100.50", "0", "100.50", "USD", "2024-03-31", "pending", [], None)
    assert o.created_at == o.updated_at and o.created_at.endswith("+00:00")
    row = raw.execute("SELECT amount, amount_paid, due_date, status, linked_bill_ids, currency FROM"
                      " payment_obligations WHERE id = ?", (o.id,)).fetchone()
    assert row == ("100.50", "0", "2024-03-31", "pending", "[]", "USD")
    po = new_id()
    o2 = ob.create(supplier_id=supplier, amount="5", due_date="2024-01-01", purchase_order_id=po.upper(),
                   currency="eur", notes="n")
    assert (o2.purchase_order_id, o2.currency, o2.notes) == (po, "EUR", "n")
    assert ob.is_supported() is True


@pytest.mark.parametrize("kwargs, text", [
    (dict(supplier_id="x", amount="1", due_date="2024/03/31"), "Invalid supplier_id UUID"),
    (dict(amount="one", due_date="2024-03-31"), "Invalid amount decimal"),
    (dict(amount="1", due_date="2024/03/31"), "Invalid due_date date (expected YYYY-MM-DD)"),
    (dict(amount="1", due_date="2024-02-30"), "Invalid due_date date (expected YYYY-MM-DD)"),
    (dict(amount="1", due_date="2024-03-31", currency="US"), "Invalid currency code"),
    (dict(amount="1", due_date="2024-03-31", currency="US1"), "Invalid currency code"),
    (dict(amount="x", due_date="2024-03-31", currency="US"), "Invalid amount decimal"),
    (dict(amount="x", due_date="2024-03-31", purchase_order_id="p"), "Invalid purchase_order_id UUID"),
    (dict(amount="1", due_date="2024/03/31", currency="US"), "Invalid currency code"),
    (dict(amount="x", due_date="2024/03/31"), "Invalid amount decimal"),
])
def test_create_argument_texts(ob, raw, kwargs, text):
    kwargs.setdefault("supplier_id", new_id())
    raises(ValueError, text, ob.create, **kwargs)
    assert count(raw, "payment_obligations") == 0


@pytest.mark.parametrize("amount", ["0", "-5", "0.00"])
def test_create_refuses_amounts_not_above_zero(ob, raw, amount):
    raises(RuntimeError, "Failed to create payment obligation: Validation error: payment obligation amount must "
           "be positive", ob.create, new_id(), amount, "2024-03-31")
    assert count(raw, "payment_obligations") == 0


def test_instalments_within_the_balance(ob, raw):
    o = ob.create(new_id(), "100.00", "2024-03-31")
    o = ob.record_payment(o.id, "40.00")
    assert (o.amount_paid, o.outstanding, o.status) == ("40.00", "60.00", "partially_paid")
    o = ob.record_payment(o.id, "60")
    assert (o.amount_paid, o.outstanding, o.status) == ("100.00", "0.00", "paid")
    before = raw.execute("SELECT * FROM payment_obligations").fetchall()
    raises(RuntimeError, "Failed to record payment: Validation error: payment 0.01 exceeds outstanding balance 0.00",
           ob.record_payment, o.id, "0.01")
    assert raw.execute("SELECT * FROM payment_obligations").fetchall() == before
    fresh = ob.create(new_id(), "100.00", "2024-03-31")
    assert ob.record_payment(fresh.id, "40").amount_paid == "40"
    raises(RuntimeError, "Failed to record payment: Validation error: payment 150.00 exceeds outstanding balance "
           "60.00", ob.record_payment, fresh.id, "150.00")


@pytest.mark.parametrize("amount", ["0", "-1"])
def test_payment_not_above_zero_before_any_read(ob, amount):
    raises(RuntimeError, "Failed to record payment: Validation error: payment amount must be positive",
           ob.record_payment, UNKNOWN, amount)


def test_cancelled_obligation_refuses_payment_until_reopened(ob):
    o = ob.create(new_id(), "10", "2024-03-31")
    assert ob.set_status(o.id, "Cancelled").status == "cancelled"
    raises(RuntimeError, "Failed to record payment: Conflict: cannot pay a cancelled obligation",
           ob.record_payment, o.id, "1")
    ob.set_status(o.id, "PENDING")
    assert ob.record_payment(o.id, "1").status == "partially_paid"


def test_paid_early_then_paid_again(ob):
    o = ob.create(new_id(), "10", "2024-03-31")
    o = ob.set_status(o.id, "paid")
    assert (o.status, o.amount_paid, o.outstanding) == ("paid", "0", "10")
    assert ob.record_payment(o.id, "4").status == "partially_paid"


@pytest.mark.parametrize("call, text", [
    (lambda ob: ob.record_payment(UNKNOWN, "1"), "Failed to record payment: Record not found"),
    (lambda ob: ob.set_status(UNKNOWN, "paid"), "Failed to set payment obligation status: Record not found"),
    (lambda ob: ob.link_bill(UNKNOWN, UNKNOWN), "Failed to link bill: Record not found"),
])
def test_unknown_ids(ob, raw, call, text):
    raises(RuntimeError, text, call, ob)
    assert count(raw, "payment_obligations") == 0


@pytest.mark.parametrize("call, text", [
    (lambda ob: ob.get("x"), "Invalid payment_obligation UUID"),
    (lambda ob: ob.record_payment("x", "y"), "Invalid payment_obligation UUID"),
    (lambda ob: ob.record_payment(UNKNOWN, "y"), "Invalid amount decimal"),
    (lambda ob: ob.set_status(UNKNOWN, " paid"), "Invalid payment obligation status:  paid"),
    (lambda ob: ob.set_status(UNKNOWN, "open"), "Invalid payment obligation status: open"),
    (lambda ob: ob.link_bill(UNKNOWN, "b"), "Invalid bill_id UUID"),
    (lambda ob: ob.list(status="Done"), "Invalid payment obligation status: Done"),
    (lambda ob: ob.list(supplier_id="s", status="Done"), "Invalid supplier_id UUID"),
    (lambda ob: ob.list(due_before="31.03.2024"), "Invalid due_before date (expected YYYY-MM-DD)"),
    (lambda ob: ob.dashboard("31.03.2024"), "Invalid today date (expected YYYY-MM-DD)"),
])
def test_value_texts(ob, call, text):
    raises(ValueError, text, call, ob)


@pytest.mark.parametrize("call, exc", [
    (lambda ob: ob.list(limit=-1), OverflowError),
    (lambda ob: ob.list(offset=4294967296), OverflowError),
    (lambda ob: ob.list(limit="5"), TypeError),
    (lambda ob: ob.create(new_id(), 5, "2024-03-31"), TypeError),
    (lambda ob: ob.dashboard(), TypeError),
    (lambda ob: ob.get(id=UNKNOWN, other=1), TypeError),
])
def test_argument_types(ob, call, exc):
    with pytest.raises(exc):
        call(ob)


def test_link_bill_keeps_first_order_without_repeats(ob, raw):
    o = ob.create(new_id(), "10", "2024-03-31")
    a, b = new_id(), new_id()
    ob.link_bill(o.id, b.upper())
    ob.link_bill(o.id, a)
    again = ob.link_bill(o.id, b)
    assert again.linked_bill_ids == [b, a]
    assert again.updated_at >= o.updated_at
    stored = raw.execute("SELECT linked_bill_ids FROM payment_obligations WHERE id = ?", (o.id,)).fetchone()[0]
    assert stored == '["%s","%s"]' % (b, a)
    got = ob.get(o.id)
    ids = got.linked_bill_ids
    ids.append("x")
    assert got.linked_bill_ids == [b, a]


def test_link_bill_on_unreadable_list(ob, raw):
    o = ob.create(new_id(), "10", "2024-03-31")
    raw.execute("UPDATE payment_obligations SET linked_bill_ids = '[1' WHERE id = ?", (o.id,))
    with pytest.raises(RuntimeError) as info:
        ob.link_bill(o.id, new_id())
    assert str(info.value).startswith("Failed to link bill: Database error: ")
    assert raw.execute("SELECT linked_bill_ids FROM payment_obligations").fetchone()[0] == "[1"


def test_list_filters_and_order(ob):
    s1, s2 = new_id(), new_id()
    late = ob.create(s1, "1", "2024-04-01")
    due = ob.create(s1, "1", "2024-03-31")
    early = ob.create(s2, "1", "2024-01-01")
    ob.record_payment(due.id, "0.5")
    assert [o.id for o in ob.list()] == [early.id, due.id, late.id]
    assert [o.id for o in ob.list(due_before="2024-03-31")] == [early.id, due.id]
    assert [o.id for o in ob.list(supplier_id=s1, status="PARTIALLY_PAID")] == [due.id]
    assert [o.id for o in ob.list(limit=1, offset=1)] == [due.id]
    assert ob.list(supplier_id=UNKNOWN) == []


def test_dashboard(ob):
    d = ob.dashboard("2024-03-31")
    assert (d.open_count, d.total_outstanding, d.overdue_count, d.overdue_amount) == (0, "0", 0, "0")
    ob.create(new_id(), "10", "2024-03-30")
    ob.create(new_id(), "20", "2024-03-31")
    part = ob.create(new_id(), "100", "2024-01-01")
    ob.record_payment(part.id, "30")
    paid = ob.create(new_id(), "1000", "2024-01-01")
    ob.record_payment(paid.id, "1000")
    cancelled = ob.create(new_id(), "5000", "2024-01-01")
    ob.set_status(cancelled.id, "cancelled")
    full = ob.create(new_id(), "7", "2024-01-01")
    ob.record_payment(full.id, "7")
    ob.set_status(full.id, "scheduled")
    d = ob.dashboard(today="2024-03-31")
    assert (d.open_count, d.total_outstanding, d.overdue_count, d.overdue_amount) == (4, "100", 2, "80")


def test_dashboard_counts_every_open_obligation(ob, raw):
    rows = [(new_id(), "OBL-x", new_id(), "1.5", "0", "2024-01-01", "pending") for _ in range(600)]
    rows += [(new_id(), "OBL-y", new_id(), "2", "0", "2024-02-01", "scheduled") for _ in range(520)]
    with batch(raw):
        raw.executemany("INSERT INTO payment_obligations (id, number, supplier_id, amount, amount_paid, due_date,"
                        " status) VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
    d = ob.dashboard("2024-03-31")
    assert (d.open_count, d.overdue_count) == (1120, 1120)
    assert (float(d.total_outstanding), float(d.overdue_amount)) == (1940.0, 1940.0)


def test_record_classes(ob):
    import kestrune_embedded as k
    o = ob.create(new_id(), "1", "2024-03-31")
    with pytest.raises(AttributeError):
        o.status = "paid"
    for cls in (k.PaymentObligation, k.PaymentObligationDashboard, k.PaymentObligations):
        with pytest.raises(TypeError):
            cls()
    assert k.PaymentObligations.__doc__ == ("Payment obligation operations. Money is exchanged as exact decimal "
                                            "strings,\ndates as ISO strings (YYYY-MM-DD), enums as snake_case "
                                            "strings.")
    assert k.PaymentObligation.outstanding.__doc__ == "Exact decimal string: amount - amount_paid (never negative)"
    assert k.PaymentObligations.dashboard.__text_signature__ == METHODS["PaymentObligations"]["dashboard"]
    assert k.PaymentObligations.list.__text_signature__ == METHODS["PaymentObligations"]["list"]
