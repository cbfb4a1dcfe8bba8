"""FixedAssets on a register file: creation, reading and listing, updates,
the lifecycle moves, schedules with their cent rounding, and depreciation
posting with and without its ledger entry."""
import re
import uuid

import pytest

from ledger_asset_files_support import (commerce, db_path, fa, gl, open_period, raises, raw, seed_auto_posting,  # noqa: F401
                         set_columns, today)

DESK = dict(name="Desk", category="equipment", acquisition_date="2024-01-15", acquisition_cost="1000.00",
            salvage_value="100.00", useful_life_months=3, depreciation_method="straight_line")
RFC3339 = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00")


@pytest.fixture
def make(fa):
    def make(**changes):
        arguments = dict(DESK)
        arguments.update(changes)
        return fa.create(**arguments)
    return make


def test_create_defaults(make):
    asset = make()
    assert re.fullmatch(r"FA-\d{17}-[0-9a-f]{8}", asset.asset_number)
    assert str(uuid.UUID(asset.id)) == asset.id
    values = {n: getattr(asset, n) for n in (
        "name", "description", "category", "acquisition_date", "acquisition_cost", "salvage_value",
        "useful_life_months", "depreciation_method", "declining_balance_rate", "status", "in_service_date",
        "location_id", "asset_account_id", "accumulated_depreciation_account_id",
        "depreciation_expense_account_id", "accumulated_depreciation", "book_value", "currency", "disposal")}
    assert values == dict(
        name="Desk", description=None, category="equipment", acquisition_date="2024-01-15",
        acquisition_cost="1000.00", salvage_value="100.00", useful_life_months=3,
        depreciation_method="straight_line", declining_balance_rate=None, status="draft", in_service_date=None,
        location_id=None, asset_account_id=None, accumulated_depreciation_account_id=None,
        depreciation_expense_account_id=None, accumulated_depreciation="0", book_value="1000.00", currency="USD",
        disposal=None)
    assert RFC3339.fullmatch(asset.created_at) and asset.created_at == asset.updated_at


@pytest.mark.parametrize("changes, field, value", [
    (dict(category="LAND"), "category", "land"),
    (dict(category="Furniture_And_Fixtures"), "category", "furniture_and_fixtures"),
    (dict(declining_balance_rate="abc"), "declining_balance_rate", None),
    (dict(depreciation_method="units_of_production", declining_balance_rate="zz"), "declining_balance_rate", None),
    (dict(depreciation_method="declining_balance", declining_balance_rate="0.20"), "declining_balance_rate", "0.20"),
    (dict(currency="eur"), "currency", "EUR"),
    (dict(asset_number=""), "asset_number", ""),
    (dict(description="oak"), "description", "oak"),
    (dict(in_service_date="2024-02-01"), "status", "in_service"),
    (dict(acquisition_cost="100", salvage_value="100"), "salvage_value", "100"),
    (dict(useful_life_months=1200), "useful_life_months", 1200),
    (dict(location_id="{" + "A45FEAD8-5DFE-4465-8E94-194C24F9B35E" + "}"), "location_id",
     "a45fead8-5dfe-4465-8e94-194c24f9b35e"),
])
def test_create_values(make, changes, field, value):
    assert getattr(make(**changes), field) == value


def test_declining_balance_method_is_stored_as_tagged_json(make, raw):
    asset = make(depreciation_method="declining_balance", declining_balance_rate="0.20")
    stored = raw.execute("SELECT depreciation_method FROM fixed_assets WHERE id = ?", (asset.id,)).fetchone()[0]
    assert stored == '{"method":"declining_balance","rate":"0.20"}'


@pytest.mark.parametrize("changes, text", [
    (dict(name="   ", acquisition_cost="0"), "Invalid input: name - cannot be empty"),
    (dict(acquisition_cost="-0"), "Invalid input: acquisition_cost - must be positive"),
    (dict(acquisition_cost="100", salvage_value="-1"), "Invalid input: salvage_value - cannot be negative"),
    (dict(acquisition_cost="100", salvage_value="150"), "Invalid input: salvage_value - must not exceed acquisition_cost"),
    (dict(useful_life_months=0), "Invalid input: useful_life_months - must be positive"),
    (dict(useful_life_months=1201), "Invalid input: useful_life_months - must not exceed 1200"),
    (dict(depreciation_method="declining_balance", declining_balance_rate="1"),
     "Invalid input: depreciation_method.rate - must be between 0 and 1 exclusive"),
])
def test_create_refusals(make, raw, changes, text):
    raises(RuntimeError, "Failed to create fixed asset: " + text, make, **changes)
    assert raw.execute("SELECT COUNT(*) FROM fixed_assets").fetchone()[0] == 0


def test_get(fa, make, raw):
    asset = make()
    assert fa.get("{" + asset.id.upper() + "}").id == asset.id
    assert fa.get(uuid.UUID(asset.id).hex).id == asset.id
    assert fa.get(str(uuid.uuid4())) is None
    raises(ValueError, "Invalid UUID", fa.get, "nope")
    set_columns(raw, "fixed_assets", asset.id, created_at="2024-01-01 10:00:00.25",
                updated_at="2024-01-01T02:00:00+02:00", status="In_Service", category="LAND")
    read = fa.get(asset.id)
    assert (read.created_at, read.updated_at, read.status, read.category) == (
        "2024-01-01T10:00:00.250+00:00", "2024-01-01T00:00:00+00:00", "in_service", "land")
    set_columns(raw, "fixed_assets", asset.id, accumulated_depreciation="250.00")
    assert fa.get(asset.id).book_value == "750.00"
    set_columns(raw, "fixed_assets", asset.id, category="car")
    raises(RuntimeError, "Failed to get fixed asset: Database error: Conversion error from type Text at index: 0,"
           " Invalid kestrune_core::models::fixed_asset::FixedAssetCategory for fixed_asset.category: 'car'"
           " - Matching variant not found", fa.get, asset.id)


def test_list_filters_search_and_order(fa, make, raw):
    place = str(uuid.uuid4())
    chair = make(name="50% chair", acquisition_date="2024-01-01", category="vehicle")
    desk = make(name="a_b desk", acquisition_date="2024-02-01", location_id=place, in_service_date="2024-02-01")
    lamp = make(name="axb lamp", acquisition_date="2024-03-01")
    names = lambda **f: [a.name for a in fa.list(**f)]  # noqa: E731
    assert names() == ["axb lamp", "a_b desk", "50% chair"]
    assert names(status="IN_SERVICE") == ["a_b desk"]
    assert names(category="Vehicle") == ["50% chair"]
    assert names(location_id=place.upper()) == ["a_b desk"]
    assert names(acquired_from="2024-02-01", acquired_to="2024-02-01") == ["a_b desk"]
    assert names(search="50%") == ["50% chair"]
    assert names(search="a_b") == ["a_b desk"]
    assert names(search="") == names()
    assert names(limit=0) == []
    assert names(limit=1, offset=1) == ["a_b desk"]
    raw.execute("UPDATE fixed_assets SET created_at = '2024-01-01T00:00:00+00:00'")
    assert [a.id for a in fa.list()] == sorted([chair.id, desk.id, lamp.id], reverse=True)


def test_list_page_sizes(fa, make, raw):
    asset = make()
    columns = [row[1] for row in raw.execute("PRAGMA table_info(fixed_assets)")]
    copy = "INSERT INTO fixed_assets (%s) SELECT %s FROM fixed_assets WHERE id = ?" % (
        ", ".join(columns), ", ".join("?" if c == "id" else c for c in columns))
    for _ in range(1001):
        raw.execute(copy, (str(uuid.uuid4()), asset.id))
    assert (len(fa.list()), len(fa.list(limit=5000)), len(fa.list(limit=1000, offset=950))) == (500, 1000, 52)


def test_update(fa, make):
    asset = make()
    moved = fa.update(asset.id, name="Oak desk", description="d", category="SOFTWARE", salvage_value="5000",
                      useful_life_months=12, in_service_date="2024-03-03")
    assert (moved.name, moved.description, moved.category, moved.salvage_value, moved.useful_life_months,
            moved.in_service_date, moved.status) == ("Oak desk", "d", "software", "5000", 12, "2024-03-03", "draft")
    kept = fa.update(asset.id, description=None)
    assert (kept.description, kept.name, kept.created_at) == ("d", "Oak desk", asset.created_at)
    assert kept.updated_at != asset.updated_at
    for changes, text in [(dict(name="   "), "Invalid input: name - cannot be empty if provided"),
                          (dict(salvage_value="-1"), "Invalid input: salvage_value - cannot be negative"),
                          (dict(useful_life_months=0), "Invalid input: useful_life_months - must be positive")]:
        raises(RuntimeError, "Failed to update fixed asset: " + text, fa.update, asset.id, **changes)
    raises(RuntimeError, "Failed to update fixed asset: Record not found", fa.update, str(uuid.uuid4()), name="x")
    gone = make(in_service_date="2024-01-01")
    fa.write_off(gone.id, "2024-06-30")
    raises(RuntimeError, "Failed to update fixed asset: Conflict: disposed or written-off assets cannot be updated",
           fa.update, gone.id)


def disposal_of(asset):
    d = asset.disposal
    return (d.disposal_date, d.proceeds, d.book_value_at_disposal, d.gain_loss, d.notes)


def test_lifecycle(fa, make, raw):
    asset = make()
    raises(RuntimeError, "Failed to dispose fixed asset: Conflict: fixed asset cannot transition from draft to disposed",
           fa.dispose, asset.id, "10")
    raises(RuntimeError, "Failed to write off fixed asset: Conflict: fixed asset cannot transition from draft"
           " to written_off", fa.write_off, asset.id)
    placed = fa.place_in_service(asset.id, "2024-03-15")
    assert (placed.status, placed.in_service_date) == ("in_service", "2024-03-15")
    raises(RuntimeError, "Failed to place asset in service: Conflict: fixed asset cannot transition from in_service"
           " to in_service", fa.place_in_service, asset.id, "2024-04-01")
    raises(RuntimeError, "Failed to dispose fixed asset: Validation error: proceeds must be non-negative",
           fa.dispose, str(uuid.uuid4()), "-0.01")
    set_columns(raw, "fixed_assets", asset.id, accumulated_depreciation="250.00")
    sold = fa.dispose(asset.id, "800")
    assert (sold.status, disposal_of(sold)) == ("disposed", (today(), "800", "750.00", "50.00", None))
    assert sold.accumulated_depreciation == "250.00"
    raises(RuntimeError, "Failed to dispose fixed asset: Conflict: fixed asset cannot transition from disposed"
           " to disposed", fa.dispose, asset.id, "1")
    other = make(in_service_date="2024-01-01")
    set_columns(raw, "fixed_assets", other.id, accumulated_depreciation="200.00")
    lost = fa.write_off(other.id, notes="flood")
    assert (lost.status, disposal_of(lost)) == ("written_off", (today(), "0", "800.00", "-800.00", "flood"))
    third = make(in_service_date="2024-01-01")
    assert disposal_of(fa.dispose(third.id, "0", "2024-05-05", "")) == ("2024-05-05", "0", "1000.00", "-1000.00", "")
    for call, prefix in [(fa.place_in_service, "Failed to place asset in service: "),
                         (fa.write_off, "Failed to write off fixed asset: ")]:
        args = (str(uuid.uuid4()), "2024-01-01")
        raises(RuntimeError, prefix + "Record not found", call, *args)


def entries(schedule):
    return [(e.period, e.amount, e.accumulated, e.book_value, e.status) for e in schedule.entries]


SCHEDULES = [
    (dict(), "900.00", [(1, "300.00", "300.00", "700.00"), (2, "300.00", "600.00", "400.00"),
                        (3, "300.00", "900.00", "100.00")]),
    (dict(acquisition_cost="1000", salvage_value="0"), "1000",
     [(1, "333.33", "333.33", "666.67"), (2, "333.33", "666.66", "333.34"), (3, "333.34", "1000.00", "0.00")]),
    (dict(acquisition_cost="1.25", salvage_value="1.00", useful_life_months=2), "0.25",
     [(1, "0.12", "0.12", "1.13"), (2, "0.13", "0.25", "1.00")]),
    (dict(acquisition_cost="0.03", salvage_value="0", useful_life_months=2), "0.03",
     [(1, "0.02", "0.02", "0.01"), (2, "0.01", "0.03", "0.00")]),
    (dict(depreciation_method="declining_balance", declining_balance_rate="0.10"), "900.00",
     [(1, "100.00", "100.00", "900.00"), (2, "90.00", "190.00", "810.00"), (3, "710.00", "900.00", "100.00")]),
    (dict(acquisition_cost="1000", salvage_value="0", depreciation_method="declining_balance",
          declining_balance_rate="0.1"), "1000",
     [(1, "100.0", "100.0", "900.0"), (2, "90.00", "190.00", "810.00"), (3, "810.00", "1000.00", "0.00")]),
    (dict(acquisition_cost="1", salvage_value="0", depreciation_method="declining_balance",
          declining_balance_rate="0.125"), "1",
     [(1, "0.12", "0.12", "0.88"), (2, "0.11", "0.23", "0.77"), (3, "0.77", "1.00", "0.00")]),
    (dict(salvage_value="900.00", useful_life_months=4, depreciation_method="declining_balance",
          declining_balance_rate="0.5"), "100.00",
     [(1, "100.00", "100.00", "900.00"), (2, "0.00", "100.00", "900.00"), (3, "0.00", "100.00", "900.00"),
      (4, "0.00", "100.00", "900.00")]),
    (dict(depreciation_method="units_of_production", useful_life_months=1), "900.00",
     [(1, "900.00", "900.00", "100.00")]),
]


@pytest.mark.parametrize("changes, total, expected", SCHEDULES)
def test_generated_schedules(fa, make, changes, total, expected):
    asset = make(**changes)
    assert fa.get_schedule(asset.id) is None
    schedule = fa.generate_schedule(asset.id)
    assert (schedule.asset_id, schedule.method, schedule.declining_balance_rate, schedule.total_depreciation) == (
        asset.id, asset.depreciation_method, asset.declining_balance_rate, total)
    assert entries(schedule) == [row + ("scheduled",) for row in expected]
    stored = fa.get_schedule(asset.id)
    assert entries(stored) == entries(schedule)


def test_schedule_refusals(fa, make):
    prefix = "Failed to generate schedule: "
    raises(RuntimeError, prefix + "Validation error: cannot generate a time-based depreciation schedule for this"
           " asset", fa.generate_schedule, make(depreciation_method="units_of_production", useful_life_months=12).id)
    raises(RuntimeError, prefix + "Validation error: cannot generate a time-based depreciation schedule for this"
           " asset", fa.generate_schedule, make(salvage_value="1000.00").id)
    raises(RuntimeError, prefix + "Record not found", fa.generate_schedule, str(uuid.uuid4()))
    assert fa.get_schedule(str(uuid.uuid4())) is None


def test_posting_depreciation(fa, make):
    asset = make(in_service_date="2024-01-01", useful_life_months=12, acquisition_cost="1200.00",
                 salvage_value="0")
    prefix = "Failed to post depreciation: "
    raises(RuntimeError, prefix + "Conflict: no scheduled depreciation entries remain to post",
           fa.post_depreciation, asset.id, 1)
    fa.generate_schedule(asset.id)
    raises(RuntimeError, prefix + "Validation error: periods must be positive", fa.post_depreciation,
           str(uuid.uuid4()), 0)
    raises(RuntimeError, prefix + "Record not found", fa.post_depreciation, str(uuid.uuid4()), 1)
    raises(RuntimeError, prefix + "Conflict: depreciation can only be posted for in-service assets",
           fa.post_depreciation, make().id, 1)
    three = fa.post_depreciation(asset.id, 3)
    assert (three.status, three.accumulated_depreciation, three.book_value) == ("in_service", "300.00", "900.00")
    raises(RuntimeError, "Failed to generate schedule: Conflict: cannot regenerate a schedule with posted"
           " depreciation entries", fa.generate_schedule, asset.id)
    stored = fa.get_schedule(asset.id)
    assert [e.status for e in stored.entries] == ["posted"] * 3 + ["scheduled"] * 9
    assert stored.total_depreciation == "1200.00"
    rest = fa.post_depreciation(asset.id, 2 ** 32 - 1)
    assert (rest.status, rest.accumulated_depreciation, rest.book_value) == ("fully_depreciated", "1200.00", "0.00")
    raises(RuntimeError, prefix + "Conflict: depreciation can only be posted for in-service assets",
           fa.post_depreciation, asset.id, 1)
    assert fa.update(asset.id, name="still editable").status == "fully_depreciated"


@pytest.fixture
def auto_books(gl, raw):
    """A period around today, an auto-posting configuration that books depreciation,
    and one expense and one accumulated-depreciation account."""
    year = today()[:4]
    open_period(gl, start=year + "-01-01", end=year + "-12-31", year=int(year))
    seed_auto_posting(raw, gl, depreciation=True)
    expense = gl.create_account("6100", "Depreciation", "expense")
    accumulated = gl.create_account("1700", "Accumulated", "asset")
    return expense, accumulated


def ledger_rows(raw):
    return raw.execute("SELECT e.description, e.entry_date, e.entry_type, e.source_document_type, e.status,"
                       " e.posted_by, l.line_number, l.description, l.debit_amount, l.credit_amount"
                       " FROM gl_journal_entries e JOIN gl_journal_entry_lines l ON l.journal_entry_id = e.id"
                       " ORDER BY e.created_at, l.line_number").fetchall()


def test_posting_books_the_ledger_entry(fa, gl, make, raw, auto_books):
    expense, accumulated = auto_books
    asset = make(in_service_date="2024-01-01", useful_life_months=12, acquisition_cost="1200.00", salvage_value="0",
                 depreciation_expense_account_id=expense.id, accumulated_depreciation_account_id=accumulated.id)
    fa.generate_schedule(asset.id)
    fa.post_depreciation(asset.id, 2)
    fa.post_depreciation(asset.id, 1)
    number = asset.asset_number
    assert ledger_rows(raw) == [
        ("Depreciation %s periods 1-2" % number, today(), "standard", "fixed_asset_depreciation", "posted", "system",
         1, "Depreciation Expense", "200.00", "0"),
        ("Depreciation %s periods 1-2" % number, today(), "standard", "fixed_asset_depreciation", "posted", "system",
         2, "Accumulated Depreciation", "0", "200.00"),
        ("Depreciation %s period 3" % number, today(), "standard", "fixed_asset_depreciation", "posted", "system",
         1, "Depreciation Expense", "100.00", "0"),
        ("Depreciation %s period 3" % number, today(), "standard", "fixed_asset_depreciation", "posted", "system",
         2, "Accumulated Depreciation", "0", "100.00")]
    assert (gl.get_account(expense.id).current_balance, gl.get_account(accumulated.id).current_balance) == (
        300.0, -300.0)


def test_a_refused_ledger_entry_keeps_the_depreciation_unposted(fa, make, raw, auto_books):
    asset = make(in_service_date="2024-01-01", useful_life_months=12, acquisition_cost="1200.00", salvage_value="0")
    fa.generate_schedule(asset.id)
    raises(RuntimeError, "Failed to post depreciation: Validation error: auto-post depreciation requires a"
           " depreciation_expense account on the asset or in the chart of accounts", fa.post_depreciation, asset.id, 2)
    assert fa.get(asset.id).accumulated_depreciation == "0"
    assert [e.status for e in fa.get_schedule(asset.id).entries][:2] == ["scheduled", "scheduled"]
    raw.execute("UPDATE gl_accounts SET account_sub_type = 'depreciation_expense' WHERE account_number = '6100'")
    raw.execute("UPDATE gl_accounts SET account_sub_type = 'accumulated_depreciation' WHERE account_number = '1700'")
    assert fa.post_depreciation(asset.id, 2).accumulated_depreciation == "200.00"
    raw.execute("UPDATE gl_periods SET status = 'closed'")
    raises(RuntimeError, "Failed to post depreciation: Validation error: Period is not open for posting",
           fa.post_depreciation, asset.id, 1)
    assert fa.get(asset.id).accumulated_depreciation == "200.00"
    raw.execute("UPDATE gl_auto_posting_config SET auto_post_depreciation = 0")
    assert fa.post_depreciation(asset.id, 1).accumulated_depreciation == "300.00"
    assert len(ledger_rows(raw)) == 2


DEFAULT_DATE_SCRIPT = """
import datetime, os, sys, tempfile
import kestrune_embedded as ke
fa = ke.Commerce(os.path.join(tempfile.mkdtemp(), "shop.db")).fixed_assets
dates = []
for call in (lambda i: fa.dispose(i, "1"), lambda i: fa.write_off(i)):
    made = fa.create("d", "land", "2024-01-01", "10", "0", 2, "straight_line", in_service_date="2024-01-01")
    dates.append(call(made.id).disposal.disposal_date)
utc_day = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
print(" ".join(dates), utc_day)
"""


@pytest.mark.parametrize("zone", ["Pacific/Kiritimati", "Pacific/Pago_Pago"])
def test_default_disposal_date_is_the_utc_day_in_any_local_zone(zone):
    # +14:00 and -11:00 between them disagree with UTC about the day at every hour
    import os
    import subprocess
    import sys

    env = dict(os.environ, TZ=zone)
    out = subprocess.run([sys.executable, "-c", DEFAULT_DATE_SCRIPT], env=env, capture_output=True, text=True,
                         check=True).stdout.split()
    disposed, written_off, utc_after = out
    assert disposed == written_off == utc_after
