"""Channels and their product mappings: creation and parsing of enumerations,
JSON and identifiers, the API lock, soft deletion, listing with filters and
paging, and the all-or-nothing mapping sync."""

import pytest

import kestrune_embedded
from kestrune_embedded import ChannelProductSyncItem as Item

from catalog_support import NIL_UUID, RFC3339_UTC
from text_signatures import CONSTRUCTORS

PRODUCT = "6f9619ff-8b86-d011-b42d-00c04fc964ff"
OTHER_PRODUCT = "0e5c2fd4-7f3b-4c7a-9d3e-5b1a2c3d4e5f"


def test_is_supported(commerce):
    assert commerce.channels.is_supported() is True


def test_create_defaults_and_parsing(commerce, sql):
    c = commerce.channels.create("Shop", "Sales_Channel")
    assert (c.name, c.channel_type, c.status, c.api_locked) == ("Shop", "sales_channel", "active", False)
    assert (c.integration, c.default_warehouse_id, c.tags, c.metadata) == (None, None, [], "null")
    assert RFC3339_UTC.match(c.created_at) and c.created_at == c.updated_at
    assert sql("SELECT channel_type, tags, metadata FROM channels") == [("sales_channel", "[]", "null")]

    full = commerce.channels.create(
        "Market", "END_TO_END_CHANNEL", integration="", default_warehouse_id=PRODUCT.upper(),
        tags=("b", "a", "ü"), metadata='{"b": 1, "a": {"y": [1, 2], "x": null}, "b": 3}',
    )
    assert full.channel_type == "end_to_end_channel" and full.integration == ""
    assert full.default_warehouse_id == PRODUCT
    assert full.tags == ["b", "a", "ü"]
    assert full.metadata == '{"a":{"x":null,"y":[1,2]},"b":3}'
    assert commerce.channels.create("S", "fulfillment_channel", metadata='"text"').metadata == '"text"'


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"channel_type": "marketplace"}, ValueError, "Invalid channel type: marketplace"),
        ({"channel_type": " sales_channel"}, ValueError, "Invalid channel type:  sales_channel"),
        ({"metadata": "{oops"}, ValueError, "Invalid metadata JSON: "),
        ({"default_warehouse_id": "w1"}, ValueError, "Invalid default_warehouse_id UUID"),
        ({"default_warehouse_id": ""}, ValueError, "Invalid default_warehouse_id UUID"),
        ({"tags": "abc"}, TypeError, None),
        ({"tags": [1]}, TypeError, None),
        ({"name": None}, TypeError, None),
    ],
)
def test_create_argument_errors(commerce, sql, kwargs, error, message):
    args = {"name": "Shop", "channel_type": "sales_channel", **kwargs}
    with pytest.raises(error) as e:
        commerce.channels.create(**args)
    if message is not None:
        assert str(e.value).startswith(message)
        if not message.endswith(": "):
            assert str(e.value) == message
    assert sql("SELECT COUNT(*) FROM channels") == [(0,)]


def test_get(commerce):
    c = commerce.channels.create("Shop", "sales_channel")
    assert commerce.channels.get(c.id).name == "Shop"
    assert commerce.channels.get(NIL_UUID) is None
    with pytest.raises(ValueError) as e:
        commerce.channels.get("not-a-uuid")
    assert str(e.value).startswith("Invalid channel UUID: ")


def test_update_is_partial(commerce):
    c = commerce.channels.create("Shop", "sales_channel", integration="shopify", default_warehouse_id=PRODUCT,
                                 tags=["x"], metadata='{"k": 1}')
    touched = commerce.channels.update(c.id)
    assert (touched.name, touched.integration, touched.tags, touched.metadata) == ("Shop", "shopify", ["x"], '{"k":1}')
    assert touched.updated_at >= c.updated_at and touched.created_at == c.created_at
    kept = commerce.channels.update(c.id, default_warehouse_id=None, integration=None)
    assert (kept.integration, kept.default_warehouse_id) == ("shopify", PRODUCT)
    changed = commerce.channels.update(c.id, name="New", status="PAUSED", tags=[], metadata="[1]",
                                       default_warehouse_id=OTHER_PRODUCT)
    assert (changed.name, changed.status, changed.tags, changed.metadata) == ("New", "paused", [], "[1]")
    assert changed.default_warehouse_id == OTHER_PRODUCT and changed.channel_type == "sales_channel"
    with pytest.raises(ValueError, match="^Invalid channel status: closed$"):
        commerce.channels.update(c.id, status="closed")
    with pytest.raises(RuntimeError) as e:
        commerce.channels.update(NIL_UUID, name="x")
    assert str(e.value) == "Failed to update channel: Record not found"


def test_api_lock_blocks_update_and_delete(commerce, sql):
    c = commerce.channels.create("Shop", "sales_channel")
    locked = commerce.channels.set_lock(c.id, True)
    assert locked.api_locked is True
    before = sql("SELECT * FROM channels")
    with pytest.raises(RuntimeError) as e:
        commerce.channels.update(c.id, name="Nope")
    assert str(e.value) == "Failed to update channel: Conflict: channel is API-locked"
    with pytest.raises(RuntimeError) as e:
        commerce.channels.delete(c.id)
    assert str(e.value) == "Failed to delete channel: Conflict: channel is API-locked"
    assert sql("SELECT * FROM channels") == before
    assert commerce.channels.set_lock(c.id, True).api_locked is True  # setting it again is allowed
    assert commerce.channels.set_lock(c.id, False).api_locked is False
    assert commerce.channels.update(c.id, name="Yes").name == "Yes"
    with pytest.raises(TypeError):
        commerce.channels.set_lock(c.id, 1)
    with pytest.raises(RuntimeError) as e:
        commerce.channels.set_lock(NIL_UUID, True)
    assert str(e.value) == "Failed to set channel lock: Record not found"


def test_soft_delete(commerce):
    c = commerce.channels.create("Shop", "sales_channel")
    assert commerce.channels.delete(c.id) is None
    gone = commerce.channels.get(c.id)
    assert gone.status == "deleted" and gone.updated_at == c.updated_at
    assert commerce.channels.list() == []
    assert commerce.channels.list(status="deleted") == []
    assert commerce.channels.delete(c.id) is None
    locked = commerce.channels.set_lock(c.id, True)
    assert locked.status == "deleted" and locked.api_locked
    commerce.channels.set_lock(c.id, False)
    assert commerce.channels.update(c.id, status="active").status == "active"
    assert [x.id for x in commerce.channels.list()] == [c.id]
    with pytest.raises(RuntimeError) as e:
        commerce.channels.delete(NIL_UUID)
    assert str(e.value) == "Failed to delete channel: Record not found"


def test_list_filters_and_order(commerce, sql):
    a = commerce.channels.create("A", "sales_channel", integration="shopify")
    b = commerce.channels.create("B", "fulfillment_channel")
    c = commerce.channels.create("C", "sales_channel", integration="amazon")
    for i, ch in enumerate((a, b, c)):
        sql("UPDATE channels SET created_at = ? WHERE id = ?", (f"2024-01-0{i + 1} 00:00:00", ch.id))
    commerce.channels.set_lock(b.id, True)
    ids = lambda **kw: [x.id for x in commerce.channels.list(**kw)]  # noqa: E731
    assert ids() == [c.id, b.id, a.id]
    assert ids(channel_type="SALES_CHANNEL") == [c.id, a.id]
    assert ids(integration="shopify") == [a.id]
    assert ids(api_locked=True) == [b.id]
    assert ids(api_locked=False) == [c.id, a.id]
    assert ids(status="active", limit=1, offset=1) == [b.id]
    assert ids(limit=0) == []
    assert commerce.channels.get(a.id).created_at == "2024-01-01T00:00:00+00:00"
    with pytest.raises(ValueError, match="^Invalid channel status: closed$"):
        commerce.channels.list(status="closed")
    with pytest.raises(ValueError, match="^Invalid channel type: x$"):
        commerce.channels.list(channel_type="x")
    with pytest.raises(TypeError):
        commerce.channels.list(api_locked=1)
    with pytest.raises(OverflowError):
        commerce.channels.list(limit=-1)
    with pytest.raises(OverflowError):
        commerce.channels.list(offset=2**32)


def test_list_page_sizes(commerce, sql):
    sql(
        "INSERT INTO channels (id, name) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), 'c' FROM n"
    )
    assert len(commerce.channels.list()) == 500
    assert len(commerce.channels.list(limit=5000)) == 1000


def test_stored_enumeration_that_does_not_read(commerce, sql):
    c = commerce.channels.create("Shop", "sales_channel")
    sql("UPDATE channels SET channel_type = 'marketplace'")
    with pytest.raises(RuntimeError) as e:
        commerce.channels.get(c.id)
    assert str(e.value) == (
        "Failed to get channel: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::channel::ChannelType for channel.channel_type: 'marketplace' - "
        "Matching variant not found"
    )


def test_sync_item_class():
    item = Item("SKU-1")
    assert (item.channel_sku, item.product_id, item.internal_sku, item.delete) == ("SKU-1", None, None, False)
    item.delete = True
    item.product_id = "anything"
    assert (item.delete, item.product_id) == (True, "anything")
    with pytest.raises(TypeError):
        Item("SKU-1", delete=1)
    with pytest.raises(TypeError):
        item.delete = None
    assert Item.__text_signature__ == CONSTRUCTORS["ChannelProductSyncItem"]
    assert Item.__doc__ == (
        "One item in a bulk channel product sync request.\n\n"
        "Set `delete=True` to remove the mapping for `channel_sku` instead of\nupserting it."
    )


def test_sync_upserts_and_deletes(commerce):
    ch = commerce.channels.create("Shop", "sales_channel")
    sync, mappings = commerce.channels.sync_products, commerce.channels.list_product_mappings
    assert sync(ch.id, []) == 0
    assert sync(ch.id, [Item("a-1", PRODUCT)]) == 1
    [m] = mappings(ch.id)
    assert (m.channel_id, m.channel_sku, m.product_id, m.internal_sku) == (ch.id, "a-1", PRODUCT, "")
    assert m.created_at == m.updated_at and RFC3339_UTC.match(m.created_at)
    assert sync(ch.id, (Item("a-1", OTHER_PRODUCT.upper(), "INT-1"),)) == 1
    [m2] = mappings(ch.id)
    assert (m2.product_id, m2.internal_sku, m2.created_at) == (OTHER_PRODUCT, "INT-1", m.created_at)
    assert m2.updated_at >= m.updated_at
    assert sync(ch.id, [Item("a-1", OTHER_PRODUCT, "INT-1")]) == 1  # unchanged values still count
    assert sync(ch.id, [Item("B-1", PRODUCT), Item("missing", delete=True)]) == 1
    assert [x.channel_sku for x in mappings(ch.id)] == ["B-1", "a-1"]
    assert sync(ch.id, [Item("tmp", PRODUCT), Item("tmp", delete=True), Item("a-1", delete=True)]) == 3
    assert [x.channel_sku for x in mappings(ch.id)] == ["B-1"]


def test_sync_is_all_or_nothing(commerce, sql):
    ch = commerce.channels.create("Shop", "sales_channel")
    commerce.channels.sync_products(ch.id, [Item("keep", PRODUCT)])
    with pytest.raises(RuntimeError) as e:
        commerce.channels.sync_products(ch.id, [Item("new", PRODUCT), Item("bad"), Item("keep", delete=True)])
    assert str(e.value) == "Failed to sync channel products: Validation error: product_id is required when delete is false"
    assert [m.channel_sku for m in commerce.channels.list_product_mappings(ch.id)] == ["keep"]
    for items in ([Item("new", PRODUCT), Item("x", "not-a-uuid")], [Item("x", "", delete=True)]):
        with pytest.raises(ValueError, match="^Invalid product_id UUID$"):
            commerce.channels.sync_products(ch.id, items)
    assert sql("SELECT channel_sku FROM channel_product_mappings") == [("keep",)]


def test_sync_ignores_lock_and_status_and_checks_the_channel(commerce):
    ch = commerce.channels.create("Shop", "sales_channel")
    commerce.channels.set_lock(ch.id, True)
    assert commerce.channels.sync_products(ch.id, [Item("a", PRODUCT)]) == 1
    commerce.channels.set_lock(ch.id, False)
    commerce.channels.delete(ch.id)
    assert commerce.channels.sync_products(ch.id, [Item("b", PRODUCT)]) == 1
    assert len(commerce.channels.list_product_mappings(ch.id)) == 2
    with pytest.raises(RuntimeError) as e:
        commerce.channels.sync_products(NIL_UUID, [Item("a", PRODUCT)])
    assert str(e.value) == "Failed to sync channel products: Validation error: FOREIGN KEY constraint failed"
    assert commerce.channels.sync_products(NIL_UUID, [Item("a", delete=True)]) == 0
    assert commerce.channels.list_product_mappings(NIL_UUID) == []


def test_mappings_are_per_channel_and_unpaged(commerce):
    one = commerce.channels.create("One", "sales_channel")
    two = commerce.channels.create("Two", "sales_channel")
    commerce.channels.sync_products(one.id, [Item(f"S{i:04d}", PRODUCT) for i in range(1200)])
    commerce.channels.sync_products(two.id, [Item("S0001", OTHER_PRODUCT)])
    listed = commerce.channels.list_product_mappings(one.id)
    assert len(listed) == 1200 and listed[0].channel_sku == "S0000"
    assert [(m.channel_sku, m.product_id) for m in commerce.channels.list_product_mappings(two.id)] == [
        ("S0001", OTHER_PRODUCT)
    ]


def test_sync_argument_errors(commerce):
    ch = commerce.channels.create("Shop", "sales_channel")
    with pytest.raises(TypeError):
        commerce.channels.sync_products(ch.id, "abc")
    with pytest.raises(TypeError):
        commerce.channels.sync_products(ch.id, [("a", PRODUCT)])
    with pytest.raises(ValueError) as e:
        commerce.channels.sync_products("bad", [])
    assert str(e.value).startswith("Invalid channel UUID: ")
    with pytest.raises(ValueError) as e:
        commerce.channels.list_product_mappings("bad")
    assert str(e.value).startswith("Invalid channel UUID: ")


def test_channels_persist_across_engines(db_path):
    first = kestrune_embedded.Commerce(db_path).channels
    ch = first.create("Kept", "sales_channel", tags=["t"])
    first.sync_products(ch.id, [Item("k", PRODUCT)])
    del first
    again = kestrune_embedded.Commerce(db_path).channels
    assert again.get(ch.id).tags == ["t"]
    assert [m.channel_sku for m in again.list_product_mappings(ch.id)] == ["k"]
