"""VendorReturns: lines and their totals, item conversion before anything is
stored, the life cycle of a return, and the input class."""
import pytest

from payables_files_support import UNKNOWN, commerce, count, db_path, new_id, raises, raw  # noqa: F401
from text_signatures import CONSTRUCTORS


@pytest.fixture
def vr(commerce):
    return commerce.vendor_returns


def item(quantity="1", unit_cost="1", reason=None, product=None):
    import kestrune_embedded as k
    return k.VendorReturnItemInput(product or new_id(), quantity, unit_cost, reason)


def test_totals_keep_the_scale_of_their_factors(vr, raw):
    supplier = new_id()
    r = vr.create(supplier, [item("2", "10.50"), item("1.5", "10.50", "OVERAGE")])
    assert sorted(i.line_total for i in r.items) == ["15.750", "21.00"]
    assert r.total_credit == "36.750"
    assert (r.number, r.supplier_id, r.purchase_order_id, r.status, r.currency, r.credit_generated, r.notes,
            r.processed_at) == ("VR-" + r.id[:8], supplier, None, "draft", "USD", False, None, None)
    assert r.created_at == r.updated_at
    assert sorted(i.reason for i in r.items) == ["defective", "overage"]
    assert all(i.sku == "" and i.vendor_return_id == r.id for i in r.items)
    rows = raw.execute("SELECT quantity, unit_cost, reason, sku FROM vendor_return_items ORDER BY quantity").fetchall()
    assert rows == [("1.5", "10.50", "overage", ""), ("2", "10.50", "defective", "")]


@pytest.mark.parametrize("reason", ["defective", "overage", "wrong_item", "other", "Wrong_Item"])
def test_reasons(vr, reason):
    assert vr.create(new_id(), [item(reason=reason)]).items[0].reason == reason.lower()


def test_negative_line_lowers_the_total(vr):
    r = vr.create(new_id(), [item("2", "3"), item("-1", "0.5")])
    assert r.total_credit == "5.5"


@pytest.mark.parametrize("items, supplier, text", [
    ([item("2", "1"), item("1", "ten")], UNKNOWN, "Invalid unit_cost decimal"),
    ([item("2", "1"), item("one", "ten")], UNKNOWN, "Invalid quantity decimal"),
    ([item(product="p"), item("x")], UNKNOWN, "Invalid product_id UUID"),
    ([item(reason="broken")], UNKNOWN, "Invalid vendor return reason: broken"),
    ([item(reason=" other")], UNKNOWN, "Invalid vendor return reason:  other"),
    ([item("x")], "s", "Invalid quantity decimal"),
    ([item()], "s", "Invalid supplier_id UUID"),
])
def test_item_conversion_first_and_nothing_stored(vr, raw, items, supplier, text):
    raises(ValueError, text, vr.create, supplier, items)
    assert count(raw, "vendor_returns") == 0 and count(raw, "vendor_return_items") == 0


@pytest.mark.parametrize("kwargs, text", [
    (dict(purchase_order_id="p"), "Invalid purchase_order_id UUID"),
    (dict(currency="EU"), "Invalid currency code"),
    (dict(purchase_order_id="p", currency="EU"), "Invalid purchase_order_id UUID"),
])
def test_other_argument_texts(vr, kwargs, text):
    raises(ValueError, text, vr.create, UNKNOWN, [item()], **kwargs)


def test_empty_item_list_is_refused_by_storage(vr, raw):
    raises(RuntimeError, "Failed to create vendor return: Validation error: a vendor return requires at least one "
           "item", vr.create, new_id(), [])
    assert count(raw, "vendor_returns") == 0


@pytest.mark.parametrize("items", ["abc", [{"product_id": UNKNOWN}], 5, None, [item(), "x"], (i for i in [item()])])
def test_items_of_the_wrong_type(vr, items):
    with pytest.raises(TypeError):
        vr.create(UNKNOWN, items)


def test_tuple_of_items_and_options(vr):
    po = new_id()
    r = vr.create(UNKNOWN, (item(), item()), purchase_order_id=po, currency="cad", notes="n")
    assert (r.purchase_order_id, r.currency, r.notes, len(r.items)) == (po, "CAD", "n", 2)


def test_life_cycle(vr, raw):
    r = vr.create(new_id(), [item()])
    p = vr.submit(r.id)
    assert p.status == "pending" and len(p.items) == 1
    raises(RuntimeError, "Failed to submit vendor return: Conflict: only draft vendor returns can be submitted",
           vr.submit, r.id)
    done = vr.process(r.id, True)
    assert (done.status, done.credit_generated) == ("processed", True)
    assert done.processed_at == done.updated_at and done.processed_at.endswith("+00:00")
    assert count(raw, "vendor_credits") == 0
    raises(RuntimeError, "Failed to process vendor return: Conflict: vendor return is already in a terminal state",
           vr.process, r.id, False)
    raises(RuntimeError, "Failed to cancel vendor return: Conflict: processed vendor returns cannot be cancelled",
           vr.cancel, r.id)
    raises(RuntimeError, "Failed to submit vendor return: Conflict: only draft vendor returns can be submitted",
           vr.submit, r.id)


def test_draft_goes_straight_to_processed_and_cancelled_stays(vr, raw):
    a = vr.create(new_id(), [item()])
    done = vr.process(a.id, generate_credit=False)
    assert (done.status, done.credit_generated) == ("processed", False)
    assert raw.execute("SELECT credit_generated FROM vendor_returns WHERE id = ?", (a.id,)).fetchone() == (0,)
    b = vr.create(new_id(), [item()])
    assert vr.cancel(b.id).status == "cancelled"
    assert vr.cancel(b.id).status == "cancelled"
    raises(RuntimeError, "Failed to process vendor return: Conflict: vendor return is already in a terminal state",
           vr.process, b.id, True)
    raises(RuntimeError, "Failed to submit vendor return: Conflict: only draft vendor returns can be submitted",
           vr.submit, b.id)


@pytest.mark.parametrize("flag", [1, 0, None, "true"])
def test_generate_credit_is_a_bool(vr, flag):
    r = vr.create(new_id(), [item()])
    with pytest.raises(TypeError):
        vr.process(r.id, flag)
    assert vr.get(r.id).status == "draft"


@pytest.mark.parametrize("call, text", [
    (lambda vr: vr.submit(UNKNOWN), "Failed to submit vendor return: Record not found"),
    (lambda vr: vr.process(UNKNOWN, True), "Failed to process vendor return: Record not found"),
    (lambda vr: vr.cancel(UNKNOWN), "Failed to cancel vendor return: Record not found"),
])
def test_unknown_ids(vr, call, text):
    raises(RuntimeError, text, call, vr)


def test_reads(vr):
    assert vr.get(UNKNOWN) is None
    raises(ValueError, "Invalid vendor_return UUID", vr.get, "x")
    raises(ValueError, "Invalid vendor return status: Open", vr.list, status="Open")
    raises(ValueError, "Invalid supplier_id UUID", vr.list, supplier_id="s", status="Open")
    with pytest.raises(OverflowError):
        vr.list(offset=-1)
    s = new_id()
    a = vr.create(s, [item()])
    b = vr.create(s, [item(), item()])
    vr.submit(b.id)
    vr.create(new_id(), [item()])
    got = vr.list(supplier_id=s, status="PenDing")
    assert [(r.id, len(r.items)) for r in got] == [(b.id, 2)]
    assert {r.id for r in vr.list(supplier_id=s)} == {a.id, b.id}
    assert len(vr.list(limit=2)) == 2
    r = vr.get(b.id)
    assert r.items is not r.items and r.items[0] is not r.items[0]


def test_input_class(vr, raw):
    import kestrune_embedded as k
    line = k.VendorReturnItemInput(product_id=UNKNOWN, quantity="2", unit_cost="3")
    assert (line.product_id, line.quantity, line.unit_cost, line.reason) == (UNKNOWN, "2", "3", None)
    r = vr.create(new_id(), [line])
    line.quantity = "9"
    line.reason = "other"
    assert vr.get(r.id).items[0].quantity == "2"
    assert vr.create(new_id(), [line]).items[0].line_total == "27"
    with pytest.raises(TypeError):
        line.quantity = 2
    with pytest.raises(TypeError):
        line.reason = 3
    with pytest.raises(TypeError):
        line.quantity = None
    line.reason = None
    with pytest.raises(AttributeError) as info:
        del line.unit_cost
    assert str(info.value) == "property has no deleter"
    with pytest.raises(TypeError):
        k.VendorReturnItemInput(UNKNOWN, 2, "3")
    with pytest.raises(TypeError):
        k.VendorReturnItemInput(UNKNOWN, "2")
    assert k.VendorReturnItemInput.__text_signature__ == CONSTRUCTORS["VendorReturnItemInput"]
    for cls in (k.VendorReturn, k.VendorReturnItem, k.VendorReturns):
        with pytest.raises(TypeError):
            cls()
    assert k.VendorReturnItem.line_total.__doc__ == "Exact decimal string: quantity * unit_cost"
