"""What Python sees of WarehouseApi and LotsApi: the methods with their text
signatures, the record classes with their attributes in order and their
types, read-only records, no constructors, and a new API object per read."""
import inspect

import pytest

import kestrune_embedded as ke
from warehouse_lots_support import commerce, db_path, lots, wh  # noqa: F401
from text_signatures import METHODS

API_METHODS = {
    "WarehouseApi": [
        ("create_warehouse", METHODS["WarehouseApi"]["create_warehouse"]),
        ("get_warehouse", METHODS["WarehouseApi"]["get_warehouse"]),
        ("list_warehouses", METHODS["WarehouseApi"]["list_warehouses"]),
        ("create_location", METHODS["WarehouseApi"]["create_location"]),
        ("get_locations_for_warehouse", METHODS["WarehouseApi"]["get_locations_for_warehouse"]),
    ],
    "LotsApi": [
        ("create_lot", METHODS["LotsApi"]["create_lot"]),
        ("get_lot", METHODS["LotsApi"]["get_lot"]),
        ("list_lots", METHODS["LotsApi"]["list_lots"]),
        ("get_lots_by_sku", METHODS["LotsApi"]["get_lots_by_sku"]),
        ("quarantine_lot", METHODS["LotsApi"]["quarantine_lot"]),
        ("get_expiring_lots", METHODS["LotsApi"]["get_expiring_lots"]),
    ],
}

RECORD_ATTRIBUTES = {
    "Warehouse": ["id", "code", "name", "address", "is_active"],
    "WarehouseLocation": ["id", "warehouse_id", "code", "location_type"],
    "Lot": ["id", "lot_number", "sku", "quantity_remaining", "status", "expiration_date", "created_at"],
}


@pytest.mark.parametrize("class_name", sorted(API_METHODS))
def test_api_methods_in_order_with_their_signatures_and_no_documentation(class_name):
    cls = getattr(ke, class_name)
    public = [name for name in vars(cls) if not name.startswith("_")]
    assert public == [name for name, _ in API_METHODS[class_name]]
    for name, signature in API_METHODS[class_name]:
        method = getattr(cls, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ is None


@pytest.mark.parametrize("class_name", sorted(RECORD_ATTRIBUTES))
def test_record_attributes_in_order(class_name):
    cls = getattr(ke, class_name)
    assert [name for name in vars(cls) if not name.startswith("__")] == RECORD_ATTRIBUTES[class_name]


@pytest.mark.parametrize("class_name", sorted(API_METHODS) + sorted(RECORD_ATTRIBUTES))
def test_classes_are_exported_undocumented_and_not_constructible(class_name):
    cls = getattr(ke, class_name)
    assert class_name in ke.__all__
    assert cls.__doc__ is None
    with pytest.raises(TypeError):
        cls()


def test_every_read_of_the_attributes_gives_a_new_api_object(commerce):
    assert type(commerce.warehouse) is ke.WarehouseApi and type(commerce.lots) is ke.LotsApi
    assert commerce.warehouse is not commerce.warehouse
    assert commerce.lots is not commerce.lots
    assert not hasattr(commerce.lots, "is_supported") and not hasattr(commerce.warehouse, "is_supported")
    for name in ("warehouse", "lots"):
        with pytest.raises(AttributeError):
            setattr(commerce, name, None)


def test_keyword_names_follow_the_signatures(wh, lots):
    assert str(inspect.signature(wh.create_location)) == "(warehouse_id, code, location_type=None)"
    w = wh.create_warehouse(code="W1", name="Main", address=None)
    assert wh.get_warehouse(id=w.id).code == "W1"
    loc = wh.create_location(warehouse_id=w.id, code="A-1", location_type="pick")
    assert [l.id for l in wh.get_locations_for_warehouse(warehouse_id=w.id)] == [loc.id]
    lot = lots.create_lot(sku="S", lot_number="L1", quantity=1, expiration_date=None)
    assert lots.get_lot(id=lot.id).lot_number == "L1"
    assert [l.id for l in lots.get_lots_by_sku(sku="S")] == [lot.id]
    assert lots.quarantine_lot(id=lot.id, reason="r").status == "Quarantine"
    assert lots.get_expiring_lots(days_ahead=1) == []


def test_record_types_and_read_only_attributes(wh, lots):
    w = wh.create_warehouse("W1", "Main", "1 Main St, Springfield, USA")
    loc = wh.create_location(w.id, "A-1", "pick")
    lot = lots.create_lot("SKU", "L1", 2.5, "2030-01-01T00:00:00Z")
    values = {
        w: dict(id=str, code=str, name=str, address=str, is_active=bool),
        loc: dict(id=str, warehouse_id=str, code=str, location_type=str),
        lot: dict(id=str, lot_number=str, sku=str, quantity_remaining=float, status=str, expiration_date=str,
                  created_at=str),
    }
    for record, types in values.items():
        for name, kind in types.items():
            assert type(getattr(record, name)) is kind, name
            with pytest.raises(AttributeError):
                setattr(record, name, getattr(record, name))
            with pytest.raises(AttributeError):
                delattr(record, name)
