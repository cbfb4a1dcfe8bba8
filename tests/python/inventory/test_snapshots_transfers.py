"""Topology snapshots, stock snapshots and transfer orders as Python sees them."""
import json
import re
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import open_commerce, rows, table_counts


@pytest.fixture
def c(tmp_path):
    return open_commerce(tmp_path)[0]


@pytest.fixture
def cp(tmp_path):
    return open_commerce(tmp_path)


@pytest.mark.parametrize("counts,health", [
    ((0, 0, 0, 0, 0), "unknown"), ((0, 5, 0, 0, 9), "unknown"), ((3, 0, 1, 10, 5), "critical"),
    ((0, 0, 1, 0, 0), "critical"), ((3, 2, 1, 10, 5), "healthy"), ((3, 2, 0, 10, 5), "degraded"),
    ((3, 2, 1, 0, 0), "degraded"), ((3, 2, 1, 10, 0), "healthy"),
])
def test_topology_health_grades(c, counts, health):
    s = c.topology_snapshots.capture(*counts)
    assert s.health == health
    assert (s.channels_total, s.channels_active, s.warehouses_total, s.products_total, s.open_orders) == counts
    assert s.signals == "null"


def test_topology_signals_lifecycle_and_errors(cp):
    c, path = cp
    t = c.topology_snapshots
    assert t.is_supported() is True
    assert t.latest() is None
    a = t.capture(3, 2, 1, 10, 5, signals='{ "b": 1, "a": [1, 2] }')
    assert a.signals == '{"a":[1,2],"b":1}'
    assert a.captured_at.endswith("+00:00")
    b = t.capture(3, 0, 1, 10, 5, signals='"x"')
    assert b.signals == '"x"'
    big = t.capture(2 ** 64 - 1, 1, 1, 1, 0)
    assert big.channels_total == 2 ** 64 - 1
    assert t.latest().id == big.id
    assert [s.id for s in t.list()] == [big.id, b.id, a.id]
    assert [s.id for s in t.list(health="HEALTHY")] == [big.id, a.id]
    assert [s.id for s in t.list(limit=1, offset=1)] == [b.id]
    with pytest.raises(ValueError) as ei:
        t.list(health="green")
    assert str(ei.value) == "Invalid health grade: green"
    with pytest.raises(ValueError) as ei:
        t.capture(1, 1, 1, 1, 1, signals="{nope")
    assert str(ei.value).startswith("Invalid signals JSON: ")
    with pytest.raises(OverflowError):
        t.capture(-1, 0, 0, 0, 0)
    with pytest.raises(TypeError):
        t.capture("1", 0, 0, 0, 0)
    with pytest.raises(ValueError) as ei:
        t.get("nope")
    assert str(ei.value).startswith("Invalid topology_snapshot UUID: ")
    assert table_counts(path, ["topology_snapshots"]) == {"topology_snapshots": 3}
    assert t.get(str(uuid.uuid4())) is None
    assert t.delete(str(uuid.uuid4())) is None
    assert t.delete(a.id) is None
    assert t.get(a.id) is None


def snap_line(sku, on_hand, avail, loc=None, pid=None):
    return ke.CaptureStockLineInput(pid or str(uuid.uuid4()), sku, on_hand, avail, loc)


def test_stock_snapshot_capture_totals_and_reads(cp):
    c, path = cp
    s = c.stock_snapshots
    assert s.is_supported() is True
    assert s.latest() is None
    a = s.capture([snap_line("B", "2", "1", "bin-1"), snap_line("A", "1.50", "1.50")], label="eod")
    assert (a.total_skus, a.total_units, a.label) == (2, "3.50", "eod")
    assert [(l.sku, l.quantity_on_hand, l.quantity_available, l.location) for l in a.lines] == [
        ("A", "1.50", "1.50", None), ("B", "2", "1", "bin-1")]
    assert all(l.stock_snapshot_id == a.id for l in a.lines)
    b = s.capture([snap_line("A", "5", "5"), snap_line("A", "-1", "0")])
    assert (b.total_skus, b.total_units, b.label) == (2, "4", None)
    assert s.latest().id == b.id and len(s.latest().lines) == 2
    listed = s.list()
    assert [x.id for x in listed] == [b.id, a.id]
    assert all(x.lines == [] for x in listed)
    assert [x.id for x in s.list(limit=1, offset=1)] == [a.id]
    assert len(s.get(a.id).lines) == 2
    assert s.delete(a.id) is None
    assert s.get(a.id) is None
    assert rows(path, "SELECT COUNT(*) FROM stock_snapshot_lines WHERE stock_snapshot_id = ?", (a.id,)) == [(0,)]
    assert s.delete(str(uuid.uuid4())) is None


@pytest.mark.parametrize("lines,exc,text", [
    ([], RuntimeError, "Failed to capture stock snapshot: Validation error: a stock snapshot requires at least one line"),
    ([("A", "1", "1"), ("B", "1", "x")], ValueError, "Invalid quantity_available decimal"),
    ([("A", "y", "1")], ValueError, "Invalid quantity_on_hand decimal"),
    ([("A", "1", "1", None, "bad")], ValueError, "Invalid product_id UUID"),
])
def test_stock_snapshot_refusals_store_nothing(cp, lines, exc, text):
    c, path = cp
    with pytest.raises(exc) as ei:
        c.stock_snapshots.capture([snap_line(*l) for l in lines])
    assert str(ei.value) == text
    assert table_counts(path, ["stock_snapshots", "stock_snapshot_lines"]) == {
        "stock_snapshots": 0, "stock_snapshot_lines": 0}
    with pytest.raises(ValueError) as ei:
        c.stock_snapshots.get("nope")
    assert str(ei.value) == "Invalid stock snapshot UUID"


W1, W2 = "5f0e7c1a-0000-4000-8000-000000000001", "5f0e7c1a-0000-4000-8000-000000000002"


def to_item(qty, pid=None):
    return ke.TransferOrderItemInput(pid or str(uuid.uuid4()), qty)


def test_transfer_order_create_and_records(c):
    t = c.transfer_orders
    assert t.is_supported() is True
    o = t.create(W1, W2, [to_item("3"), to_item("1.50")], expected_at="2024-05-01T10:00:00+02:00", notes="n")
    assert o.status == "draft"
    assert o.number == "TO-" + o.id[:8]
    assert (o.source_warehouse_id, o.destination_warehouse_id, o.notes) == (W1, W2, "n")
    assert o.expected_at == "2024-05-01T08:00:00+00:00"
    assert (o.shipped_at, o.received_at) == (None, None)
    assert sorted((i.quantity, i.quantity_shipped, i.quantity_received, i.sku) for i in o.items) == [
        ("1.50", "0", "0", ""), ("3", "0", "0", "")]
    assert all(i.transfer_order_id == o.id for i in o.items)
    z = t.create(W1, W2, [to_item("0"), to_item("-2")])
    assert sorted(i.quantity for i in z.items) == ["-2", "0"]


@pytest.mark.parametrize("src,dst,items,kwargs,exc,text", [
    (W1, W1, [], {}, RuntimeError, "Failed to create transfer order: Validation error: source and destination warehouses must differ"),
    (W1, W2, [], {}, RuntimeError, "Failed to create transfer order: Validation error: a transfer order requires at least one item"),
    (W1, W2, [("bad", "1")], {}, ValueError, "Invalid product UUID"),
    (W1, W2, [(None, "x")], {}, ValueError, "Invalid quantity decimal"),
    ("bad", W2, [(None, "1")], {}, ValueError, "Invalid source_warehouse_id UUID"),
    (W1, "bad", [(None, "1")], {}, ValueError, "Invalid destination_warehouse_id UUID"),
    (W1, W2, [(None, "1")], {"expected_at": "soon"}, ValueError, "Invalid expected_at RFC 3339 timestamp"),
])
def test_transfer_order_create_refusals_store_nothing(cp, src, dst, items, kwargs, exc, text):
    c, path = cp
    with pytest.raises(exc) as ei:
        c.transfer_orders.create(src, dst, [to_item(q, p) for p, q in items], **kwargs)
    assert str(ei.value) == text
    assert table_counts(path, ["transfer_orders", "transfer_order_items"]) == {
        "transfer_orders": 0, "transfer_order_items": 0}


def test_transfer_order_ship_receive_cancel(c):
    t = c.transfer_orders
    o = t.create(W1, W2, [to_item("3"), to_item("2")])
    first = next(i for i in o.items if i.quantity == "3")
    second = next(i for i in o.items if i.quantity == "2")
    r = t.receive_line(o.id, first.id, "1")
    assert r.status == "partially_received" and r.received_at is None
    with pytest.raises(RuntimeError) as ei:
        t.receive_line(o.id, first.id, "2.5")
    assert str(ei.value) == ("Failed to receive transfer order line: Validation error: receiving 2.5 would exceed "
                             "the 3 expected on this line (1 already received)")
    for q in ("0", "-1"):
        with pytest.raises(RuntimeError) as ei:
            t.receive_line(o.id, first.id, q)
        assert str(ei.value) == "Failed to receive transfer order line: Validation error: receive quantity must be positive"
    s = t.ship(o.id)
    assert s.status == "in_transit" and s.shipped_at is not None
    assert sorted((i.quantity, i.quantity_shipped) for i in s.items) == [("2", "2"), ("3", "3")]
    t.receive_line(o.id, first.id, "2")
    done = t.receive_line(o.id, second.id, "2")
    assert done.status == "received" and done.received_at is not None
    with pytest.raises(RuntimeError) as ei:
        t.cancel(o.id)
    assert str(ei.value) == "Failed to cancel transfer order: Validation error: Cannot cancel a transfer order in status received"
    x = t.create(W1, W2, [to_item("3")])
    xc = t.cancel(x.id)
    assert xc.status == "cancelled"
    with pytest.raises(RuntimeError) as ei:
        t.cancel(x.id)
    assert str(ei.value) == "Failed to cancel transfer order: Validation error: Cannot cancel a transfer order in status cancelled"
    got = t.receive_line(x.id, xc.items[0].id, "1")
    assert got.status == "cancelled" and got.items[0].quantity_received == "1"
    assert t.ship(x.id).status == "in_transit"


def test_transfer_order_ids_and_list(c):
    t = c.transfer_orders
    missing = str(uuid.uuid4())
    assert t.get(missing) is None
    for call, prefix in [(lambda: t.ship(missing), "Failed to ship transfer order: "),
                         (lambda: t.cancel(missing), "Failed to cancel transfer order: "),
                         (lambda: t.receive_line(missing, missing, "1"), "Failed to receive transfer order line: ")]:
        with pytest.raises(RuntimeError) as ei:
            call()
        assert str(ei.value) == prefix + "Record not found"
    for call, text in [(lambda: t.get("x"), "Invalid transfer order UUID"),
                       (lambda: t.receive_line(missing, "x", "1"), "Invalid transfer order item UUID"),
                       (lambda: t.receive_line(missing, missing, "q"), "Invalid quantity decimal"),
                       (lambda: t.list(status="shipped"), "Invalid transfer order status"),
                       (lambda: t.list(source_warehouse_id="x"), "Invalid source_warehouse_id UUID")]:
        with pytest.raises(ValueError) as ei:
            call()
        assert str(ei.value) == text
    a = t.create(W1, W2, [to_item("1")])
    b = t.create(W2, W1, [to_item("1")])
    t.ship(b.id)
    assert [x.id for x in t.list(status="IN_TRANSIT")] == [b.id]
    assert [x.id for x in t.list(source_warehouse_id=W1)] == [a.id]
    assert {x.id for x in t.list()} == {a.id, b.id}
    assert t.list(limit=0) == []
    with pytest.raises(OverflowError):
        t.list(limit=-1)
    other = t.create(W1, W2, [to_item("1")])
    with pytest.raises(RuntimeError) as ei:
        t.receive_line(a.id, other.items[0].id, "1")
    assert str(ei.value) == "Failed to receive transfer order line: Record not found"
