// Promotion evaluation over in-memory candidates: a table of carts and
// promotions, conditions, and the one-application rule.
#include <gtest/gtest.h>

#include <map>

#include "engine/domains/pricing/promotion_evaluation.hpp"
#include "tests/engine/pricing/pricing_test_support.hpp"

namespace kestrune::pricing {
namespace {

using testing::dec;

// Stands in for the stored usage counts. A promotion not in the map counts as unused, and the
// customer id is ignored, so a count set here holds for whichever customer a test asks about.
class NoUses final : public UsageCounts {
 public:
  std::map<Uuid, std::int64_t> uses;
  Result<std::int64_t, CommerceError> promotion_uses(const Uuid& id, const Uuid&) const override {
    auto it = uses.find(id);
    return it == uses.end() ? std::int64_t{0} : it->second;
  }
};

// Gives a promotion that is in force now: active, and started a minute ago so that the clock
// cannot fall before its start. Type-specific values are left for the caller to fill in.
Promotion promo(PromotionType type, const char* name = "p") {
  Promotion p;
  p.id = Uuid::new_v4();
  p.code = name;
  p.name = name;
  p.promotion_type = type;
  p.status = PromotionStatus::Active;
  p.starts_at = Instant::now().plus_seconds(-60);
  return p;
}

// The value is a fraction, so "0.10" takes ten percent. Lower priorities are evaluated first.
Promotion percent(const char* fraction, std::int32_t priority = 0) {
  Promotion p = promo(PromotionType::PercentageOff);
  p.percentage_off = dec(fraction);
  p.priority = priority;
  return p;
}

ApplyPromotionsRequest cart(const char* subtotal, const char* shipping = "0") {
  ApplyPromotionsRequest r;
  r.subtotal = dec(subtotal);
  r.shipping_amount = dec(shipping);
  return r;
}

// Evaluates the promotions as automatic ones, without a coupon code. They are taken by value, so
// moving them into candidates leaves the caller's objects intact. The default counts are a
// temporary, which lives until the call is over.
PromotionApplicationResult run(const ApplyPromotionsRequest& r, std::vector<Promotion> promotions,
                               const UsageCounts& counts = NoUses()) {
  std::vector<PromotionCandidate> candidates;
  for (auto& p : promotions) candidates.push_back({std::move(p), std::nullopt});
  auto result = evaluate_candidates(r, std::move(candidates), {}, counts);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
  return std::move(result).value();
}

TEST(PricingEvaluation, TableOfCartsAndPromotions) {
  const Uuid shoe = Uuid::new_v4();
  const Uuid hat = Uuid::new_v4();
  const Uuid sale_category = Uuid::new_v4();
  ApplyPromotionsRequest lines = cart("100", "10");
  // The amounts are for whole lines, not units: 60 for three shoes and 40 for one hat make up the
  // subtotal of 100.
  lines.items = {{shoe, {sale_category}, std::string("SHOE"), dec("60"), 3},
                 {hat, {}, std::string("HAT"), dec("40"), 1}};

  // Without targeting, the full amount is recorded even when it exceeds the cart: 50 off a
  // subtotal of 30 is listed as 50, while the total discount stops at 30.
  auto fixed = [](const char* amount) {
    Promotion p = promo(PromotionType::FixedAmountOff);
    p.fixed_amount_off = dec(amount);
    return p;
  };
  // The target decides which side of the bill is reduced. With Shipping the 7.5 goes to the
  // shipping discount; with Order the same 7.5 comes off the goods and shipping is still charged.
  auto free_shipping = [](PromotionTarget target) {
    Promotion p = promo(PromotionType::FreeShipping);
    p.target = target;
    return p;
  };
  // An exclusive promotion may follow a stackable one already applied: 10.00, then 10% of the
  // remaining 90 = 9.00. After a first exclusive promotion, a second one is refused.
  auto exclusive = [](Promotion p) {
    p.stacking = StackingBehavior::Exclusive;
    return p;
  };
  auto tiered = [](std::vector<DiscountTier> tiers) {
    Promotion p = promo(PromotionType::TieredDiscount);
    p.tiers = std::move(tiers);
    return p;
  };
  // The discount percent is a fraction too, so 1 makes the third unit free. The lines hold 4 units
  // worth 100, on average 25 a unit; one group of 2 + 1 fits into 4, so the discount is 25.
  auto bogo = []() {
    Promotion p = promo(PromotionType::BuyXGetY);
    p.buy_quantity = 2;
    p.get_quantity = 1;
    p.get_discount_percent = dec("1");
    return p;
  };
  // Restricts the base to the lines with this SKU: half of the hat's 40 is 20.0. A fixed amount is
  // lowered to that base in the recorded amount itself, so 70 is listed as 40, unlike the
  // untargeted 50 that stays 50.
  auto targeted_sku = [](Promotion p, const char* sku) {
    p.applicable_skus = {sku};
    return p;
  };
  // The cap comes before the rounding: half of 100 is 50, the cap makes it 12.345, and half-even
  // rounding to cents gives 12.34.
  auto capped = [](Promotion p, const char* cap) {
    p.max_discount_amount = dec(cap);
    return p;
  };
  // The two tiers overlap between 50 and 100, so a subtotal of 80 matches both. The last match in
  // stored order wins: small then open gives 10% = 8.00, open then small gives 5% = 4.00.
  DiscountTier small{dec("0"), dec("100"), dec("0.05"), std::nullopt};
  DiscountTier open{dec("50"), std::nullopt, dec("0.10"), std::nullopt};

  struct Case {
    const char* name;
    ApplyPromotionsRequest request;
    std::vector<Promotion> promotions;
    // Discount on the goods, without the shipping discount. Percentages compound on what is left:
    // with priorities 0 and 5, the fixed 10 comes off first and 50% of 90 adds 45.00, in all
    // 55.00.
    const char* total_discount;
    const char* shipping_discount;
    // Amounts of the applied promotions in evaluation order. Ties at half a cent go to the even
    // cent: 1.125 gives 1.12 and 1.135 gives 1.14. A gift with purchase has no amount and is not
    // listed as applied.
    std::vector<const char*> amounts;
  } cases[] = {
      {"nothing", cart("100", "5"), {}, "0", "0", {}},
      {"two stackable percentages", cart("100"), {percent("0.10"), percent("0.10")}, "19.00", "0", {"10.00", "9.00"}},
      {"fixed above subtotal", cart("30"), {fixed("50")}, "30", "0", {"50"}},
      {"free shipping on shipping", cart("100", "7.5"), {free_shipping(PromotionTarget::Shipping)}, "0", "7.5", {"7.5"}},
      {"free shipping on order", cart("100", "7.5"), {free_shipping(PromotionTarget::Order)}, "7.5", "0", {"7.5"}},
      {"free shipping capped", cart("100", "7.5"), {capped(free_shipping(PromotionTarget::Shipping), "5")}, "0", "5", {"5"}},
      {"exclusive after stackable", cart("100"), {percent("0.10", 0), exclusive(percent("0.10", 1))}, "19.00", "0", {"10.00", "9.00"}},
      {"second exclusive refused", cart("100"), {exclusive(percent("0.10", 0)), exclusive(percent("0.10", 1))}, "10.00", "0", {"10.00"}},
      {"priority orders the percentages", cart("100"), {percent("0.50", 5), fixed("10")}, "55.00", "0", {"10", "45.00"}},
      {"half-even rounding", cart("11.25"), {percent("0.1")}, "1.12", "0", {"1.12"}},
      {"half-even rounding up", cart("11.35"), {percent("0.1")}, "1.14", "0", {"1.14"}},
      {"tiers in stored order", cart("80"), {tiered({small, open})}, "8.00", "0", {"8.00"}},
      {"tiers reversed", cart("80"), {tiered({open, small})}, "4.00", "0", {"4.00"}},
      {"buy two get one", lines, {bogo()}, "25", "0", {"25"}},
      {"targeted by sku", lines, {targeted_sku(percent("0.5"), "HAT")}, "20.0", "0", {"20.0"}},
      {"targeted fixed lowered to base", lines, {targeted_sku(fixed("70"), "HAT")}, "40", "0", {"40"}},
      {"cap on a percentage", cart("100"), {capped(percent("0.5"), "12.345")}, "12.34", "0", {"12.34"}},
      {"gift with purchase gives nothing", cart("100"), {promo(PromotionType::GiftWithPurchase)}, "0", "0", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PromotionApplicationResult r = run(c.request, c.promotions);
    EXPECT_EQ(r.total_discount, dec(c.total_discount));
    EXPECT_EQ(r.shipping_discount, dec(c.shipping_discount));
    // Guards the indexing below. A mismatch ends the whole test, so the rows after it are not run.
    ASSERT_EQ(r.applied_promotions.size(), c.amounts.size());
    for (std::size_t i = 0; i < c.amounts.size(); ++i)
      EXPECT_TRUE(r.applied_promotions[i].discount_amount.identical(dec(c.amounts[i])))
          << r.applied_promotions[i].discount_amount.to_string() << " vs " << c.amounts[i];
    // These two sums tie the result together for each row. For free shipping on the order, 100 -
    // 7.5 = 92.5 for the goods, plus 7.5 shipping, gives 100.
    EXPECT_EQ(r.grand_total, r.discounted_subtotal.checked_add(r.final_shipping).value());
    EXPECT_EQ(r.discounted_subtotal, c.request.subtotal.checked_sub(r.total_discount).value());
  }
}

TEST(PricingEvaluation, APromotionTakesEffectOnceEvenWhenFoundTwice) {
  Promotion p = percent("0.10");
  p.trigger = PromotionTrigger::Both;
  // The same promotion is found automatically and through two spellings of one coupon. Applied
  // three times it would take 10, 9 and 8.1; it must take 10 once, for the first candidate, which
  // is why no coupon code is recorded.
  std::vector<PromotionCandidate> candidates{{p, std::nullopt}, {p, std::string("save")}, {p, std::string("SAVE")}};
  auto r = evaluate_candidates(cart("100"), candidates, {}, NoUses());
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->applied_promotions.size(), 1u);
  EXPECT_EQ(r->total_discount, dec("10"));
  EXPECT_FALSE(r->applied_promotions[0].coupon_code);
}

// All priorities are equal, so the sort has to leave the candidates as they came. The ids are
// random, so ordering by id would not give this result reliably.
TEST(PricingEvaluation, PriorityTiesKeepAutomaticFirstAndCodeOrder) {
  Promotion a = percent("0.10");
  Promotion b = percent("0.20");
  Promotion c = percent("0.30");
  std::vector<PromotionCandidate> candidates{{a, std::nullopt}, {b, std::string("B")}, {c, std::string("C")}};
  sort_promotion_candidates(candidates);
  EXPECT_EQ(candidates[0].promotion->id, a.id);
  EXPECT_EQ(candidates[1].promotion->id, b.id);
  EXPECT_EQ(candidates[2].promotion->id, c.id);
}

TEST(PricingEvaluation, RejectionsCarryTheirReasons) {
  Promotion inactive = percent("0.1");
  inactive.status = PromotionStatus::Paused;
  Promotion used_up = percent("0.1");
  // A used-up total limit makes the promotion count as not active although its status is Active,
  // so it gets the same reason as the paused one.
  used_up.total_usage_limit = 2;
  used_up.usage_count = 2;
  Promotion for_someone = percent("0.1");
  // The cart names no customer, which is enough to fail a list of eligible ids.
  for_someone.eligible_customer_ids = {Uuid::new_v4()};
  Promotion conditioned = percent("0.1");
  conditioned.conditions = {{Uuid::new_v4(), conditioned.id, ConditionType::MinimumSubtotal,
                             ConditionOperator::GreaterThanOrEqual, "500", true}};
  auto r = run(cart("100"), {inactive, used_up, for_someone, conditioned});
  // Rejections are listed in candidate order, as all four have the same priority.
  ASSERT_EQ(r.rejected.size(), 4u);
  EXPECT_EQ(r.rejected[0].reason, "Promotion is not active");
  EXPECT_EQ(r.rejected[1].reason, "Promotion is not active");
  EXPECT_EQ(r.rejected[2].reason, "Customer is not eligible for this promotion");
  EXPECT_EQ(r.rejected[3].reason, "Promotion conditions not met");
  EXPECT_TRUE(r.applied_promotions.empty());
}

TEST(PricingEvaluation, CustomerGroupsAreNeverGrantedWithoutAKnownGroup) {
  Promotion grouped = percent("0.1");
  grouped.eligible_customer_groups = {"wholesale"};
  grouped.eligible_customer_ids = {Uuid::new_v4()};
  ApplyPromotionsRequest r = cart("100");
  // The customer is on the id list, so the group list alone is left to cause the rejection: both
  // lists must be satisfied, and this request gives no group.
  r.customer_id = grouped.eligible_customer_ids[0];
  auto result = run(r, {grouped});
  EXPECT_TRUE(result.applied_promotions.empty());
  ASSERT_EQ(result.rejected.size(), 1u);
  EXPECT_EQ(result.rejected[0].kind, RejectionKind::CustomerNotEligible);
}

TEST(PricingEvaluation, PerCustomerLimitReadsTheUsageCount) {
  Promotion p = percent("0.1");
  p.per_customer_limit = 1;
  NoUses counts;
  counts.uses[p.id] = 1;
  ApplyPromotionsRequest r = cart("100");
  // Without a customer there is nobody to count for, and the limit is not applied. With one, the
  // stored count of 1 has reached the limit of 1.
  auto without_customer = run(r, {p}, counts);
  EXPECT_EQ(without_customer.applied_promotions.size(), 1u);
  r.customer_id = Uuid::new_v4();
  auto with_customer = run(r, {p}, counts);
  ASSERT_EQ(with_customer.rejected.size(), 1u);
  EXPECT_EQ(with_customer.rejected[0].reason, "Per-customer usage limit reached");
}

PromotionCondition condition(ConditionType type, ConditionOperator op, std::string value) {
  return PromotionCondition{Uuid::new_v4(), Uuid::new_v4(), type, op, std::move(value), true};
}

// Missing data fails the negated operators as well: an empty cart does not satisfy "SKU not in x".
// Otherwise a promotion could be granted on something nobody knows. It is still an ordinary false,
// not an error, even where "x" is no valid id.
TEST(PricingConditions, ConditionsWithoutTheirDataAreNotMet) {
  const ApplyPromotionsRequest bare = cart("100");
  for (auto type : {ConditionType::ProductInCart, ConditionType::CategoryInCart, ConditionType::SkuInCart,
                    ConditionType::CustomerGroup, ConditionType::CustomerEmailDomain,
                    ConditionType::PaymentMethod, ConditionType::CustomerId}) {
    for (auto op : {ConditionOperator::Equals, ConditionOperator::NotEquals, ConditionOperator::In,
                    ConditionOperator::NotIn}) {
      auto held = evaluate_promotion_condition(condition(type, op, "x"), bare);
      ASSERT_TRUE(held.ok());
      EXPECT_FALSE(held.value()) << stored_form(type) << " " << stored_form(op);
    }
  }
}

TEST(PricingConditions, ConditionsWithTheirDataAreEvaluated) {
  const Uuid product = Uuid::new_v4();
  ApplyPromotionsRequest r = cart("100");
  r.items = {{product, {}, std::string("SKU-1"), dec("100"), 2}};
  r.customer_id = Uuid::new_v4();
  r.shipping_country = "DE";
  struct Case {
    ConditionType type;
    ConditionOperator op;
    // Lists are split at commas and each part is trimmed, so "fr, de ,it" matches DE, here without
    // regard to case, and a part that is no id does not spoil a product list. Numbers may carry a
    // plus sign. The list operator In does not hold for a subtotal, even when the only value is
    // equal.
    std::string value;
    bool holds;
  } cases[] = {
      {ConditionType::ProductInCart, ConditionOperator::In, "x, " + product.to_string(), true},
      {ConditionType::ProductInCart, ConditionOperator::NotIn, product.to_string(), false},
      {ConditionType::SkuInCart, ConditionOperator::Equals, "SKU-1", true},
      {ConditionType::SkuInCart, ConditionOperator::Equals, "SKU-2", false},
      {ConditionType::CustomerId, ConditionOperator::Equals, r.customer_id->to_string(), true},
      {ConditionType::CustomerId, ConditionOperator::NotEquals, r.customer_id->to_string(), false},
      {ConditionType::MinimumSubtotal, ConditionOperator::GreaterThanOrEqual, "100", true},
      {ConditionType::MinimumSubtotal, ConditionOperator::GreaterThan, "100", false},
      {ConditionType::MinimumSubtotal, ConditionOperator::In, "100", false},
      {ConditionType::MinimumQuantity, ConditionOperator::Equals, "+2", true},
      {ConditionType::CartItemCount, ConditionOperator::LessThan, "1", false},
      {ConditionType::ShippingCountry, ConditionOperator::In, "fr, de ,it", true},
      {ConditionType::ShippingCountry, ConditionOperator::NotContains, "E", false},
      {ConditionType::ShippingState, ConditionOperator::NotEquals, "x", false},
      {ConditionType::FirstOrder, ConditionOperator::Equals, "anything", false},
  };
  for (const auto& c : cases) {
    auto held = evaluate_promotion_condition(condition(c.type, c.op, c.value), r);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(held.value(), c.holds) << stored_form(c.type) << " " << stored_form(c.op) << " " << c.value;
  }
}

TEST(PricingConditions, UnreadableValuesFailWithTheirTexts) {
  auto word = evaluate_promotion_condition(
      condition(ConditionType::MinimumSubtotal, ConditionOperator::Equals, "lots"), cart("1"));
  ASSERT_FALSE(word.ok());
  // rfind with position 0 tests for a prefix; the parser's own reason, which follows the dash, is
  // left open.
  EXPECT_EQ(word.error().message().rfind("Database error: Invalid promotion condition value for MinimumSubtotal: 'lots' - ", 0), 0u)
      << word.error().message();
  // Condition integers are 32-bit and read strictly: a lone sign or a leading blank is an invalid
  // digit, and the last two values lie one beyond either end of the range.
  struct Case {
    const char* value;
    const char* reason;
  } cases[] = {{"", "cannot parse integer from empty string"},
               {"-", "invalid digit found in string"},
               {" 1", "invalid digit found in string"},
               {"2147483648", "number too large to fit in target type"},
               {"-2147483649", "number too small to fit in target type"}};
  for (const auto& c : cases) EXPECT_EQ(parse_condition_integer(c.value).error(), c.reason) << c.value;
  // The lowest value is written as a difference because 2147483648 does not fit an int, so
  // negating that literal would not give an int expression.
  EXPECT_EQ(parse_condition_integer("-2147483648").value(), -2147483647 - 1);
}

// Among optional conditions one that holds is enough. With a subtotal of 100, minimums of 500 and
// 50 pass through the second; with 500 and 400 none holds and the promotion is refused.
TEST(PricingConditions, OptionalConditionsNeedOneThatHolds) {
  Promotion p = percent("0.1");
  auto optional = [](const char* min) {
    auto c = condition(ConditionType::MinimumSubtotal, ConditionOperator::GreaterThanOrEqual, min);
    c.is_required = false;
    return c;
  };
  p.conditions = {optional("500"), optional("50")};
  EXPECT_EQ(run(cart("100"), {p}).applied_promotions.size(), 1u);
  p.conditions = {optional("500"), optional("400")};
  EXPECT_TRUE(run(cart("100"), {p}).applied_promotions.empty());
}

}  // namespace
}  // namespace kestrune::pricing
