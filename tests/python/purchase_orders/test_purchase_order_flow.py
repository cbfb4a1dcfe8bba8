"""PurchaseOrders over a database file: suppliers, orders, the status moves,
the filters and paging of list, the reprs and the argument rules."""
import re

import pytest

from procurement_files_support import (LockHolder, commerce, count, db_path, new_id, po, raises, raw,  # noqa: F401
                         seed_order, seed_supplier, uuid_forms)

UNKNOWN = "759a6735-40c6-4027-8168-558971270d27"
OUT_OF_RANGE = "out of range integral type conversion attempted"


# ---- suppliers -------------------------------------------------------------

def test_create_supplier_with_only_a_name(po):
    s = po.create_supplier("Acme")
    assert (s.name, s.email, s.phone, s.is_active) == ("Acme", None, None, True)
    assert re.fullmatch(r"SUP-\d{14}-[0-9a-f]{8}", s.supplier_code)
    assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", s.id)
    assert s.created_at.endswith("+00:00")
    assert repr(s) == "Supplier(name='Acme', code='%s')" % s.supplier_code
    assert isinstance(s.is_active, bool)


def test_create_supplier_keeps_texts_as_given_and_none_is_absent(po, raw):
    a = po.create_supplier("  O'Brien  ", email=None, phone="")
    assert (a.name, a.email, a.phone) == ("  O'Brien  ", None, "")
    assert raw.execute("SELECT email, phone, payment_terms, currency FROM suppliers WHERE id = ?",
                       (a.id,)).fetchone() == (None, "", "due_on_receipt", "USD")
    assert repr(a) == "Supplier(name='  O'Brien  ', code='%s')" % a.supplier_code


def test_get_supplier_reads_every_uuid_form(po):
    s = po.create_supplier("Acme", "a@x.io", "555")
    for form in uuid_forms(s.id):
        got = po.get_supplier(form)
        assert (got.id, got.name, got.email, got.phone) == (s.id, "Acme", "a@x.io", "555")
    assert po.get_supplier(UNKNOWN) is None


@pytest.mark.parametrize("bad", ["x", "", UNKNOWN + " ", UNKNOWN[:-1], "{" + UNKNOWN, "urn:uuid:" + UNKNOWN.replace("-", "")])
@pytest.mark.parametrize("method", ["get_supplier", "get", "submit", "send", "cancel"])
def test_id_that_is_no_uuid(po, method, bad):
    raises(ValueError, "Invalid UUID", getattr(po, method), bad)


def test_approve_with_a_bad_id(po):
    raises(ValueError, "Invalid UUID", po.approve, "x", "boss")


def test_list_suppliers_gives_the_first_100_in_byte_order_inactive_included(po, raw):
    assert po.list_suppliers() == []
    names = ["beta", "Zed", "Alpha"] + ["s%03d" % i for i in range(147)]
    for n in names:
        seed_supplier(raw, n, is_active=0 if n == "Zed" else 1)
    got = po.list_suppliers()
    assert [s.name for s in got] == sorted(names)[:100]
    assert [s.name for s in got][:3] == ["Alpha", "Zed", "beta"]
    assert got[1].is_active is False


# ---- orders ----------------------------------------------------------------

def test_create_order_for_a_supplier(po, raw):
    s = po.create_supplier("Acme")
    o = po.create(s.id.upper())
    assert (o.supplier_id, o.status, o.total_amount) == (s.id, "draft", 0.0)
    assert isinstance(o.total_amount, float)
    assert re.fullmatch(r"PO-\d{14}-[0-9a-f]{8}", o.po_number)
    assert o.created_at.endswith("+00:00") and o.updated_at.endswith("+00:00")
    assert repr(o) == "PurchaseOrder(number='%s', status='draft', total=0)" % o.po_number
    assert raw.execute("SELECT payment_terms, currency FROM purchase_orders WHERE id = ?",
                       (o.id,)).fetchone() == ("due_on_receipt", "USD")
    assert po.get(o.id).po_number == o.po_number
    assert po.get(UNKNOWN) is None


def test_create_order_refusals(po, raw):
    raises(ValueError, "Invalid supplier UUID", po.create, "nope")
    raises(RuntimeError, "Failed to create PO: Record not found", po.create, UNKNOWN)
    assert count(raw, "purchase_orders") == 0


@pytest.mark.parametrize("total, shown, text", [
    ("1250.50", 1250.5, "1250.5"),
    ("0", 0.0, "0"),
    ("0.00", 0.0, "0"),
    ("1250", 1250.0, "1250"),
    ("-3.25", -3.25, "-3.25"),
    ("0.1", 0.1, "0.1"),
    ("0.00001", 0.00001, "0.00001"),
    ("100000000000000000000", 1e20, "100000000000000000000"),
    ("12345678.9", 12345678.9, "12345678.9"),
])
def test_total_amount_and_its_repr(po, raw, total, shown, text):
    sid = seed_supplier(raw, "Acme")
    oid = seed_order(raw, sid, total=total)
    o = po.get(oid)
    assert o.total_amount == shown
    assert repr(o).endswith(", total=%s)" % text), repr(o)


def test_submit_approve_send_and_refused_moves(po, raw):
    s = po.create_supplier("Acme")
    o = po.create(s.id)
    assert po.submit(o.id).status == "pending_approval"
    assert po.submit(o.id).status == "pending_approval"
    raises(RuntimeError, "Failed to send PO: Validation error: Cannot transition purchase order from"
           " pending_approval to sent", po.send, o.id)
    a = po.approve(o.id, "")
    assert a.status == "approved"
    assert raw.execute("SELECT approved_by FROM purchase_orders WHERE id = ?", (o.id,)).fetchone() == ("",)
    assert po.send(o.id).status == "sent"
    raises(RuntimeError, "Failed to submit PO: Validation error: Cannot transition purchase order from sent"
           " to pending_approval", po.submit, o.id)
    assert po.cancel(o.id).status == "cancelled"
    raises(RuntimeError, "Failed to approve PO: Validation error: Cannot transition purchase order from cancelled"
           " to approved", po.approve, o.id, "x")


def test_draft_cancels_and_unknown_orders_are_not_found(po):
    o = po.create(po.create_supplier("Acme").id)
    raises(RuntimeError, "Failed to send PO: Validation error: Cannot transition purchase order from draft to sent",
           po.send, o.id)
    assert po.cancel(o.id).status == "cancelled"
    for method, verb in [("submit", "submit"), ("send", "send"), ("cancel", "cancel")]:
        raises(RuntimeError, "Failed to %s PO: Record not found" % verb, getattr(po, method), UNKNOWN)
    raises(RuntimeError, "Failed to approve PO: Record not found", po.approve, UNKNOWN, "boss")


def test_cancel_waits_for_a_writer_and_sees_its_status(po, db_path, raw):
    """A move committed while cancel waits for the write lock is never overwritten."""
    o = po.create(po.create_supplier("Acme").id)
    raw.execute("UPDATE purchase_orders SET status = 'sent' WHERE id = ?", (o.id,))
    holder = LockHolder(db_path, [("UPDATE purchase_orders SET status = 'received' WHERE id = ?", (o.id,))])
    holder.start()
    holder.locked.wait(5)
    try:
        raises(RuntimeError, "Failed to cancel PO: Validation error: Cannot transition purchase order from received"
               " to cancelled", po.cancel, o.id)
    finally:
        holder.join(10)
    assert holder.error is None
    assert raw.execute("SELECT status FROM purchase_orders WHERE id = ?", (o.id,)).fetchone() == ("received",)


# ---- list ------------------------------------------------------------------

@pytest.fixture
def three_orders(po, raw):
    a, b = seed_supplier(raw, "A"), seed_supplier(raw, "B")
    ids = {
        "old": seed_order(raw, a, order_date="2024-01-01T00:00:00+00:00", total="100.00"),
        "mid": seed_order(raw, b, order_date="2024-02-01T00:00:00+00:00", total="250", status="sent"),
        "new": seed_order(raw, a, order_date="2024-03-01T00:00:00+00:00", total="99.99", status="Canceled"),
    }
    return a, b, ids


def names(ids, orders):
    back = {v: k for k, v in ids.items()}
    return [back[o.id] for o in orders]


def test_list_filters(po, three_orders):
    a, b, ids = three_orders
    assert names(ids, po.list()) == ["new", "mid", "old"]
    assert names(ids, po.list(supplier_id=a.upper())) == ["new", "old"]
    assert names(ids, po.list(status="SENT")) == ["mid"]
    # a stored "Canceled" reads as cancelled but the filter compares stored text
    assert po.get(ids["new"]).status == "cancelled"
    assert po.list(status="canceled") == []
    assert po.list(status="cancelled") == []
    assert names(ids, po.list(min_total="100")) == ["mid", "old"]
    assert names(ids, po.list(max_total="100.0")) == ["new", "old"]
    assert names(ids, po.list(min_total="100", max_total="100")) == ["old"]
    assert po.list(min_total="300", max_total="1") == []
    assert names(ids, po.list(from_date="2024-02-01T00:00:00Z")) == ["new", "mid"]
    assert names(ids, po.list(from_date="2024-02-01T02:00:00+02:00")) == ["new", "mid"]
    assert names(ids, po.list(to_date="2024-02-01T00:00:00Z")) == ["mid", "old"]
    assert names(ids, po.list(limit=1, offset=1)) == ["mid"]
    assert po.list(limit=0) == []
    assert po.count() == 3


BAD_LIST = [
    (dict(supplier_id="x"), "Invalid UUID for supplier_id"),
    (dict(status="bogus"), "Invalid purchase order status: bogus"),
    (dict(status=" draft"), "Invalid purchase order status:  draft"),
    (dict(status="Drafty"), "Invalid purchase order status: Drafty"),
    (dict(from_date="2024-01-01"), "Invalid RFC 3339 timestamp for from_date"),
    (dict(to_date="2024-01-01T00:00:00"), "Invalid RFC 3339 timestamp for to_date"),
    (dict(min_total="abc"), "Invalid decimal for min_total"),
    (dict(max_total="1e3x"), "Invalid decimal for max_total"),
    (dict(supplier_id="x", status="bogus", from_date="x", to_date="x", min_total="x", max_total="x"),
     "Invalid UUID for supplier_id"),
    (dict(status="bogus", from_date="x", to_date="x", min_total="x", max_total="x"),
     "Invalid purchase order status: bogus"),
    (dict(from_date="x", to_date="x", min_total="x", max_total="x"), "Invalid RFC 3339 timestamp for from_date"),
    (dict(to_date="x", min_total="x", max_total="x"), "Invalid RFC 3339 timestamp for to_date"),
    (dict(min_total="x", max_total="x"), "Invalid decimal for min_total"),
]


@pytest.mark.parametrize("kwargs, text", BAD_LIST)
def test_list_reports_the_first_bad_argument(po, kwargs, text):
    raises(ValueError, text, po.list, **kwargs)


@pytest.mark.parametrize("name", ["limit", "offset"])
@pytest.mark.parametrize("value", [-1, 2 ** 32, -(2 ** 40)])
def test_list_paging_out_of_range(po, name, value):
    e = raises(OverflowError, OUT_OF_RANGE, po.list, **{name: value})
    assert e.__notes__ == ["while processing '%s'" % name]


@pytest.mark.parametrize("name", ["limit", "offset"])
def test_list_paging_beyond_a_c_long(po, name):
    with pytest.raises(OverflowError) as info:
        po.list(**{name: 2 ** 70})
    assert str(info.value) != OUT_OF_RANGE
    assert info.value.__notes__ == ["while processing '%s'" % name]


def test_list_limits(po, raw):
    sid = seed_supplier(raw, "A")
    rows = [(new_id(), sid, "2024-01-01T00:00:%02d+00:00" % (i % 60)) for i in range(1100)]
    raw.executemany(
        "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, payment_terms, currency,"
        " created_at, updated_at) VALUES (?1, 'PO-' || ?1, ?2, 'draft', ?3, 'net_30', 'USD', ?3, ?3)", rows)
    assert len(po.list()) == 500
    assert len(po.list(limit=5000)) == 1000
    assert len(po.list(limit=1000, offset=1000)) == 100
    assert po.count() == 1100
    newest = po.list(limit=1)[0]
    assert newest.id == max((r for r in rows if r[2].endswith(":59+00:00")), key=lambda r: r[0])[0]


NOT_A_STR = [
    ("create_supplier", (5,), {}, "name"),
    ("create_supplier", (None,), {}, "name"),
    ("create_supplier", ("n", 5), {}, "email"),
    ("create_supplier", ("n",), dict(phone=b"1"), "phone"),
    ("get_supplier", (None,), {}, "id"),
    ("create", (None,), {}, "supplier_id"),
    ("get", (1,), {}, "id"),
    ("approve", (UNKNOWN, None), {}, "approved_by"),
    ("list", (), dict(status=1), "status"),
    ("list", (), dict(min_total=1.5), "min_total"),
    ("list", (), dict(limit="5"), "limit"),
    ("list", (), dict(offset=1.0), "offset"),
]


@pytest.mark.parametrize("method, args, kwargs, name", NOT_A_STR)
def test_wrong_types_name_the_argument(po, method, args, kwargs, name):
    with pytest.raises(TypeError) as info:
        getattr(po, method)(*args, **kwargs)
    assert info.value.__notes__ == ["while processing '%s'" % name]


BINDING = [
    ("create_supplier", (), {}, "PurchaseOrders.create_supplier() missing 1 required positional argument: 'name'"),
    ("approve", (UNKNOWN,), {}, "PurchaseOrders.approve() missing 1 required positional argument: 'approved_by'"),
    ("count", (1,), {}, "PurchaseOrders.count() takes no arguments (1 given)"),
    ("list", (None,) * 9, {}, "PurchaseOrders.list() takes from 0 to 8 positional arguments but 9 were given"),
    ("get", (UNKNOWN,), dict(id=UNKNOWN), "PurchaseOrders.get() got multiple values for argument 'id'"),
    ("list", (), dict(page=1), "PurchaseOrders.list() got an unexpected keyword argument 'page'"),
]


@pytest.mark.parametrize("method, args, kwargs, text", BINDING)
def test_binding_errors(po, method, args, kwargs, text):
    raises(TypeError, text, getattr(po, method), *args, **kwargs)


def test_keywords_are_accepted(po):
    s = po.create_supplier(name="Acme", phone="1", email="e")
    o = po.create(supplier_id=s.id)
    assert po.get(id=o.id).id == o.id
    assert po.approve(approved_by="me", id=po.submit(id=o.id).id).status == "approved"
    assert [x.id for x in po.list(supplier_id=s.id, status=None, limit=None, offset=None)] == [o.id]


def test_records_are_read_only_snapshots(po, raw):
    s = po.create_supplier("Acme")
    o = po.create(s.id)
    with pytest.raises(AttributeError):
        o.status = "sent"
    with pytest.raises(AttributeError):
        s.name = "x"
    po.cancel(o.id)
    assert o.status == "draft"
