import datetime

import pytest

import uuid


def new_id():
    return str(uuid.uuid4())


def day(offset):
    return (datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=offset)).isoformat()


def test_create_and_read_exemptions(commerce, raw, make_customer):
    tax = commerce.tax
    cid = make_customer()
    j1, j2 = new_id(), new_id()
    x = tax.create_exemption(cid, "NonProfit", day(-5), certificate_number="C-1", issuing_authority="IRS",
                             jurisdiction_ids=[j1, "garbage", j2], exempt_categories=["FOOD", "what", "clothing"],
                             expires_at="not a date", notes="n")
    assert x.exemption_type == "nonprofit"
    assert x.jurisdiction_ids == [j1, j2]
    assert x.exempt_categories == ["food", "standard", "clothing"]
    assert (x.expires_at, x.verified, x.active, x.certificate_number, x.notes) == (None, False, True, "C-1", "n")
    assert x.created_at == x.updated_at
    stored = raw.execute("SELECT exemption_type, jurisdiction_ids FROM tax_exemptions WHERE id = ?", (x.id,)).fetchone()
    assert stored == ("non_profit", '["%s","%s"]' % (j1, j2))
    assert tax.get_exemption(x.id).id == x.id
    assert tax.get_exemption(new_id()) is None
    assert tax.create_exemption(cid, "non-profit", day(0)).exemption_type == "other"
    assert tax.create_exemption(cid, "GOVERNMENT", day(0)).exemption_type == "government"


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda t, c: t.create_exemption("nope", "resale", "2024-01-01"), ValueError, "Invalid customer UUID"),
        (lambda t, c: t.create_exemption(c, "resale", "1/1/2024"), RuntimeError,
         "Invalid date format: input contains invalid characters"),
        (lambda t, c: t.create_exemption(new_id(), "resale", "2024-01-01"), RuntimeError,
         "Failed to create exemption: Validation error: FOREIGN KEY constraint failed"),
        (lambda t, c: t.get_exemption("x"), ValueError, "Invalid UUID"),
        (lambda t, c: t.get_customer_exemptions("x"), ValueError, "Invalid UUID"),
        (lambda t, c: t.customer_is_exempt("x"), ValueError, "Invalid UUID"),
    ],
)
def test_exemption_errors(commerce, make_customer, call, exc, text):
    cid = make_customer()
    with pytest.raises(exc) as e:
        call(commerce.tax, cid)
    assert str(e.value) == text
    with pytest.raises(TypeError):
        commerce.tax.create_exemption(cid, "resale", "2024-01-01", jurisdiction_ids=new_id())


@pytest.mark.parametrize(
    "effective_from, expires_at, active, exempt",
    [
        (-5, 0, 1, True),       # expires today: still in force
        (-5, -1, 1, False),     # expired yesterday
        (1, None, 1, False),    # starts tomorrow
        (-5, None, 0, False),   # inactive
        (0, None, 1, True),     # starts today, no end
    ],
)
def test_exemptions_in_force_today(commerce, raw, make_customer, effective_from, expires_at, active, exempt):
    tax = commerce.tax
    cid = make_customer()
    x = tax.create_exemption(cid, "resale", day(effective_from),
                             expires_at=None if expires_at is None else day(expires_at))
    raw.execute("UPDATE tax_exemptions SET active = ? WHERE id = ?", (active, x.id))
    assert tax.customer_is_exempt(cid) is exempt
    assert [e.id for e in tax.get_customer_exemptions(cid)] == ([x.id] if exempt else [])
    assert tax.get_exemption(x.id) is not None


def test_unknown_customer_is_not_exempt(commerce):
    assert commerce.tax.customer_is_exempt(new_id()) is False
    assert commerce.tax.get_customer_exemptions(new_id()) == []


def test_settings_defaults_and_switch(commerce, raw):
    tax = commerce.tax
    s = tax.get_settings()
    assert (s.id, s.enabled, s.calculation_method, s.compound_method) == (
        "00000000-0000-0000-0000-000000000000", True, "exclusive", "combined")
    assert (s.tax_shipping, s.tax_handling, s.tax_gift_wrap, s.default_product_category) == (True, True, True, "standard")
    assert (s.rounding_mode, s.decimal_places, s.validate_addresses, s.tax_provider) == ("half_up", 2, False, None)
    assert not hasattr(s, "provider_credentials") and not hasattr(s, "origin_address")

    raw.execute("UPDATE tax_settings SET compound_method = 'Compound', updated_at = '2020-01-01 00:00:00', "
                "origin_address = '{\"country\":\"US\",\"zip\":\"1\"}', provider_credentials = 'secret'")
    created = tax.get_settings().created_at
    off = tax.set_enabled(False)
    assert off.enabled is False and tax.is_enabled() is False
    assert off.compound_method == "compound" and off.created_at == created
    assert off.updated_at > "2020-01-01T00:00:00+00:00"
    row = raw.execute("SELECT compound_method, origin_address, provider_credentials FROM tax_settings").fetchone()
    assert row == ("compound",
                   '{"line1":null,"line2":null,"city":null,"state":null,"postal_code":null,"country":"US"}',
                   "secret")
    assert tax.set_enabled(True).enabled is True
    with pytest.raises(TypeError):
        tax.set_enabled(1)


def test_missing_settings_row(commerce, raw):
    tax = commerce.tax
    raw.execute("DELETE FROM tax_settings")
    a, b = tax.get_settings(), tax.get_settings()
    assert a.id != b.id and a.id != "00000000-0000-0000-0000-000000000000"
    assert tax.is_enabled() is True
    s = tax.set_enabled(False)
    assert s.id == "00000000-0000-0000-0000-000000000000" and s.enabled is False


def test_unreadable_settings_row(commerce, raw):
    raw.execute("UPDATE tax_settings SET calculation_method = 'INCLUSIVE'")
    assert commerce.tax.get_settings().calculation_method == "inclusive"
    raw.execute("UPDATE tax_settings SET calculation_method = 'incl'")
    with pytest.raises(RuntimeError) as e:
        commerce.tax.get_settings()
    assert str(e.value) == (
        "Failed to get settings: Database error: Conversion error from type Text at index: 0, Invalid "
        "kestrune_core::models::tax::TaxCalculationMethod for tax_settings.calculation_method: 'incl' - "
        "Matching variant not found")
    with pytest.raises(RuntimeError) as e:
        commerce.tax.is_enabled()
    assert str(e.value).startswith("Failed to check settings: Database error: ")
    with pytest.raises(RuntimeError) as e:
        commerce.tax.set_enabled(True)
    assert str(e.value).startswith("Failed to update settings: Database error: ")
