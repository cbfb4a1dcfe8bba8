"""Paging caps, stored rows and argument reading of price levels and schedules."""
import uuid

import pytest
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)


def test_level_paging_caps(com):
    for i in range(1001):
        com.price_levels.create(f"n{i:04d}", f"c{i}")
    assert len(com.price_levels.list()) == 500
    assert len(com.price_levels.list(limit=5000)) == 1000
    assert len(com.price_levels.list(offset=900)) == 101
    assert com.price_levels.list(limit=2**32 - 1, offset=1001) == []
    for bad in (-1, 2**32):
        with pytest.raises(OverflowError) as err:
            com.price_levels.list(limit=bad)
        assert "while processing 'limit'" in err.value.__notes__


def test_schedule_paging_caps(com):
    for i in range(1001):
        com.price_schedules.create(f"s{i}")
    assert len(com.price_schedules.list()) == 500
    assert len(com.price_schedules.list(limit=2000)) == 1000
    with pytest.raises(OverflowError):
        com.price_schedules.list(offset=-1)


def test_stored_level_rows(com, raw):
    lv = com.price_levels.create("A", "A1")
    raw.execute("UPDATE price_levels SET adjustment_type = 'Percentage_Discount', currency = 'eur' WHERE id = ?", (lv.id,))
    got = com.price_levels.get(lv.id)
    assert (got.adjustment_type, got.currency) == ("percentage_discount", "EUR")
    raw.execute("UPDATE price_levels SET adjustment_type = 'discount' WHERE id = ?", (lv.id,))
    with pytest.raises(RuntimeError) as err:
        com.price_levels.get(lv.id)
    assert str(err.value) == (
        "Failed to get price level: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::price_level::PriceAdjustmentType for price_level.adjustment_type: "
        "'discount' - Matching variant not found")
    raw.execute("UPDATE price_levels SET adjustment_type = 'none', currency = 'EURO' WHERE id = ?", (lv.id,))
    with pytest.raises(RuntimeError) as err:
        com.price_levels.list()
    assert str(err.value) == (
        "Failed to list price levels: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_primitives::money::CurrencyCode for price_level.currency: 'EURO' - "
        "currency code must be exactly 3 characters, got 4")


def test_stored_schedule_price_unreadable(com, raw):
    s = com.price_schedules.create("s")
    product = str(uuid.uuid4())
    com.price_schedules.set_entry(s.id, product, "5")
    raw.execute("UPDATE price_schedule_entries SET price = 'abc'")
    with pytest.raises(RuntimeError) as err:
        com.price_schedules.resolve_price(product)
    assert str(err.value).startswith("Failed to resolve scheduled price: Database error: ")
    with pytest.raises(RuntimeError) as err:
        com.price_schedules.list_entries(s.id)
    assert str(err.value).startswith(
        "Failed to list price schedule entries: Database error: Conversion error from type Text at index: 0, "
        "Invalid decimal for price_schedule_entry.price: 'abc' - ")


@pytest.mark.parametrize(
    "text, stored",
    [("1_000.50", "1000.50"), (".5", "0.5"), ("+5.", "5"), ("0.12345678901234567890123456789", "0.1234567890123456789012345679")],
)
def test_decimal_text_forms(com, text, stored):
    s = com.price_schedules.create("s")
    assert com.price_schedules.set_entry(s.id, str(uuid.uuid4()), text).price == stored


@pytest.mark.parametrize("text", [" 5", "1e3", "", ".", "1.2.3"])
def test_decimal_text_refused(com, text):
    lv = com.price_levels.create("A", "A1")
    with pytest.raises(ValueError) as err:
        com.price_levels.set_entry(lv.id, str(uuid.uuid4()), text)
    assert str(err.value) == "Invalid price decimal"


@pytest.mark.parametrize(
    "text, shown",
    [
        ("2025-01-01T00:00:00.1234Z", "2025-01-01T00:00:00.123400+00:00"),
        ("2025-01-01T00:00:00.123456789Z", "2025-01-01T00:00:00.123456789+00:00"),
        ("2025-01-01t00:00:00.1z", "2025-01-01T00:00:00.100+00:00"),
        ("2025-01-01 00:00:00-01:30", "2025-01-01T01:30:00+00:00"),
    ],
)
def test_instant_forms(com, text, shown):
    assert com.price_schedules.create("s", starts_at=text).starts_at == shown
    p = com.promotions.create("p", starts_at=text, ends_at=text)
    assert (p.starts_at, p.ends_at) == (shown, shown)
    assert com.promotions.create_coupon(p.id, "C" + uuid.uuid4().hex, starts_at=text).starts_at == shown


def test_identifier_errors_in_parse_order(com):
    with pytest.raises(ValueError) as err:
        com.price_schedules.delete_entry("x", "x")
    assert str(err.value) == "Invalid price schedule UUID"
    with pytest.raises(ValueError) as err:
        com.price_levels.delete_entry("x", str(uuid.uuid4()))
    assert str(err.value) == "Invalid price level UUID"
    with pytest.raises(ValueError) as err:
        com.price_schedules.update("bad", starts_at="bad")
    assert str(err.value) == "Invalid price schedule UUID"
    with pytest.raises(TypeError) as err:
        com.price_schedules.update(str(uuid.uuid4()), is_active=1)
    assert "while processing 'is_active'" in err.value.__notes__


NIL = "00000000-0000-0000-0000-000000000000"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: c.price_levels.create("a", "b", "d", "bad", "bad", "bad"), "Invalid price adjustment type"),
        (lambda c: c.price_levels.create("a", "b", "d", "none", "bad", "bad"), "Invalid adjustment_value decimal"),
        (lambda c: c.price_levels.update("bad", adjustment_type="bad"), "Invalid price level UUID"),
        (lambda c: c.price_levels.set_entry(NIL, NIL, "z"), "Invalid price decimal"),
        (lambda c: c.price_schedules.resolve_price("x", "bad"), "Invalid product UUID"),
        (lambda c: c.price_schedules.set_entry("x", "y", "z"), "Invalid price schedule UUID"),
        (lambda c: c.price_schedules.set_entry(NIL, "y", "z"), "Invalid product UUID"),
        (lambda c: c.price_schedules.create("x", ends_at="bad", starts_at="bad"), "Invalid starts_at RFC 3339 timestamp"),
    ],
)
def test_first_unreadable_value_is_reported(com, call, message):
    with pytest.raises(ValueError) as err:
        call(com)
    assert str(err.value) == message
    assert com.price_levels.list() == [] and com.price_schedules.list() == []
