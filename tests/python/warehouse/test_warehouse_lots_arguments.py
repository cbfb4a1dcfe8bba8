"""Argument extraction and conversion of WarehouseApi and LotsApi: wrong types
named in the conversion note, the id text of warehouse and location ids, lot
UUIDs, the float quantity, the expiration text and the 32-bit days_ahead."""
import decimal
import fractions
import uuid

import pytest

from warehouse_lots_support import commerce, db_path, lots, raises, raw, wh  # noqa: F401

SOME_UUID = "759a6735-40c6-4027-8168-558971270d27"

# (api, method, args, kwargs, argument whose value is not a str)
NOT_A_STR = [
    ("wh", "create_warehouse", (5, "n"), {}, "code"),
    ("wh", "create_warehouse", ("c", None), {}, "name"),
    ("wh", "create_warehouse", ("c", "n", 5), {}, "address"),
    ("wh", "create_warehouse", ("c", "n"), dict(address=b"x"), "address"),
    ("wh", "get_warehouse", (7,), {}, "id"),
    ("wh", "get_warehouse", (None,), {}, "id"),
    ("wh", "get_warehouse", (True,), {}, "id"),
    ("wh", "create_location", (1, "c"), {}, "warehouse_id"),
    ("wh", "create_location", ("1", None), {}, "code"),
    ("wh", "create_location", ("1", "c", 3), {}, "location_type"),
    ("wh", "get_locations_for_warehouse", (1,), {}, "warehouse_id"),
    ("lots", "create_lot", (None, "n", 1), {}, "sku"),
    ("lots", "create_lot", ("s", 5, 1), {}, "lot_number"),
    ("lots", "create_lot", ("s", "n", 1, 20300101), {}, "expiration_date"),
    ("lots", "get_lot", (5,), {}, "id"),
    ("lots", "get_lot", (uuid.UUID(SOME_UUID),), {}, "id"),
    ("lots", "get_lots_by_sku", (None,), {}, "sku"),
    ("lots", "quarantine_lot", (None, "r"), {}, "id"),
    ("lots", "quarantine_lot", (SOME_UUID, None), {}, "reason"),
]


@pytest.mark.parametrize("api, method, args, kwargs, name", NOT_A_STR,
                         ids=["%s-%s-%d" % (c[1], c[4], i) for i, c in enumerate(NOT_A_STR)])
def test_a_value_that_is_not_a_str_is_a_type_error_naming_the_argument(commerce, raw, api, method, args, kwargs,
                                                                       name):
    target = commerce.warehouse if api == "wh" else commerce.lots
    with pytest.raises(TypeError) as info:
        getattr(target, method)(*args, **kwargs)
    assert getattr(info.value, "__notes__", []) == ["while processing '%s'" % name]
    assert raw.execute("SELECT (SELECT COUNT(*) FROM warehouses) + (SELECT COUNT(*) FROM lots)").fetchone() == (0,)


NUMBERS = [
    ("1", TypeError, "must be real number, not str", ["while processing 'quantity'"]),
    (None, TypeError, "must be real number, not NoneType", ["while processing 'quantity'"]),
    (10 ** 400, OverflowError, "int too large to convert to float", ["while processing 'quantity'"]),
    (float("nan"), ValueError, "Invalid quantity: expected a finite decimal value", None),
    (float("inf"), ValueError, "Invalid quantity: expected a finite decimal value", None),
    (float("-inf"), ValueError, "Invalid quantity: expected a finite decimal value", None),
    (1e30, ValueError, "Invalid quantity: expected a finite decimal value", None),
]


@pytest.mark.parametrize("quantity, exc, text, notes", NUMBERS, ids=[repr(c[0])[:12] for c in NUMBERS])
def test_create_lot_quantity_that_is_not_a_finite_decimal(lots, raw, quantity, exc, text, notes):
    error = raises(exc, text, lots.create_lot, "S", "L1", quantity)
    assert getattr(error, "__notes__", None) == notes
    assert raw.execute("SELECT COUNT(*) FROM lots").fetchone() == (0,)


@pytest.mark.parametrize("quantity, stored, shown", [
    (2.5, "2.5", 2.5), (0.1, "0.1", 0.1), (10, "10", 10.0), (-3, "-3", -3.0), (0, "0", 0.0), (True, "1", 1.0),
    (decimal.Decimal("1.25"), "1.25", 1.25), (fractions.Fraction(1, 4), "0.25", 0.25),
])
def test_create_lot_quantity_takes_what_float_conversion_accepts(lots, raw, quantity, stored, shown):
    lot = lots.create_lot("S", "L1", quantity)
    assert lot.quantity_remaining == shown
    assert raw.execute("SELECT quantity_produced, quantity_remaining FROM lots").fetchone() == (stored, stored)


def test_expiration_is_parsed_before_the_quantity_is_converted(lots, raw):
    raises(ValueError, "Invalid expiration_date RFC 3339 timestamp", lots.create_lot, "S", "L", float("nan"),
           "tomorrow")
    # Extraction comes first: a quantity of the wrong type is reported before the text is read.
    with pytest.raises(TypeError):
        lots.create_lot("S", "L", "1", "tomorrow")
    assert raw.execute("SELECT COUNT(*) FROM lots").fetchone() == (0,)


BAD_UUIDS = ["not-a-uuid", "", " " + SOME_UUID, SOME_UUID + "0", SOME_UUID[:-1]]


@pytest.mark.parametrize("text", BAD_UUIDS)
def test_lot_ids_that_are_not_uuids(lots, raw, text):
    raises(ValueError, "Invalid UUID", lots.get_lot, text)
    raises(ValueError, "Invalid UUID", lots.quarantine_lot, text, "r")
    assert raw.execute("SELECT COUNT(*) FROM lot_transactions").fetchone() == (0,)


DAYS = [
    (2 ** 31, OverflowError, "out of range integral type conversion attempted"),
    (-2 ** 31 - 1, OverflowError, "out of range integral type conversion attempted"),
    (2 ** 63, OverflowError, "Python int too large to convert to C long"),
    (-2 ** 63 - 1, OverflowError, "Python int too large to convert to C long"),
    (1.5, TypeError, "'float' object cannot be interpreted as an integer"),
    ("3", TypeError, "'str' object cannot be interpreted as an integer"),
    (None, TypeError, "'NoneType' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("days, exc, text", DAYS, ids=[repr(c[0]) for c in DAYS])
def test_days_ahead_is_a_32_bit_int(lots, days, exc, text):
    error = raises(exc, text, lots.get_expiring_lots, days)
    assert error.__notes__ == ["while processing 'days_ahead'"]


# The id text of warehouses and locations: (text, the warehouse found, or None, or an error)
ID_TEXTS = [
    ("abc", ValueError), ("", ValueError), (" 1", ValueError), ("1 ", ValueError), ("\t1", ValueError),
    ("1\n", ValueError), ("2147483648", ValueError), ("-2147483649", ValueError), ("1.0", ValueError),
    ("++1", ValueError), ("+-1", ValueError), ("+", ValueError), ("-", ValueError), ("0x1", ValueError),
    ("1_0", ValueError), ("\u0661", ValueError), ("\uff11", ValueError), ("1e0", ValueError),
    ("99999999999999999999", ValueError),
    ("1", "W1"), ("+1", "W1"), ("001", "W1"), ("+0001", "W1"), ("0000000000000000000000001", "W1"),
    ("-1", None), ("0", None), ("-0", None), ("2147483647", None), ("-2147483648", None),
]


@pytest.mark.parametrize("text, outcome", ID_TEXTS, ids=[repr(c[0]) for c in ID_TEXTS])
def test_warehouse_id_text(wh, raw, text, outcome):
    first = wh.create_warehouse("W1", "Main")
    assert first.id == "1"
    if outcome is ValueError:
        raises(ValueError, "Invalid warehouse ID", wh.get_warehouse, text)
        raises(ValueError, "Invalid warehouse ID", wh.get_locations_for_warehouse, text)
        raises(ValueError, "Invalid warehouse ID", wh.create_location, text, "A-1")
        assert raw.execute("SELECT COUNT(*) FROM locations").fetchone() == (0,)
    elif outcome is None:
        assert wh.get_warehouse(text) is None
        assert wh.get_locations_for_warehouse(text) == []
        # The text passes; the database then refuses a location in no warehouse.
        raises(RuntimeError, "Validation error: FOREIGN KEY constraint failed", wh.create_location, text, "A-1")
    else:
        assert wh.get_warehouse(text).code == outcome
        loc = wh.create_location(text, "A-1")
        assert loc.warehouse_id == "1"
        assert [l.code for l in wh.get_locations_for_warehouse(text)] == ["A-1"]


ARITY = [
    ("wh", "get_warehouse", (), {}, "WarehouseApi.get_warehouse() missing 1 required positional argument: 'id'"),
    ("wh", "get_warehouse", ("1", "2"), {}, "WarehouseApi.get_warehouse() takes 1 positional arguments but 2 were given"),
    ("wh", "get_warehouse", ("1",), dict(id="1"), "WarehouseApi.get_warehouse() got multiple values for argument 'id'"),
    ("wh", "get_warehouse", (), dict(warehouse_id="1"),
     "WarehouseApi.get_warehouse() got an unexpected keyword argument 'warehouse_id'"),
    ("wh", "list_warehouses", (1,), {}, "WarehouseApi.list_warehouses() takes no arguments (1 given)"),
    ("wh", "create_warehouse", ("c",), {}, "WarehouseApi.create_warehouse() missing 1 required positional argument: 'name'"),
    ("lots", "create_lot", ("s", "n", 1, None, 5), {},
     "LotsApi.create_lot() takes from 3 to 4 positional arguments but 5 were given"),
    ("lots", "quarantine_lot", (SOME_UUID,), {}, "LotsApi.quarantine_lot() missing 1 required positional argument: 'reason'"),
]


@pytest.mark.parametrize("api, method, args, kwargs, text", ARITY, ids=[c[4][:60] for c in ARITY])
def test_argument_count_and_keywords(commerce, api, method, args, kwargs, text):
    target = commerce.warehouse if api == "wh" else commerce.lots
    raises(TypeError, text, getattr(target, method), *args, **kwargs)


def test_str_subclasses_are_accepted(wh, lots):
    class Text(str):
        pass

    w = wh.create_warehouse(Text("W1"), Text("Main"), Text("A, B, C"))
    assert wh.get_warehouse(Text(w.id)).address == "A, B, C"
    assert wh.create_location(Text(w.id), Text("X"), Text("PICK")).location_type == "Pick"
    lot = lots.create_lot(Text("S"), Text("L"), 1, Text("2030-01-01T00:00:00Z"))
    assert lots.get_lot(Text(lot.id)).lot_number == "L"


def test_embedded_nul_characters_are_kept(wh, lots, raw):
    w = wh.create_warehouse("a\x00b", "n\x00m", "s\x00t, c")
    assert (w.code, w.name, w.address) == ("a\x00b", "n\x00m", "s\x00t, c, ")
    assert raw.execute("SELECT code, name FROM warehouses").fetchone() == ("a\x00b", "n\x00m")
    lot = lots.create_lot("s\x00k", "n\x00o", 1)
    lots.quarantine_lot(lot.id, "r\x00s")
    assert raw.execute("SELECT sku, lot_number FROM lots").fetchone() == ("s\x00k", "n\x00o")
    assert raw.execute("SELECT reason FROM lot_transactions WHERE transaction_type = 'quarantined'").fetchone() == (
        "r\x00s",)
