"""Black-box checks of the currency operations: rates, conversion, settings and formatting."""
import math
import re
import types
import uuid

import pytest

import kestrune_embedded as ke
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)
from text_signatures import CONSTRUCTORS as CONSTRUCTOR_SIGNATURES, METHODS as SIGNATURES

NIL = "00000000-0000-0000-0000-000000000000"
WHOLE_SECOND = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\+00:00$")
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")

METHODS = [
    ("get_rate", SIGNATURES["CurrencyOperations"]["get_rate"], "Get exchange rate between two currencies."),
    ("get_rates_for", SIGNATURES["CurrencyOperations"]["get_rates_for"], "Get all exchange rates for a base currency."),
    ("list_rates", SIGNATURES["CurrencyOperations"]["list_rates"], "List exchange rates with optional filtering."),
    ("set_rate", SIGNATURES["CurrencyOperations"]["set_rate"], "Set an exchange rate."),
    ("set_rates", SIGNATURES["CurrencyOperations"]["set_rates"], "Set multiple exchange rates."),
    ("delete_rate", SIGNATURES["CurrencyOperations"]["delete_rate"], "Delete an exchange rate by ID."),
    ("convert", SIGNATURES["CurrencyOperations"]["convert"], "Convert an amount from one currency to another."),
    ("get_settings", SIGNATURES["CurrencyOperations"]["get_settings"], "Get store currency settings."),
    ("update_settings", SIGNATURES["CurrencyOperations"]["update_settings"], "Update store currency settings."),
    ("set_base_currency", SIGNATURES["CurrencyOperations"]["set_base_currency"], "Set the store's base currency."),
    ("enable_currencies", SIGNATURES["CurrencyOperations"]["enable_currencies"], "Enable currencies for the store."),
    ("is_enabled", SIGNATURES["CurrencyOperations"]["is_enabled"], "Check if a currency is enabled for the store."),
    ("base_currency", SIGNATURES["CurrencyOperations"]["base_currency"], "Get the store's base currency code."),
    ("enabled_currencies", SIGNATURES["CurrencyOperations"]["enabled_currencies"], "Get enabled currency codes."),
    ("format", SIGNATURES["CurrencyOperations"]["format"], "Format an amount with currency symbol."),
]


def attribute_names(cls):
    return [k for k, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType)]


def test_methods_signatures_docs():
    assert [k for k in vars(ke.CurrencyOperations) if not k.startswith("__")] == [m[0] for m in METHODS]
    for name, sig, doc in METHODS:
        method = getattr(ke.CurrencyOperations, name)
        assert method.__text_signature__ == sig, name
        assert method.__doc__ == doc, name
    assert ke.CurrencyOperations.__doc__ == "Currency and exchange rate operations."


def test_record_classes():
    assert attribute_names(ke.ExchangeRate) == [
        "id", "base_currency", "quote_currency", "rate", "source", "rate_at", "created_at", "updated_at"]
    assert attribute_names(ke.ConversionResult) == [
        "original_amount", "original_currency", "converted_amount", "target_currency", "rate", "inverse_rate", "rate_at"]
    assert attribute_names(ke.StoreCurrencySettings) == [
        "base_currency", "enabled_currencies", "auto_convert", "rounding_mode"]
    assert attribute_names(ke.SetExchangeRateInput) == ["base_currency", "quote_currency", "rate", "source"]
    assert ke.ExchangeRate.__doc__ == "Exchange rate between currencies."
    assert ke.ConversionResult.__doc__ == "Result of a currency conversion."
    assert ke.StoreCurrencySettings.__doc__ == "Store currency settings."
    assert ke.SetExchangeRateInput.__text_signature__ == CONSTRUCTOR_SIGNATURES["SetExchangeRateInput"]


def test_seeded_rate(com):
    r = com.currency.get_rate("usd", "eur")
    assert (r.base_currency, r.quote_currency, r.rate, r.source) == ("USD", "EUR", 0.92, "seed")
    assert str(uuid.UUID(r.id)) == r.id
    assert WHOLE_SECOND.match(r.rate_at) and WHOLE_SECOND.match(r.created_at) and WHOLE_SECOND.match(r.updated_at)
    with pytest.raises(AttributeError):
        r.rate = 1.0


def test_identity_inverse_and_missing(com):
    i = com.currency.get_rate("EUR", "eur")
    assert (i.id, i.rate, i.source, i.base_currency) == (NIL, 1.0, "identity", "EUR")
    assert INSTANT.match(i.rate_at)
    usd_jpy = com.currency.get_rate("USD", "JPY")
    inv = com.currency.get_rate("JPY", "USD")
    assert (inv.base_currency, inv.quote_currency, inv.source) == ("JPY", "USD", "inverse:seed")
    assert inv.rate_at == usd_jpy.rate_at
    assert inv.id != com.currency.get_rate("JPY", "USD").id
    assert com.currency.get_rate("SEK", "NOK") is None


def test_currency_parsing(com):
    assert com.currency.get_rate("usdt", "usd") is None
    assert com.currency.get_rate("ſek", "ıNR") is None  # long s and dotless i upper-case to S and I
    for bad in ("XAU", "USD ", "", "EURO"):
        with pytest.raises(ValueError) as err:
            com.currency.get_rate(bad, "USD")
        assert str(err.value) == f"Invalid currency code '{bad}': Unknown currency code: {bad}"
    with pytest.raises(ValueError) as err:
        com.currency.get_rate("USD", "xau")
    assert str(err.value) == "Invalid currency code 'xau': Unknown currency code: xau"
    with pytest.raises(TypeError) as err:
        com.currency.get_rate("USD", 5)
    assert "while processing 'to_currency'" in err.value.__notes__


def test_rates_for_and_list(com):
    quotes = [r.quote_currency for r in com.currency.get_rates_for("usd")]
    assert quotes == ["AUD", "BRL", "CAD", "CHF", "CNY", "EUR", "GBP", "INR", "JPY", "MXN"]
    all_rates = com.currency.list_rates()
    keys = [(r.base_currency, r.quote_currency) for r in all_rates]
    assert keys == sorted(keys) and len(keys) == 14
    assert all(r.quote_currency == "EUR" for r in com.currency.list_rates(quote_currency="EUR"))
    assert com.currency.list_rates("SEK") == []


def test_set_rate_updates_seed_row_in_place(com):
    seeded = com.currency.get_rate("USD", "EUR")
    r = com.currency.set_rate("USD", "EUR", 0.95)
    assert (r.rate, r.source, r.id, r.created_at) == (0.95, "manual", seeded.id, seeded.created_at)
    r2 = com.currency.set_rate("usd", "eur", 0.96, "feed")
    assert (r2.rate, r2.source, r2.id, r2.created_at) == (0.96, "feed", seeded.id, seeded.created_at)


def test_set_rate_rounds_to_ten_places_and_identity(com):
    assert com.currency.set_rate("USD", "JPY", 1 / 3).rate == 0.3333333333
    same = com.currency.set_rate("USD", "USD", 2.0)
    assert (same.rate, same.source, same.id) == (1.0, "identity", NIL)


@pytest.mark.parametrize("bad", [math.nan, math.inf, 1e30])
def test_set_rate_invalid(com, bad):
    with pytest.raises(ValueError) as err:
        com.currency.set_rate("USD", "SEK", bad)
    assert str(err.value) == "Invalid exchange rate"
    assert com.currency.get_rate("USD", "SEK") is None


def test_set_rate_string_rate_is_type_error(com):
    with pytest.raises(TypeError):
        com.currency.set_rate("USD", "SEK", "10.5")


def test_set_rate_zero_or_negative_refused(com):
    for bad in (0.0, -1.5):
        with pytest.raises((ValueError, RuntimeError)):
            com.currency.set_rate("USD", "SEK", bad)
    assert com.currency.get_rate("USD", "SEK") is None


def test_set_rates(com):
    assert com.currency.set_rates([]) == []
    out = com.currency.set_rates((ke.SetExchangeRateInput("usd", "sek", 10.5), ke.SetExchangeRateInput("SEK", "NOK", 1, "x")))
    assert [(r.base_currency, r.quote_currency, r.rate, r.source) for r in out] == [
        ("USD", "SEK", 10.5, "manual"), ("SEK", "NOK", 1.0, "x")]
    with pytest.raises(TypeError):
        com.currency.set_rates("USD")
    with pytest.raises(TypeError):
        com.currency.set_rates([{"base_currency": "USD"}])


def test_set_rates_validates_all_before_storing(com):
    items = [ke.SetExchangeRateInput("USD", "SEK", 10.0), ke.SetExchangeRateInput("USD", "XAU", 1.0),
             ke.SetExchangeRateInput("USD", "NOK", 11.0)]
    with pytest.raises(ValueError) as err:
        com.currency.set_rates(items)
    assert str(err.value) == "Invalid currency code 'XAU': Unknown currency code: XAU"
    assert com.currency.get_rate("USD", "SEK") is None
    nan_item = [ke.SetExchangeRateInput("USD", "SEK", 10.0), ke.SetExchangeRateInput("USD", "NOK", math.nan)]
    with pytest.raises(ValueError) as err:
        com.currency.set_rates(nan_item)
    assert str(err.value) == "Invalid exchange rate"


def test_set_rates_uses_changed_input(com):
    item = ke.SetExchangeRateInput("USD", "SEK", 10.0)
    item.quote_currency = "NOK"
    item.rate = 11
    assert com.currency.set_rates([item])[0].quote_currency == "NOK"
    assert com.currency.get_rate("USD", "NOK").rate == 11.0


def test_set_exchange_rate_input_holds_values_unchecked():
    i = ke.SetExchangeRateInput("usd", "xau", math.nan)
    assert (i.base_currency, i.quote_currency, i.source) == ("usd", "xau", None)
    assert math.isnan(i.rate)
    k = ke.SetExchangeRateInput(base_currency="USD", quote_currency="EUR", rate=1, source="s")
    assert (k.rate, k.source) == (1.0, "s")
    k.source = None
    assert k.source is None
    with pytest.raises(TypeError):
        k.base_currency = 5
    assert k.base_currency == "USD"
    with pytest.raises(TypeError):
        ke.SetExchangeRateInput("USD", "EUR", "1.0")


def test_delete_rate(com):
    r = com.currency.set_rate("USD", "SEK", 10.0)
    assert com.currency.delete_rate(r.id) is None
    assert com.currency.get_rate("USD", "SEK") is None
    with pytest.raises(RuntimeError) as err:
        com.currency.delete_rate(r.id)
    assert str(err.value) == "Failed to delete rate: Record not found"
    with pytest.raises(ValueError) as err:
        com.currency.delete_rate("zzz")
    assert str(err.value) == "Invalid UUID"


def test_delete_seeded_rate_by_shown_id(com):
    seeded = com.currency.get_rate("USD", "EUR")
    assert com.currency.delete_rate(seeded.id) is None
    assert seeded.id not in [r.id for r in com.currency.list_rates()]
    assert len(com.currency.list_rates()) == 13


def test_convert(com):
    c = com.currency.convert("USD", "EUR", 100)
    assert (c.original_amount, c.original_currency, c.converted_amount, c.target_currency) == (100.0, "USD", 92.0, "EUR")
    assert (c.rate, c.inverse_rate) == (0.92, 1 / 0.92)
    assert com.currency.convert("USD", "EUR", 19.99).converted_amount == 18.3908
    same = com.currency.convert("GBP", "gbp", 12.5)
    assert (same.converted_amount, same.rate, same.inverse_rate) == (12.5, 1.0, 1.0)
    com.currency.set_rate("USD", "SEK", 0.92)
    back = com.currency.convert("SEK", "USD", 100)
    assert back.converted_amount == pytest.approx(108.69565217391305, rel=1e-15)
    assert (back.rate, back.inverse_rate) == (1.0869565217391304, 0.92)
    assert repr(back).startswith("<builtins.ConversionResult object at ")
    with pytest.raises(RuntimeError) as err:
        com.currency.convert("JPY", "KRW", 1)
    assert str(err.value) == "Failed to convert currency: Validation error: No exchange rate found for JPY to KRW"
    with pytest.raises(ValueError) as err:
        com.currency.convert("XAU", "USD", math.nan)
    assert str(err.value) == "Invalid amount"


def test_settings_defaults_and_update(com):
    s = com.currency.get_settings()
    assert (s.base_currency, s.enabled_currencies, s.auto_convert, s.rounding_mode) == (
        "USD", ["USD", "EUR", "GBP"], True, "half_up")
    s.enabled_currencies.append("JPY")
    assert s.enabled_currencies == ["USD", "EUR", "GBP"]
    u = com.currency.update_settings("EUR", ["eur", "usd"], False, "HALF_EVEN")
    assert (u.base_currency, u.enabled_currencies, u.auto_convert, u.rounding_mode) == (
        "EUR", ["EUR", "USD"], False, "half_even")
    for mode, stored in (("up", "up"), ("down", "down"), ("half_down", "half_down"), ("half_up", "half_up")):
        assert com.currency.update_settings("EUR", ["EUR"], True, mode).rounding_mode == stored
    with pytest.raises(AttributeError):
        u.base_currency = "GBP"


def test_update_settings_bad_codes(com):
    with pytest.raises(ValueError) as err:
        com.currency.update_settings("XAU", ["USD", "XAG"])
    assert str(err.value) == "Invalid currency code 'XAG': Unknown currency code: XAG"
    with pytest.raises(ValueError) as err:
        com.currency.update_settings("XAU", ["USD"])
    assert str(err.value) == "Invalid currency code 'XAU': Unknown currency code: XAU"
    with pytest.raises(TypeError):
        com.currency.update_settings("USD", "USD")


def test_update_settings_base_need_not_be_enabled(com):
    com.currency.update_settings("JPY", ["USD"])
    assert com.currency.is_enabled("JPY") is False
    assert com.currency.base_currency() == "JPY"


def test_update_settings_omitted_values_keep_stored(com):
    com.currency.update_settings("USD", ["USD"], False, "half_even")
    s = com.currency.update_settings("EUR", ["EUR", "USD"])
    assert (s.auto_convert, s.rounding_mode) == (False, "half_even")


def test_update_settings_unknown_rounding_mode_refused(com):
    with pytest.raises(ValueError, match="rounding"):
        com.currency.update_settings("USD", ["USD"], True, "bankers")
    assert com.currency.get_settings().rounding_mode == "half_up"


def test_base_and_enabled_helpers(com):
    assert com.currency.set_base_currency("jpy").base_currency == "JPY"
    assert com.currency.enabled_currencies() == ["USD", "EUR", "GBP"]
    s = com.currency.enable_currencies(["CAD", "cad", "EUR"])
    assert s.enabled_currencies == ["CAD", "CAD", "EUR"] and s.base_currency == "JPY"
    assert com.currency.is_enabled("usd") is False
    assert com.currency.is_enabled("cad") is True
    with pytest.raises(ValueError):
        com.currency.enable_currencies(["GBP", "XAU"])
    assert com.currency.enabled_currencies() == ["CAD", "CAD", "EUR"]
    assert com.currency.enable_currencies([]).enabled_currencies == []
    with pytest.raises(ValueError):
        com.currency.is_enabled("XAU")


@pytest.mark.parametrize(
    "amount, code, text",
    [
        (1234.5, "USD", "$1234.5"),
        (1234.50, "usd", "$1234.5"),
        (1000000.0, "EUR", "€1000000"),
        (-5.25, "GBP", "£-5.25"),
        (0.5, "JPY", "¥0.5"),
        (0.1 + 0.2, "CNY", "¥0.3"),
        (100, "CHF", "CHF100"),
        (2.5, "usdc", "USDC2.5"),
        (1e-7, "BTC", "₿0.0000001"),
        (-0.0, "USD", "$-0"),
        (True, "USD", "$1"),
        (3, "PLN", "zł3"),
        (1 / 3, "INR", "₹0.3333333333333333"),
        (1e20, "USD", "$100000000000000000000"),
    ],
)
def test_format(com, amount, code, text):
    assert com.currency.format(amount, code) == text


def test_format_errors(com):
    with pytest.raises(ValueError) as err:
        com.currency.format(12.5, "XAU")
    assert str(err.value) == "Invalid currency code 'XAU': Unknown currency code: XAU"
    with pytest.raises(ValueError) as err:
        com.currency.format(math.inf, "XAU")
    assert str(err.value) == "Invalid amount"
    with pytest.raises(ValueError) as err:
        com.currency.format(8e28, "USD")
    assert str(err.value) == "Invalid amount"
    with pytest.raises(TypeError):
        com.currency.format("12", "USD")
