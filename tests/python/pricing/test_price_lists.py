import pytest

from pricing_support import new_id


def test_price_levels(commerce):
    levels = commerce.price_levels
    assert levels.is_supported() is True
    lvl = levels.create("Gold", "GOLD")
    assert (lvl.adjustment_type, lvl.adjustment_value, lvl.currency, lvl.is_active, lvl.description) == ("none", "0", "USD", True, None)
    assert lvl.created_at == lvl.updated_at
    other = levels.create("Silver", "SILVER", adjustment_type="PERCENTAGE_DISCOUNT", adjustment_value="10.50", currency="eur")
    assert (other.adjustment_type, other.adjustment_value, other.currency) == ("percentage_discount", "10.50", "EUR")
    with pytest.raises(RuntimeError, match="^Failed to create price level: Conflict: "):
        levels.create("Again", "GOLD")
    with pytest.raises(ValueError, match="^Invalid price adjustment type$"):
        levels.create("x", "X", adjustment_type="discount")
    with pytest.raises(ValueError, match="^Invalid adjustment_value decimal$"):
        levels.create("x", "X", adjustment_value="ten")
    with pytest.raises(ValueError, match="^Invalid currency code$"):
        levels.create("x", "X", currency="EURO")
    with pytest.raises(TypeError):
        levels.create("x", "X", adjustment_value=10)
    with pytest.raises(ValueError, match="^Invalid price level UUID$"):
        levels.get("x")
    assert levels.get(new_id()) is None
    updated = levels.update(lvl.id, is_active=False, description="d")
    assert (updated.is_active, updated.description, updated.code) == (False, "d", "GOLD")
    assert [x.code for x in levels.list(is_active=False)] == ["GOLD"]
    assert [x.name for x in levels.list()] == ["Gold", "Silver"]
    assert levels.list(limit=0) == []
    with pytest.raises(OverflowError):
        levels.list(limit=-1)
    with pytest.raises(RuntimeError, match="^Failed to update price level: Record not found$"):
        levels.update(new_id(), name="x")


def test_price_level_entries(commerce):
    levels = commerce.price_levels
    lvl = levels.create("Gold", "GOLD")
    product = new_id()
    e = levels.set_entry(lvl.id, product, "12.50")
    assert (e.price_level_id, e.product_id, e.price) == (lvl.id, product, "12.50")
    again = levels.set_entry(lvl.id, product, "11")
    assert (again.created_at, again.price) == (e.created_at, "11")
    assert len(levels.list_entries(lvl.id)) == 1
    with pytest.raises(ValueError, match="^Invalid price decimal$"):
        levels.set_entry(lvl.id, product, "cheap")
    with pytest.raises(ValueError, match="^Invalid product UUID$"):
        levels.set_entry(lvl.id, "p", "1")
    with pytest.raises(RuntimeError, match="^Failed to set price level entry: "):
        levels.set_entry(new_id(), product, "1")
    assert levels.delete_entry(lvl.id, product) is None
    assert levels.list_entries(lvl.id) == []
    levels.set_entry(lvl.id, product, "1")
    assert levels.delete(lvl.id) is None
    assert levels.delete(lvl.id) is None
    assert levels.list_entries(lvl.id) == []


def test_price_schedules(commerce):
    sched = commerce.price_schedules
    assert sched.is_supported() is True
    s = sched.create("Summer")
    assert (s.code, s.starts_at, s.ends_at, s.currency, s.is_active, s.priority) == (None, None, None, "USD", True, 0)
    t = sched.create("Winter", currency="eur", starts_at="2025-06-01T12:00:00+02:00", priority=5)
    assert (t.currency, t.starts_at) == ("EUR", "2025-06-01T10:00:00+00:00")
    with pytest.raises(ValueError, match="^Invalid currency code$"):
        sched.create("x", currency="EURO")
    with pytest.raises(ValueError, match="^Invalid ends_at RFC 3339 timestamp$"):
        sched.create("x", ends_at="2025-01-01")
    with pytest.raises(TypeError):
        sched.create("x", priority=None)
    with pytest.raises(ValueError, match="^Invalid price schedule UUID$"):
        sched.get("x")
    assert [x.name for x in sched.list()] == ["Winter", "Summer"]
    u = sched.update(s.id, code="S", is_active=False)
    assert (u.code, u.is_active, u.currency) == ("S", False, "USD")
    assert [x.name for x in sched.list(is_active=False)] == ["Summer"]
    with pytest.raises(RuntimeError, match="^Failed to update price schedule: Record not found$"):
        sched.update(new_id())


def test_resolve_price_windows_and_priorities(commerce):
    sched = commerce.price_schedules
    product = new_id()
    window = sched.create("w", starts_at="2025-01-01T00:00:00Z", ends_at="2025-01-31T23:59:59Z", priority=10)
    base = sched.create("base", priority=1)
    sched.set_entry(window.id, product, "8.00")
    sched.set_entry(base.id, product, "10.50")
    assert sched.resolve_price(product, "2025-01-01T00:00:00Z") == "8.00"
    assert sched.resolve_price(product, "2025-01-31T23:59:59Z") == "8.00"
    assert sched.resolve_price(product, "2025-02-01T00:00:00Z") == "10.50"
    assert sched.resolve_price(product) == "10.50"
    assert sched.resolve_price(new_id()) is None
    sched.update(base.id, is_active=False)
    assert sched.resolve_price(product) is None
    with pytest.raises(ValueError, match="^Invalid at RFC 3339 timestamp$"):
        sched.resolve_price(product, "2025-01-01")
    with pytest.raises(ValueError, match="^Invalid product UUID$"):
        sched.resolve_price("p")


def test_resolve_price_reports_bad_rows(commerce, raw):
    sched = commerce.price_schedules
    product = new_id()
    s = sched.create("s")
    sched.set_entry(s.id, product, "1")
    raw.execute("UPDATE price_schedule_entries SET price = 'cheap'")
    with pytest.raises(RuntimeError, match="^Failed to resolve scheduled price: Database error: "):
        sched.resolve_price(product)


def test_schedule_entries(commerce):
    sched = commerce.price_schedules
    s = sched.create("s")
    product = new_id()
    e = sched.set_entry(s.id, product, "10.50")
    assert (e.price_schedule_id, e.price) == (s.id, "10.50")
    with pytest.raises(TypeError):
        sched.set_entry(s.id, product, 10.5)
    with pytest.raises(RuntimeError, match="^Failed to set price schedule entry: "):
        sched.set_entry(new_id(), product, "1")
    assert sched.delete(s.id) is None
    assert sched.list_entries(s.id) == []


def test_schedule_windows_stored_in_other_forms_are_compared_as_instants(tmp_path):
    import sqlite3
    import uuid

    import kestrune_embedded as ke

    path = str(tmp_path / "d.db")
    com = ke.Commerce(path)
    product = str(uuid.uuid4())
    s = com.price_schedules.create("s")
    com.price_schedules.set_entry(s.id, product, "2")
    raw = sqlite3.connect(path, isolation_level=None)
    try:
        # SQLite's own form, read as UTC.
        raw.execute("UPDATE price_schedules SET starts_at='2025-01-01 12:00:00', "
                    "ends_at='2025-01-01 18:00:00' WHERE id=?", (s.id,))
        assert com.price_schedules.resolve_price(product, "2025-01-01T13:00:00Z") == "2"
        assert com.price_schedules.resolve_price(product, "2025-01-01T18:00:00Z") == "2"
        assert com.price_schedules.resolve_price(product, "2025-01-01T18:00:00.000000001Z") is None
        # Another offset: 14:00+02:00 is 12:00 UTC.
        raw.execute("UPDATE price_schedules SET starts_at='2025-01-01T14:00:00+02:00', ends_at=NULL "
                    "WHERE id=?", (s.id,))
        assert com.price_schedules.resolve_price(product, "2025-01-01T12:00:00Z") == "2"
        assert com.price_schedules.resolve_price(product, "2025-01-01T11:59:59.999999999Z") is None
    finally:
        raw.close()
