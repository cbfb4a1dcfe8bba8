"""Purgatory staging as Python sees it."""
import json
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import open_commerce, rows, table_counts


@pytest.fixture
def cp(tmp_path):
    return open_commerce(tmp_path)


def li(sku, qty, pid=None):
    return ke.IngestLineItemInput(sku, qty, pid)


def test_ingest_record_and_derived_fields(cp):
    c, path = cp
    p = c.purgatory
    assert p.is_supported() is True
    pid = str(uuid.uuid4())
    o = p.ingest("ext-1", [li("B", "2"), li("A", "1.50", pid)])
    assert [(x.external_sku, x.quantity, x.product_id, x.is_resolved) for x in o.items] == [
        ("A", "1.50", pid, True), ("B", "2", None, False)]
    assert (o.unresolved_count, o.is_ready_to_post, o.is_posted, o.metadata) == ("1", False, False, "null")
    assert (o.channel_id, o.external_status, o.hold_reason) == (None, None, None)
    assert all(x.purgatory_order_id == o.id for x in o.items)
    ch = str(uuid.uuid4())
    o2 = p.ingest("ext-1", [li("A", "1")], channel_id=ch, external_status="paid", metadata='{"z": 1, "a": null}')
    assert o2.id != o.id
    assert (o2.channel_id, o2.external_status) == (ch, "paid")
    assert json.loads(o2.metadata) == {"z": 1, "a": None}
    # nothing of purgatory reaches the order book or the outbox
    assert table_counts(path, ["orders", "kernel_outbox"]) == {"orders": 0, "kernel_outbox": 0}


@pytest.mark.parametrize("items,kwargs,exc,text", [
    ([], {}, RuntimeError, "Failed to ingest purgatory order: Validation error: an ingested order requires at least one line"),
    ([("A", "x")], {}, ValueError, "Invalid quantity decimal"),
    ([("A", "1", "bad")], {}, ValueError, "Invalid product_id UUID"),
    ([("A", "1")], {"channel_id": "bad"}, ValueError, "Invalid channel_id UUID"),
    ([("A", "1")], {"metadata": "{oops"}, ValueError, None),
])
def test_ingest_refusals_store_nothing(cp, items, kwargs, exc, text):
    c, path = cp
    with pytest.raises(exc) as ei:
        c.purgatory.ingest("ext", [li(*i) for i in items], **kwargs)
    if text is None:
        assert str(ei.value).startswith("Invalid metadata JSON: ")
    else:
        assert str(ei.value) == text
    assert table_counts(path, ["purgatory_orders", "purgatory_line_items"]) == {
        "purgatory_orders": 0, "purgatory_line_items": 0}


def test_map_post_and_lifecycle(cp):
    c, path = cp
    p = c.purgatory
    o = p.ingest("ext", [li("A", "1"), li("B", "2")])
    with pytest.raises(RuntimeError) as ei:
        p.post(o.id)
    assert str(ei.value) == "Failed to post purgatory order: Validation error: 2 line(s) still unresolved"
    a, b = o.items
    m = p.map_line(o.id, a.id, product_id=str(uuid.uuid4()))
    assert m.unresolved_count == "1" and m.updated_at >= o.updated_at
    m = p.map_line(o.id, b.id, ignore_item=True)
    assert m.unresolved_count == "0" and m.is_ready_to_post is True
    m2 = p.map_line(o.id, b.id)
    assert [x.ignore_item for x in m2.items] == [False, True]
    posted = p.post(o.id)
    assert (posted.is_posted, posted.hold_reason) == (True, None)
    with pytest.raises(RuntimeError) as ei:
        p.post(o.id)
    assert str(ei.value) == "Failed to post purgatory order: Conflict: order is already posted"
    m3 = p.map_line(o.id, b.id, ignore_item=False, non_physical=True)
    assert m3.is_posted and m3.items[1].non_physical and not m3.items[1].ignore_item
    other = p.ingest("ext2", [li("C", "1")])
    unchanged = p.map_line(other.id, b.id, non_physical=False)
    assert [(x.external_sku, x.non_physical) for x in unchanged.items] == [("C", False)]
    assert p.get(o.id).items[1].non_physical is True
    assert p.get(o.id).items[0].product_id is not None
    assert [x.id for x in p.list()] == [other.id]
    assert [x.id for x in p.list(is_posted=True)] == [o.id]
    assert p.delete(o.id) is None
    assert p.get(o.id) is None
    assert rows(path, "SELECT COUNT(*) FROM purgatory_line_items WHERE purgatory_order_id = ?", (o.id,)) == [(0,)]


def test_purgatory_ids_and_missing(cp):
    c, _ = cp
    p = c.purgatory
    missing = str(uuid.uuid4())
    assert p.get(missing) is None
    assert p.delete(missing) is None
    for call, prefix in [(lambda: p.post(missing), "Failed to post purgatory order: "),
                         (lambda: p.map_line(missing, missing, ignore_item=True), "Failed to map purgatory line: ")]:
        with pytest.raises(RuntimeError) as ei:
            call()
        assert str(ei.value) == prefix + "Record not found"
    with pytest.raises(ValueError) as ei:
        p.get("nope")
    assert str(ei.value).startswith("Invalid purgatory_order UUID: ")
    with pytest.raises(ValueError) as ei:
        p.map_line(missing, "nope")
    assert str(ei.value).startswith("Invalid purgatory_line_item UUID: ")
    with pytest.raises(ValueError) as ei:
        p.map_line(missing, missing, product_id="nope")
    assert str(ei.value) == "Invalid product_id UUID"
    with pytest.raises(OverflowError):
        p.list(limit=-1)
    with pytest.raises(TypeError):
        p.ingest("x", "A")
