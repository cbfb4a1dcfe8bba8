"""Black-box checks of price levels and price schedules."""
import re
import types
import uuid

import pytest

import kestrune_embedded as ke
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

NIL = "00000000-0000-0000-0000-000000000000"
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def attribute_names(cls):
    return [k for k, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType)]


LEVEL_METHODS = [
    ("is_supported", METHODS["PriceLevels"]["is_supported"], "Whether the price-levels backend is available on this engine build."),
    ("create", METHODS["PriceLevels"]["create"],
     "Create a price level. `adjustment_type` is none, percentage_discount,\n"
     "or percentage_markup; `adjustment_value` is a percentage as an exact\n"
     'decimal string (e.g. "10" for 10%).'),
    ("get", METHODS["PriceLevels"]["get"], "Get a price level by ID."),
    ("update", METHODS["PriceLevels"]["update"],
     "Update a price level (partial)."),
    ("list", METHODS["PriceLevels"]["list"], "List price levels matching the filter."),
    ("delete", METHODS["PriceLevels"]["delete"], "Delete a price level and its entries."),
    ("set_entry", METHODS["PriceLevels"]["set_entry"], "Upsert a per-product fixed price entry (exact decimal string)."),
    ("delete_entry", METHODS["PriceLevels"]["delete_entry"], "Remove a per-product entry."),
    ("list_entries", METHODS["PriceLevels"]["list_entries"], "List per-product entries for a level."),
]

SCHEDULE_METHODS = [
    ("is_supported", METHODS["PriceLevels"]["is_supported"], "Whether the price-schedules backend is available on this engine build."),
    ("create", METHODS["PriceSchedules"]["create"], "Create a price schedule."),
    ("get", METHODS["PriceLevels"]["get"], "Get a price schedule by ID."),
    ("update", METHODS["PriceSchedules"]["update"],
     "Update a price schedule (partial)."),
    ("list", METHODS["PriceLevels"]["list"], "List price schedules matching the filter."),
    ("delete", METHODS["PriceLevels"]["delete"], "Delete a price schedule and its entries."),
    ("set_entry", METHODS["PriceLevels"]["set_entry"], "Upsert a per-product scheduled price (exact decimal string)."),
    ("delete_entry", METHODS["PriceLevels"]["delete_entry"], "Remove a per-product entry."),
    ("list_entries", METHODS["PriceLevels"]["list_entries"], "List per-product entries for a schedule."),
    ("resolve_price", METHODS["PriceSchedules"]["resolve_price"],
     "Resolve the effective scheduled price for a product at an instant\n"
     "(`at` is an RFC 3339 timestamp; defaults to now). Returns an exact\n"
     "decimal string, or None when no schedule applies."),
]


@pytest.mark.parametrize("cls, table", [(ke.PriceLevels, LEVEL_METHODS), (ke.PriceSchedules, SCHEDULE_METHODS)])
def test_methods_signatures_docs(cls, table):
    assert [k for k in vars(cls) if not k.startswith("__")] == [m[0] for m in table]
    for name, sig, doc in table:
        method = getattr(cls, name)
        assert method.__text_signature__ == sig, name
        assert method.__doc__ == doc, name


def test_record_classes():
    assert attribute_names(ke.PriceLevel) == [
        "id", "name", "code", "description", "adjustment_type", "adjustment_value", "currency", "is_active",
        "created_at", "updated_at"]
    assert attribute_names(ke.PriceLevelEntry) == ["price_level_id", "product_id", "price", "created_at", "updated_at"]
    assert attribute_names(ke.PriceSchedule) == [
        "id", "name", "code", "currency", "starts_at", "ends_at", "is_active", "priority", "created_at", "updated_at"]
    assert attribute_names(ke.PriceScheduleEntry) == [
        "price_schedule_id", "product_id", "price", "created_at", "updated_at"]
    assert ke.PriceLevels.__doc__ == "Price level operations. Money is exchanged as exact decimal strings,\nenums as snake_case strings."
    assert ke.PriceSchedules.__doc__ == "Price schedule operations. Money is exchanged as exact decimal strings,\ntimestamps as RFC 3339 strings."
    assert ke.PriceLevel.__doc__ == "A named B2B pricing tier."
    assert ke.PriceLevelEntry.__doc__ == "An explicit fixed price for a product within a price level."
    assert ke.PriceSchedule.__doc__ == "A time-bounded set of product price overrides."
    assert ke.PriceScheduleEntry.__doc__ == "A per-product fixed price within a schedule."
    assert ke.PriceLevel.adjustment_type.__doc__ == "none, percentage_discount, percentage_markup"
    assert ke.PriceLevel.adjustment_value.__doc__ == "Percentage as exact decimal string"
    assert ke.PriceLevelEntry.price.__doc__ == "Exact decimal string"
    assert ke.PriceSchedule.starts_at.__doc__ == "RFC 3339 timestamp"
    assert ke.PriceScheduleEntry.price.__doc__ == "Exact decimal string"
    assert ke.PriceLevel.name.__doc__ is None


def test_level_create_defaults_and_values(com):
    assert com.price_levels.is_supported() is True
    lv = com.price_levels.create("Wholesale", "WHOLE")
    assert (lv.name, lv.code, lv.description, lv.adjustment_type, lv.adjustment_value, lv.currency, lv.is_active) == (
        "Wholesale", "WHOLE", None, "none", "0", "USD", True)
    assert lv.created_at == lv.updated_at and INSTANT.match(lv.created_at)
    lv2 = com.price_levels.create("Gold", "gold", "desc", "PERCENTAGE_DISCOUNT", "12.50", "xau")
    assert (lv2.adjustment_type, lv2.adjustment_value, lv2.currency, lv2.description) == (
        "percentage_discount", "12.50", "XAU", "desc")
    assert com.price_levels.create("Whole2", "whole").code == "whole"
    with pytest.raises(AttributeError):
        lv.name = "x"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        (dict(adjustment_type="discount"), ValueError, "Invalid price adjustment type"),
        (dict(adjustment_value="ten"), ValueError, "Invalid adjustment_value decimal"),
        (dict(adjustment_value="1e3"), ValueError, "Invalid adjustment_value decimal"),
        (dict(currency="EURO"), ValueError, "Invalid currency code"),
        (dict(currency="US1"), ValueError, "Invalid currency code"),
        (dict(adjustment_value=10), TypeError, None),
        (dict(adjustment_value=1.5), TypeError, None),
    ],
)
def test_level_create_errors(com, kwargs, exc, message):
    with pytest.raises(exc) as err:
        com.price_levels.create("Bad", "BAD", **kwargs)
    if message:
        assert str(err.value) == message
    assert com.price_levels.list() == []


def test_level_conflict_and_get(com):
    com.price_levels.create("A", "A1")
    with pytest.raises(RuntimeError) as err:
        com.price_levels.create("B", "A1")
    assert str(err.value).startswith("Failed to create price level: Conflict: ")
    assert "price_levels.code" in str(err.value)
    with pytest.raises(ValueError) as err:
        com.price_levels.get("nope")
    assert str(err.value) == "Invalid price level UUID"
    assert com.price_levels.get(NIL) is None


def test_level_update(com):
    lv = com.price_levels.create("A", "A1", "first")
    same = com.price_levels.update(lv.id)
    assert (same.name, same.description, same.created_at) == ("A", "first", lv.created_at)
    up = com.price_levels.update(lv.id, "B", None, "percentage_markup", "5", False)
    assert (up.name, up.description, up.adjustment_type, up.adjustment_value, up.is_active) == (
        "B", "first", "percentage_markup", "5", False)
    assert [x.id for x in com.price_levels.list(is_active=False)] == [lv.id]
    assert com.price_levels.list(is_active=True) == []
    with pytest.raises(RuntimeError) as err:
        com.price_levels.update(NIL, name="x")
    assert str(err.value) == "Failed to update price level: Record not found"
    with pytest.raises(ValueError) as err:
        com.price_levels.update(lv.id, adjustment_type="x")
    assert str(err.value) == "Invalid price adjustment type"


def test_level_list_order_and_paging(com):
    for name in ("b", "C", "a"):
        com.price_levels.create(name, "code-" + name)
    assert [x.name for x in com.price_levels.list()] == ["C", "a", "b"]
    assert com.price_levels.list(limit=0) == []
    assert [x.name for x in com.price_levels.list(offset=1)] == ["a", "b"]
    with pytest.raises((OverflowError, TypeError, ValueError)):
        com.price_levels.list(limit=-1)


def test_level_entries(com):
    lv = com.price_levels.create("A", "A1")
    product = str(uuid.uuid4())
    e1 = com.price_levels.set_entry(lv.id, product.upper(), "19.90")
    assert (e1.price_level_id, e1.product_id, e1.price) == (lv.id, product, "19.90")
    e2 = com.price_levels.set_entry(lv.id, product, "18")
    assert (e2.price, e2.created_at) == ("18", e1.created_at)
    assert [(e.product_id, e.price) for e in com.price_levels.list_entries(lv.id)] == [(product, "18")]
    with pytest.raises(RuntimeError) as err:
        com.price_levels.set_entry(NIL, product, "1")
    assert str(err.value).startswith("Failed to set price level entry: ")
    with pytest.raises(ValueError) as err:
        com.price_levels.set_entry(lv.id, "x", "1")
    assert str(err.value) == "Invalid product UUID"
    with pytest.raises(ValueError) as err:
        com.price_levels.set_entry(lv.id, product, "one")
    assert str(err.value) == "Invalid price decimal"
    with pytest.raises(TypeError):
        com.price_levels.set_entry(lv.id, product, 1.5)
    assert com.price_levels.delete_entry(lv.id, product) is None
    assert com.price_levels.delete_entry(lv.id, product) is None
    assert com.price_levels.list_entries(lv.id) == []
    assert com.price_levels.list_entries(NIL) == []


def test_level_delete_removes_entries(com):
    lv = com.price_levels.create("A", "A1")
    com.price_levels.set_entry(lv.id, str(uuid.uuid4()), "1.00")
    assert com.price_levels.delete(lv.id) is None
    assert com.price_levels.get(lv.id) is None
    assert com.price_levels.list_entries(lv.id) == []
    assert com.price_levels.delete(lv.id) is None


def test_schedule_create_defaults_and_values(com):
    assert com.price_schedules.is_supported() is True
    s = com.price_schedules.create("Summer")
    assert (s.name, s.code, s.currency, s.starts_at, s.ends_at, s.is_active, s.priority) == (
        "Summer", None, "USD", None, None, True, 0)
    assert s.created_at == s.updated_at
    s2 = com.price_schedules.create("Winter", "W", "eur", "2025-06-01T12:00:00+02:00", "2025-06-02T00:00:00.5Z", -3)
    assert (s2.code, s2.currency, s2.starts_at, s2.ends_at, s2.priority) == (
        "W", "EUR", "2025-06-01T10:00:00+00:00", "2025-06-02T00:00:00.500+00:00", -3)


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        (dict(currency="EURO"), ValueError, "Invalid currency code"),
        (dict(starts_at="2025-01-01"), ValueError, "Invalid starts_at RFC 3339 timestamp"),
        (dict(ends_at="2025-01-01T00:00:00"), ValueError, "Invalid ends_at RFC 3339 timestamp"),
        (dict(currency="EURO", starts_at="bad"), ValueError, "Invalid currency code"),
        (dict(priority=None), TypeError, None),
        (dict(priority=2**31), OverflowError, None),
    ],
)
def test_schedule_create_errors(com, kwargs, exc, message):
    with pytest.raises(exc) as err:
        com.price_schedules.create("Bad", **kwargs)
    if message:
        assert str(err.value) == message
    assert com.price_schedules.list() == []


def test_schedule_update_get_list(com):
    s = com.price_schedules.create("A", "C1", starts_at="2025-01-01T00:00:00Z")
    same = com.price_schedules.update(s.id)
    assert (same.code, same.starts_at, same.created_at) == ("C1", s.starts_at, s.created_at)
    up = com.price_schedules.update(s.id, "B", None, None, "2026-01-01T00:00:00Z", False, 9)
    assert (up.name, up.code, up.ends_at, up.is_active, up.priority) == ("B", "C1", "2026-01-01T00:00:00+00:00", False, 9)
    with pytest.raises(RuntimeError) as err:
        com.price_schedules.update(NIL, name="x")
    assert str(err.value) == "Failed to update price schedule: Record not found"
    with pytest.raises(ValueError) as err:
        com.price_schedules.get("x")
    assert str(err.value) == "Invalid price schedule UUID"
    assert com.price_schedules.get(NIL) is None
    assert [x.id for x in com.price_schedules.list(is_active=False)] == [s.id]
    assert com.price_schedules.list(is_active=True) == []


def test_schedule_list_order(com):
    a = com.price_schedules.create("a", priority=1)
    b = com.price_schedules.create("b", priority=5)
    c = com.price_schedules.create("c", priority=1)
    assert [x.id for x in com.price_schedules.list()] == [b.id, c.id, a.id]
    assert com.price_schedules.list(limit=0) == []
    assert [x.id for x in com.price_schedules.list(limit=1, offset=1)] == [c.id]


def test_schedule_entries(com):
    s = com.price_schedules.create("S")
    product = str(uuid.uuid4())
    e1 = com.price_schedules.set_entry(s.id, product, "10.50")
    assert (e1.price_schedule_id, e1.product_id, e1.price) == (s.id, product, "10.50")
    e2 = com.price_schedules.set_entry(s.id, product, "-2")
    assert (e2.price, e2.created_at) == ("-2", e1.created_at)
    assert len(com.price_schedules.list_entries(s.id)) == 1
    with pytest.raises(RuntimeError) as err:
        com.price_schedules.set_entry(NIL, product, "1")
    assert str(err.value).startswith("Failed to set price schedule entry: ")
    with pytest.raises(ValueError) as err:
        com.price_schedules.set_entry(s.id, product, "cheap")
    assert str(err.value) == "Invalid price decimal"
    with pytest.raises(TypeError):
        com.price_schedules.set_entry(s.id, product, 10.5)
    assert com.price_schedules.delete(s.id) is None
    assert com.price_schedules.list_entries(s.id) == []
    assert com.price_schedules.delete(s.id) is None


def test_resolve_price_windows_and_priorities(com):
    product = str(uuid.uuid4())
    s = com.price_schedules.create("Win", starts_at="2025-01-01T00:00:00Z", ends_at="2025-01-31T23:59:59Z", priority=1)
    com.price_schedules.set_entry(s.id, product, "10.50")
    rp = com.price_schedules.resolve_price
    assert rp(product, "2025-01-01T00:00:00Z") == "10.50"
    assert rp(product, "2025-01-31T23:59:59Z") == "10.50"
    assert rp(product, "2025-02-01T00:00:00Z") is None
    assert rp(product, "2025-01-31T23:59:59.000000001Z") is None
    assert rp(product, "2024-12-31T23:59:59.999999999Z") is None
    assert rp(product) is None
    high = com.price_schedules.create("High", priority=10)
    assert rp(product, "2025-01-15T00:00:00Z") == "10.50"  # in force but without an entry
    com.price_schedules.set_entry(high.id, product, "9")
    assert rp(product, "2025-01-15T00:00:00Z") == "9"
    assert rp(product) == "9"
    com.price_schedules.update(high.id, is_active=False)
    assert rp(product, "2025-01-15T00:00:00Z") == "10.50"
    tie = com.price_schedules.create("Tie", priority=1)
    com.price_schedules.set_entry(tie.id, product, "8")
    assert rp(product, "2025-01-15T00:00:00Z") == "8"
    with pytest.raises(ValueError) as err:
        rp(product, "2025-01-01")
    assert str(err.value) == "Invalid at RFC 3339 timestamp"
    with pytest.raises(ValueError) as err:
        rp("x")
    assert str(err.value) == "Invalid product UUID"


def test_resolve_price_backwards_window_never_applies(com):
    product = str(uuid.uuid4())
    s = com.price_schedules.create("Back", starts_at="2025-02-01T00:00:00Z", ends_at="2025-01-01T00:00:00Z")
    com.price_schedules.set_entry(s.id, product, "1")
    assert com.price_schedules.resolve_price(product, "2025-01-15T00:00:00Z") is None


def test_resolve_price_considers_every_schedule_in_force(com):
    product = str(uuid.uuid4())
    for i in range(501):
        com.price_schedules.create(f"old {i}", priority=100, ends_at="2000-01-01T00:00:00Z")
    s = com.price_schedules.create("low", priority=1)
    com.price_schedules.set_entry(s.id, product, "3.00")
    assert com.price_schedules.resolve_price(product) == "3.00"
