// Promotion and coupon storage, evaluation against stored rows, and usage
// recording with its limits.
#include <gtest/gtest.h>

#include "engine/domains/pricing/promotion_repository.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "tests/engine/pricing/pricing_test_support.hpp"

namespace kestrune::pricing {
namespace {

using testing::dec;

// Promotions, coupons and usage go through the repository, while exec, text and value work on the
// tables directly, to plant states or to check what was really stored.
class PricingPromotions : public testing::DatabaseFile {
 protected:
  // Each call builds a new repository on the same pool, so what one call leaves for the next has
  // to be in the database.
  SqlitePromotionRepository repo() const { return SqlitePromotionRepository(pool_); }

  // Two steps are needed because create leaves a promotion in Draft. The checks are EXPECT because
  // gtest's ASSERT macros return without a value and cannot be used in a function that returns
  // one.
  Promotion active(CreatePromotion input) {
    auto created = repo().create(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error().message();
    auto activated = repo().activate(created->id);
    EXPECT_TRUE(activated.ok());
    return activated.value();
  }
  // The argument is a fraction, so "0.2" means 20 percent. No code is set, which leaves create to
  // generate one and lets a test make several promotions without breaking the unique code
  // constraint.
  static CreatePromotion percent(const char* fraction) {
    CreatePromotion in;
    in.name = "p";
    in.percentage_off = dec(fraction);
    return in;
  }
  Coupon coupon(const Uuid& promotion, const char* code, std::optional<std::int32_t> per_customer = {}) {
    CreateCoupon in;
    in.promotion_id = promotion;
    in.code = code;
    in.per_customer_limit = per_customer;
    auto c = repo().create_coupon(std::move(in));
    EXPECT_TRUE(c.ok()) << c.error().message();
    return c.value();
  }
  // The row is inserted directly, and its id doubles as the local part of the email, so every
  // customer gets a different address.
  Uuid customer() {
    const Uuid id = Uuid::new_v4();
    exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('" + id.to_string() +
         "', '" + id.to_string() + "@x.test', 'A', 'B')");
    return id;
  }
  // The smallest usage record: no customer, coupon or order, which tests add as needed. The
  // lower-case currency matters to the usage limit test, which compares the stored text with the
  // parsed value.
  RecordUsage use(const Uuid& promotion) {
    RecordUsage u;
    u.promotion_id = promotion;
    u.discount_amount = dec("1.50");
    u.currency = "usd";
    return u;
  }
};

TEST_F(PricingPromotions, CreateStoresDefaultsAndConditions) {
  CreatePromotion in = percent("0.2");
  in.conditions = {{ConditionType::MinimumSubtotal, ConditionOperator::GreaterThan, "10", true},
                   {ConditionType::ShippingCountry, ConditionOperator::In, "de,fr", false}};
  auto p = repo().create(in);
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_EQ(p->status, PromotionStatus::Draft);
  EXPECT_EQ(p->currency.to_string(), "USD");
  EXPECT_EQ(p->conditions.size(), 2u);
  EXPECT_EQ(p->code.rfind("PROMO-", 0), 0u);
  // One text checks two columns: the SKU list is stored as "[]" and the NULL test on tiers adds 1,
  // giving "[]1".
  EXPECT_EQ(text("SELECT applicable_skus || (tiers IS NULL) FROM promotions"), "[]1");
  auto listed = repo().list({});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).conditions.size(), 2u);
}

TEST_F(PricingPromotions, AFailedConditionLeavesNoPromotion) {
  // The trigger accepts the condition with value "1" and aborts on "boom", so the failure comes in
  // the middle of the list. Both counts below must still be zero: neither the promotion nor its
  // first condition may outlive a failed create.
  exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON promotion_conditions WHEN NEW.value = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  CreatePromotion in = percent("0.2");
  in.code = "KEEP-NOTHING";
  in.conditions = {{ConditionType::MinimumSubtotal, ConditionOperator::GreaterThan, "1", true},
                   {ConditionType::MinimumSubtotal, ConditionOperator::GreaterThan, "boom", true}};
  auto p = repo().create(in);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message(), "Database error: Insert condition error: refused");
  EXPECT_EQ(value("SELECT COUNT(*) FROM promotions"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM promotion_conditions"), 0);
}

TEST_F(PricingPromotions, DuplicateCodeAndStoredFaults) {
  CreatePromotion in = percent("0.2");
  in.code = "SAME";
  ASSERT_TRUE(repo().create(in).ok());
  auto again = repo().create(in);
  ASSERT_FALSE(again.ok());
  // Only the start of the message is compared, so any detail that follows the constraint name is
  // left open.
  EXPECT_EQ(again.error().message().rfind("Database error: Insert error: UNIQUE constraint failed: promotions.code", 0), 0u)
      << again.error().message();
  // Writing past the repository plants a type that no enumerator matches. The read must then fail,
  // naming the column and the bad text, and not fall back to a default type.
  exec("UPDATE promotions SET promotion_type = 'bogus'");
  auto read = repo().get_by_code("SAME");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::promotion::PromotionType for promotion.promotion_type: 'bogus' - Matching "
            "variant not found");
  // Promotion codes are matched with case, unlike coupon codes. The lookup finds no row, so it
  // succeeds with an empty result despite the unreadable type stored under "SAME".
  EXPECT_TRUE(repo().get_by_code("same").value() == std::nullopt);
}

TEST_F(PricingPromotions, CouponCodesAreUpperCasedWithTheFullMapping) {
  Promotion p = active(percent("0.1"));
  // Upper-casing lengthens the text here: sharp s becomes SS and the ligature becomes FI. The
  // literal is split after 9F because a hex escape takes every hex digit that follows, and would
  // swallow the letter e.
  Coupon c = coupon(p.id, "stra\xC3\x9F" "e\xEF\xAC\x81");  // sharp s and the fi ligature
  EXPECT_EQ(c.code, "STRASSEFI");
  // The search text gets the same mapping as the stored code, so a spelling with "ss" and the
  // ligature also arrives at STRASSEFI.
  auto found = find_coupon_by_code(pool_, "strasse\xEF\xAC\x81");
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(found->value().id, c.id);
  // Lookup does not trim: one trailing space is enough to miss.
  EXPECT_FALSE(find_coupon_by_code(pool_, "STRASSEFI ").value().has_value());
  CouponFilter filter;
  // The filter matches part of a code and ignores case here, finding "asse" inside STRASSEFI.
  filter.code = "asse";
  EXPECT_EQ(repo().list_coupons(filter)->size(), 1u);
}

TEST_F(PricingPromotions, ApplyReadsCouponsAndActivePromotions) {
  CreatePromotion coupon_only = percent("0.1");
  // With this trigger an active promotion stays out of the result until a request brings one of
  // its coupon codes.
  coupon_only.trigger = PromotionTrigger::CouponCode;
  Promotion p = active(coupon_only);
  coupon(p.id, "SAVE10");
  ApplyPromotionsRequest r;
  r.subtotal = dec("200");
  auto without = repo().apply(r);
  ASSERT_TRUE(without.ok());
  EXPECT_TRUE(without->applied_promotions.empty());
  // The first two entries name the same coupon once case is folded. It counts once, giving 200 *
  // 0.1 = 20 and not 40, and is reported in the first spelling. The repeat is dropped without a
  // rejection, so "nope" is the only one.
  r.coupon_codes = {"save10", "SAVE10", "nope"};
  auto with = repo().apply(r);
  ASSERT_TRUE(with.ok()) << with.error().message();
  ASSERT_EQ(with->applied_promotions.size(), 1u);
  EXPECT_EQ(*with->applied_promotions[0].coupon_code, "save10");
  EXPECT_EQ(with->total_discount, dec("20"));
  ASSERT_EQ(with->rejected.size(), 1u);
  EXPECT_EQ(with->rejected[0].reason, "Invalid coupon code");
}

TEST_F(PricingPromotions, CouponCodesAreTurnedAwayWithTheirReasons) {
  Promotion p = active(percent("0.1"));
  coupon(p.id, "OFF");
  CreateCoupon later;
  later.promotion_id = p.id;
  later.code = "LATER";
  later.starts_at = Instant::now().plus_days(1);
  ASSERT_TRUE(repo().create_coupon(later).ok());
  CreateCoupon used;
  used.promotion_id = p.id;
  used.code = "USED";
  used.usage_limit = 1;
  ASSERT_TRUE(repo().create_coupon(used).ok());
  Coupon mine = coupon(p.id, "MINE", 1);
  exec("UPDATE coupon_codes SET status = 'disabled' WHERE code = 'OFF'");
  // A count equal to the limit, 1 of 1, already exhausts the coupon.
  exec("UPDATE coupon_codes SET usage_count = 1 WHERE code = 'USED'");
  const Uuid who = customer();
  // The per-customer limit depends on who used the coupon, so this case records a real use for the
  // same customer who applies later.
  RecordUsage u = use(p.id);
  u.coupon_id = mine.id;
  u.customer_id = who;
  ASSERT_TRUE(repo().record_usage(u).ok());
  // Leaves p as the only promotion, so the single applied one at the end can only be p.
  exec("DELETE FROM promotions WHERE id <> '" + p.id.to_string() + "'");
  ApplyPromotionsRequest r;
  r.subtotal = dec("100");
  r.customer_id = who;
  // Each code fails for a different reason, and the reasons are compared by position, so
  // rejections must keep the order of the request.
  r.coupon_codes = {"off", "later", "used", "mine"};
  auto result = repo().apply(r);
  ASSERT_TRUE(result.ok()) << result.error().message();
  std::vector<std::string> reasons;
  for (const auto& rejection : result->rejected) reasons.push_back(rejection.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"Coupon is not active", "Coupon is outside its validity window",
                                               "Coupon usage limit reached", "Per-customer coupon usage limit reached"}));
  // The promotion itself is automatic and still applies once.
  EXPECT_EQ(result->applied_promotions.size(), 1u);
}

TEST_F(PricingPromotions, ListedPagesCarryTheirOwnConditions) {
  // One explicit transaction spares a separate commit for each of the 1400 inserts.
  exec("BEGIN");
  // 700 rows exceed the default page of 500. Each condition stores the number used in its
  // promotion's code, so value "42" belongs to "C42" and a condition attached to the wrong
  // promotion shows up below.
  for (int i = 0; i < 700; ++i) {
    const std::string id = Uuid::new_v4().to_string();
    exec("INSERT INTO promotions (id, code, name) VALUES ('" + id + "', 'C" + std::to_string(i) + "', 'n')");
    exec("INSERT INTO promotion_conditions (id, promotion_id, condition_type, value) VALUES ('" +
         Uuid::new_v4().to_string() + "', '" + id + "', 'minimum_subtotal', '" + std::to_string(i) + "')");
  }
  exec("COMMIT");
  PromotionFilter all;
  all.limit = 1000;
  auto listed = repo().list(all);
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  ASSERT_EQ(listed->size(), 700u);
  for (const Promotion& p : *listed) {
    ASSERT_EQ(p.conditions.size(), 1u);
    EXPECT_EQ(p.conditions[0].promotion_id, p.id);
    EXPECT_EQ("C" + p.conditions[0].value, p.code);
  }
  // Without a limit in the filter the page stops at 500, although 700 rows match.
  EXPECT_EQ(repo().list({})->size(), 500u);
}

TEST_F(PricingPromotions, UsageLimitsInTotalAndPerCustomer) {
  CreatePromotion in = percent("0.1");
  in.total_usage_limit = 2;
  Promotion p = active(in);
  ASSERT_TRUE(repo().record_usage(use(p.id)).ok());
  auto second = repo().record_usage(use(p.id));
  ASSERT_TRUE(second.ok());
  // The returned record holds the normalised currency, while the row keeps the text as it was
  // passed in.
  EXPECT_EQ(second->currency.to_string(), "USD");
  EXPECT_EQ(text("SELECT currency FROM promotion_usage LIMIT 1"), "usd");
  auto third = repo().record_usage(use(p.id));
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error().message(), "Validation error: Promotion not found or usage limit reached");
  // The refused third use must not raise the counter. The query has no WHERE clause, so it has to
  // run before the second promotion is created.
  EXPECT_EQ(value("SELECT usage_count FROM promotions"), 2);

  CreatePromotion once = percent("0.1");
  once.per_customer_limit = 1;
  Promotion q = active(once);
  const Uuid who = customer();
  RecordUsage u = use(q.id);
  u.customer_id = who;
  ASSERT_TRUE(repo().record_usage(u).ok());
  // The promotion has no total limit, so only this customer's earlier use can cause the refusal.
  auto again = repo().record_usage(u);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Validation error: Per-customer promotion usage limit reached");
}

TEST_F(PricingPromotions, PerCustomerLimitsNeedACustomer) {
  CreatePromotion once = percent("0.1");
  once.per_customer_limit = 1;
  Promotion q = active(once);
  // Without a customer the limit could not be counted, so the use is refused, not let through, and
  // no usage row is written.
  auto anonymous = repo().record_usage(use(q.id));
  ASSERT_FALSE(anonymous.ok());
  EXPECT_EQ(anonymous.error().message(),
            "Validation error: A customer is required: the promotion has a per-customer usage limit");
  EXPECT_EQ(value("SELECT COUNT(*) FROM promotion_usage"), 0);

  Promotion open = active(percent("0.1"));
  Coupon limited = coupon(open.id, "ONCE", 1);
  // The promotion itself has no limit here. The coupon's own limit is enough to require a
  // customer, and the refusal leaves the promotion's counter at 0.
  RecordUsage u = use(open.id);
  u.coupon_id = limited.id;
  auto coupon_anonymous = repo().record_usage(u);
  ASSERT_FALSE(coupon_anonymous.ok());
  EXPECT_EQ(coupon_anonymous.error().message(),
            "Validation error: A customer is required: the coupon has a per-customer usage limit");
  EXPECT_EQ(value("SELECT usage_count FROM promotions WHERE id = '" + open.id.to_string() + "'"), 0);
}

TEST_F(PricingPromotions, ACouponCountsOnlyForItsOwnPromotion) {
  Promotion a = active(percent("0.1"));
  Promotion b = active(percent("0.1"));
  Coupon of_b = coupon(b.id, "BEE");
  RecordUsage u = use(a.id);
  // Both records exist and are usable on their own; only the pairing is wrong. The sum covers both
  // promotions, so neither may have been counted, and the coupon's counter stays at 0 too.
  u.coupon_id = of_b.id;
  auto refused = repo().record_usage(u);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Coupon does not belong to the promotion");
  EXPECT_EQ(value("SELECT SUM(usage_count) FROM promotions"), 0);
  EXPECT_EQ(value("SELECT usage_count FROM coupon_codes"), 0);
}

TEST_F(PricingPromotions, UnknownReferencesRollBack) {
  Promotion p = active(percent("0.1"));
  RecordUsage u = use(p.id);
  // The order id is freshly generated and matches no order. The use fails as a validation error,
  // and the promotion's counter must read 0 afterwards.
  u.order_id = Uuid::new_v4();
  auto failed = repo().record_usage(u);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(value("SELECT usage_count FROM promotions"), 0);
  RecordUsage unknown = use(Uuid::new_v4());
  // The customer is real, which leaves the promotion as the only unknown reference.
  unknown.customer_id = customer();
  EXPECT_EQ(repo().record_usage(unknown).error().message(), "Record not found");
}

TEST_F(PricingPromotions, ListFiltersAndUpdates) {
  CreatePromotion future = percent("0.1");
  future.starts_at = Instant::now().plus_days(3);
  active(future);
  active(percent("0.2"));
  // Both promotions are activated, but one starts in three days. is_active therefore looks at the
  // start time as well as the status, and finds one of the two.
  PromotionFilter in_force;
  in_force.is_active = true;
  EXPECT_EQ(repo().list(in_force)->size(), 1u);
  EXPECT_EQ(repo().list({})->size(), 2u);
  EXPECT_EQ(repo().activate(Uuid::new_v4()).error().message(), "Record not found");
  // Deleting an unknown id succeeds, whereas activating one is an error.
  EXPECT_TRUE(repo().delete_promotion(Uuid::new_v4()).ok());
}

}  // namespace
}  // namespace kestrune::pricing
