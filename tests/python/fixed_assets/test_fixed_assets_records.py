"""FixedAssets.create, get, list and update: the argument parsing in its
order, the exact error texts, and what the record objects read."""
import re
import uuid

import pytest
from fixed_assets_support import BASE, stored

METHOD_ERROR = ("Invalid depreciation method (expected straight_line, declining_balance, "
                "or units_of_production)")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


def test_is_supported_on_sqlite(fa):
    assert fa.is_supported() is True


def test_a_new_asset_reads_back_every_field(fa, make, raw):
    location, account = str(uuid.uuid4()), str(uuid.uuid4()).upper()
    a = make(description="bench lathe", location_id=location, asset_account_id=account)
    assert UUID_TEXT.match(a.id)
    assert a.asset_number.startswith("FA-") and len(a.asset_number) == 29
    assert (a.name, a.description, a.category, a.acquisition_date) == (
        "Lathe", "bench lathe", "machinery", "2024-01-15")
    assert (a.acquisition_cost, a.salvage_value, a.useful_life_months) == ("1000.00", "100.00", 3)
    assert (a.depreciation_method, a.declining_balance_rate) == ("straight_line", None)
    assert (a.status, a.in_service_date) == ("draft", None)
    assert (a.location_id, a.asset_account_id) == (location, account.lower())
    assert a.accumulated_depreciation_account_id is None and a.depreciation_expense_account_id is None
    assert a.book_value == "1000.00"
    assert a.currency == "USD"
    assert a.disposal is None
    assert RFC3339_UTC.match(a.created_at) and RFC3339_UTC.match(a.updated_at)
    again = fa.get(a.id)
    names = [n for n in dir(a) if not n.startswith("_")]
    assert len(names) == 23
    assert [getattr(again, n) for n in names if n != "disposal"] == [
        getattr(a, n) for n in names if n != "disposal"]
    assert stored(raw, a.id, "name", "status") == ("Lathe", "draft")


def test_an_in_service_date_starts_the_asset_in_service(make):
    a = make(in_service_date="2024-02-01", asset_number="LATHE-1")
    assert (a.status, a.in_service_date, a.asset_number) == ("in_service", "2024-02-01", "LATHE-1")


@pytest.mark.parametrize("changes, read", [
    (dict(category="LAND"), ("category", "land")),
    (dict(category="Furniture_And_Fixtures"), ("category", "furniture_and_fixtures")),
    (dict(depreciation_method="units_of_production", useful_life_months=1),
     ("depreciation_method", "units_of_production")),
    # Straight line never looks at the rate, even a malformed one.
    (dict(declining_balance_rate="abc"), ("declining_balance_rate", None)),
    (dict(depreciation_method="declining_balance", declining_balance_rate="0.2"),
     ("declining_balance_rate", "0.2")),
    (dict(currency="eur"), ("currency", "EUR")),
    (dict(currency=None), ("currency", "USD")),
    (dict(acquisition_cost="1000.5000"), ("book_value", "1000.5000")),
])
def test_create_accepts(make, changes, read):
    field, expected = read
    assert getattr(make(**changes), field) == expected


@pytest.mark.parametrize("changes, message", [
    (dict(category="furniture"), "Invalid fixed asset category"),
    (dict(depreciation_method="Straight_Line"), METHOD_ERROR),
    (dict(depreciation_method="straight-line"), METHOD_ERROR),
    (dict(depreciation_method="declining_balance"), "declining_balance requires declining_balance_rate"),
    (dict(depreciation_method="declining_balance", declining_balance_rate="x"),
     "Invalid declining_balance_rate decimal"),
    (dict(currency="EURO"), "Invalid currency code"),
    (dict(currency="E1R"), "Invalid currency code"),
    (dict(acquisition_date="2024/01/15"), "Invalid acquisition_date date (expected YYYY-MM-DD)"),
    (dict(acquisition_date="2024-02-30"), "Invalid acquisition_date date (expected YYYY-MM-DD)"),
    (dict(acquisition_cost="1,000"), "Invalid acquisition_cost decimal"),
    (dict(salvage_value=""), "Invalid salvage_value decimal"),
    (dict(in_service_date="soon"), "Invalid in_service_date date (expected YYYY-MM-DD)"),
    (dict(location_id="nope"), "Invalid location_id UUID"),
    (dict(asset_account_id="nope"), "Invalid asset_account_id UUID"),
    (dict(accumulated_depreciation_account_id="1234"), "Invalid accumulated_depreciation_account_id UUID"),
    (dict(depreciation_expense_account_id="x"), "Invalid depreciation_expense_account_id UUID"),
    # The first failure in parse order wins.
    (dict(category="furniture", depreciation_method="nope"), "Invalid fixed asset category"),
    (dict(depreciation_method="nope", acquisition_date="bad"), METHOD_ERROR),
    (dict(currency="EURO", acquisition_date="bad"), "Invalid currency code"),
    (dict(acquisition_date="bad", acquisition_cost="bad"), "Invalid acquisition_date date (expected YYYY-MM-DD)"),
    (dict(salvage_value="bad", in_service_date="bad", location_id="bad"), "Invalid salvage_value decimal"),
    (dict(in_service_date="bad", location_id="bad"), "Invalid in_service_date date (expected YYYY-MM-DD)"),
    (dict(location_id="bad", depreciation_expense_account_id="bad"), "Invalid location_id UUID"),
])
def test_create_refuses_with_the_first_failing_argument(fa, make, changes, message):
    with pytest.raises(ValueError) as e:
        make(**changes)
    assert e.value.args == (message,)
    assert fa.list() == []


@pytest.mark.parametrize("changes, message", [
    (dict(name="   ", acquisition_cost="0"), "name - cannot be empty"),
    (dict(acquisition_cost="0"), "acquisition_cost - must be positive"),
    (dict(salvage_value="-1"), "salvage_value - cannot be negative"),
    (dict(salvage_value="1000.01"), "salvage_value - must not exceed acquisition_cost"),
    (dict(useful_life_months=0), "useful_life_months - must be positive"),
    (dict(depreciation_method="declining_balance", declining_balance_rate="1"),
     "depreciation_method.rate - must be between 0 and 1 exclusive"),
])
def test_create_rules_are_the_stores_behind_the_prefix(fa, make, changes, message):
    with pytest.raises(RuntimeError) as e:
        make(**changes)
    assert e.value.args == ("Failed to create fixed asset: Invalid input: " + message,)
    assert fa.list() == []


@pytest.mark.parametrize("changes, error", [
    (dict(acquisition_cost=1000), TypeError),
    (dict(acquisition_cost=1000.0), TypeError),
    (dict(declining_balance_rate=0.2), TypeError),
    (dict(name=None), TypeError),
    (dict(useful_life_months="3"), TypeError),
    (dict(useful_life_months=-1), OverflowError),
    (dict(useful_life_months=2 ** 32), OverflowError),
])
def test_create_argument_types(fa, make, changes, error):
    with pytest.raises(error) as e:
        make(**changes)
    if error is OverflowError:
        assert str(e.value) == "out of range integral type conversion attempted"
    else:
        assert e.value.__notes__ == ["while processing '%s'" % list(changes)[0]]
    assert fa.list() == []


def test_create_binding_errors(fa):
    with pytest.raises(TypeError):
        fa.create(**{k: v for k, v in BASE.items() if k != "depreciation_method"})
    with pytest.raises(TypeError):
        fa.create(**BASE, colour="red")


def test_get_by_every_uuid_form(fa, make):
    a = make()
    hexed = a.id.replace("-", "")
    for form in (a.id.upper(), "{" + a.id.upper() + "}", hexed, "urn:uuid:" + a.id):
        assert fa.get(form).id == a.id
    assert fa.get(str(uuid.uuid4())) is None
    for bad in ("nope", a.id + "0", "URN:UUID:" + a.id, ""):
        with pytest.raises(ValueError) as e:
            fa.get(bad)
        assert e.value.args == ("Invalid UUID",)


def test_book_value_is_cost_less_accumulated_depreciation(fa, make, set_accumulated):
    a = make()
    set_accumulated(a.id, "250.00")
    got = fa.get(a.id)
    assert (got.accumulated_depreciation, got.book_value) == ("250.00", "750.00")
    set_accumulated(a.id, "0.125")
    assert fa.get(a.id).book_value == "999.875"


@pytest.fixture
def shelf(make, raw):
    """Four assets with distinct categories, dates, statuses and locations."""
    here = str(uuid.uuid4())
    assets = {
        "desk": make(name="Oak desk", category="furniture_and_fixtures", acquisition_date="2023-06-01",
                     location_id=here),
        "van": make(name="Delivery van", category="vehicle", acquisition_date="2024-03-10",
                    in_service_date="2024-04-01"),
        "server": make(name="Rack server", category="computer_hardware", acquisition_date="2024-07-20",
                       location_id=here, asset_number="SRV-7"),
        "plot": make(name="Plot", category="land", acquisition_date="2020-01-01", in_service_date="2020-01-01"),
    }
    # Distinct creation instants give the list a defined order.
    for i, a in enumerate(assets.values()):
        raw.execute("UPDATE fixed_assets SET created_at = ? WHERE id = ?",
                    ("2024-01-0%dT00:00:00+00:00" % (i + 1), a.id))
    return here, assets


@pytest.mark.parametrize("query, names", [
    (dict(), ["Plot", "Rack server", "Delivery van", "Oak desk"]),
    (dict(category="VEHICLE"), ["Delivery van"]),
    (dict(status="IN_SERVICE"), ["Plot", "Delivery van"]),
    (dict(status="draft"), ["Rack server", "Oak desk"]),
    (dict(acquired_from="2024-03-10"), ["Rack server", "Delivery van"]),
    (dict(acquired_to="2024-03-10"), ["Plot", "Delivery van", "Oak desk"]),
    (dict(acquired_from="2023-01-01", acquired_to="2024-06-30"), ["Delivery van", "Oak desk"]),
    (dict(search="SRV"), ["Rack server"]),
    (dict(search="van"), ["Delivery van"]),
    (dict(limit=2), ["Plot", "Rack server"]),
    (dict(limit=2, offset=1), ["Rack server", "Delivery van"]),
    (dict(offset=3), ["Oak desk"]),
])
def test_list_filters(fa, shelf, query, names):
    assert [a.name for a in fa.list(**query)] == names


def test_list_by_location(fa, shelf):
    here, _ = shelf
    assert [a.name for a in fa.list(location_id=here.upper())] == ["Rack server", "Oak desk"]


@pytest.mark.parametrize("query, message", [
    (dict(category="car"), "Invalid fixed asset category"),
    (dict(status="active"), "Invalid fixed asset status"),
    (dict(location_id="here"), "Invalid location_id UUID"),
    (dict(acquired_from="2024-13-01"), "Invalid acquired_from date (expected YYYY-MM-DD)"),
    (dict(acquired_to="tomorrow"), "Invalid acquired_to date (expected YYYY-MM-DD)"),
    (dict(status="active", category="car"), "Invalid fixed asset category"),
    (dict(status="active", acquired_from="x"), "Invalid fixed asset status"),
])
def test_list_refuses(fa, query, message):
    with pytest.raises(ValueError) as e:
        fa.list(**query)
    assert e.value.args == (message,)


def test_list_int_arguments(fa):
    with pytest.raises(OverflowError):
        fa.list(limit=-1)
    with pytest.raises(TypeError):
        fa.list(offset="1")


def test_update_replaces_given_fields_only(fa, make, raw):
    a = make(description="old", location_id=str(uuid.uuid4()))
    account = str(uuid.uuid4())
    b = fa.update(a.id.upper(), name="Big lathe", category="EQUIPMENT", salvage_value="50.00",
                  useful_life_months=24, in_service_date="2024-05-01", asset_account_id=account)
    assert (b.name, b.category, b.salvage_value, b.useful_life_months) == ("Big lathe", "equipment", "50.00", 24)
    assert (b.in_service_date, b.asset_account_id) == ("2024-05-01", account)
    assert (b.description, b.location_id, b.acquisition_cost) == ("old", a.location_id, "1000.00")
    # None counts as not given: nothing is cleared.
    c = fa.update(a.id, description=None, location_id=None)
    assert (c.description, c.location_id) == ("old", a.location_id)
    assert stored(raw, a.id, "name", "salvage_value") == ("Big lathe", "50.00")


@pytest.mark.parametrize("changes, message", [
    (dict(category="boat"), "Invalid fixed asset category"),
    (dict(salvage_value="lots"), "Invalid salvage_value decimal"),
    (dict(in_service_date="2024-1-1x"), "Invalid in_service_date date (expected YYYY-MM-DD)"),
    (dict(location_id="x"), "Invalid location_id UUID"),
    (dict(depreciation_expense_account_id="x"), "Invalid depreciation_expense_account_id UUID"),
    (dict(category="boat", salvage_value="lots"), "Invalid fixed asset category"),
    (dict(salvage_value="lots", in_service_date="x"), "Invalid salvage_value decimal"),
])
def test_update_refuses_bad_arguments(fa, make, changes, message):
    a = make()
    with pytest.raises(ValueError) as e:
        fa.update(a.id, **changes)
    assert e.value.args == (message,)
    assert fa.get(a.id).updated_at == a.updated_at


def test_update_id_is_parsed_first(fa):
    with pytest.raises(ValueError) as e:
        fa.update("nope", category="boat")
    assert e.value.args == ("Invalid UUID",)


@pytest.mark.parametrize("finish", [
    lambda fa, a: fa.dispose(a.id, "10.00", "2024-06-01"),
    lambda fa, a: fa.write_off(a.id, "2024-06-01"),
])
def test_update_of_a_finished_asset_is_refused(fa, make, finish):
    a = make(in_service_date="2024-02-01")
    finish(fa, a)
    with pytest.raises(RuntimeError) as e:
        fa.update(a.id, name="Renamed")
    assert str(e.value) == "Failed to update fixed asset: Conflict: disposed or written-off assets cannot be updated"
    assert fa.get(a.id).name == "Lathe"


@pytest.mark.parametrize("changes, message", [
    (dict(name="   "), "name - cannot be empty if provided"),
    (dict(salvage_value="-0.01"), "salvage_value - cannot be negative"),
    (dict(useful_life_months=0), "useful_life_months - must be positive"),
])
def test_update_rules_are_the_stores(fa, make, changes, message):
    a = make()
    with pytest.raises(RuntimeError) as e:
        fa.update(a.id, **changes)
    assert e.value.args == ("Failed to update fixed asset: Invalid input: " + message,)
    assert fa.get(a.id).name == "Lathe"


def test_update_of_an_unknown_asset(fa):
    with pytest.raises(RuntimeError) as e:
        fa.update(str(uuid.uuid4()), name="x")
    assert e.value.args == ("Failed to update fixed asset: Record not found",)
