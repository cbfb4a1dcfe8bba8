import pytest

import kestrune_embedded as k
from orders_support import count, new_id


def line(sku, quantity, product_id=None):
    return k.IngestLineItemInput(sku, quantity, product_id=product_id)


def test_ingest_sorts_lines_and_derives_readiness(commerce):
    p = commerce.purgatory
    assert p.is_supported() is True
    product = new_id()
    o = p.ingest("EXT-1", [line("B", "2"), line("A", "1.50", product)], channel_id=new_id(), external_status="paid")
    assert [(i.external_sku, i.quantity, i.is_resolved, i.product_id) for i in o.items] == [
        ("A", "1.50", True, product),
        ("B", "2", False, None),
    ]
    assert (o.unresolved_count, o.is_ready_to_post, o.is_posted, o.metadata) == ("1", False, False, "null")
    assert o.external_status == "paid" and o.hold_reason is None
    assert p.get(o.id).id == o.id
    assert p.ingest("EXT-1", [line("B", "2")]).id != o.id


def test_ingest_argument_errors_store_nothing(commerce, raw):
    p = commerce.purgatory
    with pytest.raises(TypeError):
        p.ingest("E", "items")
    with pytest.raises(RuntimeError, match="^Failed to ingest purgatory order: Validation error: an ingested order requires at least one line$"):
        p.ingest("E", [])
    with pytest.raises(ValueError, match="^Invalid metadata JSON: "):
        p.ingest("E", [line("A", "1")], metadata="{nope")
    with pytest.raises(ValueError, match="^Invalid quantity decimal$"):
        p.ingest("E", [line("A", "one")])
    with pytest.raises(ValueError, match="^Invalid product_id UUID$"):
        p.ingest("E", [line("A", "1", "x")])
    with pytest.raises(ValueError, match="^Invalid channel_id UUID$"):
        p.ingest("E", [line("A", "1")], channel_id="x")
    assert count(raw, "purgatory_orders") == 0
    o = p.ingest("E", [line("A", "1")], metadata='{"b": 1, "a": [true]}')
    assert o.metadata == '{"a":[true],"b":1}'


def test_posting(commerce):
    p = commerce.purgatory
    o = p.ingest("E", [line("A", "1"), line("B", "1")])
    with pytest.raises(RuntimeError, match="^Failed to post purgatory order: Validation error: 2 line\\(s\\) still unresolved$"):
        p.post(o.id)
    o = p.map_line(o.id, o.items[0].id, product_id=new_id())
    o = p.map_line(o.id, o.items[1].id, ignore_item=True)
    assert o.is_ready_to_post and o.unresolved_count == "0"
    posted = p.post(o.id)
    assert posted.is_posted and posted.hold_reason is None
    with pytest.raises(RuntimeError, match="^Failed to post purgatory order: Conflict: order is already posted$"):
        p.post(o.id)
    with pytest.raises(RuntimeError, match="^Failed to post purgatory order: Record not found$"):
        p.post(new_id())
    with pytest.raises(RuntimeError, match="^Failed to map purgatory line: Record not found$"):
        p.map_line(new_id(), o.items[0].id)


def test_list_get_delete(commerce):
    p = commerce.purgatory
    a = p.ingest("A", [line("A", "1", new_id())])
    b = p.ingest("B", [line("B", "1")])
    p.post(a.id)
    assert [o.id for o in p.list()] == [b.id]
    assert [o.id for o in p.list(is_posted=True)] == [a.id]
    with pytest.raises(OverflowError):
        p.list(limit=-1)
    with pytest.raises(ValueError, match="^Invalid purgatory_order UUID: "):
        p.get("nope")
    with pytest.raises(ValueError, match="^Invalid purgatory_line_item UUID: "):
        p.map_line(a.id, "nope")
    assert p.get(new_id()) is None
    assert p.delete(b.id) is None and p.delete(b.id) is None
    assert p.get(b.id) is None


def test_ingest_line_input_attributes(commerce):
    i = k.IngestLineItemInput("A", "2")
    i.quantity = "3.5"
    assert (i.external_sku, i.quantity, i.product_id) == ("A", "3.5", None)
    with pytest.raises(TypeError):
        i.quantity = 3
