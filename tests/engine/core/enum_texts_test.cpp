// Shared enumeration texts: every text in declaration order, round trips of the
// intent-status parser, its lenient spellings and failures, the ASCII-only
// case-insensitive comparison and the skipped close step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/enum_texts.hpp"

namespace kestrune {
namespace {

// Callers name E and let F be deduced from the function passed in. Casting 0 to count - 1 covers
// the enum only while its values run from zero without gaps. Collecting std::string copies makes
// the comparison go by content, whatever string type text_of returns.
template <typename E, typename F>
std::vector<std::string> texts(std::size_t count, F text_of) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(text_of(static_cast<E>(i)));
  return out;
}

// Whole vectors are compared, so a missing, extra or reordered text fails as surely as a misspelt
// one. A new enumerator needs its text added here at its own position.
TEST(EnumTextsTest, TextsInDeclarationOrder) {
  EXPECT_EQ(texts<OrderStatus>(kOrderStatusCount, order_status_text),
            (std::vector<std::string>{"pending", "confirmed", "processing", "partially_shipped",
                                      "shipped", "delivered", "cancelled", "refunded"}));
  EXPECT_EQ(texts<X402Asset>(kX402AssetCount, x402_asset_text),
            (std::vector<std::string>{"USDC", "TETHER", "KR_USD", "WKR_USD", "DAI", "ETHER"}));
  EXPECT_EQ(texts<X402IntentStatus>(kX402IntentStatusCount, x402_intent_status_text),
            (std::vector<std::string>{"created", "signed", "sequenced", "batched", "settled",
                                      "expired", "failed", "cancelled"}));
  EXPECT_EQ(texts<CloseMonthStepStatus>(kCloseMonthStepStatusCount, close_month_step_status_text),
            (std::vector<std::string>{"executed", "skipped", "dry_run"}));
  EXPECT_EQ(texts<Currency>(kCurrencyCount, currency_text),
            (std::vector<std::string>{
                "USD", "EUR", "GBP", "JPY", "CAD", "AUD", "CHF", "CNY", "HKD", "SGD", "SEK", "NOK",
                "DKK", "NZD", "MXN", "INR", "BRL", "KRW", "ZAR", "RUB", "TRY", "PLN", "THB", "IDR",
                "MYR", "PHP", "CZK", "ILS", "AED", "SAR", "TWD", "VND", "BTC", "ETH", "USDC",
                "USDT"}));
  // The casts above go by number alone. Naming the enumerator ties it to its text:
  // PartiallyShipped must sit at ordinal 3 for both checks to hold.
  EXPECT_EQ(order_status_text(OrderStatus::PartiallyShipped), "partially_shipped");
  EXPECT_EQ(currency_text(Currency::TRY), "TRY");
}

TEST(EnumTextsTest, IntentStatusRoundTripsThroughItsText) {
  for (std::size_t i = 0; i < kX402IntentStatusCount; ++i) {
    const auto status = static_cast<X402IntentStatus>(i);
    const auto parsed = parse_x402_intent_status(x402_intent_status_text(status));
    // Stops the test before value() is read from a failed parse.
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value(), status);
  }
}

TEST(EnumTextsTest, IntentStatusParserIsLenientAboutCase) {
  struct Case {
    std::string text;
    X402IntentStatus status;
  };
  // The one-l spelling is accepted on input only; the text written for Cancelled keeps both l's.
  const std::vector<Case> cases = {
      {"SIGNED", X402IntentStatus::Signed},
      {"SiGnEd", X402IntentStatus::Signed},
      {"canceled", X402IntentStatus::Cancelled},
      {"CANCELED", X402IntentStatus::Cancelled},
      {"cancelled", X402IntentStatus::Cancelled},
      {"Settled", X402IntentStatus::Settled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_x402_intent_status(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), c.status);
  }
}

TEST(EnumTextsTest, IntentStatusParserFailuresQuoteTheInputUnchanged) {
 for (const std::string& text : std::vector<std::string>{
           "SIGN ED", "", " signed", "signed ", "Pending", "cancel", "S\u0130GNED",
        std::string("signed\0", 7), std::string(100, 'X'), std::string("sign\xff", 5)}) {
    SCOPED_TRACE(text);
    const auto parsed = parse_x402_intent_status(text);
    ASSERT_FALSE(parsed.ok());
    // Comparing std::string values covers the embedded NUL, the invalid byte and all 100 X's, so a
    // shortened or escaped echo fails. For empty input the message ends right after the colon and
    // space.
    EXPECT_EQ(parsed.error(), "Unknown x402 intent status: " + text);
  }
}

TEST(EnumTextsTest, AsciiCaseInsensitiveComparison) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // "[" and "{" (0x5B, 0x7B) differ only in bit 0x20, just as "A" and "a" do, so ignoring that bit
  // for every byte would wrongly match them. In UTF-8 the sharp-s word and STRASSE both take 7
  // bytes, so length alone cannot tell them apart.
  const std::vector<Case> cases = {
      {"credit_card", "CREDIT_CARD", true},
      {"Net30", "nEt30", true},
      {"", "", true},
      {"abc", "abcd", false},               // different byte length
      {"\u00e9", "\u00c9", false},          // non-ASCII letters are not folded
      {"\u00e9", "\u00e9", true},           // but match themselves
      {"stra\u00dfe", "STRASSE", false},
      {"[", "{", false},                    // only letters are folded
      {"@", "`", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(str_eq_ignore_ascii_case(c.a, c.b), c.equal);
    // The swapped call checks that argument order does not matter.
    EXPECT_EQ(str_eq_ignore_ascii_case(c.b, c.a), c.equal);
  }
}

TEST(EnumTextsTest, SkippedCloseMonthStep) {
  const auto with_reason =
      CloseMonthStep::skipped("store base currency XX is not a valid ISO code");
  EXPECT_EQ(with_reason.status, CloseMonthStepStatus::Skipped);
  EXPECT_EQ(with_reason.entry_count, 0u);
  EXPECT_TRUE(with_reason.total_amount.is_zero());
  EXPECT_EQ(with_reason.warnings,
            std::vector<std::string>{"store base currency XX is not a valid ISO code"});

  // No reason yields no warning, while an empty string yields one empty warning, so absence must
  // not be tested by emptiness.
  const auto without = CloseMonthStep::skipped(std::nullopt);
  EXPECT_EQ(without.status, CloseMonthStepStatus::Skipped);
  EXPECT_TRUE(without.warnings.empty());
  // An empty reason is still a reason.
  EXPECT_EQ(CloseMonthStep::skipped(std::string()).warnings.size(), 1u);
}

}  // namespace
}  // namespace kestrune
