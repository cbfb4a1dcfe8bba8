"""Payment obligations, vendor credits and vendor returns from Python."""
import threading

import pytest

import kestrune_embedded as ke
from payables_support import count, credit_target, new_id

Item = ke.VendorReturnItemInput


@pytest.fixture
def obligations(commerce):
    return commerce.payment_obligations


@pytest.fixture
def credits(commerce):
    return commerce.vendor_credits


@pytest.fixture
def returns(commerce):
    return commerce.vendor_returns


# ---- Payment obligations ----

def test_obligation_paid_in_instalments(obligations, supplier):
    o = obligations.create(supplier, "100.00", "2024-03-31")
    assert (o.status, o.amount_paid, o.outstanding, o.currency, o.linked_bill_ids, o.purchase_order_id) == (
        "pending", "0", "100.00", "USD", [], None)
    assert o.number == "OBL-" + o.id[:8] and o.created_at == o.updated_at
    o = obligations.record_payment(o.id, "40")
    assert (o.amount_paid, o.status, o.outstanding) == ("40", "partially_paid", "60.00")
    o = obligations.record_payment(o.id, "60.00")
    assert (o.amount_paid, o.status, o.outstanding) == ("100.00", "paid", "0.00")
    with pytest.raises(RuntimeError) as e:
        obligations.record_payment(o.id, "0.01")
    assert str(e.value) == "Failed to record payment: Validation error: payment 0.01 exceeds outstanding balance 0.00"
    assert obligations.get(o.id).amount_paid == "100.00"


@pytest.mark.parametrize("status, amount, message", [
    ("cancelled", "10", "Failed to record payment: Conflict: cannot pay a cancelled obligation"),
    ("pending", "0", "Failed to record payment: Validation error: payment amount must be positive"),
    ("pending", "-1", "Failed to record payment: Validation error: payment amount must be positive"),
])
def test_obligation_payment_refusals(obligations, supplier, status, amount, message):
    o = obligations.set_status(obligations.create(supplier, "100", "2024-03-31").id, status)
    with pytest.raises(RuntimeError) as e:
        obligations.record_payment(o.id, amount)
    assert str(e.value) == message


def test_link_bill_keeps_first_link_order_once(obligations, supplier):
    o = obligations.create(supplier, "100", "2024-03-31")
    bill_a, bill_b = new_id(), new_id()
    for bill in (bill_b, bill_a, bill_b.upper()):
        o = obligations.link_bill(o.id, bill)
    assert o.linked_bill_ids == [bill_b, bill_a]
    o.linked_bill_ids.append("x")
    assert o.linked_bill_ids == [bill_b, bill_a]


def test_a_damaged_link_list_fails_with_the_json_reader_text(obligations, supplier, raw):
    o = obligations.create(supplier, "100", "2024-03-31")
    raw.execute("UPDATE payment_obligations SET linked_bill_ids = '[1' WHERE id = ?", (o.id,))
    with pytest.raises(RuntimeError) as e:
        obligations.link_bill(o.id, new_id())
    assert str(e.value).startswith("Failed to link bill: Database error: ") and " at line 1 column " in str(e.value)


@pytest.mark.parametrize("due, overdue", [("2024-03-30", True), ("2024-03-31", False), ("2024-04-01", False)])
def test_dashboard_overdue_from_the_day_after_due(obligations, supplier, due, overdue):
    obligations.create(supplier, "70", due)
    d = obligations.dashboard("2024-03-31")
    assert (d.open_count, d.total_outstanding, d.overdue_count, d.overdue_amount) == (
        1, "70", int(overdue), "70" if overdue else "0")


def test_dashboard_counts_every_open_obligation(obligations, supplier, raw):
    first = obligations.create(supplier, "1", "2024-01-01")
    raw.execute("BEGIN")
    for n in range(600):
        raw.execute("INSERT INTO payment_obligations SELECT ?, number, supplier_id, purchase_order_id, amount,"
                    " amount_paid, currency, '2025-01-01', status, linked_bill_ids, notes, created_at, updated_at"
                    " FROM payment_obligations WHERE id = ?", (new_id(), first.id))
    raw.execute("COMMIT")
    paid = obligations.set_status(obligations.create(supplier, "5", "2024-01-01").id, "paid")
    d = obligations.dashboard("2024-06-01")
    assert (d.open_count, d.total_outstanding, d.overdue_count, d.overdue_amount) == (601, "601", 1, "1")
    assert paid.status == "paid"


@pytest.mark.parametrize("call, message", [
    (lambda o, s: o.create("x", "1", "2024-01-01"), "Invalid supplier_id UUID"),
    (lambda o, s: o.create("x", "1", "2024/01/01"), "Invalid supplier_id UUID"),
    (lambda o, s: o.create(s, "one", "2024-01-01", currency="US"), "Invalid amount decimal"),
    (lambda o, s: o.create(s, "1", "2024/01/01"), "Invalid due_date date (expected YYYY-MM-DD)"),
    (lambda o, s: o.create(s, "1", "2024-01-01", currency="U5D"), "Invalid currency code"),
    (lambda o, s: o.get("x"), "Invalid payment_obligation UUID"),
    (lambda o, s: o.list(status="closed"), "Invalid payment obligation status: closed"),
    (lambda o, s: o.list(status=" pending"), "Invalid payment obligation status:  pending"),
    (lambda o, s: o.dashboard("31.03.2024"), "Invalid today date (expected YYYY-MM-DD)"),
])
def test_obligation_argument_errors(obligations, supplier, call, message):
    with pytest.raises(ValueError) as e:
        call(obligations, supplier)
    assert str(e.value) == message


def test_obligation_list_filters_and_pages(obligations, supplier):
    ids = [obligations.create(supplier, "1", d).id for d in ("2024-03-31", "2024-01-01", "2024-05-01")]
    obligations.set_status(ids[2], "scheduled")
    assert [o.id for o in obligations.list(supplier_id=supplier)] == [ids[1], ids[0], ids[2]]
    assert [o.id for o in obligations.list(due_before="2024-03-31")] == [ids[1], ids[0]]
    assert [o.id for o in obligations.list(status="SCHEDULED")] == [ids[2]]
    assert [o.id for o in obligations.list(limit=1, offset=1)] == [ids[0]]
    with pytest.raises(OverflowError):
        obligations.list(limit=-1)
    assert obligations.get(new_id()) is None and obligations.is_supported() is True


# ---- Vendor credits ----

def test_credit_applied_to_the_last_cent(commerce, credits, supplier):
    c = credits.create(supplier, "100.00")
    assert (c.status, c.amount, c.remaining, c.currency, c.number) == ("open", "100.00", "100.00", "USD",
                                                                       "VC-" + c.id[:8])
    c = credits.apply(c.id, "bill", credit_target(commerce, supplier), "30.5")
    assert (c.remaining, c.status) == ("69.50", "open")
    c = credits.apply(c.id, "PAYMENT_OBLIGATION", credit_target(commerce, supplier, "payment_obligation"), "69.50")
    assert (c.remaining, c.status) == ("0.00", "applied")
    with pytest.raises(RuntimeError) as e:
        credits.apply(c.id, "bill", new_id(), "0.01")
    assert str(e.value) == "Failed to apply vendor credit: Validation error: application exceeds remaining balance"
    apps = credits.list_applications(c.id)
    assert [(a.target_type, a.amount, a.reversed) for a in apps] == [
        ("bill", "30.5", False), ("payment_obligation", "69.50", False)]


def test_reverse_twice_and_cancel_with_active_applications(commerce, credits, supplier):
    c = credits.create(supplier, "100")
    c = credits.apply(c.id, "bill", credit_target(commerce, supplier), "100")
    app = credits.list_applications(c.id)[0]
    with pytest.raises(RuntimeError) as e:
        credits.cancel(c.id)
    assert str(e.value) == ("Failed to cancel vendor credit: Conflict: cannot cancel a vendor credit with "
                            "active applications")
    c = credits.reverse_application(c.id, app.id)
    assert (c.remaining, c.status) == ("100", "open")
    with pytest.raises(RuntimeError) as e:
        credits.reverse_application(c.id, app.id)
    assert str(e.value) == "Failed to reverse vendor credit application: Conflict: application already reversed"
    assert credits.list_applications(c.id)[0].reversed is True
    c = credits.cancel(c.id)
    assert (c.status, c.remaining) == ("cancelled", "100")
    with pytest.raises(RuntimeError) as e:
        credits.apply(c.id, "bill", new_id(), "0")
    assert str(e.value) == "Failed to apply vendor credit: Conflict: cannot apply a cancelled vendor credit"


def test_an_unreadable_application_amount_reverses_nothing(commerce, credits, supplier, raw):
    c = credits.apply(credits.create(supplier, "100").id, "bill", credit_target(commerce, supplier), "40")
    app = credits.list_applications(c.id)[0]
    raw.execute("UPDATE vendor_credit_applications SET amount = 'forty' WHERE id = ?", (app.id,))
    with pytest.raises(RuntimeError) as e:
        credits.reverse_application(c.id, app.id)
    assert "Invalid decimal for vendor_credit_app.amount: 'forty'" in str(e.value)
    assert raw.execute("SELECT reversed FROM vendor_credit_applications").fetchone()[0] == 0
    assert credits.get(c.id).remaining == "60"


@pytest.mark.parametrize("call, message", [
    (lambda v, s: v.create("x", "zz"), "Invalid supplier_id UUID"),
    (lambda v, s: v.create(s, "zz"), "Invalid amount decimal"),
    (lambda v, s: v.create(s, "1", currency="USDT"), "Invalid currency code"),
    (lambda v, s: v.get("x"), "Invalid vendor credit UUID"),
    (lambda v, s: v.list(status="closed"), "Invalid vendor credit status"),
    (lambda v, s: v.apply(new_id(), "invoice", "x", "zz"), "Invalid vendor credit target type"),
    (lambda v, s: v.apply(new_id(), "bill", "x", "1"), "Invalid target_id UUID"),
    (lambda v, s: v.reverse_application(new_id(), "x"), "Invalid application UUID"),
])
def test_credit_argument_errors(credits, supplier, call, message):
    with pytest.raises(ValueError) as e:
        call(credits, supplier)
    assert str(e.value) == message


def test_two_shops_applying_one_credit_never_exceed_it(db_path, commerce, credits, supplier):
    credit = credits.create(supplier, "10")
    bill = credit_target(commerce, supplier)
    shops = [ke.Commerce(db_path).vendor_credits for _ in range(2)]
    applied = []
    errors = []

    def spend(api):
        for _ in range(15):
            try:
                api.apply(credit.id, "bill", bill, "1")
                applied.append(1)
            except RuntimeError as e:
                errors.append(str(e))

    threads = [threading.Thread(target=spend, args=(api,)) for api in shops]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(applied) == 10
    assert set(errors) == {"Failed to apply vendor credit: Validation error: application exceeds remaining balance"}
    stored = credits.get(credit.id)
    assert (stored.remaining, stored.status) == ("0", "applied")
    assert len(credits.list_applications(credit.id)) == 10


# ---- Vendor returns ----

def test_return_totals_keep_their_scale(returns, supplier):
    r = returns.create(supplier, [Item(new_id(), "2", "10.50"), Item(new_id(), "1.5", "10.50", "Wrong_Item")])
    assert (r.status, r.total_credit, r.credit_generated, r.processed_at, r.currency) == (
        "draft", "36.750", False, None, "USD")
    assert sorted((i.line_total, i.reason, i.sku) for i in r.items) == [
        ("15.750", "wrong_item", ""), ("21.00", "defective", "")]
    assert r.number == "VR-" + r.id[:8]


def test_a_bad_second_unit_cost_stores_nothing(returns, supplier, raw):
    with pytest.raises(ValueError, match="^Invalid unit_cost decimal$"):
        returns.create("x", [Item(new_id(), "1", "2"), Item(new_id(), "1", "two")])
    with pytest.raises(ValueError, match="^Invalid vendor return reason: Broken$"):
        returns.create(supplier, [Item(new_id(), "1", "2", "Broken")])
    assert count(raw, "vendor_returns") == 0 and count(raw, "vendor_return_items") == 0


@pytest.mark.parametrize("steps, outcome", [
    (["submit", "process"], "processed"),
    (["process"], "processed"),
    (["cancel", "cancel"], "cancelled"),
    (["submit", "submit"], "Failed to submit vendor return: Conflict: only draft vendor returns can be submitted"),
    (["process", "process"], "Failed to process vendor return: Conflict: vendor return is already in a terminal state"),
    (["cancel", "process"], "Failed to process vendor return: Conflict: vendor return is already in a terminal state"),
    (["process", "cancel"], "Failed to cancel vendor return: Conflict: processed vendor returns cannot be cancelled"),
])
def test_return_transitions(returns, supplier, raw, steps, outcome):
    r = returns.create(supplier, [Item(new_id(), "1", "2")])
    try:
        for step in steps:
            r = returns.process(r.id, True) if step == "process" else getattr(returns, step)(r.id)
    except RuntimeError as e:
        assert str(e) == outcome
    else:
        assert r.status == outcome
    if r.status == "processed":
        assert r.credit_generated is True and r.processed_at == r.updated_at
    assert count(raw, "vendor_credits") == 0


def test_return_argument_errors(returns, supplier):
    with pytest.raises(TypeError):
        returns.process(new_id(), 1)
    with pytest.raises(TypeError):
        returns.create(supplier, "items")
    with pytest.raises(TypeError):
        returns.create(supplier, [{"product_id": new_id()}])
    with pytest.raises(RuntimeError) as e:
        returns.create(supplier, [])
    assert str(e.value) == ("Failed to create vendor return: Validation error: a vendor return requires at least one "
                            "item")
    with pytest.raises(RuntimeError, match="^Failed to submit vendor return: Record not found$"):
        returns.submit(new_id())
    assert returns.get(new_id()) is None
    with pytest.raises(ValueError, match="^Invalid vendor_return UUID$"):
        returns.get("x")
    with pytest.raises(ValueError, match="^Invalid vendor return status: Open$"):
        returns.list(status="Open")
