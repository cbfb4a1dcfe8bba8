"""Currency settings and rates as stored: aliases, unreadable rows, history and
the all-or-nothing rate batch."""
import pytest

import kestrune_embedded as ke
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)


@pytest.mark.parametrize("stored, shown", [(" Half-Up ", "half_up"), ("BANKERS", "half_even"),
                                           ("HalfEven", "half_even"), ("bankers_rounding", "half_even"),
                                           ("DOWN", "down")])
def test_stored_rounding_mode_aliases(com, raw, stored, shown):
    raw.execute("UPDATE store_currency_settings SET rounding_mode = ?", (stored,))
    assert com.currency.get_settings().rounding_mode == shown


@pytest.mark.parametrize("stored", ["half up", ""])
def test_unreadable_rounding_mode(com, raw, stored):
    raw.execute("UPDATE store_currency_settings SET rounding_mode = ?", (stored,))
    with pytest.raises(RuntimeError) as err:
        com.currency.get_settings()
    assert str(err.value) == (
        "Failed to get settings: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::currency::RoundingMode for store_currency_settings.rounding_mode: "
        f"'{stored}' - Unknown rounding mode: {stored}")


def test_stored_base_currency_reading(com, raw):
    raw.execute("UPDATE store_currency_settings SET base_currency = 'usdc'")
    assert com.currency.base_currency() == "USDC"
    raw.execute("UPDATE store_currency_settings SET base_currency = 'xau'")
    with pytest.raises(RuntimeError) as err:
        com.currency.base_currency()
    assert str(err.value) == (
        "Failed to get base currency: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::currency::Currency for store_currency_settings.base_currency: "
        "'xau' - Unknown currency code: xau")


def test_set_rate_history_and_rounding(com, raw):
    assert raw.execute("SELECT COUNT(*) FROM exchange_rate_history").fetchone() == (0,)
    com.currency.set_rate("USD", "SEK", 10.123456789012)
    com.currency.set_rate("USD", "SEK", 0.00000000005)
    assert raw.execute("SELECT rate, source FROM exchange_rate_history ORDER BY rowid").fetchall() == [
        ("10.1234567890", "manual"), ("0.0000000001", "manual")]
    assert raw.execute("SELECT COUNT(*) FROM exchange_rates WHERE quote_currency = 'SEK'").fetchone() == (1,)


def test_rate_that_rounds_to_zero_is_refused(com, raw):
    with pytest.raises((ValueError, RuntimeError)):
        com.currency.set_rate("USD", "SEK", 0.00000000004)
    assert com.currency.get_rate("USD", "SEK") is None


def test_set_rates_is_all_or_nothing(com):
    com.currency.set_rate("USD", "SEK", 10.0)
    with pytest.raises((ValueError, RuntimeError)):
        com.currency.set_rates([ke.SetExchangeRateInput("USD", "SEK", 11.0), ke.SetExchangeRateInput("USD", "NOK", 0.0)])
    assert com.currency.get_rate("USD", "SEK").rate == 10.0
    assert com.currency.get_rate("USD", "NOK") is None


def test_argument_types_named(com):
    cases = [
        (lambda: com.currency.list_rates(quote_currency=5), "quote_currency", "'int' object is not an instance of 'str'"),
        (lambda: com.currency.update_settings("USD", ["USD"], 1), "auto_convert", "'int' object is not an instance of 'bool'"),
        (lambda: com.currency.update_settings("USD", ["USD"], None, 5), "rounding_mode", "'int' object is not an instance of 'str'"),
        (lambda: com.currency.enable_currencies({"USD": 1}), "currency_codes", "'dict' object is not an instance of 'Sequence'"),
        (lambda: com.currency.set_rates([object()]), "rates", "'object' object is not an instance of 'SetExchangeRateInput'"),
    ]
    for call, name, message in cases:
        with pytest.raises(TypeError) as err:
            call()
        assert str(err.value) == message
        assert f"while processing '{name}'" in err.value.__notes__
    with pytest.raises(TypeError) as err:
        com.currency.enable_currencies("USD")
    assert "while processing 'currency_codes'" in err.value.__notes__
    with pytest.raises(TypeError) as err:
        com.currency.get_rate("USD")
    assert str(err.value) == "CurrencyOperations.get_rate() missing 1 required positional argument: 'to_currency'"


def test_unreadable_rate_row_fails_listing(com, raw):
    raw.execute(
        "INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at, created_at, updated_at) "
        "VALUES ('6f1c7a2e-0000-4000-8000-000000000001', 'XAU', 'USD', '2000', 'm', "
        "'2025-01-01 00:00:00', '2025-01-01 00:00:00', '2025-01-01 00:00:00')")
    with pytest.raises(RuntimeError) as err:
        com.currency.list_rates()
    assert str(err.value) == (
        "Failed to list rates: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::currency::Currency for exchange_rate.base_currency: "
        "'XAU' - Unknown currency code: XAU")


def test_api_objects_are_fresh_and_documented(com):
    assert com.currency is not com.currency
    assert com.promotions is not com.promotions
    assert type(com).promotions.__doc__ == "Get the promotions API."
    assert type(com).currency.__doc__ == "Get the currency API."
    assert type(com).price_levels.__doc__ == "Get the price levels API (B2B pricing tiers)."
    assert type(com).price_schedules.__doc__ == "Get the price schedules API (time-bounded pricing)."
    for cls in (ke.PromotionsApi, ke.CurrencyOperations, ke.PriceLevels, ke.PriceSchedules,
                ke.ExchangeRate, ke.ConversionResult, ke.StoreCurrencySettings, ke.Promotion, ke.Coupon):
        with pytest.raises(TypeError):
            cls()


def test_stored_zero_rate_answers_both_ways_with_zero(com, raw):
    raw.execute("UPDATE exchange_rates SET rate = '0' WHERE base_currency = 'USD' AND quote_currency = 'JPY'")
    assert com.currency.get_rate("JPY", "USD").rate == 0.0
    for a, b in (("JPY", "USD"), ("USD", "JPY")):
        c = com.currency.convert(a, b, 5)
        assert (c.converted_amount, c.inverse_rate) == (0.0, 0.0)


def test_stored_enabled_currencies_reading(com, raw):
    raw.execute("UPDATE store_currency_settings SET enabled_currencies = '[\"USD\",\"EUR\",\"USD\"]', auto_convert = 2")
    s = com.currency.get_settings()
    assert (s.enabled_currencies, s.auto_convert) == (["USD", "EUR", "USD"], True)
    raw.execute("UPDATE store_currency_settings SET enabled_currencies = '[\"usd\"]'")
    with pytest.raises(RuntimeError) as err:
        com.currency.get_settings()
    assert str(err.value).startswith(
        "Failed to get settings: Database error: Conversion error from type Text at index: 0, "
        "Invalid JSON for store_currency_settings.enabled_currencies: '[\"usd\"]...' - ")


def test_missing_settings_row_reads_defaults(com, raw):
    raw.execute("DELETE FROM store_currency_settings")
    s = com.currency.get_settings()
    assert (s.base_currency, s.enabled_currencies, s.auto_convert, s.rounding_mode) == (
        "USD", ["USD", "EUR", "GBP"], True, "half_up")
    assert raw.execute("SELECT COUNT(*) FROM store_currency_settings").fetchone() == (0,)
    assert com.currency.update_settings("EUR", ["EUR"]).base_currency == "EUR"
    assert raw.execute("SELECT base_currency FROM store_currency_settings").fetchall() == [("EUR",)]


def test_rate_input_setters():
    i = ke.SetExchangeRateInput("USD", "EUR", 1.0)
    with pytest.raises(AttributeError) as err:
        del i.rate
    assert str(err.value) == "property has no deleter"
    with pytest.raises(TypeError) as err:
        i.rate = "2"
    assert "while processing 'rate'" in err.value.__notes__
    with pytest.raises(TypeError) as err:
        i.source = 5
    assert str(err.value) == "'int' object is not an instance of 'str'"
    assert (i.rate, i.source) == (1.0, None)
    i.rate = True
    assert i.rate == 1.0
    with pytest.raises(TypeError) as err:
        ke.SetExchangeRateInput("USD", 5, 1.0)
    assert "while processing 'quote_currency'" in err.value.__notes__
