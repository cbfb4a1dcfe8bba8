// Currency codes and the per-currency scale rule: code parsing and its texts,
// parse_money_amount and check_money_scale_for_currency; codes in JSON.
#include "engine/core/money.hpp"
#include "engine/core/money_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/json_write.hpp"

namespace kestrune {
namespace {

// Turns texts into currency codes and amounts and checks both the accepted values and the wording
// of refusals. Codes come from CurrencyCode::parse, which the code helper wraps for texts that
// must be valid, since it takes the value without looking at the result. The amount tests then
// pair such a code with a decimal and compare its scale with currency_scale. The last test carries
// codes through JSON, where a refusal may gain a position.
CurrencyCode code(const char* text) { return CurrencyCode::parse(text).value(); }

TEST(CurrencyCodeParse, FoldsLowerCaseAndRefusesTheRest) {
  for (const char* text : {"usd", "Usd", "USD", "uSd"}) {
    auto r = CurrencyCode::parse(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r->to_string(), "USD");
  }
  EXPECT_EQ(code("eur"), code("EUR"));
  EXPECT_NE(code("EUR"), code("GBP"));

  struct Case {
    std::string text;
    const char* message;
    const char* debug;
  };
  // The length is checked before the letters and counts characters, not bytes. The last row shows
  // both rules: four bytes that are two characters, none of them ASCII, are refused for the length
  // 2.
  const Case cases[] = {
      {"US", "currency code must be exactly 3 characters, got 2", "InvalidLength(2)"},
      {"usdx", "currency code must be exactly 3 characters, got 4", "InvalidLength(4)"},
      {"", "currency code must be exactly 3 characters, got 0", "InvalidLength(0)"},
      {"U$D", "currency code must contain only ASCII letters", "InvalidCharacters"},
      {"US1", "currency code must contain only ASCII letters", "InvalidCharacters"},
      {" US", "currency code must contain only ASCII letters", "InvalidCharacters"},
      // three characters, one of them not ASCII: counted as characters
      {"US\xc3\x89", "currency code must contain only ASCII letters", "InvalidCharacters"},
      {"\xc3\xa9\xc3\xa9", "currency code must be exactly 3 characters, got 2", "InvalidLength(2)"},
  };
  for (const auto& c : cases) {
    auto r = CurrencyCode::parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
    EXPECT_EQ(r.error().debug_string(), c.debug) << c.text;
  }
}

// Codes without a scale of their own get 2, as XXX does. BTD sits beside BTC to show that one
// differing letter is enough to lose the 8.
TEST(CurrencyScale, ByCode) {
  const std::pair<const char*, unsigned> cases[] = {
      {"BTC", 8}, {"ETH", 8}, {"JPY", 0}, {"KRW", 0}, {"VND", 0},
      {"USD", 2}, {"EUR", 2}, {"BTD", 2}, {"jpy", 0}, {"XXX", 2},
  };
  for (const auto& [c, scale] : cases) EXPECT_EQ(currency_scale(code(c)), scale) << c;
}

// The limit applies to the amount without its trailing zeros, but the accepted amount keeps the
// scale it was written with. "10.500" counts as 10.5, one place against the two of USD, and still
// prints as 10.500.
TEST(ParseMoneyAmount, KeepsTheScaleAndChecksTheNormalizedOne) {
  struct Ok {
    const char* amount;
    const char* currency;
    const char* kept;
  };
  const Ok ok[] = {
      {"10.50", "USD", "10.50"},     {"10.500", "USD", "10.500"}, {"1000", "JPY", "1000"},
      {"1000.0", "JPY", "1000.0"},   {"0.00000001", "BTC", "0.00000001"}, {"-3.10", "EUR", "-3.10"},
      {"0.000", "JPY", "0.000"},
  };
  for (const auto& c : ok) {
    auto r = parse_money_amount(c.amount, code(c.currency));
    ASSERT_TRUE(r.ok()) << c.amount << " " << c.currency << ": " << r.error().message();
    EXPECT_EQ(r->amount.to_string(), c.kept);
    EXPECT_EQ(r->currency, code(c.currency));
  }

  struct Bad {
    const char* amount;
    const char* currency;
    const char* message;
  };
  // A scale refusal quotes the amount without trailing zeros, so 1.2340 appears as 1.234. A text
  // that is no decimal is quoted exactly as given, and blanks around a number are enough to make
  // it one.
  const Bad bad[] = {
      {"10.505", "USD", "money amount 10.505 exceeds the 2-decimal scale for USD"},
      {"0.5", "JPY", "money amount 0.5 exceeds the 0-decimal scale for JPY"},
      {"1.2340", "JPY", "money amount 1.234 exceeds the 0-decimal scale for JPY"},
      {"-1.2340", "KRW", "money amount -1.234 exceeds the 0-decimal scale for KRW"},
      {"0.000000001", "BTC", "money amount 0.000000001 exceeds the 8-decimal scale for BTC"},
      {"0.000000001", "BTD", "money amount 0.000000001 exceeds the 2-decimal scale for BTD"},
      {"abc", "USD", "invalid decimal money amount: abc"},
      {" 1.00 ", "USD", "invalid decimal money amount:  1.00 "},
      {"", "USD", "invalid decimal money amount: "},
  };
  for (const auto& c : bad) {
    auto r = parse_money_amount(c.amount, code(c.currency));
    ASSERT_FALSE(r.ok()) << c.amount << " " << c.currency;
    EXPECT_EQ(r.error().message(), c.message);
  }
  auto e = parse_money_amount("0.5", code("JPY"));
  // The error also carries the kind, the allowed scale and the currency, so a caller need not take
  // the message apart.
  EXPECT_EQ(e.error().kind(), MoneyError::Kind::ScaleExceeded);
  EXPECT_EQ(e.error().scale(), 0);
  EXPECT_EQ(e.error().currency(), code("JPY"));
}

// This check takes a decimal that is already parsed and follows the same rule on trailing zeros:
// 10.005 has three places, too many for USD but within the 8 of BTC.
TEST(CheckMoneyScale, ReportsTheAmountAsHeld) {
  auto amount = [](const char* t) { return Decimal::parse(t).value(); };
  EXPECT_TRUE(check_money_scale_for_currency(code("JPY"), amount("0.000")).ok());
  EXPECT_TRUE(check_money_scale_for_currency(code("USD"), amount("10.500")).ok());
  EXPECT_TRUE(check_money_scale_for_currency(code("BTC"), amount("10.005")).ok());

  struct Case {
    const char* currency;
    const char* amount;
    const char* message;
  };
  // Here the message shows the amount with the scale it holds. For JPY, 10.500 fails because of
  // its 5, yet is quoted with all three places, where parse_money_amount would say 10.5.
  const Case cases[] = {
      {"JPY", "10.500", "Amount 10.500 has more decimal places than JPY allows (maximum 0)"},
      {"USD", "10.005", "Amount 10.005 has more decimal places than USD allows (maximum 2)"},
      {"JPY", "-10.5", "Amount -10.5 has more decimal places than JPY allows (maximum 0)"},
  };
  for (const auto& c : cases) {
    auto r = check_money_scale_for_currency(code(c.currency), amount(c.amount));
    ASSERT_FALSE(r.ok()) << c.amount << " " << c.currency;
    EXPECT_EQ(r.error().kind(), CommerceError::Kind::MoneyScaleExceedsCurrency);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(CurrencyCodeJson, WrittenAsItsLettersAndReadThroughParse) {
  EXPECT_EQ(json::to_compact(currency_code_to_json(code("gbp"))), "\"GBP\"");

  // The decode source decides whether errors carry a position: a decoder for values reports the
  // bare message, one for text adds the line and column.
  const json::Decoder from_value(json::DecodeSource::Value);
  // Folds the outcomes into one string, so a table row can hold either a code or a message. A text
  // that is no JSON gives "unparsed", which no row expects.
  auto read = [&](const json::Decoder& dec, std::string_view text) -> std::string {
    auto v = json::parse(text);
    if (!v.ok()) return "unparsed";
    auto r = currency_code_from_json(dec, v.value());
    return r.ok() ? r->to_string() : r.error().message();
  };
  // The type is checked before the code, so a number, null or an object is refused as not being a
  // string and never reaches the currency rules.
  const std::pair<const char*, const char*> cases[] = {
      {"\"usd\"", "USD"},
      {"\"EUR\"", "EUR"},
      {"\"US\"", "currency code must be exactly 3 characters, got 2"},
      {"\"EURO\"", "currency code must be exactly 3 characters, got 4"},
      {"\"U1D\"", "currency code must contain only ASCII letters"},
      {"840", "invalid type: integer `840`, expected a string"},
      {"null", "invalid type: null, expected a string"},
      {"{}", "invalid type: map, expected a string"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(from_value, text), expected) << text;

  // Read from text, a refusal points just after the string.
  const json::Decoder from_text(json::DecodeSource::Text);
  // The blank is byte 1 and the quoted code takes bytes 2 to 5, so the position is the end of the
  // value, column 5.
  EXPECT_EQ(read(from_text, " \"US\""), "currency code must be exactly 3 characters, got 2 at line 1 column 5");
  EXPECT_EQ(read(from_text, "840"), "invalid type: integer `840`, expected a string at line 1 column 3");
}

}  // namespace
}  // namespace kestrune
