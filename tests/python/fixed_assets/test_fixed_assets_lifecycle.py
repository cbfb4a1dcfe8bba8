"""Placing in service, disposal and write-off through FixedAssets, and the
depreciation schedules: texts, defaults, and what storage keeps."""
import datetime
import uuid

import pytest
from fixed_assets_support import entry_rows, stored


def utc_today():
    return datetime.datetime.now(datetime.timezone.utc).date().isoformat()


def test_place_in_service(fa, make, raw):
    a = make()
    placed = fa.place_in_service(a.id, "2024-03-15")
    assert (placed.status, placed.in_service_date) == ("in_service", "2024-03-15")
    assert stored(raw, a.id, "status", "in_service_date") == ("in_service", "2024-03-15")
    with pytest.raises(RuntimeError) as e:
        fa.place_in_service(a.id, "2024-04-01")
    assert str(e.value) == ("Failed to place asset in service: Conflict: "
                            "fixed asset cannot transition from in_service to in_service")


@pytest.mark.parametrize("call, message", [
    (lambda fa, i: fa.place_in_service(i, "2024/01/31"), "Invalid date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.place_in_service("x", "bad"), "Invalid UUID"),
    (lambda fa, i: fa.dispose(i, "abc"), "Invalid proceeds decimal"),
    (lambda fa, i: fa.dispose(i, "abc", "bad"), "Invalid proceeds decimal"),
    (lambda fa, i: fa.dispose(i, "1.00", "31.01.2024"), "Invalid date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.dispose("x", "abc"), "Invalid UUID"),
    (lambda fa, i: fa.write_off(i, "today"), "Invalid date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.write_off("{" + i + "", None), "Invalid UUID"),
])
def test_lifecycle_argument_errors_change_nothing(fa, make, raw, call, message):
    a = make(in_service_date="2024-02-01")
    with pytest.raises(ValueError) as e:
        call(fa, a.id)
    assert e.value.args == (message,)
    assert stored(raw, a.id, "status", "disposal_date") == ("in_service", None)


def test_lifecycle_argument_types(fa, make):
    a = make(in_service_date="2024-02-01")
    with pytest.raises(TypeError):
        fa.dispose(a.id, 500)
    with pytest.raises(TypeError):
        fa.place_in_service(a.id)
    with pytest.raises(TypeError):
        fa.write_off(a.id, notes=3)


def test_dispose_records_the_gain_or_loss(fa, make, set_accumulated, raw):
    a = make(in_service_date="2024-02-01")
    set_accumulated(a.id, "250.00")
    d = fa.dispose(a.id, "800.00", "2024-09-30", notes="sold to Ann")
    assert d.status == "disposed"
    s = d.disposal
    assert (s.disposal_date, s.proceeds, s.book_value_at_disposal, s.gain_loss, s.notes) == (
        "2024-09-30", "800.00", "750.00", "50.00", "sold to Ann")
    assert d.disposal is not s  # a new object at every read
    assert fa.get(a.id).disposal.gain_loss == "50.00"
    with pytest.raises(RuntimeError) as e:
        fa.dispose(a.id, "1.00", "2024-10-01")
    assert str(e.value).startswith("Failed to dispose fixed asset: Conflict: ")


def test_dispose_without_a_date_uses_todays_utc_date(fa, make):
    a = make(in_service_date="2024-02-01")
    before = utc_today()
    d = fa.dispose(a.id, "500.00")
    assert d.disposal.disposal_date in (before, utc_today())
    assert (d.disposal.proceeds, d.disposal.notes) == ("500.00", None)


def test_negative_proceeds_are_refused_by_storage(fa, make, raw):
    a = make(in_service_date="2024-02-01")
    with pytest.raises(RuntimeError) as e:
        fa.dispose(a.id, "-1.00", "2024-06-01")
    assert str(e.value) == "Failed to dispose fixed asset: Validation error: proceeds must be non-negative"
    assert stored(raw, a.id, "status") == ("in_service",)


def test_a_draft_cannot_be_disposed_of_or_written_off(fa, make):
    a = make()
    with pytest.raises(RuntimeError) as e:
        fa.dispose(a.id, "1.00", "2024-06-01")
    assert str(e.value) == ("Failed to dispose fixed asset: Conflict: "
                            "fixed asset cannot transition from draft to disposed")
    with pytest.raises(RuntimeError) as e:
        fa.write_off(a.id, "2024-06-01")
    assert str(e.value) == ("Failed to write off fixed asset: Conflict: "
                            "fixed asset cannot transition from draft to written_off")


def test_write_off_books_the_whole_book_value_as_a_loss(fa, make, set_accumulated):
    a = make(in_service_date="2024-02-01")
    set_accumulated(a.id, "200.00")
    before = utc_today()
    w = fa.write_off(a.id, notes="flooded")
    assert w.status == "written_off"
    s = w.disposal
    assert (s.proceeds, s.book_value_at_disposal, s.gain_loss, s.notes) == ("0", "800.00", "-800.00", "flooded")
    assert s.disposal_date in (before, utc_today())


@pytest.mark.parametrize("call, prefix", [
    (lambda fa, i: fa.place_in_service(i, "2024-01-01"), "Failed to place asset in service: "),
    (lambda fa, i: fa.dispose(i, "1.00"), "Failed to dispose fixed asset: "),
    (lambda fa, i: fa.write_off(i), "Failed to write off fixed asset: "),
    (lambda fa, i: fa.generate_schedule(i), "Failed to generate schedule: "),
])
def test_unknown_assets(fa, call, prefix):
    with pytest.raises(RuntimeError) as e:
        call(fa, str(uuid.uuid4()))
    assert str(e.value) == prefix + "Record not found"


# (cost, salvage, months, method, rate) -> [(amount, accumulated, book value)], total
SCHEDULES = [
    (("1000.00", "100.00", 3, "straight_line", None),
     [("300.00", "300.00", "700.00"), ("300.00", "600.00", "400.00"), ("300.00", "900.00", "100.00")], "900.00"),
    (("1000", "0", 3, "straight_line", None),
     [("333.33", "333.33", "666.67"), ("333.33", "666.66", "333.34"), ("333.34", "1000.00", "0.00")], "1000"),
    (("1.25", "1.00", 2, "straight_line", None),
     [("0.12", "0.12", "1.13"), ("0.13", "0.25", "1.00")], "0.25"),
    (("1000.00", "100.00", 3, "declining_balance", "0.10"),
     [("100.00", "100.00", "900.00"), ("90.00", "190.00", "810.00"), ("710.00", "900.00", "100.00")], "900.00"),
    (("1000", "100", 2, "declining_balance", "0.1"),
     [("100.0", "100.0", "900.0"), ("800.0", "900.0", "100.0")], "900"),
    (("500.00", "0.00", 1, "units_of_production", None), [("500.00", "500.00", "0.00")], "500.00"),
]


@pytest.mark.parametrize("asset, rows, total", SCHEDULES)
def test_generated_schedules(fa, make, raw, asset, rows, total):
    cost, salvage, months, method, rate = asset
    a = make(acquisition_cost=cost, salvage_value=salvage, useful_life_months=months,
             depreciation_method=method, declining_balance_rate=rate)
    s = fa.generate_schedule(a.id)
    assert (s.asset_id, s.method, s.declining_balance_rate, s.total_depreciation) == (a.id, method, rate, total)
    got = [(e.period, e.amount, e.accumulated, e.book_value, e.status) for e in s.entries]
    expected = [(i + 1, *row, "scheduled") for i, row in enumerate(rows)]
    assert got == expected
    assert entry_rows(raw, a.id) == expected
    read = fa.get_schedule(a.id)
    assert [(e.period, e.amount, e.accumulated, e.book_value, e.status) for e in read.entries] == expected
    assert (read.method, read.declining_balance_rate) == (method, rate)


def test_declining_balance_stops_at_the_depreciable_amount(fa, make):
    a = make(salvage_value="900.00", useful_life_months=12, depreciation_method="declining_balance",
             declining_balance_rate="0.5")
    s = fa.generate_schedule(a.id)
    assert [e.amount for e in s.entries] == ["100.00"] + ["0.00"] * 11
    assert min(e.book_value for e in s.entries) == "900.00"


def test_schedule_objects_are_snapshots(fa, make):
    a = make()
    assert fa.get_schedule(a.id) is None
    assert fa.get_schedule(str(uuid.uuid4())) is None
    s = fa.generate_schedule(a.id)
    first, second = s.entries, s.entries
    assert first is not second and first[0] is not second[0]
    assert [e.amount for e in first] == [e.amount for e in second]
    first.clear()
    assert len(s.entries) == 3


@pytest.mark.parametrize("changes", [
    dict(depreciation_method="units_of_production", useful_life_months=12),
    dict(salvage_value="1000.00"),
])
def test_schedules_that_cannot_be_generated(fa, make, raw, changes):
    a = make(**changes)
    with pytest.raises(RuntimeError) as e:
        fa.generate_schedule(a.id)
    assert str(e.value) == ("Failed to generate schedule: Validation error: "
                            "cannot generate a time-based depreciation schedule for this asset")
    assert entry_rows(raw, a.id) == []


def test_regeneration_follows_the_asset_until_an_entry_is_posted(fa, make, raw):
    a = make()
    fa.generate_schedule(a.id)
    fa.update(a.id, salvage_value="400.00", useful_life_months=2)
    assert fa.get_schedule(a.id).total_depreciation == "900.00"  # stored entries stay until regenerated
    assert [e.amount for e in fa.generate_schedule(a.id).entries] == ["300.00", "300.00"]
    raw.execute("UPDATE fixed_asset_depreciation_entries SET status = 'posted' WHERE asset_id = ? AND period = 1",
                (a.id,))
    with pytest.raises(RuntimeError) as e:
        fa.generate_schedule(a.id)
    assert str(e.value) == ("Failed to generate schedule: Conflict: "
                            "cannot regenerate a schedule with posted depreciation entries")
    read = fa.get_schedule(a.id)
    assert [(e.period, e.status) for e in read.entries] == [(1, "posted"), (2, "scheduled")]
    assert read.total_depreciation == "600.00"


@pytest.mark.parametrize("method", ["generate_schedule", "get_schedule", "get"])
def test_id_methods_refuse_malformed_ids(fa, method):
    with pytest.raises(ValueError) as e:
        getattr(fa, method)("not-a-uuid")
    assert e.value.args == ("Invalid UUID",)
    with pytest.raises(TypeError):
        getattr(fa, method)(None)
