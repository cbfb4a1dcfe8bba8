"""Suppliers and purchase orders from Python: each method's main path and
its exact error texts, the status moves, the filtered and paged list, and a
cancel racing a receipt committed by another connection, on a database file."""
import re
import threading
import time
import uuid

import pytest
from purchase_orders_support import seed_orders, stored

import kestrune_embedded as ke
from text_signatures import METHODS

CODE = re.compile(r"^SUP-\d{14}-[0-9a-f]{8}$")
NUMBER = re.compile(r"^PO-\d{14}-[0-9a-f]{8}$")


# ---- Suppliers ----

def test_create_supplier_with_a_name_alone(pos, raw):
    supplier = pos.create_supplier("Acme")
    assert type(supplier) is ke.Supplier
    assert (supplier.name, supplier.email, supplier.phone, supplier.is_active) == ("Acme", None, None, True)
    assert CODE.match(supplier.supplier_code)
    assert supplier.created_at.endswith("+00:00")
    assert repr(supplier) == "Supplier(name='Acme', code='%s')" % supplier.supplier_code
    assert raw.execute("SELECT payment_terms, currency FROM suppliers WHERE id = ?",
                       (supplier.id,)).fetchone() == ("due_on_receipt", "USD")


def test_none_is_left_out_and_empty_texts_are_kept(pos, raw):
    left_out = pos.create_supplier("A", phone="555")
    explicit = pos.create_supplier(name="B", email=None, phone="555")
    empty = pos.create_supplier("C", "", "")
    assert (left_out.email, explicit.email, empty.email, empty.phone) == (None, None, "", "")
    assert raw.execute("SELECT COUNT(*) FROM suppliers WHERE email IS NULL").fetchone() == (2,)


def test_get_supplier_takes_the_four_uuid_forms(pos, supplier):
    hex32 = supplier.id.replace("-", "")
    for form in (supplier.id.upper(), "{%s}" % supplier.id, hex32, "urn:uuid:" + supplier.id):
        found = pos.get_supplier(form)
        assert (found.id, found.name) == (supplier.id, "Acme Industrial"), form
    assert pos.get_supplier(str(uuid.uuid4())) is None
    for bad in ("nope", supplier.id + "0", " " + supplier.id):
        with pytest.raises(ValueError) as caught:
            pos.get_supplier(bad)
        assert str(caught.value) == "Invalid UUID"


def test_list_suppliers_gives_the_first_hundred_by_name_bytes(pos, raw):
    assert pos.list_suppliers() == []
    names = ["Alpha", "Zed", "beta"] + ["Mid %03d" % n for n in range(147)]
    created = [pos.create_supplier(name) for name in names]
    raw.execute("UPDATE suppliers SET is_active = 0 WHERE id = ?", (created[0].id,))
    listed = pos.list_suppliers()
    assert [s.name for s in listed] == sorted(names, key=lambda n: n.encode())[:100]
    assert [s.name for s in listed[:1]] == ["Alpha"] and listed[0].is_active is False
    assert [s.name for s in listed[-3:]] == ["Mid 096", "Mid 097", "Mid 098"]


# ---- Orders ----

def test_create_gives_a_draft_with_the_suppliers_defaults(pos, raw, supplier):
    order = pos.create(supplier.id.upper())
    assert type(order) is ke.PurchaseOrder
    assert NUMBER.match(order.po_number)
    assert (order.supplier_id, order.status, order.total_amount) == (supplier.id, "draft", 0.0)
    assert order.created_at.endswith("+00:00") and order.updated_at.endswith("+00:00")
    assert repr(order) == "PurchaseOrder(number='%s', status='draft', total=0)" % order.po_number
    assert stored(raw, order.id, "payment_terms", "currency", "subtotal", "total", "amount_paid") == (
        "due_on_receipt", "USD", "0", "0", "0")
    assert pos.get(order.id).po_number == order.po_number


def test_a_total_set_in_the_database_shows_in_float_and_repr(pos, raw, supplier):
    order = pos.create(supplier.id)
    raw.execute("UPDATE purchase_orders SET total = '1250.50' WHERE id = ?", (order.id,))
    again = pos.get(order.id)
    assert again.total_amount == 1250.5
    assert repr(again) == "PurchaseOrder(number='%s', status='draft', total=1250.5)" % order.po_number
    assert order.total_amount == 0.0  # an object already returned keeps its values


BAD_CALLS = [
    (lambda pos: pos.create("not-a-uuid"), ValueError, "Invalid supplier UUID"),
    (lambda pos: pos.create(str(uuid.uuid4())), RuntimeError, "Failed to create PO: Record not found"),
    (lambda pos: pos.get("nope"), ValueError, "Invalid UUID"),
    (lambda pos: pos.submit("nope"), ValueError, "Invalid UUID"),
    (lambda pos: pos.approve("nope", "boss"), ValueError, "Invalid UUID"),
    (lambda pos: pos.send("nope"), ValueError, "Invalid UUID"),
    (lambda pos: pos.cancel("nope"), ValueError, "Invalid UUID"),
    (lambda pos: pos.submit(str(uuid.uuid4())), RuntimeError, "Failed to submit PO: Record not found"),
    (lambda pos: pos.approve(str(uuid.uuid4()), "boss"), RuntimeError, "Failed to approve PO: Record not found"),
    (lambda pos: pos.send(str(uuid.uuid4())), RuntimeError, "Failed to send PO: Record not found"),
    (lambda pos: pos.cancel(str(uuid.uuid4())), RuntimeError, "Failed to cancel PO: Record not found"),
]


@pytest.mark.parametrize("call, error, text", BAD_CALLS)
def test_bad_values_and_missing_records(pos, raw, supplier, call, error, text):
    with pytest.raises(error) as caught:
        call(pos)
    assert str(caught.value) == text
    assert raw.execute("SELECT COUNT(*) FROM purchase_orders").fetchone() == (0,)


@pytest.mark.parametrize("call, name", [
    (lambda pos: pos.create(123), "supplier_id"),
    (lambda pos: pos.get(None), "id"),
    (lambda pos: pos.approve(str(uuid.uuid4()), 7), "approved_by"),
    (lambda pos: pos.create_supplier(b"Acme"), "name"),
    (lambda pos: pos.create_supplier("Acme", phone=5), "phone"),
    (lambda pos: pos.list(status=1), "status"),
    (lambda pos: pos.list(limit="5"), "limit"),
])
def test_wrong_types_name_the_argument(pos, call, name):
    with pytest.raises(TypeError) as caught:
        call(pos)
    assert getattr(caught.value, "__notes__", []) == ["while processing '%s'" % name]


def test_argument_binding_errors(pos):
    with pytest.raises(TypeError) as caught:
        pos.approve(str(uuid.uuid4()))
    assert str(caught.value) == "PurchaseOrders.approve() missing 1 required positional argument: 'approved_by'"
    with pytest.raises(TypeError):
        pos.count(1)
    with pytest.raises(TypeError) as caught:
        pos.list(foo=1)
    assert str(caught.value) == "PurchaseOrders.list() got an unexpected keyword argument 'foo'"


def test_submit_twice_approve_and_send(pos, raw, supplier):
    order = pos.create(supplier.id)
    assert pos.submit(order.id).status == "pending_approval"
    assert pos.submit(order.id).status == "pending_approval"
    approved = pos.approve(order.id, "")
    assert approved.status == "approved"
    sent = pos.send(id=order.id)
    assert sent.status == "sent"
    approved_by, approved_at, sent_at, updated_at = stored(raw, order.id, "approved_by", "approved_at", "sent_at",
                                                           "updated_at")
    assert approved_by == "" and approved_at and sent_at == updated_at
    assert pos.get(order.id).status == "sent"


@pytest.mark.parametrize("status, move, text", [
    ("sent", "submit", "Failed to submit PO: Validation error: Cannot transition purchase order from sent to "
                       "pending_approval"),
    ("draft", "send", "Failed to send PO: Validation error: Cannot transition purchase order from draft to sent"),
    ("draft", "approve", "Failed to approve PO: Validation error: Cannot transition purchase order from draft to "
                         "approved"),
    ("received", "cancel", "Failed to cancel PO: Validation error: Cannot transition purchase order from received "
                           "to cancelled"),
    ("completed", "cancel", "Failed to cancel PO: Validation error: Cannot transition purchase order from completed "
                            "to cancelled"),
])
def test_refused_moves_change_nothing(pos, raw, supplier, status, move, text):
    order = pos.create(supplier.id)
    raw.execute("UPDATE purchase_orders SET status = ? WHERE id = ?", (status, order.id))
    before = stored(raw, order.id, "status", "updated_at", "approved_by")
    args = (order.id, "boss") if move == "approve" else (order.id,)
    with pytest.raises(RuntimeError) as caught:
        getattr(pos, move)(*args)
    assert str(caught.value) == text
    assert stored(raw, order.id, "status", "updated_at", "approved_by") == before


def test_cancel_of_a_draft(pos, supplier):
    order = pos.create(supplier.id)
    assert pos.cancel(order.id).status == "cancelled"
    assert pos.cancel(order.id).status == "cancelled"


def test_cancel_waits_for_a_receipt_being_committed_and_then_refuses(db_path, pos, raw, supplier):
    """Another connection marks a sent order received and commits while the
    cancel runs: the cancel reads the status under the write lock, after that
    commit, so it is refused rather than overwriting the receipt."""
    order = pos.create(supplier.id)
    raw.execute("UPDATE purchase_orders SET status = 'sent' WHERE id = ?", (order.id,))
    holding = threading.Event()

    def receive_elsewhere():
        import sqlite3

        conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
        conn.execute("BEGIN IMMEDIATE")
        conn.execute("UPDATE purchase_orders SET status = 'received' WHERE id = ?", (order.id,))
        holding.set()
        time.sleep(0.2)
        conn.execute("COMMIT")
        conn.close()

    worker = threading.Thread(target=receive_elsewhere)
    worker.start()
    assert holding.wait(10)
    try:
        with pytest.raises(RuntimeError) as caught:
            pos.cancel(order.id)
    finally:
        worker.join()
    assert str(caught.value) == ("Failed to cancel PO: Validation error: Cannot transition purchase order from "
                                 "received to cancelled")
    assert stored(raw, order.id, "status") == ("received",)


# ---- The list ----

LIST_ERRORS = [
    (dict(supplier_id="x"), "Invalid UUID for supplier_id"),
    (dict(status="shipped"), "Invalid purchase order status: shipped"),
    (dict(status=" draft"), "Invalid purchase order status:  draft"),
    (dict(from_date="2024-01-01"), "Invalid RFC 3339 timestamp for from_date"),
    (dict(to_date="2024-01-01T00:00:00"), "Invalid RFC 3339 timestamp for to_date"),
    (dict(min_total="abc"), "Invalid decimal for min_total"),
    (dict(max_total="1e3"), "Invalid decimal for max_total"),
    (dict(supplier_id="x", status="x", from_date="x", to_date="x", min_total="x", max_total="x"),
     "Invalid UUID for supplier_id"),
    (dict(status="x", from_date="x", to_date="x", min_total="x", max_total="x"), "Invalid purchase order status: x"),
    (dict(from_date="x", to_date="x", min_total="x", max_total="x"), "Invalid RFC 3339 timestamp for from_date"),
    (dict(to_date="x", min_total="x", max_total="x"), "Invalid RFC 3339 timestamp for to_date"),
    (dict(min_total="x", max_total="x"), "Invalid decimal for min_total"),
]


@pytest.mark.parametrize("kwargs, text", LIST_ERRORS)
def test_list_reports_the_first_bad_argument(pos, kwargs, text):
    with pytest.raises(ValueError) as caught:
        pos.list(**kwargs)
    assert str(caught.value) == text


@pytest.mark.parametrize("kwargs", [dict(limit=-1), dict(offset=2 ** 32), dict(limit=2 ** 32)])
def test_list_paging_out_of_range(pos, kwargs):
    with pytest.raises(OverflowError) as caught:
        pos.list(**kwargs)
    assert str(caught.value) == "out of range integral type conversion attempted"


def test_status_filter_takes_any_case_but_compares_the_stored_text(pos, raw, supplier):
    cancelled, spelled, sent = seed_orders(raw, supplier.id, [
        ("2024-01-01T00:00:00+00:00", "0", "cancelled"),
        ("2024-01-02T00:00:00+00:00", "0", "Canceled"),
        ("2024-01-03T00:00:00+00:00", "0", "sent"),
    ])
    assert pos.get(spelled).status == "cancelled"
    for text in ("cancelled", "CANCELED", "canceled"):
        assert [o.id for o in pos.list(status=text)] == [cancelled]
    assert [o.id for o in pos.list(status="SENT")] == [sent]
    assert len(pos.list()) == 3


def test_date_bounds_are_inclusive_and_offsets_are_converted_to_utc(pos, raw, supplier):
    before, on, after = seed_orders(raw, supplier.id, [
        ("2024-02-29T23:59:59+00:00", "0", "draft"),
        ("2024-03-01T00:00:00+00:00", "0", "draft"),
        ("2024-03-02T12:00:00+00:00", "0", "draft"),
    ])
    for bound in ("2024-03-01T00:00:00Z", "2024-03-01T02:00:00+02:00", "2024-02-29T19:00:00-05:00",
                  "2024-03-01 00:00:00Z"):
        assert [o.id for o in pos.list(from_date=bound)] == [after, on], bound
        assert [o.id for o in pos.list(to_date=bound)] == [on, before], bound
    assert pos.list(from_date="2024-03-02T00:00:00Z", to_date="2024-03-01T00:00:00Z") == []


def test_total_bounds_compare_totals_set_in_the_database(pos, raw, supplier):
    small, hundred, large = seed_orders(raw, supplier.id, [
        ("2024-01-01T00:00:00+00:00", "99.99", "draft"),
        ("2024-01-02T00:00:00+00:00", "100.00", "draft"),
        ("2024-01-03T00:00:00+00:00", "1250.50", "draft"),
    ])
    assert [o.id for o in pos.list(min_total="100")] == [large, hundred]
    assert [o.id for o in pos.list(max_total="100.0")] == [hundred, small]
    assert [o.id for o in pos.list(min_total="99.995", max_total="1250.5")] == [large, hundred]
    assert pos.list(min_total="200", max_total="100") == []
    assert [o.total_amount for o in pos.list(supplier_id=supplier.id.upper())] == [1250.5, 100.0, 99.99]
    assert pos.list(supplier_id=str(uuid.uuid4())) == []


def test_pages_of_five_hundred_and_at_most_a_thousand(pos, raw, supplier):
    ids = seed_orders(raw, supplier.id, [
        ("2024-01-01T00:00:00.%06d+00:00" % n, "0", "draft") for n in range(1001)])
    newest_first = ids[::-1]
    assert [o.id for o in pos.list()] == newest_first[:500]
    assert len(pos.list(limit=5000)) == 1000
    assert pos.list(limit=0) == []
    assert [o.id for o in pos.list(limit=3, offset=999)] == newest_first[999:]
    assert pos.count() == 1001


def test_count_counts_every_status(pos, raw, supplier):
    assert pos.count() == 0
    seed_orders(raw, supplier.id, [("2024-01-01T00:00:00+00:00", "0", s)
                                   for s in ("draft", "cancelled", "completed", "Canceled")])
    pos.create(supplier.id)
    assert pos.count() == 5


# ---- The surface ----

def test_commerce_hands_out_a_new_api_object_each_time(commerce):
    first, second = commerce.purchase_orders, commerce.purchase_orders
    assert type(first) is ke.PurchaseOrders and first is not second
    assert type(commerce).purchase_orders.__doc__ == "Get the purchase orders API."


@pytest.mark.parametrize("method, signature, doc", [
    ("create_supplier", METHODS["PurchaseOrders"]["create_supplier"], "Create a new supplier."),
    ("get_supplier", METHODS["PurchaseOrders"]["get_supplier"], "Get a supplier by ID."),
    ("list_suppliers", METHODS["PurchaseOrders"]["list_suppliers"], "List all suppliers."),
    ("create", METHODS["PurchaseOrders"]["create"], "Create a new purchase order."),
    ("get", METHODS["PurchaseOrders"]["get"], "Get a purchase order by ID."),
    ("list", METHODS["PurchaseOrders"]["list"], "List purchase orders with optional filtering and pagination."),
    ("submit", METHODS["PurchaseOrders"]["submit"], "Submit PO for approval."),
    ("approve", METHODS["PurchaseOrders"]["approve"], "Approve a purchase order."),
    ("send", METHODS["PurchaseOrders"]["send"], "Send PO to supplier."),
    ("cancel", METHODS["PurchaseOrders"]["cancel"], "Cancel a purchase order."),
    ("count", METHODS["PurchaseOrders"]["count"], "Count purchase orders."),
])
def test_method_signatures_and_documentation(method, signature, doc):
    function = getattr(ke.PurchaseOrders, method)
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc
