import pytest

import kestrune_embedded
from pricing_support import new_id

NIL = "00000000-0000-0000-0000-000000000000"


def test_rates_identity_inverse_and_missing(commerce):
    cur = commerce.currency
    r = cur.get_rate("usd", "eur")
    assert (r.base_currency, r.quote_currency, r.rate, r.source) == ("USD", "EUR", 0.92, "seed")
    assert len(r.id) == 36 and r.rate_at.endswith("+00:00")
    same = cur.get_rate("EUR", "EUR")
    assert (same.id, same.rate, same.source) == (NIL, 1.0, "identity")
    inverse = cur.get_rate("JPY", "USD")
    assert inverse.source == "inverse:seed"
    assert inverse.rate == pytest.approx(1 / 149.5)
    assert cur.get_rate("SEK", "NOK") is None
    with pytest.raises(ValueError, match="^Invalid currency code 'XAU': Unknown currency code: XAU$"):
        cur.get_rate("XAU", "USD")
    with pytest.raises(ValueError, match="^Invalid currency code 'USD ': Unknown currency code: USD $"):
        cur.get_rate("USD ", "usdt")
    with pytest.raises(TypeError, match="to_currency"):
        cur.get_rate("USD", 1)


def test_lists(commerce):
    cur = commerce.currency
    assert [r.quote_currency for r in cur.get_rates_for("usd")] == [
        "AUD", "BRL", "CAD", "CHF", "CNY", "EUR", "GBP", "INR", "JPY", "MXN"]
    assert {r.quote_currency for r in cur.list_rates(quote_currency="EUR")} == {"EUR"}
    rows = cur.list_rates()
    assert [(r.base_currency, r.quote_currency) for r in rows] == sorted((r.base_currency, r.quote_currency) for r in rows)


def test_set_rate_keeps_the_row_and_rounds(commerce, raw):
    cur = commerce.currency
    seeded = cur.get_rate("USD", "EUR")
    r = cur.set_rate("USD", "EUR", 0.95)
    assert (r.id, r.rate, r.source, r.created_at) == (seeded.id, 0.95, "manual", seeded.created_at)
    r = cur.set_rate("USD", "EUR", 0.96, "ecb")
    assert (r.id, r.source) == (seeded.id, "ecb")
    assert cur.set_rate("USD", "JPY", 1 / 3).rate == 0.3333333333
    assert raw.execute("SELECT COUNT(*) FROM exchange_rate_history WHERE quote_currency='EUR'").fetchone()[0] == 2
    same = cur.set_rate("USD", "USD", 2.0)
    assert (same.rate, same.source) == (1.0, "identity")
    for bad in (float("nan"), float("inf"), 1e30):
        with pytest.raises(ValueError, match="^Invalid exchange rate$"):
            cur.set_rate("USD", "EUR", bad)
    with pytest.raises(TypeError):
        cur.set_rate("USD", "EUR", "0.9")


def test_rates_at_or_below_zero_are_refused(commerce):
    # A zero or negative rate would turn every conversion into nonsense.
    for bad in (0.0, -1.0):
        with pytest.raises(RuntimeError, match="^Failed to set rate: Validation error: Exchange rate must be greater than zero$"):
            commerce.currency.set_rate("USD", "SEK", bad)
    assert commerce.currency.get_rate("USD", "SEK") is None


def test_set_rates_is_all_or_nothing(commerce, raw):
    cur = commerce.currency
    assert cur.set_rates([]) == []
    with pytest.raises(TypeError):
        cur.set_rates("USD")
    with pytest.raises(TypeError):
        cur.set_rates([{"base_currency": "USD"}])
    good = kestrune_embedded.SetExchangeRateInput("usd", "sek", 10.5)
    assert (good.base_currency, good.source) == ("usd", None)
    outside = kestrune_embedded.SetExchangeRateInput("USD", "XAU", float("nan"))
    with pytest.raises(ValueError, match="^Invalid exchange rate$"):
        cur.set_rates([good, outside])
    outside.rate = 1.0
    with pytest.raises(ValueError, match="^Invalid currency code 'XAU'"):
        cur.set_rates([good, outside])
    assert cur.get_rate("USD", "SEK") is None
    zero = kestrune_embedded.SetExchangeRateInput("USD", "NOK", 0.0)
    with pytest.raises(RuntimeError, match="^Failed to set rates: "):
        cur.set_rates([good, zero])
    # Nothing of a failed batch stays stored.
    assert cur.get_rate("USD", "SEK") is None
    good.source = "batch"
    rows = cur.set_rates([good, kestrune_embedded.SetExchangeRateInput("USD", "NOK", 10.0)])
    assert [(r.quote_currency, r.rate, r.source) for r in rows] == [("SEK", 10.5, "batch"), ("NOK", 10.0, "manual")]


def test_delete_rate(commerce, raw):
    cur = commerce.currency
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        cur.delete_rate("x")
    with pytest.raises(RuntimeError, match="^Failed to delete rate: Record not found$"):
        cur.delete_rate(new_id())
    # Seed rows stored as 32 plain digits are deleted by the hyphenated id shown.
    raw.execute("UPDATE exchange_rates SET id = replace(id, '-', '')")
    shown = cur.get_rate("GBP", "EUR")
    assert cur.delete_rate(shown.id) is None
    assert cur.get_rate("GBP", "EUR").source == "inverse:seed"


def test_convert(commerce, raw):
    cur = commerce.currency
    raw.execute("DELETE FROM exchange_rates WHERE NOT (base_currency='USD' AND quote_currency='EUR')")
    r = cur.convert("USD", "EUR", 100)
    assert (r.converted_amount, r.rate, r.original_currency, r.target_currency) == (92.0, 0.92, "USD", "EUR")
    assert r.inverse_rate == 1.0869565217391304
    assert cur.convert("USD", "EUR", 19.99).converted_amount == 18.3908
    back = cur.convert("EUR", "USD", 100)
    assert back.converted_amount == pytest.approx(108.69565217391305)
    assert back.inverse_rate == 0.92
    same = cur.convert("GBP", "GBP", 12.5)
    assert (same.converted_amount, same.rate) == (12.5, 1.0)
    with pytest.raises(RuntimeError, match="^Failed to convert currency: Validation error: No exchange rate found for USD to SEK$"):
        cur.convert("usd", "sek", 1)
    with pytest.raises(ValueError, match="^Invalid amount$"):
        cur.convert("USD", "XAU", float("nan"))


@pytest.mark.parametrize("amount,code,text", [
    (1234.5, "USD", "$1234.5"), (1234.50, "usd", "$1234.5"), (1000000.0, "EUR", "\u20ac1000000"),
    (-5.25, "GBP", "\u00a3-5.25"), (0.5, "JPY", "\u00a50.5"), (0.1 + 0.2, "CNY", "\u00a50.3"),
    (100, "CHF", "CHF100"), (2.5, "usdc", "USDC2.5"), (1e-7, "BTC", "\u20bf0.0000001"), (-0.0, "USD", "$-0"),
    (True, "USD", "$1"),
])
def test_format(commerce, amount, code, text):
    assert commerce.currency.format(amount, code) == text


def test_format_errors(commerce):
    with pytest.raises(ValueError, match="^Invalid currency code 'XAU': Unknown currency code: XAU$"):
        commerce.currency.format(12.5, "XAU")
    with pytest.raises(ValueError, match="^Invalid amount$"):
        commerce.currency.format(float("inf"), "XAU")
    with pytest.raises(TypeError):
        commerce.currency.format("1", "USD")


def test_settings(commerce):
    cur = commerce.currency
    s = cur.get_settings()
    assert (s.base_currency, s.enabled_currencies, s.auto_convert, s.rounding_mode) == ("USD", ["USD", "EUR", "GBP"], True, "half_up")
    s.enabled_currencies.append("X")
    assert s.enabled_currencies == ["USD", "EUR", "GBP"]
    s = cur.update_settings("EUR", ["eur", "usd", "eur"], False, "HALF_EVEN")
    assert (s.base_currency, s.enabled_currencies, s.auto_convert, s.rounding_mode) == ("EUR", ["EUR", "USD", "EUR"], False, "half_even")
    assert cur.update_settings("JPY", ["USD"]).base_currency == "JPY"
    assert cur.is_enabled("JPY") is False and cur.is_enabled("usd") is True
    # Both bad: the list element is named first.
    with pytest.raises(ValueError, match="^Invalid currency code 'XAG'"):
        cur.update_settings("XAU", ["XAG"])
    cur.set_base_currency("gbp")
    assert cur.base_currency() == "GBP" and cur.enabled_currencies() == ["USD"]
    cur.enable_currencies(["CAD", "cad", "EUR"])
    assert cur.enabled_currencies() == ["CAD", "CAD", "EUR"]
    with pytest.raises(ValueError):
        cur.enable_currencies(["CAD", "XAU"])
    assert cur.enabled_currencies() == ["CAD", "CAD", "EUR"]
    cur.enable_currencies([])
    assert cur.enabled_currencies() == []
    with pytest.raises(TypeError):
        cur.enable_currencies("CAD")


def test_omitted_settings_keep_their_values(commerce):
    # Left out, auto_convert and the rounding mode used to fall back to True and half_up.
    cur = commerce.currency
    cur.update_settings("USD", ["USD"], False, "down")
    s = cur.update_settings("EUR", ["EUR"])
    assert (s.auto_convert, s.rounding_mode) == (False, "down")


def test_unknown_rounding_mode_is_refused(commerce):
    for text in ("bankers", "half-even", " up"):
        with pytest.raises(ValueError, match="^Invalid rounding_mode: "):
            commerce.currency.update_settings("USD", ["USD"], None, text)
    assert commerce.currency.get_settings().rounding_mode == "half_up"
