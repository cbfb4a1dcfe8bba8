"""Argument binding and extraction of GeneralLedgerApi and FixedAssets:
wrong types, None for required values, integers out of range, and which
bad argument is reported when several are bad."""
import uuid

import pytest

from ledger_asset_files_support import commerce, db_path, fa, gl, raises, raw  # noqa: F401

DESK = dict(name="Desk", category="equipment", acquisition_date="2024-01-15", acquisition_cost="1000.00",
            salvage_value="100.00", useful_life_months=3, depreciation_method="straight_line")
SOME_ID = str(uuid.uuid4())


def desk(**changes):
    arguments = dict(DESK)
    arguments.update(changes)
    return arguments


# (api, method, args, kwargs, the argument whose value has the wrong type)
WRONG_STR = [
    ("gl", "create_account", (5, "n", "asset"), {}, "account_number"),
    ("gl", "create_account", ("1", None, "asset"), {}, "name"),
    ("gl", "create_account", ("1", "n", "asset", 5), {}, "description"),
    ("gl", "get_account", (5,), {}, "id"),
    ("gl", "get_account", (None,), {}, "id"),
    ("gl", "get_account_by_number", (b"1010",), {}, "account_number"),
    ("gl", "get_journal_entry", (5,), {}, "id"),
    ("gl", "post_journal_entry", (SOME_ID, None), {}, "posted_by"),
    ("gl", "get_trial_balance", (20240101,), {}, "as_of_date"),
    ("gl", "create_period", ("P", 2024, 1, 20240101, "2024-01-31"), {}, "start_date"),
    ("gl", "open_period", (None,), {}, "id"),
    ("gl", "revalue", (None,), {}, "as_of_date"),
    ("gl", "revalue", ("2024-01-01", 840), {}, "base_currency"),
    ("fa", "create", (), desk(acquisition_cost=1000), "acquisition_cost"),
    ("fa", "create", (), desk(name=None), "name"),
    ("fa", "create", (), desk(currency=978), "currency"),
    ("fa", "get", (5,), {}, "id"),
    ("fa", "list", (), dict(search=5), "search"),
    ("fa", "update", (SOME_ID,), dict(salvage_value=1.5), "salvage_value"),
    ("fa", "place_in_service", (SOME_ID, None), {}, "date"),
    ("fa", "dispose", (SOME_ID, 500.0), {}, "proceeds"),
    ("fa", "write_off", (SOME_ID,), dict(notes=1), "notes"),
    ("fa", "get_schedule", (None,), {}, "id"),
]


@pytest.mark.parametrize("api, method, args, kwargs, name", WRONG_STR,
                         ids=["%s.%s-%s" % (c[0], c[1], c[4]) for c in WRONG_STR])
def test_a_value_that_is_not_a_str_is_refused_naming_the_argument(commerce, api, method, args, kwargs, name):
    target = commerce.general_ledger if api == "gl" else commerce.fixed_assets
    with pytest.raises(TypeError) as info:
        getattr(target, method)(*args, **kwargs)
    # The binding layer names the argument in a note on the conversion's own error.
    assert getattr(info.value, "__notes__", []) == ["while processing '%s'" % name]


WRONG_INT = [
    ("gl", "create_period", ("P", "2024", 1, "2024-01-01", "2024-01-31"), {}, "fiscal_year"),
    ("gl", "create_period", ("P", 2024, 1.0, "2024-01-01", "2024-01-31"), {}, "period_number"),
    ("fa", "create", (), desk(useful_life_months="3"), "useful_life_months"),
    ("fa", "list", (), dict(limit=1.0), "limit"),
    ("fa", "list", (), dict(offset="1"), "offset"),
    ("fa", "post_depreciation", (SOME_ID, None), {}, "periods"),
]


@pytest.mark.parametrize("api, method, args, kwargs, name", WRONG_INT,
                         ids=["%s.%s-%s" % (c[0], c[1], c[4]) for c in WRONG_INT])
def test_a_value_that_is_not_an_int_is_refused_naming_the_argument(commerce, api, method, args, kwargs, name):
    target = commerce.general_ledger if api == "gl" else commerce.fixed_assets
    with pytest.raises(TypeError) as info:
        getattr(target, method)(*args, **kwargs)
    assert getattr(info.value, "__notes__", []) == ["while processing '%s'" % name]


OUT_OF_RANGE = "out of range integral type conversion attempted"
# Beyond the platform's long the interpreter's own conversion answers first.
BEYOND_LONG = "Python int too large to convert to C long"


def range_text(value):
    return OUT_OF_RANGE if -2 ** 63 <= value < 2 ** 63 else BEYOND_LONG

SIGNED = [2 ** 31, -2 ** 31 - 1, 2 ** 63, -2 ** 63 - 1, 2 ** 64]
UNSIGNED = [-1, 2 ** 32, 2 ** 63, -2 ** 63 - 1, 2 ** 64]


@pytest.mark.parametrize("value", SIGNED)
@pytest.mark.parametrize("position", [1, 2])
def test_signed_32_bit_arguments_out_of_range(gl, raw, position, value):
    args = ["P", 2024, 1, "2024-01-01", "2024-01-31"]
    args[position] = value
    raises(OverflowError, range_text(value), gl.create_period, *args)
    assert raw.execute("SELECT COUNT(*) FROM gl_periods").fetchone()[0] == 0


@pytest.mark.parametrize("value", UNSIGNED)
@pytest.mark.parametrize("call", [
    lambda fa, v: fa.create(**desk(useful_life_months=v)),
    lambda fa, v: fa.list(limit=v),
    lambda fa, v: fa.list(offset=v),
    lambda fa, v: fa.update(SOME_ID, useful_life_months=v),
    lambda fa, v: fa.post_depreciation(SOME_ID, v),
], ids=["create", "list-limit", "list-offset", "update", "post_depreciation"])
def test_unsigned_32_bit_arguments_out_of_range(fa, call, value):
    raises(OverflowError, range_text(value), call, fa, value)


def test_the_bounds_of_the_integer_ranges_are_accepted(gl, fa):
    assert gl.create_period("P", 2 ** 31 - 1, -2 ** 31, "2024-01-01", "2024-01-31").fiscal_year == 2 ** 31 - 1
    # the life limit of the create operation answers, not the argument extraction
    raises(RuntimeError, "Failed to create fixed asset: Invalid input: useful_life_months - must not exceed 1200",
           fa.create, **desk(useful_life_months=2 ** 32 - 1))
    assert fa.list(limit=2 ** 32 - 1, offset=0) == []


@pytest.mark.parametrize("call, text", [
    (lambda gl, fa: gl.create_account("1", "n"),
     "GeneralLedgerApi.create_account() missing 1 required positional argument: 'account_type'"),
    (lambda gl, fa: gl.create_account("1", "n", "asset", colour="red"),
     "GeneralLedgerApi.create_account() got an unexpected keyword argument 'colour'"),
    (lambda gl, fa: gl.create_account("1", "n", "asset", account_number="2"),
     "GeneralLedgerApi.create_account() got multiple values for argument 'account_number'"),
    (lambda gl, fa: fa.place_in_service(SOME_ID),
     "FixedAssets.place_in_service() missing 1 required positional argument: 'date'"),
    (lambda gl, fa: fa.list(None, None, None, None, None, None, None, None, None),
     "FixedAssets.list() takes from 0 to 8 positional arguments but 9 were given"),
])
def test_binding_failures(gl, fa, call, text):
    raises(TypeError, text, call, gl, fa)


def test_keywords_follow_the_text_signatures(gl, fa):
    account = gl.create_account(account_number="1010", name="Cash", account_type="asset", description=None)
    assert gl.get_account(id=account.id).id == account.id
    assert gl.get_account_by_number(account_number="1010").id == account.id
    period = gl.create_period(period_name="P", fiscal_year=2024, period_number=1, start_date="2024-01-01",
                              end_date="2024-12-31")
    assert gl.open_period(id=period.id).status == "open"
    assert gl.get_trial_balance(as_of_date=None).is_balanced is True
    assert gl.revalue(as_of_date="2024-05-10", base_currency=None).base_currency == "USD"
    asset = fa.create(**desk(in_service_date="2024-01-15"))
    assert fa.get(id=asset.id).id == asset.id
    assert fa.generate_schedule(id=asset.id).asset_id == asset.id
    assert fa.post_depreciation(id=asset.id, periods=1).accumulated_depreciation == "300.00"
    assert fa.dispose(id=asset.id, proceeds="1", date="2024-06-01", notes=None).disposal.disposal_date == "2024-06-01"


# Several bad arguments in one call: the first in the method's parse order is reported.
CREATE_ORDER = [
    (dict(category="car", depreciation_method="linear"), "Invalid fixed asset category"),
    (dict(depreciation_method="linear", acquisition_date="bad"),
     "Invalid depreciation method (expected straight_line, declining_balance, or units_of_production)"),
    (dict(depreciation_method="declining_balance", declining_balance_rate="x", currency="EURO"),
     "Invalid declining_balance_rate decimal"),
    (dict(currency="EURO", acquisition_date="bad"), "Invalid currency code"),
    (dict(acquisition_date="bad", acquisition_cost="x"), "Invalid acquisition_date date (expected YYYY-MM-DD)"),
    (dict(acquisition_cost="x", salvage_value="y"), "Invalid acquisition_cost decimal"),
    (dict(salvage_value="y", in_service_date="bad"), "Invalid salvage_value decimal"),
    (dict(in_service_date="bad", location_id="x"), "Invalid in_service_date date (expected YYYY-MM-DD)"),
    (dict(location_id="x", asset_account_id="x"), "Invalid location_id UUID"),
    (dict(asset_account_id="x", accumulated_depreciation_account_id="x"), "Invalid asset_account_id UUID"),
    (dict(accumulated_depreciation_account_id="x", depreciation_expense_account_id="x"),
     "Invalid accumulated_depreciation_account_id UUID"),
    (dict(depreciation_expense_account_id="x"), "Invalid depreciation_expense_account_id UUID"),
    (dict(depreciation_method="declining_balance"), "declining_balance requires declining_balance_rate"),
    (dict(depreciation_method="Straight_Line"),
     "Invalid depreciation method (expected straight_line, declining_balance, or units_of_production)"),
]


@pytest.mark.parametrize("changes, text", CREATE_ORDER)
def test_create_reports_the_first_bad_argument(fa, raw, changes, text):
    raises(ValueError, text, fa.create, **desk(**changes))
    assert raw.execute("SELECT COUNT(*) FROM fixed_assets").fetchone()[0] == 0


def test_extraction_comes_before_parsing(fa, gl):
    raises(OverflowError, OUT_OF_RANGE, fa.create, **desk(category="car", useful_life_months=-1))
    raises(OverflowError, OUT_OF_RANGE, gl.create_period, "P", 2 ** 31, 1, "bad", "bad")


@pytest.mark.parametrize("call, text", [
    (lambda fa, i: fa.update(i, category="x", salvage_value="y"), "Invalid fixed asset category"),
    (lambda fa, i: fa.update(i, salvage_value="y", in_service_date="z"), "Invalid salvage_value decimal"),
    (lambda fa, i: fa.update(i, in_service_date="z", location_id="q"),
     "Invalid in_service_date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.update("nope", category="x"), "Invalid UUID"),
    (lambda fa, i: fa.list(category="x", status="y"), "Invalid fixed asset category"),
    (lambda fa, i: fa.list(status="active"), "Invalid fixed asset status"),
    (lambda fa, i: fa.list(location_id="q", acquired_from="q"), "Invalid location_id UUID"),
    (lambda fa, i: fa.list(acquired_from="2024-13-01"), "Invalid acquired_from date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.list(acquired_to="x"), "Invalid acquired_to date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.dispose("x", "abc", "bad"), "Invalid UUID"),
    (lambda fa, i: fa.dispose(i, "abc", "bad"), "Invalid proceeds decimal"),
    (lambda fa, i: fa.dispose(i, "1", "2024-13-01"), "Invalid date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.write_off(i, "30/06/2024"), "Invalid date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.place_in_service(i, "2024/01/31"), "Invalid date date (expected YYYY-MM-DD)"),
    (lambda fa, i: fa.get("{" + i + "]"), "Invalid UUID"),
    (lambda fa, i: fa.get("URN:UUID:" + i), "Invalid UUID"),
])
def test_asset_parse_failures(fa, call, text):
    asset = fa.create(**desk(in_service_date="2024-01-15"))
    raises(ValueError, text, call, fa, asset.id)
    assert fa.get(asset.id).updated_at == asset.updated_at


@pytest.mark.parametrize("call, text", [
    (lambda gl: gl.create_period("P", 2024, 1, "2024-01-01", "2024/01/31"),
     "Invalid end_date date (expected YYYY-MM-DD)"),
    (lambda gl: gl.create_period("P", 2024, 1, "2024/01/01", "2024/01/31"),
     "Invalid start_date date (expected YYYY-MM-DD)"),
    (lambda gl: gl.create_period("P", 2024, 1, "2024-02-30", "2024-03-31"),
     "Invalid start_date date (expected YYYY-MM-DD)"),
    (lambda gl: gl.get_account("urn:uuid:" + uuid.uuid4().hex), "Invalid UUID"),
    (lambda gl: gl.get_journal_entry(" " + SOME_ID), "Invalid UUID"),
    (lambda gl: gl.post_journal_entry("x", "me"), "Invalid UUID"),
    (lambda gl: gl.open_period("{" + uuid.uuid4().hex + "}"), "Invalid UUID"),
    (lambda gl: gl.revalue("2024/05/10"), "Invalid date format"),
    (lambda gl: gl.revalue("bad", "XXX"), "Invalid date format"),
    (lambda gl: gl.revalue("2024-05-10", "ISK"), "Invalid base currency code"),
])
def test_ledger_parse_failures(gl, raw, call, text):
    raises(ValueError, text, call, gl)
    assert raw.execute("SELECT COUNT(*) FROM gl_periods").fetchone()[0] == 0
