"""WarehouseApi on a database file: id texts, warehouses with their stored
address, locations with their types, listing order and page, the texts of
refused writes and of unreadable rows, and a cycle count over locations made
here."""
import json

import pytest

import kestrune_embedded as ke
from warehouse_support import EMPTY_ADDRESS
from text_signatures import METHODS

ROW_PARSE = "Database error: Conversion error from type Text at index: 0, "


def address_row(raw, warehouse_id):
    return raw.execute("SELECT address_json FROM warehouses WHERE id = ?", (int(warehouse_id),)).fetchone()[0]


# ---- ids ----


@pytest.mark.parametrize("text", ["abc", "", " 7", "7 ", "7.0", "1e3", "++7", "+", "-", "٧", "2147483648",
                                  "-2147483649", "99999999999999999999999"])
def test_id_texts_that_are_no_32_bit_decimal_are_refused_before_storage(api, raw, seed, text):
    seed(7, "W7")
    for call in (lambda: api.get_warehouse(text),
                 lambda: api.get_locations_for_warehouse(text),
                 lambda: api.create_location(text, "L1")):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == "Invalid warehouse ID"
    assert raw.execute("SELECT COUNT(*) FROM locations").fetchone() == (0,)


@pytest.mark.parametrize("text, found", [
    ("7", True), ("+7", True), ("007", True), ("+0007", True), ("-0", False), ("0", False),
    ("-1", False), ("2147483647", False), ("-2147483648", False),
])
def test_id_texts_within_range_look_up_the_number(api, seed, text, found):
    seed(7, "W7")
    got = api.get_warehouse(text)
    assert (got.code if got else None) == ("W7" if found else None)


@pytest.mark.parametrize("call", [
    lambda api: api.get_warehouse(7),
    lambda api: api.get_warehouse(id=7),
    lambda api: api.get_locations_for_warehouse(7),
    lambda api: api.create_location(7, "L"),
    lambda api: api.create_location("7", 5),
    lambda api: api.create_location("7", "L", location_type=1),
    lambda api: api.create_warehouse("W", "N", 5),
    lambda api: api.create_warehouse(1, "N"),
    lambda api: api.create_warehouse("W", name=b"N"),
])
def test_arguments_of_another_type_are_type_errors(api, seed, call):
    seed(7, "W7")
    with pytest.raises(TypeError):
        call(api)


def test_a_wrongly_typed_address_is_named(api):
    with pytest.raises(TypeError, match="address"):
        api.create_warehouse("W1", "Main", address=5)


# ---- warehouses and their address ----


def test_create_warehouse_returns_and_stores_an_active_distribution_site(api, raw):
    w = api.create_warehouse("W1", "Main")
    assert (w.code, w.name, w.address, w.is_active) == ("W1", "Main", None, True)
    assert w.id == str(int(w.id))
    row = raw.execute("SELECT code, name, warehouse_type, address_json, timezone, is_active, created_at = updated_at "
                      "FROM warehouses WHERE id = ?", (int(w.id),)).fetchone()
    assert row == ("W1", "Main", "distribution", EMPTY_ADDRESS, None, 1, 1)
    again = api.get_warehouse(w.id)
    assert (again.id, again.code, again.name, again.address, again.is_active) == (w.id, "W1", "Main", None, True)
    by_keyword = api.create_warehouse(code="W2", name="Second", address=None)
    assert int(by_keyword.id) == int(w.id) + 1


@pytest.mark.parametrize("text, stored, shown", [
    ("   ", ("", "", ""), None),
    ("", ("", "", ""), None),
    ("1 Main St", ("1 Main St", "", ""), "1 Main St, , "),
    (" 1 Main St ,\tSpringfield ", ("1 Main St", "Springfield", ""), "1 Main St, Springfield, "),
    ("1 Main St, Springfield, US", ("1 Main St", "Springfield", "US"), "1 Main St, Springfield, US"),
    ("Dock 4,Unit 2 , Springfield,  US", ("Dock 4", "Unit 2, Springfield", "US"), "Dock 4, Unit 2, Springfield, US"),
    (", Springfield, US", ("", "Springfield", "US"), ", Springfield, US"),
    (",,", ("", "", ""), None),
    ("\u3000Kyōto\u3000,\u00a0Japan", ("Kyōto", "Japan", ""), "Kyōto, Japan, "),
    ('"Q" Street\\2, Town', ('"Q" Street\\2', "Town", ""), '"Q" Street\\2, Town, '),
])
def test_address_text_is_split_into_street_city_and_country(api, raw, text, stored, shown):
    w = api.create_warehouse("W1", "Main", text)
    assert w.address == shown
    assert api.get_warehouse(w.id).address == shown
    row = address_row(raw, w.id)
    assert row == json.dumps({"street1": stored[0], "street2": None, "city": stored[1], "state": "",
                              "postal_code": "", "country": stored[2], "phone": None},
                             separators=(",", ":"), ensure_ascii=False)


def test_refused_writes_raise_the_bare_storage_message(api, raw):
    first = api.create_warehouse("W1", "Main")
    other = api.create_warehouse("w1", "Codes differ in case")
    cases = [
        (lambda: api.create_warehouse("W1", "Again"), "Conflict: UNIQUE constraint failed: warehouses.code"),
        (lambda: api.create_location("999", "A-1"), "Validation error: FOREIGN KEY constraint failed"),
    ]
    api.create_location(first.id, "A-1")
    api.create_location(other.id, "A-1")
    cases.append((lambda: api.create_location(first.id, "A-1"),
                  "Conflict: UNIQUE constraint failed: locations.warehouse_id, locations.code"))
    for call, message in cases:
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM warehouses").fetchone() == (2,)
    assert raw.execute("SELECT COUNT(*) FROM locations").fetchone() == (2,)


def test_list_warehouses_orders_names_by_bytes(api):
    for code, name in [("1", "b"), ("2", "B"), ("3", "a"), ("4", "Ä"), ("5", "A"), ("6", "_")]:
        api.create_warehouse(code, name)
    assert [w.name for w in api.list_warehouses()] == ["A", "B", "_", "a", "b", "Ä"]


def test_600_warehouses_list_the_first_500_by_name_active_or_not(api, raw):
    with raw:
        raw.execute("BEGIN")
        raw.executemany("INSERT INTO warehouses (id, code, name, address_json, is_active) VALUES (?, ?, ?, ?, ?)",
                        [(i + 1, "C%03d" % i, "N%03d" % (599 - i), EMPTY_ADDRESS, i % 2) for i in range(600)])
    listed = api.list_warehouses()
    assert [w.name for w in listed] == ["N%03d" % i for i in range(500)]
    assert {w.is_active for w in listed} == {True, False}
    assert listed[0].id == "600"


# ---- locations ----

TYPE_LABELS = [
    (None, "Bulk"), ("pick", "Pick"), ("Picking", "Pick"), ("PICK", "Pick"), ("PIC\u212a", "Pick"),
    ("staging", "Staging"), ("Receiving", "Receiving"), ("SHIPPING", "Shipping"), ("QUARANTINE", "Quarantine"),
    ("cross_dock", "Bulk"), ("CrossDock", "Bulk"), ("returns", "Bulk"), ("production", "Bulk"), ("packing", "Bulk"),
    ("bulk", "Bulk"), (" pick", "Bulk"), ("picks", "Bulk"), ("", "Bulk"),
]


@pytest.mark.parametrize("label, name", TYPE_LABELS)
def test_location_type_labels(api, raw, label, name):
    w = api.create_warehouse("W1", "Main")
    loc = api.create_location(w.id, "A-1", label)
    assert (loc.warehouse_id, loc.code, loc.location_type) == (w.id, "A-1", name)
    row = raw.execute("SELECT location_type, zone, aisle, rack, level, bin, max_weight_kg, max_volume_m3, "
                      "is_pickable, is_receivable, is_active FROM locations WHERE id = ?", (int(loc.id),)).fetchone()
    assert row == (name.lower(), None, None, None, None, None, None, None, 1, 1, 1)


@pytest.mark.parametrize("stored, name", [
    ("bulk", "Bulk"), ("PICK", "Pick"), ("staging", "Staging"), ("Receiving", "Receiving"), ("shipping", "Shipping"),
    ("quarantine", "Quarantine"), ("returns", "Returns"), ("PRODUCTION", "Production"), ("packing", "Packing"),
    ("cross_dock", "CrossDock"), ("CrossDock", "CrossDock"), ("CROSS_DOCK", "CrossDock"),
])
def test_stored_location_types_show_their_capitalised_name(api, raw, stored, name):
    w = api.create_warehouse("W1", "Main")
    raw.execute("INSERT INTO locations (warehouse_id, code, location_type) VALUES (?, 'X', ?)", (int(w.id), stored))
    assert [l.location_type for l in api.get_locations_for_warehouse(w.id)] == [name]


def test_locations_of_a_warehouse_by_code_bytes_and_at_most_500(api, raw):
    w = api.create_warehouse("W1", "Main")
    other = api.create_warehouse("W2", "Other")
    for code in ["b", "B", "", "a-1", "A-1"]:
        api.create_location(w.id, code)
    api.create_location(other.id, "0")
    assert [l.code for l in api.get_locations_for_warehouse(w.id)] == ["", "A-1", "B", "a-1", "b"]
    assert api.get_locations_for_warehouse("+" + w.id)[0].warehouse_id == w.id
    assert api.get_locations_for_warehouse("12345") == []
    with raw:
        raw.execute("BEGIN")
        raw.executemany("INSERT INTO locations (warehouse_id, code) VALUES (?, ?)",
                        [(int(other.id), "Z%03d" % i) for i in range(520)])
    many = api.get_locations_for_warehouse(other.id)
    assert len(many) == 500
    assert (many[0].code, many[-1].code) == ("0", "Z498")


# ---- rows that do not read ----


@pytest.mark.parametrize("column, value, message", [
    ("warehouse_type", "warehouse",
     "Invalid kestrune_core::models::warehouse::WarehouseType for warehouse.warehouse_type: 'warehouse' - "
     "Matching variant not found"),
    ("warehouse_type", "third party",
     "Invalid kestrune_core::models::warehouse::WarehouseType for warehouse.warehouse_type: 'third party' - "
     "Matching variant not found"),
    ("address_json", "{}", "Invalid JSON for warehouse.address_json: '{}...' - missing field `street1` at line 1 column 2"),
    ("created_at", "yesterday",
     "Invalid datetime for warehouse.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"),
])
def test_seeded_bad_warehouse_texts_fail_every_read_of_the_row(api, raw, seed, column, value, message):
    seed(1, "GOOD", name="a")
    seed(2, "BAD", name="b")
    raw.execute("UPDATE warehouses SET %s = ? WHERE id = 2" % column, (value,))
    assert api.get_warehouse("1").code == "GOOD"
    for call in (lambda: api.get_warehouse("2"), api.list_warehouses):
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value) == ROW_PARSE + message


@pytest.mark.parametrize("stored, read", [("THIRDPARTY", True), ("Third_Party", True), ("thirdparty", True),
                                          ("RETURNS", True), ("distributions", False)])
def test_warehouse_type_texts_read_ignoring_ascii_case(api, raw, seed, stored, read):
    seed(1, "W1")
    raw.execute("UPDATE warehouses SET warehouse_type = ?", (stored,))
    if read:
        assert api.get_warehouse("1").code == "W1"
    else:
        with pytest.raises(RuntimeError):
            api.get_warehouse("1")


def test_flags_read_true_only_as_1_and_addresses_read_leniently(api, raw, seed):
    seed(1, "A", is_active=2, address='{"city":"Town","street1":"S","state":"","postal_code":"",'
                                      '"country":"NL","extra":[1,{}]}')
    seed(2, "B", is_active=1, address='["S2",null,"C2","st","pc","DE","+1"]')
    one, two = api.get_warehouse("1"), api.get_warehouse("2")
    assert (one.is_active, one.address) == (False, "S, Town, NL")
    assert (two.is_active, two.address) == (True, "S2, C2, DE")


def test_unreadable_location_rows_fail_the_list(api, raw):
    w = api.create_warehouse("W1", "Main")
    api.create_location(w.id, "A")
    raw.execute("INSERT INTO locations (warehouse_id, code, location_type) VALUES (?, 'B', 'dock')", (int(w.id),))
    with pytest.raises(RuntimeError) as e:
        api.get_locations_for_warehouse(w.id)
    assert str(e.value) == ROW_PARSE + ("Invalid kestrune_core::models::warehouse::LocationType for "
                                        "location.location_type: 'dock' - Matching variant not found")


# ---- neighbours ----


def test_a_cycle_count_completes_on_locations_made_here(api, commerce, raw):
    w = api.create_warehouse("W1", "Main", "1 Main St, Springfield, US")
    loc = api.create_location(w.id, "A-01", "pick")
    counts = commerce.cycle_counts
    c = counts.create(int(w.id), [ke.CycleCountLineInput("SKU-1", "0")], location_id=int(loc.id), counted_by="ann")
    counts.start(c.id)
    counts.record_counts(c.id, [ke.RecordCycleCountLineInput("SKU-1", "4")])
    done = counts.complete(c.id)
    assert (done.status, done.warehouse_id, done.location_id) == ("completed", int(w.id), int(loc.id))
    assert raw.execute("SELECT location_id, sku, lot_id, quantity_on_hand FROM location_inventory").fetchall() == [
        (int(loc.id), "SKU-1", "", "4")]
    assert raw.execute("SELECT movement_type, to_location_id, quantity, performed_by FROM inventory_movements"
                       ).fetchall() == [("cycle_count", int(loc.id), "4", "ann")]


def test_objects_are_read_only_snapshots(api, raw):
    w = api.create_warehouse("W1", "Main")
    loc = api.create_location(w.id, "A-1")
    raw.execute("UPDATE warehouses SET name = 'Renamed'")
    assert w.name == "Main" and api.get_warehouse(w.id).name == "Renamed"
    for obj, attr in ((w, "name"), (w, "is_active"), (loc, "code"), (loc, "location_type")):
        with pytest.raises(AttributeError):
            setattr(obj, attr, "x")
    for cls in (ke.WarehouseApi, ke.Warehouse, ke.WarehouseLocation):
        with pytest.raises(TypeError):
            cls()


def test_method_signatures():
    assert [(name, getattr(ke.WarehouseApi, name).__text_signature__) for name in (
        "create_warehouse", "get_warehouse", "list_warehouses", "create_location", "get_locations_for_warehouse")
    ] == [
        ("create_warehouse", METHODS["WarehouseApi"]["create_warehouse"]),
        ("get_warehouse", METHODS["WarehouseApi"]["get_warehouse"]),
        ("list_warehouses", METHODS["WarehouseApi"]["list_warehouses"]),
        ("create_location", METHODS["WarehouseApi"]["create_location"]),
        ("get_locations_for_warehouse", METHODS["WarehouseApi"]["get_locations_for_warehouse"]),
    ]
