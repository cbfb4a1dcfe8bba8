"""Inbound shipments (advance ship notices) through the Python surface:
creation, line receipts and their totals, status changes, the list filter,
argument faults in their order, and stored values that do not read."""
import pytest

from shipping_files_support import INSTANT, UUID4, item_input, new_id, notes_of, raises

import kestrune_embedded as ke
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)

RECV = "Failed to receive inbound shipment line: "


@pytest.fixture
def ib(commerce):
    return commerce.inbound_shipments


def two_lines(ib, **kwargs):
    """A notice with lines b (10) and a (5), given in that order."""
    return ib.create(new_id(), [item_input("b", "10"), item_input("a", "5")], **kwargs)


def line(shipment, sku):
    return next(i for i in shipment.items if i.sku == sku)


def test_create_returns_a_pending_notice_with_lines_by_sku(ib, raw):
    supplier, po, wh, p1, p2 = (new_id() for _ in range(5))
    s = ib.create(supplier.upper(), [ke.InboundShipmentItemInput(p1, "b-2", "2.50"),
                                     ke.InboundShipmentItemInput(p2, "B-1", "-3")],
                  purchase_order_id=po, warehouse_id=wh, carrier="DHL", tracking_number="T 1",
                  expected_at="2026-03-01T12:00:00+02:00", notes="")
    assert UUID4.match(s.id) and s.number == "ASN-" + s.id[:8]
    assert (s.supplier_id, s.purchase_order_id, s.warehouse_id) == (supplier, po, wh)
    assert (s.carrier, s.tracking_number, s.status, s.notes) == ("DHL", "T 1", "pending", "")
    assert (s.expected_at, s.received_at) == ("2026-03-01T10:00:00+00:00", None)
    assert INSTANT.match(s.created_at) and s.created_at == s.updated_at
    assert [(i.sku, i.product_id, i.quantity_expected, i.quantity_received) for i in s.items] == [
        ("B-1", p2, "-3", "0"), ("b-2", p1, "2.50", "0")]
    assert all(i.inbound_shipment_id == s.id and UUID4.match(i.id) for i in s.items)
    got = ib.get(s.id)
    assert [i.id for i in got.items] == [i.id for i in s.items]
    assert raw.execute("SELECT quantity_expected FROM inbound_shipment_items WHERE sku = 'b-2'").fetchone() == (
        "2.50",)


def test_create_with_only_required_values(ib):
    s = ib.create(new_id(), (item_input("x", "1"),))
    assert (s.purchase_order_id, s.warehouse_id, s.carrier, s.tracking_number, s.expected_at, s.notes) == (
        None, None, None, None, None, None)


def test_create_without_lines(ib, raw):
    raises(RuntimeError, "Failed to create inbound shipment: Validation error: an inbound shipment requires at least"
           " one item", ib.create, new_id(), [])
    assert raw.execute("SELECT COUNT(*) FROM inbound_shipments").fetchone()[0] == 0


@pytest.mark.parametrize("kwargs, text", [
    # lines are parsed first, in order, each product id before its quantity
    (dict(supplier_id="bad", items=[item_input("a", "1", "bad")]), "Invalid product UUID"),
    (dict(supplier_id="bad", items=[item_input("a", "x")]), "Invalid quantity_expected decimal"),
    (dict(supplier_id="bad", items=[item_input("a", "x", "bad")]), "Invalid product UUID"),
    (dict(supplier_id=None, items=[item_input("a", "1"), item_input("b", "1", "bad")]), "Invalid product UUID"),
    (dict(supplier_id="bad", items=[item_input("a", "1")], purchase_order_id="bad"), "Invalid supplier UUID"),
    (dict(supplier_id=None, items=[item_input("a", "1")], purchase_order_id="bad", warehouse_id="bad"),
     "Invalid purchase_order_id UUID"),
    (dict(supplier_id=None, items=[item_input("a", "1")], warehouse_id="bad", expected_at="bad"),
     "Invalid warehouse_id UUID"),
    (dict(supplier_id=None, items=[item_input("a", "1")], expected_at="2026-01-01"),
     "Invalid expected_at RFC 3339 timestamp"),
    (dict(supplier_id=None, items=[item_input("a", "1")], expected_at="2026-01-01 10:00:00"),
     "Invalid expected_at RFC 3339 timestamp"),
])
def test_create_value_faults_in_order(ib, raw, kwargs, text):
    kwargs["supplier_id"] = kwargs["supplier_id"] or new_id()
    raises(ValueError, text, ib.create, **kwargs)
    assert raw.execute("SELECT COUNT(*) FROM inbound_shipments").fetchone()[0] == 0


@pytest.mark.parametrize("call, exc, arg", [
    (lambda ib: ib.create(new_id(), "abc"), TypeError, "items"),
    (lambda ib: ib.create(new_id(), [1]), TypeError, "items"),
    (lambda ib: ib.create(new_id(), [item_input("a", "1"), "x"]), TypeError, "items"),
    (lambda ib: ib.create(new_id(), [item_input("a", "1")], carrier=5), TypeError, "carrier"),
    (lambda ib: ib.list(limit=-1), OverflowError, "limit"),
    (lambda ib: ib.list(offset=2 ** 32), OverflowError, "offset"),
    (lambda ib: ib.list(status=1), TypeError, "status"),
    (lambda ib: ib.receive_line(new_id(), new_id(), 1), TypeError, "quantity"),
    (lambda ib: ib.get(None), TypeError, "id"),
])
def test_argument_faults_name_the_argument(ib, call, exc, arg):
    with pytest.raises(exc) as info:
        call(ib)
    assert notes_of(info.value) == ["while processing '%s'" % arg]


def test_item_input_class(commerce):
    p = new_id()
    i = ke.InboundShipmentItemInput(sku="s", quantity_expected="abc", product_id=p)
    assert (i.product_id, i.sku, i.quantity_expected) == (p, "s", "abc")
    i.sku, i.quantity_expected, i.product_id = "t", "2", "not checked"
    assert (i.product_id, i.sku, i.quantity_expected) == ("not checked", "t", "2")
    with pytest.raises(TypeError):
        i.sku = 3
    with pytest.raises(TypeError):
        ke.InboundShipmentItemInput(p, "s")
    with pytest.raises(TypeError) as info:
        ke.InboundShipmentItemInput(p, "s", 2)
    assert notes_of(info.value) == ["while processing 'quantity_expected'"]
    # a setter changes what a later create reads
    s = commerce.inbound_shipments.create(new_id(), [ke.InboundShipmentItemInput(p, "s", "1")])
    j = ke.InboundShipmentItemInput(p, "s", "1")
    j.quantity_expected = "x"
    raises(ValueError, "Invalid quantity_expected decimal", commerce.inbound_shipments.create, new_id(), [j])
    assert s.items[0].quantity_expected == "1"


def test_record_classes_have_no_constructor_and_read_only_attributes(ib):
    for cls in (ke.InboundShipment, ke.InboundShipmentItem):
        with pytest.raises(TypeError):
            cls()
    s = two_lines(ib)
    with pytest.raises(AttributeError):
        s.status = "received"
    with pytest.raises(AttributeError):
        s.items[0].quantity_received = "1"
    assert s.items is not s.items


def test_receipts_move_the_totals_and_status(ib):
    s = two_lines(ib)
    a, b = line(s, "a"), line(s, "b")
    r = ib.receive_line(s.id, b.id, "4")
    assert (r.status, r.received_at, line(r, "b").quantity_received) == ("partially_received", None, "4")
    r = ib.receive_line(s.id, b.id, "6.00")
    assert (r.status, line(r, "b").quantity_received) == ("partially_received", "10.00")
    r = ib.receive_line(s.id.upper(), a.id.upper(), "5")
    assert r.status == "received" and INSTANT.match(r.received_at)
    assert r.received_at == r.updated_at
    assert [(i.sku, i.quantity_received) for i in r.items] == [("a", "5"), ("b", "10.00")]
    raises(RuntimeError, RECV + "Validation error: receiving 0.001 would exceed the 5 expected on this line",
           ib.receive_line, s.id, a.id, "0.001")


def test_over_receipt_is_refused_and_leaves_the_line(ib):
    s = ib.create(new_id(), [item_input("a", "10")])
    a = s.items[0]
    ib.receive_line(s.id, a.id, "8")
    raises(RuntimeError, RECV + "Validation error: receiving 5 would exceed the 10 expected on this line",
           ib.receive_line, s.id, a.id, "5")
    assert ib.get(s.id).items[0].quantity_received == "8"
    assert ib.receive_line(s.id, a.id, "2").items[0].quantity_received == "10"


@pytest.mark.parametrize("quantity", ["0", "-1", "0.000", "-0"])
def test_non_positive_receipts(ib, quantity):
    s = two_lines(ib)
    raises(RuntimeError, RECV + "Validation error: receive quantity must be positive",
           ib.receive_line, s.id, s.items[0].id, quantity)


@pytest.mark.parametrize("args, text", [
    (("bad", "bad", "x"), "Invalid inbound shipment UUID"),
    ((None, "bad", "x"), "Invalid inbound shipment item UUID"),
    ((None, None, "x"), "Invalid quantity decimal"),
    ((None, None, "1,5"), "Invalid quantity decimal"),
])
def test_receipt_value_faults_in_order(ib, args, text):
    sid, iid, q = args
    raises(ValueError, text, ib.receive_line, sid or new_id(), iid or new_id(), q)


def test_receipt_on_a_line_of_another_notice(ib):
    s, t = two_lines(ib), two_lines(ib)
    raises(RuntimeError, RECV + "Record not found", ib.receive_line, s.id, t.items[0].id, "1")
    raises(RuntimeError, RECV + "Record not found", ib.receive_line, new_id(), s.items[0].id, "1")


def test_receiving_on_a_cancelled_notice_keeps_it_cancelled(ib):
    s = two_lines(ib)
    ib.cancel(s.id)
    r = ib.receive_line(s.id, line(s, "a").id, "5")
    r = ib.receive_line(s.id, line(s, "b").id, "10")
    assert (r.status, r.received_at) == ("cancelled", None)
    assert [i.quantity_received for i in r.items] == ["5", "10"]


def test_status_changes_have_no_precondition(ib):
    s = ib.create(new_id(), [item_input("a", "1")])
    full = ib.receive_line(s.id, s.items[0].id, "1")
    assert full.status == "received"
    t = ib.mark_in_transit(s.id)
    assert (t.status, t.received_at) == ("in_transit", full.received_at)
    assert ib.mark_arrived(s.id).status == "arrived"
    assert ib.cancel(s.id).status == "cancelled"
    assert ib.mark_in_transit(s.id).status == "in_transit"


@pytest.mark.parametrize("setup, final", [
    ([], "cancelled"), (["mark_in_transit"], "cancelled"), (["mark_arrived"], "cancelled"),
])
def test_cancel_from_open_statuses(ib, setup, final):
    s = two_lines(ib)
    for step in setup:
        getattr(ib, step)(s.id)
    assert ib.cancel(s.id).status == final


def test_cancel_refusals(ib):
    s = two_lines(ib)
    part = ib.receive_line(s.id, line(s, "a").id, "1")
    assert part.status == "partially_received"
    assert ib.cancel(s.id).status == "cancelled"
    raises(RuntimeError, "Failed to cancel inbound shipment: Validation error: Cannot cancel an inbound shipment"
           " in status cancelled", ib.cancel, s.id)
    t = ib.create(new_id(), [item_input("a", "1")])
    ib.receive_line(t.id, t.items[0].id, "1")
    raises(RuntimeError, "Failed to cancel inbound shipment: Validation error: Cannot cancel an inbound shipment"
           " in status received", ib.cancel, t.id)


@pytest.mark.parametrize("method, prefix", [
    ("mark_in_transit", "Failed to mark inbound shipment in transit: "),
    ("mark_arrived", "Failed to mark inbound shipment arrived: "),
    ("cancel", "Failed to cancel inbound shipment: "),
])
def test_unknown_ids(ib, method, prefix):
    assert ib.get(new_id()) is None
    raises(RuntimeError, prefix + "Record not found", getattr(ib, method), new_id())
    raises(ValueError, "Invalid inbound shipment UUID", getattr(ib, method), "abc")
    raises(ValueError, "Invalid inbound shipment UUID", ib.get, "abc")


def test_list_filters(ib, raw):
    sup, wh = new_id(), new_id()
    a = ib.create(sup, [item_input("z", "1"), item_input("y", "1")], warehouse_id=wh)
    b = ib.create(sup, [item_input("x", "1")])
    c = ib.create(new_id(), [item_input("w", "1")], warehouse_id=wh)
    for sid, at in [(a.id, "2026-01-01T00:00:00+00:00"), (b.id, "2026-01-02T00:00:00+00:00"),
                    (c.id, "2026-01-03T00:00:00+00:00")]:
        raw.execute("UPDATE inbound_shipments SET created_at = ? WHERE id = ?", (at, sid))
    ib.mark_in_transit(b.id)
    ids = lambda xs: [x.id for x in xs]   # noqa: E731
    assert ids(ib.list()) == [c.id, b.id, a.id]
    assert ids(ib.list(supplier_id=sup.upper())) == [b.id, a.id]
    assert ids(ib.list(warehouse_id=wh)) == [c.id, a.id]
    assert ids(ib.list(supplier_id=sup, warehouse_id=wh)) == [a.id]
    assert ids(ib.list(status="IN_TRANSIT")) == [b.id]
    assert ids(ib.list(status="pending")) == [c.id, a.id]
    assert ids(ib.list(limit=1, offset=1)) == [b.id]
    assert ib.list(limit=0) == []
    assert [[i.sku for i in x.items] for x in ib.list()] == [["w"], ["x"], ["y", "z"]]


@pytest.mark.parametrize("kwargs, text", [
    (dict(supplier_id="bad", warehouse_id="bad", status="bad"), "Invalid supplier_id UUID"),
    (dict(warehouse_id="bad", status="bad"), "Invalid warehouse_id UUID"),
    (dict(status="canceled"), "Invalid inbound shipment status"),
    (dict(status="intransit"), "Invalid inbound shipment status"),
    (dict(status=" pending"), "Invalid inbound shipment status"),
])
def test_list_value_faults(ib, kwargs, text):
    raises(ValueError, text, ib.list, **kwargs)


def test_list_pages(ib, raw):
    s = ib.create(new_id(), [item_input("a", "1")])
    cols = "supplier_id, status, created_at, updated_at"
    raw.execute("BEGIN")
    for n in range(1099):
        sid = new_id()
        raw.execute("INSERT INTO inbound_shipments (id, number, %s) VALUES (?, ?, ?, 'pending', ?, ?)" % cols,
                    (sid, "ASN-" + sid[:8], new_id(), s.created_at, s.created_at))
        raw.execute("INSERT INTO inbound_shipment_items (id, inbound_shipment_id, product_id, sku,"
                    " quantity_expected) VALUES (?, ?, ?, 'k', '1')", (new_id(), sid, new_id()))
    raw.execute("COMMIT")
    assert len(ib.list()) == 500
    page = ib.list(limit=5000)
    assert len(page) == 1000 and all(len(x.items) == 1 for x in page)


def test_stored_status_letter_case(ib, raw):
    s = two_lines(ib)
    raw.execute("UPDATE inbound_shipments SET status = 'CANCELLED' WHERE id = ?", (s.id,))
    assert ib.get(s.id).status == "cancelled"
    raw.execute("UPDATE inbound_shipments SET status = 'canceled' WHERE id = ?", (s.id,))
    with pytest.raises(RuntimeError) as info:
        ib.get(s.id)
    text = str(info.value)
    assert text.startswith("Failed to get inbound shipment: ")
    assert text.endswith("Invalid kestrune_core::models::inbound_shipment::InboundShipmentStatus for"
                         " inbound_shipment.status: 'canceled' - Matching variant not found"), text


@pytest.mark.parametrize("column", ["quantity_received", "quantity_expected"])
def test_unparsable_stored_quantity_fails_the_receipt(ib, raw, column):
    s = ib.create(new_id(), [item_input("a", "10")])
    a = s.items[0]
    raw.execute("UPDATE inbound_shipment_items SET %s = 'abc' WHERE id = ?" % column, (a.id,))
    with pytest.raises(RuntimeError) as info:
        ib.receive_line(s.id, a.id, "1")
    text = str(info.value)
    assert text.startswith(RECV) and "Invalid decimal for inbound_shipment_item.%s: 'abc'" % column in text, text
    assert raw.execute("SELECT quantity_expected, quantity_received FROM inbound_shipment_items").fetchone() == (
        ("10", "abc") if column == "quantity_received" else ("abc", "0"))
    assert raw.execute("SELECT status FROM inbound_shipments").fetchone() == ("pending",)


def test_is_supported(ib):
    assert ib.is_supported() is True


HOLDER = r"""
import sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN IMMEDIATE")
conn.execute("UPDATE inbound_shipments SET status = 'received' WHERE id = ?", (sys.argv[2],))
print("held", flush=True)
time.sleep(0.5)
conn.execute("COMMIT")
"""


def test_cancel_reads_the_status_inside_its_write_unit(ib, db_path, raw):
    """Another connection receives the notice in full while cancel waits for
    the write lock: cancel must see the status it is about to overwrite."""
    import subprocess
    import sys

    s = two_lines(ib)
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, db_path, s.id], stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        raises(RuntimeError, "Failed to cancel inbound shipment: Validation error: Cannot cancel an inbound shipment"
               " in status received", ib.cancel, s.id)
    finally:
        holder.wait(timeout=60)
    assert raw.execute("SELECT status FROM inbound_shipments WHERE id = ?", (s.id,)).fetchone() == ("received",)


MAX = "79228162514264337593543950335"


def test_overflowing_totals_write_nothing(ib, raw):
    s = ib.create(new_id(), [item_input("a", MAX), item_input("b", MAX)])
    before = raw.execute("SELECT status, updated_at FROM inbound_shipments").fetchone()
    with pytest.raises(RuntimeError) as info:
        ib.receive_line(s.id, line(s, "a").id, "1")
    assert str(info.value).startswith(RECV) and str(info.value).endswith("Addition overflowed")
    assert raw.execute("SELECT status, updated_at FROM inbound_shipments").fetchone() == before
    assert [r[0] for r in raw.execute("SELECT quantity_received FROM inbound_shipment_items")] == ["0", "0"]
    raw.execute("UPDATE inbound_shipment_items SET quantity_received = ? WHERE sku = 'a'", (MAX,))
    with pytest.raises(RuntimeError) as info:
        ib.receive_line(s.id, line(s, "a").id, "1")
    assert str(info.value).endswith("Addition overflowed")


@pytest.mark.parametrize("given, shown", [
    ("2026-01-01T00:00:00.5Z", "2026-01-01T00:00:00.500+00:00"),
    ("2026-01-01T00:00:00.000+00:00", "2026-01-01T00:00:00+00:00"),
    ("2025-12-31T23:00:00-01:00", "2026-01-01T00:00:00+00:00"),
    ("2026-01-01T00:00:00.000000001Z", "2026-01-01T00:00:00.000000001+00:00"),
])
def test_expected_at_is_shown_as_a_utc_instant(ib, given, shown):
    s = ib.create(new_id(), [item_input("a", "1")], expected_at=given)
    assert s.expected_at == shown and ib.get(s.id).expected_at == shown


def test_totals_over_all_lines_decide_the_status(ib):
    s = ib.create(new_id(), [item_input("a", "5"), item_input("b", "-3"), item_input("c", "0")])
    r = ib.receive_line(s.id, line(s, "a").id, "2")
    assert r.status == "received" and r.received_at is not None   # R 2 >= E 2
    raises(RuntimeError, RECV + "Validation error: receiving 1 would exceed the 0 expected on this line",
           ib.receive_line, s.id, line(s, "c").id, "1")
    raises(RuntimeError, RECV + "Validation error: receiving 0.5 would exceed the -3 expected on this line",
           ib.receive_line, s.id, line(s, "b").id, "0.5")
    again = ib.receive_line(s.id, line(s, "a").id, "1")
    assert again.status == "received" and again.received_at >= r.received_at


def test_domain_checks_come_before_storage(ib):
    # a non-positive quantity is refused before the line is looked up
    raises(RuntimeError, RECV + "Validation error: receive quantity must be positive",
           ib.receive_line, new_id(), new_id(), "0")
    # with no lines the supplier id is the first value parsed
    raises(ValueError, "Invalid supplier UUID", ib.create, "bad", [])
