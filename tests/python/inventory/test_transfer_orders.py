import uuid

import pytest

import kestrune_embedded as k

SOURCE = str(uuid.uuid4())
DEST = str(uuid.uuid4())


@pytest.fixture
def transfers(commerce):
    return commerce.transfer_orders


def item(quantity, product_id=None):
    return k.TransferOrderItemInput(product_id or str(uuid.uuid4()), quantity)


def test_is_supported(transfers):
    assert transfers.is_supported() is True


def test_create_returns_a_draft(transfers):
    o = transfers.create(SOURCE, DEST, [item("3"), item("1.50")], expected_at="2025-03-01T12:00:00+01:00",
                         notes="restock")
    assert o.status == "draft"
    assert o.number == "TO-" + o.id[:8]
    assert (o.source_warehouse_id, o.destination_warehouse_id, o.notes) == (SOURCE, DEST, "restock")
    assert o.expected_at == "2025-03-01T11:00:00+00:00"
    assert (o.shipped_at, o.received_at) == (None, None)
    assert o.created_at == o.updated_at
    assert sorted(i.quantity for i in o.items) == ["1.50", "3"]
    assert all((i.sku, i.quantity_shipped, i.quantity_received, i.transfer_order_id) == ("", "0", "0", o.id)
               for i in o.items)
    got = transfers.get(o.id)
    assert (got.id, len(got.items)) == (o.id, 2)


def test_create_refusals(transfers, raw):
    for args, message in (
        ((SOURCE, SOURCE, []), "source and destination warehouses must differ"),
        ((SOURCE, DEST, []), "a transfer order requires at least one item"),
    ):
        with pytest.raises(RuntimeError) as e:
            transfers.create(*args)
        assert str(e.value) == "Failed to create transfer order: Validation error: " + message
    with pytest.raises(TypeError):
        transfers.create(SOURCE, DEST, "items")
    for args, kwargs, message in (
        ((SOURCE, DEST, [item("1", "nope")]), {}, "Invalid product UUID"),
        ((SOURCE, DEST, [item("x")]), {}, "Invalid quantity decimal"),
        (("nope", DEST, [item("1")]), {}, "Invalid source_warehouse_id UUID"),
        ((SOURCE, "nope", [item("1")]), {}, "Invalid destination_warehouse_id UUID"),
        ((SOURCE, DEST, [item("1")]), {"expected_at": "soon"}, "Invalid expected_at RFC 3339 timestamp"),
    ):
        with pytest.raises(ValueError) as e:
            transfers.create(*args, **kwargs)
        assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM transfer_orders").fetchone() == (0,)


def test_odd_quantities_are_stored_as_given(transfers):
    o = transfers.create(SOURCE, DEST, [item("0"), item("-2")])
    assert sorted(i.quantity for i in o.items) == ["-2", "0"]


def test_ship_and_receive(transfers):
    o = transfers.create(SOURCE, DEST, [item("3"), item("2")])
    shipped = transfers.ship(o.id)
    assert shipped.status == "in_transit" and shipped.shipped_at is not None
    assert all(i.quantity_shipped == i.quantity for i in shipped.items)
    first = next(i for i in o.items if i.quantity == "3")
    second = next(i for i in o.items if i.quantity == "2")
    step = transfers.receive_line(o.id, first.id, "1")
    assert (step.status, step.received_at) == ("partially_received", None)
    transfers.receive_line(o.id, first.id, "2")
    done = transfers.receive_line(o.id, second.id, "2.0")
    assert done.status == "received" and done.received_at is not None
    with pytest.raises(RuntimeError) as e:
        transfers.receive_line(o.id, first.id, "0.5")
    assert str(e.value) == ("Failed to receive transfer order line: Validation error: receiving 0.5 would exceed the "
                            "3 expected on this line (3 already received)")
    for bad in ("0", "-1"):
        with pytest.raises(RuntimeError) as e:
            transfers.receive_line(o.id, first.id, bad)
        assert str(e.value) == "Failed to receive transfer order line: Validation error: receive quantity must be positive"
    with pytest.raises(RuntimeError) as e:
        transfers.cancel(o.id)
    assert str(e.value) == "Failed to cancel transfer order: Validation error: Cannot cancel a transfer order in status received"


def test_receive_line_refusals(transfers):
    o = transfers.create(SOURCE, DEST, [item("3")])
    other = transfers.create(SOURCE, DEST, [item("3")])
    with pytest.raises(RuntimeError) as e:
        transfers.receive_line(o.id, other.items[0].id, "1")
    assert str(e.value) == "Failed to receive transfer order line: Record not found"
    with pytest.raises(RuntimeError) as e:
        transfers.receive_line(o.id, o.items[0].id, "5")
    assert str(e.value) == ("Failed to receive transfer order line: Validation error: receiving 5 would exceed the "
                            "3 expected on this line (0 already received)")
    for args, message in (
        (("x", o.items[0].id, "1"), "Invalid transfer order UUID"),
        ((o.id, "x", "1"), "Invalid transfer order item UUID"),
        ((o.id, o.items[0].id, "one"), "Invalid quantity decimal"),
    ):
        with pytest.raises(ValueError) as e:
            transfers.receive_line(*args)
        assert str(e.value) == message
    assert transfers.get(o.id).items[0].quantity_received == "0"


def test_cancel(transfers):
    o = transfers.create(SOURCE, DEST, [item("3")])
    cancelled = transfers.cancel(o.id)
    assert cancelled.status == "cancelled"
    with pytest.raises(RuntimeError) as e:
        transfers.cancel(o.id)
    assert str(e.value) == "Failed to cancel transfer order: Validation error: Cannot cancel a transfer order in status cancelled"
    # A receipt on a cancelled order is recorded on its line; the order stays cancelled.
    still = transfers.receive_line(o.id, o.items[0].id, "1")
    assert (still.status, still.items[0].quantity_received) == ("cancelled", "1")
    assert transfers.ship(o.id).status == "in_transit"


def test_unknown_and_malformed_ids(transfers):
    missing = str(uuid.uuid4())
    assert transfers.get(missing) is None
    for method, prefix in ((transfers.ship, "Failed to ship transfer order: "),
                           (transfers.cancel, "Failed to cancel transfer order: ")):
        with pytest.raises(RuntimeError) as e:
            method(missing)
        assert str(e.value) == prefix + "Record not found"
    for method in (transfers.get, transfers.ship, transfers.cancel):
        with pytest.raises(ValueError, match="^Invalid transfer order UUID$"):
            method("nope")


def test_list_filters(transfers):
    a = transfers.create(SOURCE, DEST, [item("1")])
    b = transfers.create(DEST, SOURCE, [item("1")])
    transfers.ship(b.id)
    listed = transfers.list()
    assert [o.id for o in listed] == [o.id for o in sorted(listed, key=lambda o: (o.created_at, o.id), reverse=True)]
    assert {o.id for o in listed} == {a.id, b.id}
    assert all(len(o.items) == 1 for o in listed)
    assert [o.id for o in transfers.list(status="IN_TRANSIT")] == [b.id]
    assert [o.id for o in transfers.list(source_warehouse_id=SOURCE)] == [a.id]
    assert [o.id for o in transfers.list(destination_warehouse_id=SOURCE)] == [b.id]
    assert transfers.list(limit=0) == []
    assert len(transfers.list(limit=1, offset=1)) == 1
    with pytest.raises(ValueError, match="^Invalid transfer order status$"):
        transfers.list(status="shipped")
    with pytest.raises(ValueError, match="^Invalid source_warehouse_id UUID$"):
        transfers.list(source_warehouse_id="x")
    with pytest.raises(OverflowError):
        transfers.list(limit=-1)


def test_item_input_is_writable():
    i = k.TransferOrderItemInput(product_id="p", quantity="1")
    i.quantity = "2"
    assert (i.product_id, i.quantity) == ("p", "2")
    with pytest.raises(TypeError):
        i.quantity = 2
