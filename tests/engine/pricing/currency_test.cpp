// Currency codes, exchange rates with their history, conversion and the
// store currency settings.
#include <gtest/gtest.h>

#include "engine/domains/pricing/currency_repository.hpp"
#include "tests/engine/pricing/pricing_test_support.hpp"

namespace kestrune::pricing {
namespace {

using testing::dec;

// Parsing folds case by Unicode rules, not just ASCII, and looks the result up as it stands.
// Surrounding blanks are part of the code, so " USD" is refused and the error repeats the input
// unchanged, which puts two spaces after the colon.
TEST(PricingCurrencyCodes, ParseUpperCasesWithoutTrimming) {
  EXPECT_EQ(currency_from_str("usd").value(), Currency::USD);
  EXPECT_EQ(currency_from_str("usdc").value(), Currency::USDC);
  // U+017F upper-cases to a plain S, so the text becomes SEK. The literal is split because "e" is
  // a hex digit and would otherwise be read as part of the \xBF escape.
  EXPECT_EQ(currency_from_str("\xC5\xBF" "ek").value(), Currency::SEK);  // long s
  EXPECT_EQ(currency_from_str("\xC4\xB1nr").value(), Currency::INR);     // dotless i
  EXPECT_EQ(currency_from_str(" USD").error(), "Unknown currency code:  USD");
  EXPECT_EQ(currency_from_str("").error(), "Unknown currency code: ");
  EXPECT_FALSE(currency_from_str("XAU").ok());
  EXPECT_EQ(currency_symbol(Currency::EUR), "\xE2\x82\xAC");
  // A currency without a sign of its own gives its code as the symbol.
  EXPECT_EQ(currency_symbol(Currency::USDT), "USDT");
  // Unlike currency codes, a stored rounding mode is trimmed as well as case-folded, and BANKERS
  // is accepted for half-even. A blank inside the name does not stand in for the hyphen.
  EXPECT_EQ(parse_stored_rounding_mode(" Half-Up ").value(), RoundingMode::HalfUp);
  EXPECT_EQ(parse_stored_rounding_mode("BANKERS").value(), RoundingMode::HalfEven);
  EXPECT_EQ(parse_stored_rounding_mode("half up").error(), "Unknown rounding mode: half up");
}

class PricingRates : public testing::DatabaseFile {
 protected:
  // Builds a new repository over the shared pool on each call, so whatever one call leaves for the
  // next has to be in the database.
  SqliteCurrencyRepository repo() const { return SqliteCurrencyRepository(pool_); }
  static SetExchangeRateInput rate(Currency base, Currency quote, const char* r) {
    return SetExchangeRateInput{base, quote, dec(r), std::nullopt};
  }
};

// A pair is answered in three ways: the same currency twice gives a made-up rate with a nil id, a
// stored row gives its own rate, and a row stored the other way round gives 1 / rate, here 1 /
// 149.50. A pair with no row either way is a success holding an empty optional, not an error.
TEST_F(PricingRates, IdentityInverseAndMissing) {
  auto identity = repo().get_rate(Currency::EUR, Currency::EUR);
  ASSERT_TRUE(identity.ok());
  EXPECT_EQ((*identity)->source, "identity");
  EXPECT_TRUE((*identity)->id.is_nil());
  auto inverse = repo().get_rate(Currency::JPY, Currency::USD);
  ASSERT_TRUE(inverse.ok());
  ASSERT_TRUE(inverse->has_value());
  EXPECT_EQ((*inverse)->source, "inverse:seed");
  EXPECT_EQ((*inverse)->rate, Decimal::one().checked_div(dec("149.50")).value());
  EXPECT_FALSE(repo().get_rate(Currency::SEK, Currency::NOK).value().has_value());
}

TEST_F(PricingRates, ConversionIsTheExactProduct) {
  // With USD to EUR as the one row left, EUR to USD can only come from inverting it.
  exec("DELETE FROM exchange_rates WHERE NOT (base_currency = 'USD' AND quote_currency = 'EUR')");
  auto to_eur = repo().convert(dec("19.99"), Currency::USD, Currency::EUR);
  ASSERT_TRUE(to_eur.ok());
  // 19.99 * 0.92 = 18.3908 keeps all four decimals; conversion does not round to the currency's
  // cents.
  EXPECT_TRUE(to_eur->converted_amount.identical(dec("18.3908")));
  auto back = repo().convert(dec("100"), Currency::EUR, Currency::USD);
  ASSERT_TRUE(back.ok());
  // 1 / 0.92 does not terminate, so the text pins the decimal type's precision: 28 decimals here,
  // and 26 once the product with 100 has three digits before the point.
  EXPECT_EQ(back->rate.to_string(), "1.0869565217391304347826086957");
  EXPECT_EQ(back->converted_amount.to_string(), "108.69565217391304347826086957");
  EXPECT_EQ(back->inverse_rate, dec("0.92"));
  // get_rate reports a missing pair as empty; convert has no amount to give then and turns it into
  // a validation error.
  auto none = repo().convert(dec("1"), Currency::JPY, Currency::KRW);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "Validation error: No exchange rate found for JPY to KRW");
}

// Setting a pair that exists updates its row in place, so the seeded id survives, and adds one
// history row. Rates are stored with ten decimals: 1.123456789012 becomes 1.1234567890.
TEST_F(PricingRates, SettingKeepsOneRowAndAppendsHistory) {
  const std::string seeded_id = text("SELECT id FROM exchange_rates WHERE base_currency='USD' AND quote_currency='EUR'");
  auto first = repo().set_rate(rate(Currency::USD, Currency::EUR, "1.123456789012"));
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first->rate.to_string(), "1.1234567890");
  EXPECT_EQ(first->source, "manual");
  EXPECT_EQ(first->id.to_string(), seeded_id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM exchange_rate_history WHERE base_currency='USD' AND quote_currency='EUR'"), 1);
  // Exactly half of the last stored decimal rounds up; half-even would give zero here, and the
  // rate would be refused.
  auto rounded = repo().set_rate(rate(Currency::USD, Currency::EUR, "0.00000000005"));
  EXPECT_EQ(rounded->rate.to_string(), "0.0000000001");
}

TEST_F(PricingRates, RatesAtOrBelowZeroAreRefused) {
  // The last value is positive as written but rounds to zero at ten decimals, so the check has to
  // hold for the rounded rate.
  for (const char* r : {"0", "-1", "0.00000000004"}) {
    auto refused = repo().set_rate(rate(Currency::USD, Currency::SEK, r));
    ASSERT_FALSE(refused.ok()) << r;
    EXPECT_EQ(refused.error().message(), "Validation error: Exchange rate must be greater than zero");
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM exchange_rates WHERE quote_currency='SEK'"), 0);
}

TEST_F(PricingRates, ARateWithoutItsHistoryIsNotStored) {
  // RAISE(ABORT) undoes just the failing insert. The rate row is gone afterwards only if the
  // repository writes rate and history in one transaction and rolls it back.
  exec("CREATE TRIGGER refuse_history BEFORE INSERT ON exchange_rate_history WHEN NEW.quote_currency = 'SEK' "
       "BEGIN SELECT RAISE(ABORT, 'no history'); END");
  ASSERT_FALSE(repo().set_rate(rate(Currency::USD, Currency::SEK, "10")).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM exchange_rates WHERE quote_currency='SEK'"), 0);
  // NOK comes first and passes the trigger, so its absence below shows that the failure of SEK
  // undid the whole batch.
  auto batch = repo().set_rates({rate(Currency::USD, Currency::NOK, "10"), rate(Currency::USD, Currency::SEK, "10")});
  ASSERT_FALSE(batch.ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM exchange_rates WHERE quote_currency='NOK'"), 0);
}

TEST_F(PricingRates, SeededRowsDeleteByTheIdShown) {
  // Rows seeded with 32 plain digits are shown hyphenated; the shown id deletes them.
  exec("UPDATE exchange_rates SET id = replace(id, '-', '')");
  auto seeded = repo().get_rate(Currency::USD, Currency::EUR);
  ASSERT_TRUE(seeded.ok());
  ASSERT_TRUE(repo().delete_rate((*seeded)->id).ok());
  // With the direct row gone, the seeded EUR to USD row answers, inverted.
  EXPECT_EQ(repo().get_rate(Currency::USD, Currency::EUR).value()->source, "inverse:seed");
  EXPECT_EQ(repo().delete_rate((*seeded)->id).error().message(), "Record not found");
}

// The non-atomic delete succeeds as a call and reports failures by zero-based index, keeping the
// deletions that worked. The atomic one returns the first failure as its error and keeps nothing.
TEST_F(PricingRates, BatchesAreBoundedAndAtomic) {
  std::vector<SetExchangeRateInput> many(1001, rate(Currency::USD, Currency::SEK, "1"));
  EXPECT_EQ(repo().set_rates_atomic(many).error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  EXPECT_TRUE(repo().set_rates_atomic({}).value().empty());
  auto gbp = repo().get_rate(Currency::GBP, Currency::USD).value();
  auto outcome = repo().delete_rates({gbp->id, Uuid::new_v4()});
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->succeeded_count, 1u);
  ASSERT_EQ(outcome->failed.size(), 1u);
  EXPECT_EQ(outcome->failed[0].index, 1u);
  auto eur = repo().get_rate(Currency::EUR, Currency::GBP).value();
  EXPECT_EQ(repo().delete_rates_atomic({eur->id, Uuid::new_v4()}).error().message(), "Record not found");
  // Checking the source, not mere presence, matters: a row for the opposite direction would still
  // give a rate, marked "inverse:".
  EXPECT_TRUE(repo().get_rate(Currency::EUR, Currency::GBP).value()->source == "seed");
}

TEST_F(PricingRates, SettingsReadDefaultsAndKeepOrder) {
  auto settings = repo().get_settings();
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->enabled_currencies.size(), 3u);
  StoreCurrencySettings next{Currency::JPY, {Currency::EUR, Currency::USD, Currency::EUR}, false, RoundingMode::HalfEven};
  auto stored = repo().update_settings(next);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(text("SELECT enabled_currencies FROM store_currency_settings"), "[\"EUR\",\"USD\",\"EUR\"]");
  EXPECT_EQ(stored->base_currency, Currency::JPY);
  EXPECT_FALSE(stored->auto_convert);
  // Codes inside the JSON list must be in upper case, although the base_currency column below
  // accepts 'usdc'.
  exec("UPDATE store_currency_settings SET enabled_currencies = '[\"usd\"]'");
  auto bad = repo().get_settings();
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("Invalid JSON for store_currency_settings.enabled_currencies: '[\"usd\"]...' - "),
            std::string::npos)
      << bad.error().message();
  // An empty list is valid, and any non-zero auto_convert such as 2 reads as true.
  exec("UPDATE store_currency_settings SET enabled_currencies = '[]', rounding_mode = ' HALF-EVEN ', "
       "base_currency = 'usdc', auto_convert = 2");
  auto aliases = repo().get_settings();
  ASSERT_TRUE(aliases.ok()) << aliases.error().message();
  EXPECT_EQ(aliases->rounding_mode, RoundingMode::HalfEven);
  EXPECT_EQ(aliases->base_currency, Currency::USDC);
  EXPECT_TRUE(aliases->auto_convert);
  EXPECT_TRUE(aliases->enabled_currencies.empty());
  exec("UPDATE store_currency_settings SET base_currency = 'XAU'");
  EXPECT_EQ(repo().get_settings().error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::currency::Currency for store_currency_settings.base_currency: 'XAU' - Unknown "
            "currency code: XAU");
  // A missing row gives the defaults, whereas the unreadable row above was an error and did not
  // fall back to them.
  exec("DELETE FROM store_currency_settings");
  EXPECT_EQ(repo().get_settings()->base_currency, Currency::USD);
}

}  // namespace
}  // namespace kestrune::pricing
