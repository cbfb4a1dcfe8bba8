"""Warehouses and locations through WarehouseApi: the stored rows, the address
text split into the stored address, duplicate codes, location types both
ways, byte-order lists and their page, rows that do not read, and a cycle
count on locations made here."""
import json
import re

import pytest

import kestrune_embedded as ke
from warehouse_lots_support import (EMPTY_ADDRESS, EMPTY_ADDRESS_JSON, commerce, db_path, raises, raw,  # noqa: F401
                         row_parse_failure, seed_location, seed_warehouse, wh)

RFC3339 = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def address(**parts):
    stored = dict(EMPTY_ADDRESS)
    stored.update(parts)
    return stored


def test_create_warehouse_stores_one_active_distribution_row(wh, raw):
    w = wh.create_warehouse("W1", "Main")
    assert (w.id, w.code, w.name, w.address, w.is_active) == ("1", "W1", "Main", None, True)
    row = raw.execute("SELECT id, code, name, warehouse_type, address_json, timezone, is_active, created_at,"
                      " updated_at FROM warehouses").fetchall()
    assert len(row) == 1
    assert row[0][:7] == (1, "W1", "Main", "distribution", EMPTY_ADDRESS_JSON, None, 1)
    assert row[0][7] == row[0][8] and RFC3339.match(row[0][7]), row[0][7]
    again = wh.get_warehouse(w.id)
    assert (again.id, again.code, again.name, again.address, again.is_active) == ("1", "W1", "Main", None, True)


# (address argument, the stored address, Warehouse.address)
ADDRESSES = [
    (None, EMPTY_ADDRESS, None),
    ("", EMPTY_ADDRESS, None),
    (" \t\n ", EMPTY_ADDRESS, None),
    (" , ", EMPTY_ADDRESS, None),
    ("Main St", address(street1="Main St"), "Main St, , "),
    ("  Main St  ", address(street1="Main St"), "Main St, , "),
    ("1 Main St, Springfield", address(street1="1 Main St", city="Springfield"), "1 Main St, Springfield, "),
    (" 1 Main St ,Springfield,  USA ", address(street1="1 Main St", city="Springfield", country="USA"),
     "1 Main St, Springfield, USA"),
    ("1 Main St, Springfield, Oregon, USA",
     address(street1="1 Main St", city="Springfield, Oregon", country="USA"),
     "1 Main St, Springfield, Oregon, USA"),
    (", Springfield, USA", address(city="Springfield", country="USA"), ", Springfield, USA"),
    (", , USA", address(country="USA"), None),
    ('Quote "q" \\ here, Z\u00fcrich, CH', address(street1='Quote "q" \\ here', city="Z\u00fcrich", country="CH"),
     'Quote "q" \\ here, Z\u00fcrich, CH'),
]


@pytest.mark.parametrize("text, stored, shown", ADDRESSES, ids=[repr(c[0]) for c in ADDRESSES])
def test_address_text_is_split_into_the_stored_address(wh, raw, text, stored, shown):
    w = wh.create_warehouse("W1", "Main") if text is None else wh.create_warehouse("W1", "Main", text)
    assert w.address == shown
    assert wh.get_warehouse(w.id).address == shown
    document = raw.execute("SELECT address_json FROM warehouses").fetchone()[0]
    assert json.loads(document) == stored
    # Compact, keys in field order.
    assert document == json.dumps(stored, separators=(",", ":"), ensure_ascii=False)


def test_duplicate_codes(wh, raw):
    w = wh.create_warehouse("W1", "Main")
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: warehouses.code", wh.create_warehouse, "W1", "Other")
    assert wh.create_warehouse("w1", "Lower case is another code").id == "2"
    wh.create_location(w.id, "A-1")
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: locations.warehouse_id, locations.code",
           wh.create_location, w.id, "A-1", "pick")
    assert wh.create_location("2", "A-1").warehouse_id == "2"
    assert raw.execute("SELECT COUNT(*) FROM warehouses").fetchone() == (2,)
    assert raw.execute("SELECT COUNT(*) FROM locations").fetchone() == (2,)


# (location_type argument, stored text, WarehouseLocation.location_type)
LOCATION_TYPES = [
    (None, "bulk", "Bulk"), ("bulk", "bulk", "Bulk"), ("pick", "pick", "Pick"), ("Picking", "pick", "Pick"),
    ("PICKING", "pick", "Pick"), ("staging", "staging", "Staging"), ("Receiving", "receiving", "Receiving"),
    ("SHIPPING", "shipping", "Shipping"), ("QUARANTINE", "quarantine", "Quarantine"),
    # Full Unicode lower-casing: the Kelvin sign becomes k.
    ("PIC\u212a", "pick", "Pick"),
    ("ST\u0130GING", "bulk", "Bulk"),
    ("cross_dock", "bulk", "Bulk"), ("returns", "bulk", "Bulk"), ("production", "bulk", "Bulk"),
    ("packing", "bulk", "Bulk"), ("", "bulk", "Bulk"), (" pick", "bulk", "Bulk"), ("pick ", "bulk", "Bulk"),
]


@pytest.mark.parametrize("given, stored, shown", LOCATION_TYPES, ids=[repr(c[0]) for c in LOCATION_TYPES])
def test_create_location_type(wh, raw, given, stored, shown):
    w = wh.create_warehouse("W1", "Main")
    loc = wh.create_location(w.id, "A-1", given) if given is not None else wh.create_location(w.id, "A-1")
    assert (loc.warehouse_id, loc.code, loc.location_type) == ("1", "A-1", shown)
    row = raw.execute("SELECT id, warehouse_id, code, location_type, zone, aisle, rack, level, bin, max_weight_kg,"
                      " max_volume_m3, current_weight_kg, current_volume_m3, is_pickable, is_receivable, is_active,"
                      " created_at, updated_at FROM locations").fetchone()
    assert row[:16] == (int(loc.id), 1, "A-1", stored) + (None,) * 9 + (1, 1, 1)
    assert row[16] == row[17] and RFC3339.match(row[16])
    assert [(l.id, l.location_type) for l in wh.get_locations_for_warehouse(w.id)] == [(loc.id, shown)]


def test_an_empty_location_code_is_stored_empty(wh, raw):
    w = wh.create_warehouse("W1", "Main")
    assert wh.create_location(w.id, "").code == ""
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: locations.warehouse_id, locations.code",
           wh.create_location, w.id, "")
    assert raw.execute("SELECT code FROM locations").fetchall() == [("",)]


def test_location_in_no_warehouse(wh, raw):
    raises(RuntimeError, "Validation error: FOREIGN KEY constraint failed", wh.create_location, "999", "A-1")
    assert raw.execute("SELECT COUNT(*) FROM locations").fetchone() == (0,)


NAMES = ["b", "a", "B", "\u00c4", "Z", "_", "a ", "aa", "A", "\u00e4", "1", "~"]


def test_lists_are_in_byte_order(wh):
    for number, name in enumerate(NAMES):
        wh.create_warehouse("C%d" % number, name)
    in_byte_order = sorted(NAMES, key=lambda s: s.encode())
    assert [w.name for w in wh.list_warehouses()] == in_byte_order
    target = wh.create_warehouse("LOC", "\U0010ffff")
    for code in NAMES:
        wh.create_location(target.id, code)
    assert [l.code for l in wh.get_locations_for_warehouse(target.id)] == in_byte_order


def test_lists_stop_at_500_and_include_inactive_warehouses(wh, raw):
    raw.execute("BEGIN")
    for number in range(600):
        seed_warehouse(raw, "C%03d" % number, name="N%03d" % (599 - number), is_active=number % 2)
    for number in range(600):
        seed_location(raw, 1, "L%03d" % (599 - number))
    raw.execute("COMMIT")
    listed = wh.list_warehouses()
    assert [w.name for w in listed] == ["N%03d" % n for n in range(500)]
    assert {w.is_active for w in listed} == {True, False}
    assert [l.code for l in wh.get_locations_for_warehouse("1")] == ["L%03d" % n for n in range(500)]


# Stored warehouse_type texts: None reads, otherwise the end of the row-parse text.
WAREHOUSE_TYPES = [
    ("THIRDPARTY", None), ("ThirdParty", None), ("Third_Party", None), ("RETAIL", None), ("Returns", None),
    ("warehouse", "Invalid kestrune_core::models::warehouse::WarehouseType for warehouse.warehouse_type: "
                  "'warehouse' - Matching variant not found"),
    ("third-party", "Invalid kestrune_core::models::warehouse::WarehouseType for warehouse.warehouse_type: "
                    "'third-party' - Matching variant not found"),
    (" retail", "Invalid kestrune_core::models::warehouse::WarehouseType for warehouse.warehouse_type: "
                "' retail' - Matching variant not found"),
]


@pytest.mark.parametrize("stored, failure", WAREHOUSE_TYPES, ids=[c[0] for c in WAREHOUSE_TYPES])
def test_stored_warehouse_types(wh, raw, stored, failure):
    warehouse_id = seed_warehouse(raw, "W1", warehouse_type=stored)
    if failure is None:
        assert wh.get_warehouse(warehouse_id).code == "W1"
        assert [w.code for w in wh.list_warehouses()] == ["W1"]
    else:
        assert row_parse_failure(wh.get_warehouse, warehouse_id).endswith(failure)
        assert row_parse_failure(wh.list_warehouses).endswith(failure)


# Stored address_json: the shown address, or the start of the reason in the row-parse text.
STORED_ADDRESSES = [
    ('{"street1":"S","city":"C","state":"","postal_code":"","country":"K","extra":1}', "S, C, K"),
    ('{"country":"K","postal_code":"","state":"","city":"","street1":""}', None),
    ('["s1", null, "c", "st", "pc", "co", null]', "s1, c, co"),
    ("{}", "Invalid JSON for warehouse.address_json: '{}...' - "),
    ('{"street1":"S","street1":"S","city":"C","state":"","postal_code":"","country":"K"}',
     "Invalid JSON for warehouse.address_json: '{\"street1\":\"S\",\"street1\":\"S\",\"city\":\"C\",\"state\":\"\"...' - "),
    ('{"street1":5,"city":"","state":"","postal_code":"","country":""}',
     "Invalid JSON for warehouse.address_json: '{\"street1\":5,\"city\":\"\",\"state\":\"\",\"postal_code\":\"\"...' - "),
    ("x" * 10, "Invalid JSON for warehouse.address_json: 'xxxxxxxxxx...' - "),
    ("x" * 60, "Invalid JSON for warehouse.address_json: '" + "x" * 50 + "...' - "),
    # 61 bytes: the cut at 50 bytes would fall inside a character, so it is made before it.
    ("a" + "\u00e9" * 30, "Invalid JSON for warehouse.address_json: 'a" + "\u00e9" * 24 + "...' - "),
]


@pytest.mark.parametrize("stored, outcome", STORED_ADDRESSES, ids=[c[0][:20] for c in STORED_ADDRESSES])
def test_stored_addresses(wh, raw, stored, outcome):
    warehouse_id = seed_warehouse(raw, "W1", address=stored)
    if outcome is None or not outcome.startswith("Invalid JSON"):
        assert wh.get_warehouse(warehouse_id).address == outcome
    else:
        text = row_parse_failure(wh.get_warehouse, warehouse_id)
        assert outcome in text, text
        assert text.index(outcome) + len(outcome) < len(text)


@pytest.mark.parametrize("stored, shown", [(1, True), (0, False), (2, False), (-1, False)])
def test_stored_is_active(wh, raw, stored, shown):
    assert wh.get_warehouse(seed_warehouse(raw, "W1", is_active=stored)).is_active is shown


def test_stored_timestamps(wh, raw):
    warehouse_id = seed_warehouse(raw, "W1")
    raw.execute("UPDATE warehouses SET created_at = '2024-01-01 10:00:00', updated_at = '2024-01-01T10:00:00'")
    assert wh.get_warehouse(warehouse_id).code == "W1"
    raw.execute("UPDATE warehouses SET created_at = 'yesterday'")
    assert row_parse_failure(wh.get_warehouse, warehouse_id).endswith(
        "Invalid datetime for warehouse.created_at: 'yesterday' - expected RFC3339 or SQLite datetime")


LOCATION_TEXTS = [
    ("PICK", "Pick"), ("CrossDock", "CrossDock"), ("crossdock", "CrossDock"), ("Cross_Dock", "CrossDock"),
    ("RETURNS", "Returns"), ("Production", "Production"), ("packing", "Packing"), ("STAGING", "Staging"),
    ("dock", None), ("cross dock", None), ("cross-dock", None),
]


@pytest.mark.parametrize("stored, shown", LOCATION_TEXTS, ids=[c[0] for c in LOCATION_TEXTS])
def test_stored_location_types(wh, raw, stored, shown):
    warehouse_id = seed_warehouse(raw, "W1")
    seed_location(raw, warehouse_id, "A-1", stored)
    if shown is not None:
        assert [l.location_type for l in wh.get_locations_for_warehouse(warehouse_id)] == [shown]
    else:
        assert row_parse_failure(wh.get_locations_for_warehouse, warehouse_id).endswith(
            "Invalid kestrune_core::models::warehouse::LocationType for location.location_type: '%s' - "
            "Matching variant not found" % stored)


def test_a_cycle_count_completes_on_a_location_made_here(commerce, wh, raw):
    w = wh.create_warehouse("W1", "Main", "1 Main St, Springfield, USA")
    loc = wh.create_location(w.id, "A-01", "pick")
    raw.execute("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand) VALUES (?, 'A', '', '5')",
                (int(loc.id),))
    counts = commerce.cycle_counts
    count = counts.create(int(w.id), [ke.CycleCountLineInput("A", "5"), ke.CycleCountLineInput("B", "0")],
                          location_id=int(loc.id), counted_by="ann")
    assert (count.warehouse_id, count.location_id) == (int(w.id), int(loc.id))
    counts.start(count.id)
    counts.record_counts(count.id, [ke.RecordCycleCountLineInput("A", "3"), ke.RecordCycleCountLineInput("B", "2")])
    done = counts.complete(count.id)
    assert done.status == "completed"
    assert [(l.sku, l.variance) for l in done.lines] == [("A", "-2"), ("B", "2")]
    assert raw.execute("SELECT location_id, sku, quantity_on_hand FROM location_inventory ORDER BY sku").fetchall() == [
        (int(loc.id), "A", "3"), (int(loc.id), "B", "2")]
    assert raw.execute("SELECT sku, quantity, movement_type, to_location_id FROM inventory_movements ORDER BY sku"
                       ).fetchall() == [("A", "-2", "cycle_count", int(loc.id)), ("B", "2", "cycle_count", int(loc.id))]
