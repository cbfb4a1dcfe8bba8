// A billing cycle's amounts add up in its currency's places: subtotal less
// discount (plus tax) is the total to the last place, for prices and line
// sums with more places than the currency has, for fixed and fractional
// discounts, in currencies of 0, 2 and 8 places; and a shop that already
// holds a plan priced so still reads it and bills it that way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/subscriptions/subscription_test_support.hpp"

namespace kestrune::subscriptions {
namespace {

using testing::at;
using testing::dec;

struct AmountsCase {
  const char* currency;
  // The places the cycle's amounts are written in: JPY none, USD two, a
  // code the engine knows no other scale of (KWD) two, BTC eight.
  std::uint32_t places;
  const char* price;
  std::vector<const char*> lines;
  const char* discount_percent;  // nullptr: none
  const char* discount_amount;   // nullptr: none
  const char* subtotal;          // as the cycle shows it
};

std::optional<Decimal> maybe(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<Decimal>(dec(text));
}

std::string described(const AmountsCase& c) {
  std::string lines;
  for (const char* line : c.lines) lines += std::string(lines.empty() ? "" : "+") + line;
  return std::string(c.currency) + " price " + c.price + " lines [" + lines + "] percent " +
         (c.discount_percent ? c.discount_percent : "-") + " amount " + (c.discount_amount ? c.discount_amount : "-");
}

TEST(CycleAmounts, SubtotalLessDiscountIsTheTotalInTheCurrencysPlaces) {
  const std::vector<AmountsCase> cases = {
      {"USD", 2, "29.999", {}, nullptr, nullptr, "30.00"},
      {"USD", 2, "29.999", {}, "0.10", nullptr, "30.00"},
      {"USD", 2, "29.99", {}, "0.10", nullptr, "29.99"},
      {"USD", 2, "19.9951", {}, "0.333", nullptr, "20.00"},
      {"USD", 2, "10.005", {}, nullptr, "1.234", "10.00"},  // half to even
      {"USD", 2, "10.015", {}, "0.15", "0.5", "10.02"},
      {"USD", 2, "0.0049", {}, "0.5", nullptr, "0.00"},
      {"USD", 2, "99", {"10.005", "20"}, nullptr, nullptr, "30.00"},
      {"USD", 2, "99", {"3.333", "3.333", "3.333"}, "0.25", nullptr, "10.00"},
      {"USD", 2, "7.777", {}, "1", nullptr, "7.78"},
      {"JPY", 0, "1004.5", {}, nullptr, nullptr, "1004"},
      {"JPY", 0, "1005.5", {}, "0.15", "1", "1006"},
      {"JPY", 0, "2999.9", {}, "0.333", nullptr, "3000"},
      {"JPY", 0, "1", {"333.3", "333.3"}, "0.1", "0.4", "667"},
      {"KWD", 2, "12.3456", {}, "0.125", nullptr, "12.35"},
      {"KWD", 2, "4.995", {}, nullptr, "0.001", "5.00"},
      {"BTC", 8, "0.123456789", {}, "0.1", nullptr, "0.12345679"},
      {"BTC", 8, "1.000000005", {}, "0.33333333", "0.000000001", "1.00000000"},
  };
  for (const AmountsCase& c : cases) {
    SCOPED_TRACE(described(c));
    const CurrencyCode currency = CurrencyCode::parse(c.currency).value();
    std::vector<Decimal> lines;
    for (const char* line : c.lines) lines.push_back(dec(line));
    auto amounts = compute_cycle_amounts(lines, dec(c.price), maybe(c.discount_percent), maybe(c.discount_amount),
                                         currency);
    ASSERT_TRUE(amounts.ok()) << amounts.error();
    EXPECT_EQ(amounts->subtotal.to_string(), c.subtotal);
    for (const Decimal* amount : {&amounts->subtotal, &amounts->discount, &amounts->tax, &amounts->total})
      EXPECT_LE(amount->normalized_scale(), c.places) << amount->to_string();
    const Decimal added = amounts->subtotal.checked_sub(amounts->discount).value().checked_add(amounts->tax).value();
    EXPECT_TRUE(added == amounts->total) << amounts->subtotal.to_string() << " - " << amounts->discount.to_string()
                                     << " + " << amounts->tax.to_string() << " = " << amounts->total.to_string();
  }
}

class CycleAmountsStored : public testing::SubscriptionDatabase {};

// The reported record: a plan priced 29.999 USD, made by an earlier build
// that took such prices, still reads as it was stored, and its cycles show
// subtotal 30.00, discount 0, total 30.00; a discount the host writes onto
// the subscription is taken from that subtotal.
TEST_F(CycleAmountsStored, APlanPricedPastItsCurrencysPlacesReadsAndBillsCyclesThatAddUp) {
  const SubscriptionPlan plan = active_plan("29.999");
  auto read = repo_->get_plan(plan.id);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->price.to_string(), "29.999");

  const Subscription subscription = subscribe(plan);
  const std::string where = " FROM billing_cycles WHERE subscription_id = '" + subscription.id.to_string() + "'";
  EXPECT_EQ(text("SELECT subtotal || ' ' || discount || ' ' || tax || ' ' || total" + where + " AND cycle_number = 1"),
            "30.00 0 0 30.00");

  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET discount_percent = '0.1', discount_amount = '0.005' WHERE id = '" +
                       subscription.id.to_string() + "'"),
            SQLITE_OK);
  auto second = repo_->create_billing_cycle({subscription.id, 2, at("2024-03-01T00:00:00Z"),
                                             at("2024-03-31T00:00:00Z")});
  ASSERT_TRUE(second.ok()) << second.error();
  // 0.005 + 0.1 x 30.00 = 3.005, half to even 3.00.
  EXPECT_EQ(second->subtotal.to_string(), "30.00");
  EXPECT_EQ(second->discount.to_string(), "3.00");
  EXPECT_EQ(second->total.to_string(), "27.00");
  EXPECT_EQ(text("SELECT subtotal || ' ' || discount || ' ' || total" + where + " AND cycle_number = 2"),
            "30.00 3.00 27.00");
}

}  // namespace
}  // namespace kestrune::subscriptions
