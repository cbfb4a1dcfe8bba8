import sqlite3
import threading
import time

import pytest

from shipping_support import new_id


def line(sku, qty, product=None):
    import kestrune_embedded

    return kestrune_embedded.InboundShipmentItemInput(product or new_id(), sku, qty)


def announce(commerce, *lines, **kw):
    return commerce.inbound_shipments.create(new_id(), list(lines) or [line("A", "10")], **kw)


def test_create_and_read(commerce, raw):
    ib = commerce.inbound_shipments
    assert ib.is_supported() is True
    supplier, po, wh = new_id(), new_id(), new_id()
    s = ib.create(supplier, [line("B-2", "2.50"), line("A-1", "10")], purchase_order_id=po, warehouse_id=wh,
                  carrier="DHL Freight", tracking_number="T1", expected_at="2026-03-01T10:00:00+02:00", notes="n")
    assert s.number == "ASN-" + s.id[:8]
    assert (s.supplier_id, s.purchase_order_id, s.warehouse_id, s.carrier, s.tracking_number, s.notes) == (
        supplier, po, wh, "DHL Freight", "T1", "n")
    assert (s.status, s.received_at, s.expected_at) == ("pending", None, "2026-03-01T08:00:00+00:00")
    assert s.created_at == s.updated_at
    assert [(i.sku, i.quantity_expected, i.quantity_received) for i in s.items] == [
        ("A-1", "10", "0"), ("B-2", "2.50", "0")]
    assert {i.inbound_shipment_id for i in s.items} == {s.id}
    got = ib.get(s.id)
    assert [i.id for i in got.items] == [i.id for i in s.items] and got.number == s.number
    assert ib.get(new_id()) is None
    bare = announce(commerce)
    assert (bare.purchase_order_id, bare.warehouse_id, bare.carrier, bare.expected_at, bare.notes) == (
        None, None, None, None, None)


def test_create_errors(commerce, raw):
    ib = commerce.inbound_shipments
    with pytest.raises(RuntimeError) as e:
        ib.create(new_id(), [])
    assert str(e.value) == ("Failed to create inbound shipment: Validation error: "
                            "an inbound shipment requires at least one item")
    assert raw.execute("SELECT COUNT(*) FROM inbound_shipments").fetchone()[0] == 0
    with pytest.raises(TypeError):
        ib.create(new_id(), "items")
    with pytest.raises(TypeError):
        ib.create(new_id(), [("p", "s", "1")])
    cases = [
        (("bad", [line("A", "1", product="nope")]), "Invalid product UUID"),
        (("bad", [line("A", "x")]), "Invalid quantity_expected decimal"),
        (("bad", [line("A", "1")]), "Invalid supplier UUID"),
        ((new_id(), [line("A", "1")], "po"), "Invalid purchase_order_id UUID"),
        ((new_id(), [line("A", "1")], None, "wh"), "Invalid warehouse_id UUID"),
        ((new_id(), [line("A", "1")], None, None, None, None, "2026-03-01"), "Invalid expected_at RFC 3339 timestamp"),
    ]
    for args, message in cases:
        with pytest.raises(ValueError) as e:
            ib.create(*args)
        assert str(e.value) == message
    with pytest.raises(ValueError) as e:
        ib.list(supplier_id="bad")
    assert str(e.value) == "Invalid supplier_id UUID"
    with pytest.raises(ValueError) as e:
        ib.get("bad")
    assert str(e.value) == "Invalid inbound shipment UUID"


def test_item_input_is_writable():
    item = line("A", "1")
    item.sku, item.quantity_expected = "B", "2.5"
    assert (item.sku, item.quantity_expected) == ("B", "2.5")
    with pytest.raises(TypeError):
        item.sku = 3


def test_receipts_line_by_line(commerce, raw):
    ib = commerce.inbound_shipments
    s = announce(commerce, line("A", "10"), line("B", "5"))
    a, b = s.items
    first = ib.receive_line(s.id, a.id, "4")
    assert (first.status, first.received_at, first.items[0].quantity_received) == ("partially_received", None, "4")
    ib.receive_line(s.id, a.id, "6")
    done = ib.receive_line(s.id, b.id, "5.0")
    assert done.status == "received" and done.received_at == done.updated_at
    assert [i.quantity_received for i in done.items] == ["10", "5.0"]
    # A full line takes nothing more.
    with pytest.raises(RuntimeError) as e:
        ib.receive_line(s.id, b.id, "0.01")
    assert str(e.value) == ("Failed to receive inbound shipment line: Validation error: "
                            "receiving 0.01 would exceed the 5 expected on this line")


def test_over_receipt_and_refused_quantities(commerce, raw):
    ib = commerce.inbound_shipments
    s = announce(commerce, line("A", "10"))
    item = s.items[0].id
    ib.receive_line(s.id, item, "8")
    with pytest.raises(RuntimeError) as e:
        ib.receive_line(s.id, item, "5")
    assert str(e.value) == ("Failed to receive inbound shipment line: Validation error: "
                            "receiving 5 would exceed the 10 expected on this line")
    assert ib.get(s.id).items[0].quantity_received == "8"
    assert ib.receive_line(s.id, item, "2").items[0].quantity_received == "10"
    for quantity in ("0", "-1", "0.000"):
        with pytest.raises(RuntimeError) as e:
            ib.receive_line(s.id, item, quantity)
        assert str(e.value) == ("Failed to receive inbound shipment line: Validation error: "
                                "receive quantity must be positive")
    with pytest.raises(ValueError) as e:
        ib.receive_line(s.id, item, "lots")
    assert str(e.value) == "Invalid quantity decimal"
    with pytest.raises(ValueError) as e:
        ib.receive_line(s.id, "x", "1")
    assert str(e.value) == "Invalid inbound shipment item UUID"
    other = announce(commerce, line("Z", "3"))
    with pytest.raises(RuntimeError) as e:
        ib.receive_line(s.id, other.items[0].id, "1")
    assert str(e.value) == "Failed to receive inbound shipment line: Record not found"


@pytest.mark.parametrize("column, stored", [("quantity_received", "abc"), ("quantity_expected", "ten")])
def test_a_stored_quantity_that_does_not_parse_fails_the_receipt(commerce, raw, column, stored):
    ib = commerce.inbound_shipments
    s = announce(commerce, line("A", "10"))
    raw.execute("UPDATE inbound_shipment_items SET %s = ? WHERE id = ?" % column, (stored, s.items[0].id))
    with pytest.raises(RuntimeError) as e:
        ib.receive_line(s.id, s.items[0].id, "5")
    assert str(e.value).startswith(
        "Failed to receive inbound shipment line: Database error: Conversion error from type Text at index: 0, "
        "Invalid decimal for inbound_shipment_item.%s: '%s' - " % (column, stored)), str(e.value)
    assert raw.execute("SELECT %s FROM inbound_shipment_items WHERE id = ?" % column,
                       (s.items[0].id,)).fetchone()[0] == stored
    assert raw.execute("SELECT status FROM inbound_shipments WHERE id = ?", (s.id,)).fetchone()[0] == "pending"


def test_status_changes_and_cancel(commerce, raw):
    ib = commerce.inbound_shipments
    s = announce(commerce, line("A", "2"))
    assert ib.mark_in_transit(s.id).status == "in_transit"
    assert ib.mark_arrived(s.id).status == "arrived"
    partial = ib.receive_line(s.id, s.items[0].id, "1")
    cancelled = ib.cancel(s.id)
    assert (cancelled.status, cancelled.items[0].quantity_received) == ("cancelled", "1")
    with pytest.raises(RuntimeError) as e:
        ib.cancel(s.id)
    assert str(e.value) == ("Failed to cancel inbound shipment: Validation error: "
                            "Cannot cancel an inbound shipment in status cancelled")
    # Receiving on a cancelled shipment counts the goods and leaves it cancelled.
    after = ib.receive_line(s.id, s.items[0].id, "1")
    assert (after.status, after.items[0].quantity_received, after.received_at) == ("cancelled", "2", None)
    # Status marks apply whatever the status, received_at untouched.
    assert ib.mark_in_transit(s.id).status == "in_transit"
    full = announce(commerce, line("A", "1"))
    received = ib.receive_line(full.id, full.items[0].id, "1")
    with pytest.raises(RuntimeError) as e:
        ib.cancel(full.id)
    assert str(e.value) == ("Failed to cancel inbound shipment: Validation error: "
                            "Cannot cancel an inbound shipment in status received")
    moved = ib.mark_arrived(full.id)
    assert (moved.status, moved.received_at) == ("arrived", received.received_at)
    assert partial.status == "partially_received"
    for call, prefix in ((ib.mark_in_transit, "mark inbound shipment in transit"),
                         (ib.mark_arrived, "mark inbound shipment arrived"),
                         (ib.cancel, "cancel inbound shipment")):
        with pytest.raises(RuntimeError) as e:
            call(new_id())
        assert str(e.value) == "Failed to %s: Record not found" % prefix


def test_cancel_judges_the_status_it_changes(commerce, raw, db_path):
    """A receipt that commits while cancel waits for the write lock is seen by cancel."""
    ib = commerce.inbound_shipments
    s = announce(commerce, line("A", "2"))
    ib.receive_line(s.id, s.items[0].id, "1")
    other = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    other.execute("BEGIN IMMEDIATE")
    other.execute("UPDATE inbound_shipment_items SET quantity_received = '2' WHERE id = ?", (s.items[0].id,))
    other.execute("UPDATE inbound_shipments SET status = 'received' WHERE id = ?", (s.id,))
    outcome = {}

    def cancel():
        try:
            outcome["shipment"] = ib.cancel(s.id)
        except RuntimeError as e:
            outcome["error"] = str(e)

    worker = threading.Thread(target=cancel)
    worker.start()
    time.sleep(0.3)
    other.execute("COMMIT")
    worker.join(30)
    other.close()
    assert outcome == {"error": "Failed to cancel inbound shipment: Validation error: "
                                "Cannot cancel an inbound shipment in status received"}
    assert raw.execute("SELECT status FROM inbound_shipments WHERE id = ?", (s.id,)).fetchone()[0] == "received"


def test_list_filters_and_pages(commerce, raw):
    ib = commerce.inbound_shipments
    supplier, wh = new_id(), new_id()
    a = ib.create(supplier, [line("B", "1"), line("A", "1")], warehouse_id=wh)
    b = ib.create(supplier, [line("C", "1")])
    c = announce(commerce)
    for i, s in enumerate((a, b, c)):
        raw.execute("UPDATE inbound_shipments SET created_at = ? WHERE id = ?", ("2026-01-0%dT00:00:00+00:00" % (i + 1), s.id))
    ib.mark_in_transit(b.id)
    assert [s.id for s in ib.list()] == [c.id, b.id, a.id]
    assert [[i.sku for i in s.items] for s in ib.list()] == [["A"], ["C"], ["A", "B"]]
    assert [s.id for s in ib.list(supplier_id=supplier)] == [b.id, a.id]
    assert [s.id for s in ib.list(warehouse_id=wh)] == [a.id]
    assert [s.id for s in ib.list(status="IN_TRANSIT")] == [b.id]
    assert [s.id for s in ib.list(limit=1, offset=1)] == [b.id]
    assert ib.list(limit=0) == []
    with pytest.raises(ValueError) as e:
        ib.list(status="canceled")
    assert str(e.value) == "Invalid inbound shipment status"
    with pytest.raises(OverflowError):
        ib.list(limit=-1)
    raw.execute("UPDATE inbound_shipments SET status = 'CANCELLED' WHERE id = ?", (c.id,))
    assert ib.get(c.id).status == "cancelled"
    raw.execute("UPDATE inbound_shipments SET status = 'canceled' WHERE id = ?", (c.id,))
    with pytest.raises(RuntimeError) as e:
        ib.get(c.id)
    assert str(e.value).endswith(
        "Invalid kestrune_core::models::inbound_shipment::InboundShipmentStatus for inbound_shipment.status:"
        " 'canceled' - Matching variant not found")


def test_list_loads_lines_of_large_pages(commerce, raw):
    """A page of 1000 shipments gets every line (loaded 500 shipments per query)."""
    raw.execute("BEGIN")
    ids = []
    for i in range(1001):
        sid = new_id()
        ids.append(sid)
        raw.execute("INSERT INTO inbound_shipments (id, number, supplier_id, status, created_at, updated_at)"
                    " VALUES (?, ?, ?, 'pending', ?, ?)",
                    (sid, "ASN-" + sid[:8], new_id(), "2026-01-01T00:00:00+00:00",
                     "2026-01-01T00:00:00+00:00"))
        raw.execute("INSERT INTO inbound_shipment_items (id, inbound_shipment_id, product_id, sku, quantity_expected)"
                    " VALUES (?, ?, ?, ?, '1')", (new_id(), sid, new_id(), "S%04d" % i))
    raw.execute("COMMIT")
    listed = commerce.inbound_shipments.list(limit=5000)
    assert len(listed) == 1000 and len(commerce.inbound_shipments.list()) == 500
    assert all(len(s.items) == 1 and s.items[0].inbound_shipment_id == s.id for s in listed)
