import datetime
import math

import pytest

import kestrune_embedded as ke
from db_template import seeded_day
from fulfillment_tax_support import RFC3339, make_customer, new_uuid, open_commerce, rows, execute, table_snapshot
from text_signatures import METHODS


def utc_today():
    # Read when a test runs, not when the module is collected: a run that
    # crosses midnight UTC would otherwise compare against yesterday.
    return datetime.datetime.now(datetime.timezone.utc).date()


@pytest.fixture
def env(tmp_path):
    commerce, path = open_commerce(tmp_path)
    return commerce, path


# ---------------------------------------------------------------- surface

def test_tax_classes_have_documented_signatures_and_static_helpers():
    expected = {
        "create_jurisdiction": (METHODS["TaxApi"]["create_jurisdiction"], "Create a tax jurisdiction."),
        "get_jurisdiction": (METHODS["TaxApi"]["get_jurisdiction"], "Get a jurisdiction by ID."),
        "get_jurisdiction_by_code": (METHODS["TaxApi"]["get_jurisdiction_by_code"], "Get a jurisdiction by code."),
        "list_jurisdictions": (METHODS["TaxApi"]["list_jurisdictions"], "List jurisdictions."),
        "create_rate": (METHODS["TaxApi"]["create_rate"], "Create a tax rate."),
        "get_rate": (METHODS["TaxApi"]["get_rate"], "Get a rate by ID."),
        "list_rates": (METHODS["TaxApi"]["list_rates"], "List tax rates."),
        "create_exemption": (METHODS["TaxApi"]["create_exemption"], "Create a tax exemption."),
        "get_exemption": (METHODS["TaxApi"]["get_exemption"], "Get an exemption by ID."),
        "get_customer_exemptions": (METHODS["TaxApi"]["get_customer_exemptions"], "Get exemptions for a customer."),
        "customer_is_exempt": (METHODS["TaxApi"]["customer_is_exempt"], "Check if a customer is tax exempt."),
        "get_settings": (METHODS["TaxApi"]["get_settings"], "Get tax settings."),
        "set_enabled": (METHODS["TaxApi"]["set_enabled"], "Enable or disable tax calculation."),
        "is_enabled": (METHODS["TaxApi"]["is_enabled"], "Check if tax calculation is enabled."),
        "get_us_state_info": (METHODS["TaxApi"]["get_us_state_info"], "Get US state tax information."),
        "get_eu_vat_info": (METHODS["TaxApi"]["get_eu_vat_info"], "Get EU VAT information."),
        "get_canadian_tax_info": (METHODS["TaxApi"]["get_canadian_tax_info"], "Get Canadian tax information."),
        "is_eu_country": (METHODS["TaxApi"]["is_eu_country"], "Check if a country is in the EU."),
    }
    methods = [n for n in dir(ke.TaxApi) if not n.startswith("_")]
    assert sorted(methods) == sorted(expected)
    for name, (sig, doc) in expected.items():
        member = getattr(ke.TaxApi, name)
        assert member.__text_signature__ == sig, name
        assert member.__doc__ == doc, name
    for name in ("get_us_state_info", "get_eu_vat_info", "get_canadian_tax_info", "is_eu_country"):
        assert isinstance(ke.TaxApi.__dict__[name], staticmethod)
    docs = {
        "TaxApi": "Tax operations API.", "TaxJurisdiction": "Tax jurisdiction data.", "TaxRate": "Tax rate data.",
        "TaxExemption": "Tax exemption data.", "TaxSettings": "Tax settings data.",
        "TaxCalculationResult": "Tax calculation result.", "UsStateTaxInfo": "US state tax info.",
        "EuVatInfo": "EU VAT info.", "CanadianTaxInfo": "Canadian tax info.",
    }
    for cls, doc in docs.items():
        assert getattr(ke, cls).__doc__ == doc
    for cls in ("TaxJurisdiction", "TaxRate", "TaxExemption", "TaxSettings", "UsStateTaxInfo"):
        with pytest.raises(TypeError):
            getattr(ke, cls)()


def test_each_read_of_tax_gives_a_new_object_over_the_same_data(env):
    commerce, _ = env
    a, b = commerce.tax, commerce.tax
    assert a is not b and type(a) is ke.TaxApi
    j = a.create_jurisdiction("Zone", "ZZ", "ZZ")
    assert b.get_jurisdiction(j.id).code == "ZZ"


# ---------------------------------------------------------------- seed data

def test_fresh_database_has_the_seeded_tax_rows(env):
    commerce, path = env
    assert rows(path, "SELECT COUNT(*) FROM tax_jurisdictions")[0][0] == 33
    assert rows(path, "SELECT COUNT(*) FROM tax_rates")[0][0] == 34
    assert rows(path, "SELECT COUNT(*) FROM tax_exemptions")[0][0] == 0
    assert rows(path, "SELECT COUNT(*) FROM tax_calculations")[0][0] == 0
    tax = commerce.tax
    ca = tax.get_jurisdiction_by_code("US-CA")
    rates = tax.list_rates(jurisdiction_id=ca.id)
    assert [(r.rate, r.tax_type, r.product_category, r.name) for r in rates] == [(0.0725, "sales_tax", "standard", "California State Tax")]
    assert rates[0].effective_from == seeded_day()
    assert tax.list_rates(jurisdiction_id=tax.get_jurisdiction_by_code("US-OR").id) == []
    assert tax.list_rates(jurisdiction_id=tax.get_jurisdiction_by_code("CA-AB").id) == []
    qc = tax.list_rates(jurisdiction_id=tax.get_jurisdiction_by_code("CA-QC").id)
    assert [(r.tax_type, r.rate, r.is_compound) for r in qc] == [("qst", 0.09975, True)]
    assert tax.get_jurisdiction_by_code("US-TX").parent_id == tax.get_jurisdiction_by_code("US").id
    assert tax.get_jurisdiction_by_code("CA-ON").parent_id == tax.get_jurisdiction_by_code("CA").id
    assert tax.get_jurisdiction_by_code("DE").parent_id is None
    # stored rate text keeps its trailing zeros
    assert rows(path, "SELECT rate FROM tax_rates WHERE name = 'Florida State Tax'") == [("0.0600",)]


def test_seeded_ids_are_hyphenated_and_reachable_by_id_as_parent_and_as_rate_jurisdiction(env):
    commerce, path = env
    tax = commerce.tax
    ids = [r[0] for r in rows(path, "SELECT id FROM tax_jurisdictions")] + [r[0] for r in rows(path, "SELECT id FROM tax_rates")]
    assert all(len(i) == 36 and i == i.lower() and i.count("-") == 4 for i in ids)
    us = tax.get_jurisdiction_by_code("US")
    assert tax.get_jurisdiction(us.id).code == "US"
    seeded_rate = tax.list_rates(jurisdiction_id=tax.get_jurisdiction_by_code("DE").id, product_category="reduced")[0]
    assert tax.get_rate(seeded_rate.id).name == "Germany Reduced VAT"
    county = tax.create_jurisdiction("Los Angeles", "US-CA-LA", "US", parent_id=tax.get_jurisdiction_by_code("US-CA").id, level="county", state_code="CA")
    assert county.parent_id == tax.get_jurisdiction_by_code("US-CA").id
    extra = tax.create_rate(us.id, 0.01, "Federal Surcharge", utc_today().isoformat())
    assert extra.jurisdiction_id == us.id


# ---------------------------------------------------------------- jurisdictions

def test_created_jurisdiction_reads_back_with_defaults(env):
    commerce, path = env
    j = commerce.tax.create_jurisdiction("Springfield", "US-IL-SPR", "US", level="CITY", state_code="IL", city="Springfield")
    assert (j.name, j.code, j.level, j.country_code, j.state_code, j.county, j.city) == ("Springfield", "US-IL-SPR", "city", "US", "IL", None, "Springfield")
    assert j.postal_codes == [] and j.active is True and j.parent_id is None
    assert j.created_at == j.updated_at and RFC3339.match(j.created_at)
    assert rows(path, "SELECT postal_codes, level FROM tax_jurisdictions WHERE id = ?", (j.id,)) == [("[]", "city")]
    k = commerce.tax.create_jurisdiction("Zip", "ZP", "ZP", postal_codes=("10001", "10002"), level="galaxy", parent_id="not-a-uuid")
    assert k.postal_codes == ["10001", "10002"] and k.level == "country" and k.parent_id is None
    assert rows(path, "SELECT postal_codes FROM tax_jurisdictions WHERE id = ?", (k.id,)) == [('["10001","10002"]',)]


@pytest.mark.parametrize("kwargs, message", [
    ({"code": "US"}, "Failed to create jurisdiction: Conflict: UNIQUE constraint failed: tax_jurisdictions.code"),
    ({"code": "NEW", "parent_id": "7f1e8a52-3a55-4b7c-9d25-0a9f7c6a1e11"}, "Failed to create jurisdiction: Validation error: FOREIGN KEY constraint failed"),
])
def test_refused_jurisdiction_leaves_the_table_unchanged(env, kwargs, message):
    commerce, path = env
    before = table_snapshot(path, "tax_jurisdictions")
    with pytest.raises(RuntimeError) as err:
        commerce.tax.create_jurisdiction("Dup", country_code="US", **kwargs)
    assert str(err.value) == message
    assert table_snapshot(path, "tax_jurisdictions") == before


def test_jurisdiction_lookups_and_lists(env):
    commerce, _ = env
    tax = commerce.tax
    assert tax.get_jurisdiction_by_code("us") is None
    assert tax.get_jurisdiction(new_uuid()) is None
    with pytest.raises(ValueError) as err:
        tax.get_jurisdiction("nope")
    assert str(err.value) == "Invalid UUID"
    states = tax.list_jurisdictions(level="state")
    assert len(states) == 23 and all(j.level == "state" for j in states)
    # an unknown level text filters on country
    countries = tax.list_jurisdictions(level="province")
    assert sorted(j.code for j in countries) == sorted(["US", "DE", "FR", "GB", "IT", "ES", "NL", "IE", "SE", "CA"])
    us = tax.list_jurisdictions(country_code="US")
    assert us[0].code == "US" and len(us) == 16
    assert [j.code for j in tax.list_jurisdictions(country_code="CA", state_code="QC")] == ["CA-QC"]
    everything = tax.list_jurisdictions()
    assert len(everything) == 33
    assert [j.country_code for j in everything] == sorted(j.country_code for j in everything)


def test_jurisdiction_rows_with_odd_stored_values(env):
    commerce, path = env
    j = commerce.tax.create_jurisdiction("Odd", "OD", "OD")
    execute(path, "UPDATE tax_jurisdictions SET level = 'COUNTY', parent_id = '' WHERE id = ?", (j.id,), foreign_keys=False)
    back = commerce.tax.get_jurisdiction(j.id)
    assert back.level == "county" and back.parent_id is None
    execute(path, "UPDATE tax_jurisdictions SET level = 'province' WHERE id = ?", (j.id,))
    with pytest.raises(RuntimeError) as err:
        commerce.tax.get_jurisdiction(j.id)
    assert str(err.value) == ("Failed to get jurisdiction: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::tax::JurisdictionLevel for tax_jurisdiction.level: 'province' - Unknown jurisdiction level: province")
    with pytest.raises(RuntimeError) as err:
        commerce.tax.list_jurisdictions()
    assert str(err.value).startswith("Failed to list jurisdictions: Database error: ")


# ---------------------------------------------------------------- rates

def test_created_rate_reads_back_with_defaults_and_lenient_enums(env):
    commerce, path = env
    tax = commerce.tax
    us = tax.get_jurisdiction_by_code("US").id
    r = tax.create_rate(us, 0.05, "Test", "2024-01-01", tax_type="VAT", product_category="Digital", effective_to="not a date")
    assert (r.jurisdiction_id, r.tax_type, r.product_category, r.rate, r.name) == (us, "vat", "digital", 0.05, "Test")
    assert (r.description, r.is_compound, r.priority, r.effective_from, r.effective_to, r.active) == (None, False, 0, "2024-01-01", None, True)
    assert isinstance(r.rate, float) and not hasattr(r, "rate_exact")
    assert r.created_at == r.updated_at and RFC3339.match(r.created_at)
    s = tax.create_rate(us, 2, "Int rate", "2024-01-01", tax_type="excise", product_category="snacks", is_compound=True, priority=-3, description="d", effective_to="2024-12-31")
    assert (s.tax_type, s.product_category, s.rate, s.is_compound, s.priority, s.effective_to, s.description) == ("sales_tax", "standard", 2.0, True, -3, "2024-12-31", "d")
    stored = rows(path, "SELECT threshold_min, threshold_max, fixed_amount, is_compound FROM tax_rates WHERE id = ?", (s.id,))
    assert stored == [(None, None, None, 1)]


@pytest.mark.parametrize("args, exc, message", [
    (("bad", 0.1, "N", "2024-01-01"), ValueError, "Invalid jurisdiction UUID"),
    (("bad", 0.1, "N", "zzzz"), ValueError, "Invalid jurisdiction UUID"),
    ((None, 0.1, "N", "abcd"), RuntimeError, "Invalid date format: input contains invalid characters"),
    ((None, 0.1, "N", "2024-02-30"), RuntimeError, "Invalid date format: input is out of range"),
    ((None, 0.1, "N", "2024-01"), RuntimeError, "Invalid date format: premature end of input"),
    ((None, 0.1, "N", "2024-01-01x"), RuntimeError, "Invalid date format: trailing input"),
    ((None, math.nan, "N", "2024-01-01"), ValueError, "Invalid rate: expected a finite decimal value"),
    ((None, math.inf, "N", "2024-01-01"), ValueError, "Invalid rate: expected a finite decimal value"),
])
def test_create_rate_argument_errors_write_nothing(env, args, exc, message):
    commerce, path = env
    tax = commerce.tax
    jid = args[0] if args[0] is not None else tax.get_jurisdiction_by_code("US").id
    before = table_snapshot(path, "tax_rates")
    with pytest.raises(exc) as err:
        tax.create_rate(jid, *args[1:])
    assert str(err.value) == message
    assert table_snapshot(path, "tax_rates") == before


def test_create_rate_for_unknown_jurisdiction_is_refused_by_the_foreign_key(env):
    commerce, path = env
    before = table_snapshot(path, "tax_rates")
    with pytest.raises(RuntimeError) as err:
        commerce.tax.create_rate(new_uuid(), 0.1, "N", "2024-01-01")
    assert str(err.value) == "Failed to create rate: Validation error: FOREIGN KEY constraint failed"
    assert table_snapshot(path, "tax_rates") == before


def test_create_rate_argument_types(env):
    commerce, _ = env
    tax = commerce.tax
    us = tax.get_jurisdiction_by_code("US").id
    with pytest.raises(OverflowError):
        tax.create_rate(us, 0.1, "N", "2024-01-01", priority=2**31)
    with pytest.raises(TypeError):
        tax.create_rate(us, "0.1", "N", "2024-01-01")
    with pytest.raises(TypeError):
        tax.create_rate(us, 0.1, "N", "2024-01-01", is_compound=1)
    with pytest.raises(TypeError):
        tax.create_rate(us, 0.1, "N")


def test_list_rates_filters(env):
    commerce, path = env
    tax = commerce.tax
    vat = tax.list_rates(tax_type="vat")
    assert len(vat) == 16 and all(r.tax_type == "vat" for r in vat)
    assert len(tax.list_rates(tax_type="VAT", product_category="reduced")) == 8
    # an id that is not a UUID is dropped: all rates come back
    assert len(tax.list_rates(jurisdiction_id="not-a-uuid")) == 34
    everything = tax.list_rates()
    assert [(r.priority, r.name) for r in everything] == sorted((r.priority, r.name) for r in everything)
    de = tax.get_jurisdiction_by_code("DE").id
    off = tax.create_rate(de, 0.3, "Off", "2020-01-01")
    execute(path, "UPDATE tax_rates SET active = 0 WHERE id = ?", (off.id,))
    assert off.id in [r.id for r in tax.list_rates(jurisdiction_id=de)]
    assert off.id not in [r.id for r in tax.list_rates(jurisdiction_id=de, active_only=True)]
    with pytest.raises(TypeError):
        tax.list_rates(active_only=1)


def test_rate_rows_with_odd_stored_values(env):
    commerce, path = env
    tax = commerce.tax
    r = tax.create_rate(tax.get_jurisdiction_by_code("US").id, 0.1, "Odd", "2024-01-01")
    execute(path, "UPDATE tax_rates SET tax_type = 'VAT', rate = '0.0600' WHERE id = ?", (r.id,))
    back = tax.get_rate(r.id)
    assert back.tax_type == "vat" and back.rate == 0.06
    execute(path, "UPDATE tax_rates SET tax_type = 'excise' WHERE id = ?", (r.id,))
    with pytest.raises(RuntimeError) as err:
        tax.get_rate(r.id)
    assert str(err.value) == ("Failed to get rate: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::tax::TaxType for tax_rate.tax_type: 'excise' - Matching variant not found")
    with pytest.raises(RuntimeError) as err:
        tax.list_rates()
    assert str(err.value).startswith("Failed to list rates: Database error: ")
    assert tax.get_rate(new_uuid()) is None
    with pytest.raises(ValueError) as err:
        tax.get_rate("x")
    assert str(err.value) == "Invalid UUID"


# ---------------------------------------------------------------- exemptions

def test_created_exemption_reads_back(env):
    commerce, path = env
    tax = commerce.tax
    cust = make_customer(commerce)
    j1 = tax.get_jurisdiction_by_code("US-CA").id
    e = tax.create_exemption(cust, "NonProfit", "2024-01-01", jurisdiction_ids=[j1, "garbage"], exempt_categories=["Food", "weird", "digital"],
                             certificate_number="C-1", issuing_authority="IRS", expires_at="never", notes="n")
    assert e.exemption_type == "nonprofit"
    assert rows(path, "SELECT exemption_type, jurisdiction_ids, exempt_categories, verified, active, verified_at FROM tax_exemptions WHERE id = ?", (e.id,)) == [
        ("non_profit", f'["{j1}"]', '["food","standard","digital"]', 0, 1, None)]
    assert (e.customer_id, e.jurisdiction_ids, e.exempt_categories, e.effective_from, e.expires_at) == (cust, [j1], ["food", "standard", "digital"], "2024-01-01", None)
    assert (e.certificate_number, e.issuing_authority, e.notes, e.verified, e.active) == ("C-1", "IRS", "n", False, True)
    assert e.created_at == e.updated_at and RFC3339.match(e.created_at)
    assert not hasattr(e, "verified_at")
    assert tax.get_exemption(e.id).id == e.id
    assert tax.get_exemption(new_uuid()) is None


@pytest.mark.parametrize("given, shown", [
    ("NONPROFIT", "nonprofit"), ("non_profit", "nonprofit"), ("non-profit", "other"), ("Resale", "resale"),
    ("diplomatic", "diplomatic"), ("whatever", "other"),
])
def test_exemption_type_lenient_parser(env, given, shown):
    commerce, _ = env
    e = commerce.tax.create_exemption(make_customer(commerce), given, "2024-01-01")
    assert e.exemption_type == shown


@pytest.mark.parametrize("args, exc, message", [
    (("bad", "resale", "2024-01-01"), ValueError, "Invalid customer UUID"),
    (("bad", "resale", "bad"), ValueError, "Invalid customer UUID"),
    ((None, "resale", "01/02/2024"), RuntimeError, "Invalid date format: input contains invalid characters"),
])
def test_create_exemption_argument_errors_write_nothing(env, args, exc, message):
    commerce, path = env
    cust = make_customer(commerce)
    with pytest.raises(exc) as err:
        commerce.tax.create_exemption(args[0] or cust, *args[1:])
    assert str(err.value) == message
    assert rows(path, "SELECT COUNT(*) FROM tax_exemptions") == [(0,)]


def test_create_exemption_refusals(env):
    commerce, path = env
    with pytest.raises(RuntimeError) as err:
        commerce.tax.create_exemption(new_uuid(), "resale", "2024-01-01")
    assert str(err.value) == "Failed to create exemption: Validation error: FOREIGN KEY constraint failed"
    with pytest.raises(TypeError):
        commerce.tax.create_exemption(make_customer(commerce), "resale", "2024-01-01", jurisdiction_ids=new_uuid())
    assert rows(path, "SELECT COUNT(*) FROM tax_exemptions") == [(0,)]


def test_exemptions_in_force_today(env):
    commerce, path = env
    tax = commerce.tax
    day = datetime.timedelta(days=1)
    today = utc_today()
    cust = make_customer(commerce)
    assert tax.customer_is_exempt(cust) is False
    assert tax.get_customer_exemptions(cust) == []
    tax.create_exemption(cust, "resale", (today - 10 * day).isoformat(), expires_at=(today - day).isoformat())
    tax.create_exemption(cust, "resale", (today + day).isoformat())
    inactive = tax.create_exemption(cust, "resale", (today - day).isoformat())
    execute(path, "UPDATE tax_exemptions SET active = 0 WHERE id = ?", (inactive.id,))
    assert tax.customer_is_exempt(cust) is False
    assert tax.get_exemption(inactive.id).active is False
    today_last = tax.create_exemption(cust, "export", (today - day).isoformat(), expires_at=today.isoformat())
    assert tax.customer_is_exempt(cust) is True
    assert [e.id for e in tax.get_customer_exemptions(cust)] == [today_last.id]
    assert tax.customer_is_exempt(new_uuid()) is False
    for method in (tax.customer_is_exempt, tax.get_customer_exemptions, tax.get_exemption):
        with pytest.raises(ValueError) as err:
            method("nope")
        assert str(err.value) == "Invalid UUID"


def test_exemption_with_unknown_stored_type_fails_the_read(env):
    commerce, path = env
    e = commerce.tax.create_exemption(make_customer(commerce), "resale", "2024-01-01")
    execute(path, "UPDATE tax_exemptions SET exemption_type = 'NON-PROFIT', expires_at = '' WHERE id = ?", (e.id,))
    back = commerce.tax.get_exemption(e.id)
    assert back.exemption_type == "nonprofit" and back.expires_at is None
    execute(path, "UPDATE tax_exemptions SET exemption_type = 'charity', expires_at = NULL WHERE id = ?", (e.id,))
    with pytest.raises(RuntimeError) as err:
        commerce.tax.get_exemption(e.id)
    assert str(err.value) == ("Failed to get exemption: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::tax::ExemptionType for tax_exemption.exemption_type: 'charity' - Unknown exemption type: charity")
    with pytest.raises(RuntimeError) as err:
        commerce.tax.customer_is_exempt(e.customer_id)
    assert str(err.value).startswith("Failed to check exemption: Database error: ")


# ---------------------------------------------------------------- settings

def test_settings_of_a_fresh_database(env):
    commerce, _ = env
    s = commerce.tax.get_settings()
    assert (s.id, s.enabled, s.calculation_method, s.compound_method, s.tax_shipping, s.tax_handling, s.tax_gift_wrap,
            s.default_product_category, s.rounding_mode, s.decimal_places, s.validate_addresses, s.tax_provider) == (
        "00000000-0000-0000-0000-000000000000", True, "exclusive", "combined", True, True, True, "standard", "half_up", 2, False, None)
    assert not hasattr(s, "origin_address") and not hasattr(s, "provider_credentials")
    assert commerce.tax.is_enabled() is True


def test_set_enabled_rewrites_the_row_and_keeps_other_settings(env):
    commerce, path = env
    execute(path, "UPDATE tax_settings SET compound_method = 'Compound', calculation_method = 'INCLUSIVE', provider_credentials = 'secret',"
                  " origin_address = '{\"country\":\"US\",\"planet\":\"earth\"}'")
    s = commerce.tax.set_enabled(False)
    assert (s.enabled, s.compound_method, s.calculation_method) == (False, "compound", "inclusive")
    assert commerce.tax.is_enabled() is False
    stored = rows(path, "SELECT compound_method, calculation_method, provider_credentials, origin_address, enabled FROM tax_settings")
    assert stored[0][:3] == ("compound", "inclusive", "secret") and stored[0][4] == 0
    import json
    assert json.loads(stored[0][3]) == {"line1": None, "line2": None, "city": None, "state": None, "postal_code": None, "country": "US"}
    assert list(json.loads(stored[0][3])) == ["line1", "line2", "city", "state", "postal_code", "country"]
    with pytest.raises(TypeError):
        commerce.tax.set_enabled(1)


def test_missing_settings_row_gives_defaults_and_is_recreated(env):
    commerce, path = env
    execute(path, "DELETE FROM tax_settings")
    a, b = commerce.tax.get_settings(), commerce.tax.get_settings()
    assert a.id != b.id and a.id != "00000000-0000-0000-0000-000000000000" and a.enabled is True
    assert commerce.tax.is_enabled() is True
    s = commerce.tax.set_enabled(False)
    assert s.id == "00000000-0000-0000-0000-000000000000" and s.enabled is False
    assert rows(path, "SELECT id, enabled FROM tax_settings") == [("default", 0)]


def test_unreadable_settings_row_raises_with_each_method_prefix(env):
    commerce, path = env
    execute(path, "UPDATE tax_settings SET calculation_method = 'incl'")
    tail = ("Database error: Conversion error from type Text at index: 0, Invalid kestrune_core::models::tax::TaxCalculationMethod "
            "for tax_settings.calculation_method: 'incl' - Matching variant not found")
    for method, prefix, args in ((commerce.tax.get_settings, "Failed to get settings: ", ()),
                                 (commerce.tax.is_enabled, "Failed to check settings: ", ()),
                                 (commerce.tax.set_enabled, "Failed to update settings: ", (True,))):
        with pytest.raises(RuntimeError) as err:
            method(*args)
        assert str(err.value) == prefix + tail
    assert rows(path, "SELECT calculation_method FROM tax_settings") == [("incl",)]


# ---------------------------------------------------------------- regional tables

US = {
    "AL": ("Alabama", 0.04, True, False, True, True, True, True), "AK": ("Alaska", 0.0, True, False, False, False, False, False),
    "AZ": ("Arizona", 0.056, True, True, True, True, False, True), "CA": ("California", 0.0725, True, True, False, True, False, False),
    "CO": ("Colorado", 0.029, True, False, True, True, False, True), "DE": ("Delaware", 0.0, False, False, False, False, False, False),
    "FL": ("Florida", 0.06, True, False, True, True, False, True), "MT": ("Montana", 0.0, False, False, False, False, False, False),
    "NH": ("New Hampshire", 0.0, False, False, False, False, False, False), "NY": ("New York", 0.04, True, False, True, False, False, True),
    "OR": ("Oregon", 0.0, False, False, False, False, False, False), "TX": ("Texas", 0.0625, True, True, True, True, False, True),
    "WA": ("Washington", 0.065, True, False, True, True, False, True),
}
EU = {
    "AT": ("Austria", 0.20, 0.10, None, 0.13), "BE": ("Belgium", 0.21, 0.12, 0.06, 0.12), "DE": ("Germany", 0.19, 0.07, None, None),
    "ES": ("Spain", 0.21, 0.10, 0.04, None), "FR": ("France", 0.20, 0.10, 0.055, None), "GB": ("United Kingdom", 0.20, 0.05, None, None),
    "IE": ("Ireland", 0.23, 0.135, 0.048, 0.135), "IT": ("Italy", 0.22, 0.10, 0.04, None), "NL": ("Netherlands", 0.21, 0.09, None, None),
    "SE": ("Sweden", 0.25, 0.12, 0.06, None),
}
CANADA = {
    "AB": ("Alberta", 0.05, None, None, None, 0.05), "BC": ("British Columbia", 0.05, 0.07, None, None, 0.12),
    "ON": ("Ontario", 0.0, None, 0.13, None, 0.13), "QC": ("Quebec", 0.05, None, None, 0.09975, 0.14975),
    "SK": ("Saskatchewan", 0.05, 0.06, None, None, 0.11), "MB": ("Manitoba", 0.05, 0.07, None, None, 0.12),
    "NS": ("Nova Scotia", 0.0, None, 0.15, None, 0.15), "NB": ("New Brunswick", 0.0, None, 0.15, None, 0.15),
}
EU_MEMBERS = "AT BE BG HR CY CZ DK EE FI FR DE GR HU IE IT LV LT LU MT NL PL PT RO SK SI ES SE".split()


@pytest.mark.parametrize("code", sorted(US))
def test_us_state_table(code):
    info = ke.TaxApi.get_us_state_info(code.lower())
    assert type(info) is ke.UsStateTaxInfo
    assert (info.state_code, info.state_name, info.state_rate, info.has_local_taxes, info.origin_based, info.tax_shipping,
            info.tax_clothing, info.tax_food, info.tax_digital) == (code, *US[code])
    assert type(info.state_rate) is float


@pytest.mark.parametrize("code", sorted(EU))
def test_eu_vat_table(code):
    info = ke.TaxApi.get_eu_vat_info(code.capitalize())
    assert (info.country_code, info.country_name, info.standard_rate, info.reduced_rate, info.super_reduced_rate, info.parking_rate) == (code, *EU[code])


@pytest.mark.parametrize("code", sorted(CANADA))
def test_canadian_table(code, tmp_path):
    commerce, _ = open_commerce(tmp_path)
    info = commerce.tax.get_canadian_tax_info(province_code=code.lower())
    assert (info.province_code, info.province_name, info.gst_rate, info.pst_rate, info.hst_rate, info.qst_rate, info.total_rate) == (code, *CANADA[code])


@pytest.mark.parametrize("method, code", [
    ("get_us_state_info", "IL"), ("get_us_state_info", " CA"), ("get_us_state_info", ""), ("get_us_state_info", "CAL"),
    ("get_eu_vat_info", "PL"), ("get_eu_vat_info", "GBR"), ("get_canadian_tax_info", "YT"), ("get_canadian_tax_info", "Q"),
])
def test_regional_lookups_without_a_row_give_none(method, code):
    assert getattr(ke.TaxApi, method)(code) is None


def test_eu_membership_list():
    for code in EU_MEMBERS:
        assert ke.TaxApi.is_eu_country(code.lower()) is True
    for code in ("GB", "EL", "DEU", "", " DE", "CH", "NO"):
        assert ke.TaxApi.is_eu_country(code) is False
    for method, name in (("get_us_state_info", "state_code"), ("get_eu_vat_info", "country_code"),
                         ("get_canadian_tax_info", "province_code"), ("is_eu_country", "country_code")):
        with pytest.raises(TypeError) as err:
            getattr(ke.TaxApi, method)(5)
        assert name in str(err.value) + "".join(getattr(err.value, "__notes__", []))
