// Enumeration texts, stored tiers and the discount descriptions of promotions.
#include <gtest/gtest.h>

#include "engine/domains/pricing/promotion_model.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "tests/engine/pricing/pricing_test_support.hpp"

namespace kestrune::pricing {
namespace {

using testing::dec;

// Two spellings of a name parse: words joined by underscores, and the same words run together,
// each in any ASCII case. Padding, other separators, a missing letter and an extra letter all
// fail, because nothing is trimmed and the whole text has to match.
TEST(PricingEnums, StoredAndCompactFormsIgnoreAsciiCaseOnly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"percentage_off", true}, {"PERCENTAGE_OFF", true}, {"PercentageOff", true},
               {"percentageoff", true},  {"percentage-off", false}, {"percentage off", false},
               {" percentage_off", false}, {"percentage_Off", true}, {"percentageof", false},
               {"percentage_offf", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_promotion_type(c.text).ok(), c.ok) << c.text;
  EXPECT_EQ(parse_promotion_target("LineItem").value(), PromotionTarget::LineItem);
  EXPECT_EQ(parse_promotion_type("FirstOrderDiscount").value(), PromotionType::FirstOrderDiscount);
  // One word break is written and the other dropped, which matches neither form. A parser that
  // simply removed underscores would accept this text.
  EXPECT_FALSE(parse_promotion_type("first_orderdiscount").ok());
  EXPECT_EQ(parse_condition_operator("IN").value(), ConditionOperator::In);
  EXPECT_EQ(parse_condition_operator("NotIn").value(), ConditionOperator::NotIn);
  EXPECT_FALSE(parse_condition_operator("not in").ok());
  EXPECT_EQ(parse_promotion_status("x").error(), "Matching variant not found");
  // Non-ASCII letters are never folded.
  EXPECT_FALSE(parse_promotion_status("act\xC4\xB1ve").ok());
}

TEST(PricingEnums, CouponStatusTrimsUnicodeSpaceAndKeepsTheTextInItsError) {
  // The bytes E2 80 83 are U+2003, an em space, so trimming only ASCII blanks would leave the text
  // unmatched.
  EXPECT_EQ(parse_coupon_status(" EXPIRED\xE2\x80\x83").value(), CouponStatus::Expired);
  // Trimming serves the comparison alone: the error quotes the input as given, trailing space
  // included.
  EXPECT_EQ(parse_coupon_status("gone ").error(), "Unknown coupon status: gone ");
}

TEST(PricingEnums, EveryStoredFormReadsBack) {
  // The casts rely on enumerators numbered from 0 without gaps, and the bounds in these loops are
  // written by hand. An enumerator added at the end goes untested until its bound is raised.
  for (int i = 0; i < 8; ++i) {
    auto v = static_cast<PromotionType>(i);
    EXPECT_EQ(parse_promotion_type(stored_form(v)).value(), v);
  }
  for (int i = 0; i < 13; ++i) {
    auto v = static_cast<ConditionType>(i);
    EXPECT_EQ(parse_condition_type(stored_form(v)).value(), v);
  }
  for (int i = 0; i < 10; ++i) {
    auto v = static_cast<ConditionOperator>(i);
    EXPECT_EQ(parse_condition_operator(stored_form(v)).value(), v);
  }
}

TEST(PricingDescriptions, DescribeEachType) {
  // One object is changed step by step, so later checks depend on earlier fields. It starts as a
  // percentage promotion without its type being set.
  Promotion p;
  p.percentage_off = dec("0.20");
  EXPECT_EQ(describe_promotion_discount(p), "20% off");
  p.percentage_off = dec("0.125");  // 12.5 rounds to the even 12
  EXPECT_EQ(describe_promotion_discount(p), "12% off");
  p.percentage_off.reset();
  EXPECT_EQ(describe_promotion_discount(p), "Percentage discount");
  p.promotion_type = PromotionType::FixedAmountOff;
  p.fixed_amount_off = dec("5.00");
  EXPECT_EQ(describe_promotion_discount(p), "$5.00 off");
  p.promotion_type = PromotionType::BuyXGetY;
  p.buy_quantity = 2;
  p.get_quantity = 1;
  EXPECT_EQ(describe_promotion_discount(p), "Buy 2 get 1 free");
  p.get_discount_percent = dec("0.5");
  EXPECT_EQ(describe_promotion_discount(p), "Buy 2 get 1 at 50% off");
  p.promotion_type = PromotionType::FirstOrderDiscount;
  // The amount is still the 5.00 set for the fixed discount, used here because percentage_off was
  // reset earlier.
  EXPECT_EQ(describe_promotion_discount(p), "$5.00 off first order");
}

TEST(PricingTiers, ObjectsArraysAndErrors) {
  // A decimal may arrive as a JSON number or as a string, and the unknown key "label" is ignored.
  auto tiers = parse_discount_tiers_column(std::string(R"([{"min_value":100,"percentage_off":"0.1","label":"x"}])"));
  ASSERT_TRUE(tiers.ok()) << tiers.error().render();
  ASSERT_EQ(tiers.value()->size(), 1u);
  EXPECT_EQ(tiers.value()->at(0).min_value, dec("100"));
  EXPECT_FALSE(tiers.value()->at(0).max_value);
  EXPECT_EQ(*tiers.value()->at(0).percentage_off, dec("0.1"));

  // An empty JSON array is a present list with no tiers, while a column with no text yields no
  // list at all. Callers must test has_value before reading the tiers.
  auto empty = parse_discount_tiers_column(std::string("[]"));
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty.value().has_value());
  EXPECT_TRUE(empty.value()->empty());
  EXPECT_FALSE(parse_discount_tiers_column(std::string()).value().has_value());

  // A tier may also be positional, in the order minimum, maximum, percentage, fixed amount. All
  // four places are required, with null for an absent value, as the two-element case below shows.
  auto array = parse_discount_tiers_column(std::string(R"([["5", null, "0.2", null]])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array.value()->at(0).min_value, dec("5"));

  auto missing = parse_discount_tiers_column(std::string(R"([{"percentage_off":"0.1"}])"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().render().find("missing field `min_value`"), std::string::npos);
  EXPECT_NE(missing.error().render().find("Invalid JSON for promotion.tiers: '"), std::string::npos);

  auto short_array = parse_discount_tiers_column(std::string(R"([["5", null]])"));
  ASSERT_FALSE(short_array.ok());
  EXPECT_NE(short_array.error().render().find("expected struct DiscountTier with 4 elements"), std::string::npos);

  // The dots follow the quoted input even when it is as short as these eight characters.
  auto bad = parse_discount_tiers_column(std::string("not json"));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().render().find("'not json...' - "), std::string::npos);
}

TEST(PricingTiers, WrittenFormReadsBack) {
  std::vector<DiscountTier> tiers{{dec("100"), std::nullopt, dec("0.1"), std::nullopt}};
  const std::string text = serialize_discount_tiers_json(tiers);
  // The comparison is exact, so it fixes the key order, decimals written as strings, and absent
  // values written as null instead of being left out.
  EXPECT_EQ(text, R"([{"min_value":"100","max_value":null,"percentage_off":"0.1","fixed_amount_off":null}])");
  EXPECT_EQ(parse_discount_tiers_column(text).value()->at(0).percentage_off, dec("0.1"));
}

}  // namespace
}  // namespace kestrune::pricing
