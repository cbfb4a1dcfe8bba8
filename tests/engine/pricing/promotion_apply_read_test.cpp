// Evaluation reads the active promotions and their conditions in one
// statement and orders them itself: its candidates must be exactly those of
// the active list (order, page, conditions per promotion), and a row it
// cannot read must end the call exactly as the list would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/domains/pricing/promotion_repository.hpp"
#include "tests/engine/pricing/pricing_test_support.hpp"

namespace kestrune::pricing {
namespace {

using testing::dec;

class NoUses final : public UsageCounts {
 public:
  Result<std::int64_t, CommerceError> promotion_uses(const Uuid&, const Uuid&) const override {
    return std::int64_t{0};
  }
};

struct Outcome {
  std::vector<std::string> applied;  // "<code>=<amount>" in evaluation order
  std::vector<std::string> rejected;  // "<code>:<reason>"
  std::string total;
  bool operator==(const Outcome&) const = default;
};

class PricingApplyRead : public testing::DatabaseFile {
 protected:
  SqlitePromotionRepository repo() const { return SqlitePromotionRepository(pool_); }

  // A promotion row written directly, so that created_at, ids and odd
  // values can be chosen.
  std::string promotion(const std::string& code, int priority, const std::string& created_at,
                        const std::string& percentage = "0.01", std::string id = "") {
    if (id.empty()) id = Uuid::new_v4().to_string();
    exec("INSERT INTO promotions (id, code, name, status, percentage_off, priority, starts_at, created_at, "
         "updated_at) VALUES ('" + id + "', '" + code + "', 'n', 'active', '" + percentage + "', " +
         std::to_string(priority) + ", '2020-01-01 00:00:00', '" + created_at + "', '" + created_at + "')");
    return id;
  }
  void condition(const std::string& promotion_id, const std::string& type, const std::string& value,
                 bool required = true, const std::string& op = "greater_than_or_equal") {
    exec("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
         "VALUES ('" + Uuid::new_v4().to_string() + "', '" + promotion_id + "', '" + type + "', '" + op + "', '" +
         value + "', " + (required ? "1" : "0") + ")");
  }

  Outcome outcome(const PromotionApplicationResult& r) const {
    Outcome o;
    for (const auto& a : r.applied_promotions) o.applied.push_back(a.promotion_code + "=" + a.discount_amount.to_string());
    for (const auto& x : r.rejected) {
      auto rejected = repo().get(*x.promotion_id);
      o.rejected.push_back((rejected.ok() && *rejected ? (*rejected)->code : "?") + ":" + x.reason);
    }
    o.total = r.total_discount.to_string();
    return o;
  }
  // What the evaluation gives over the candidates of the active list.
  Result<PromotionApplicationResult, CommerceError> through_list(const ApplyPromotionsRequest& r) const {
    PromotionFilter active;
    active.is_active = true;
    KR_ASSIGN(std::vector<Promotion> listed, repo().list(active));
    std::vector<PromotionCandidate> candidates;
    for (Promotion& p : listed)
      if (p.trigger != PromotionTrigger::CouponCode) candidates.push_back({std::move(p), std::nullopt});
    return evaluate_candidates(r, std::move(candidates), {}, NoUses());
  }
  void expect_same_as_list(const ApplyPromotionsRequest& r) {
    auto applied = repo().apply(r);
    auto listed = through_list(r);
    ASSERT_EQ(applied.ok(), listed.ok());
    if (!applied.ok()) {
      EXPECT_EQ(applied.error().message(), listed.error().message());
      return;
    }
    EXPECT_EQ(outcome(*applied), outcome(*listed));
  }
  static ApplyPromotionsRequest subtotal(const char* amount) {
    ApplyPromotionsRequest r;
    r.subtotal = dec(amount);
    return r;
  }
};

TEST_F(PricingApplyRead, ConditionsStayWithTheirOwnPromotion) {
  // Each promotion's conditions decide alone whether it applies: moved to
  // another promotion they would change which ones do.
  const std::string low = promotion("LOW", 1, "2026-01-01T00:00:01+00:00", "0.10");
  condition(low, "minimum_subtotal", "50");
  const std::string high = promotion("HIGH", 2, "2026-01-01T00:00:02+00:00", "0.10");
  condition(high, "minimum_subtotal", "500");
  const std::string both = promotion("BOTH", 3, "2026-01-01T00:00:03+00:00", "0.10");
  condition(both, "minimum_subtotal", "10");
  condition(both, "cart_item_count", "3");  // the request has no lines
  const std::string either = promotion("EITHER", 4, "2026-01-01T00:00:04+00:00", "0.10");
  condition(either, "minimum_subtotal", "900", false);
  condition(either, "minimum_subtotal", "20", false);
  promotion("BARE", 5, "2026-01-01T00:00:05+00:00", "0.10");
  const ApplyPromotionsRequest r = subtotal("100");
  auto result = repo().apply(r);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(outcome(*result),
            (Outcome{{"LOW=10.00", "EITHER=9.00", "BARE=8.10"},
                     {"HIGH:Promotion conditions not met", "BOTH:Promotion conditions not met"},
                     "27.10"}));
  expect_same_as_list(r);
}

TEST_F(PricingApplyRead, OrderFollowsTheListIncludingTies) {
  // Priority first, then created_at as text, newest first (the SQLite form
  // sorts before the written form of the same second), then insertion order.
  promotion("A", 1, "2026-03-01 10:00:00");
  promotion("B", 1, "2026-03-01T10:00:00+00:00");
  promotion("C", 0, "2026-01-01T00:00:00+00:00");
  promotion("D", 1, "2026-03-01 10:00:00");
  promotion("E", -3, "2027-01-01T00:00:00+00:00");
  promotion("F", 1, "2026-03-01 10:00:00");
  const std::string exclusive = promotion("G", 1, "2026-03-01 10:00:00");
  exec("UPDATE promotions SET stacking = 'exclusive' WHERE id = '" + exclusive + "'");
  auto result = repo().apply(subtotal("1000"));
  ASSERT_TRUE(result.ok()) << result.error().message();
  std::vector<std::string> order;
  for (const auto& a : result->applied_promotions) order.push_back(a.promotion_code);
  EXPECT_EQ(order, (std::vector<std::string>{"E", "C", "B", "A", "D", "F", "G"}));
  expect_same_as_list(subtotal("1000"));
}

TEST_F(PricingApplyRead, OnlyTheFirstPageOfActivePromotionsIsEvaluated) {
  exec("BEGIN");
  for (int i = 0; i < 520; ++i) {
    char created[32];
    std::snprintf(created, sizeof created, "2026-01-01T00:%02d:%02d+00:00", i / 60 % 60, i % 60);
    const std::string id = promotion("P" + std::to_string(i), i % 9, created);
    if (i % 4 == 0) condition(id, "minimum_subtotal", std::to_string(i));
  }
  exec("COMMIT");
  auto result = repo().apply(subtotal("260"));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result->applied_promotions.size() + result->rejected.size(), 500u);
  expect_same_as_list(subtotal("260"));
}

TEST_F(PricingApplyRead, UnreadableRowsFailAsTheListFails) {
  const std::string first = promotion("FIRST", 0, "2026-01-01T00:00:00+00:00");
  promotion("SECOND", 1, "2026-01-01T00:00:00+00:00");
  const ApplyPromotionsRequest r = subtotal("100");

  exec("UPDATE promotions SET promotion_type = 'bogus' WHERE code = 'SECOND'");
  auto bad_type = repo().apply(r);
  ASSERT_FALSE(bad_type.ok());
  EXPECT_EQ(bad_type.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::promotion::PromotionType for promotion.promotion_type: 'bogus' - Matching "
            "variant not found");
  // Two bad rows: the one the list meets first is reported.
  exec("UPDATE promotions SET percentage_off = 'lots' WHERE code = 'FIRST'");
  expect_same_as_list(r);
  auto two = repo().apply(r);
  ASSERT_FALSE(two.ok());
  EXPECT_NE(two.error().message().find("promotion.percentage_off: 'lots'"), std::string::npos)
      << two.error().message();
  exec("UPDATE promotions SET promotion_type = 'percentage_off', percentage_off = '0.01'");

  condition(first, "minimum_subtotal", "1");
  exec("UPDATE promotion_conditions SET operator = 'roughly'");
  auto bad_condition = repo().apply(r);
  ASSERT_FALSE(bad_condition.ok());
  EXPECT_NE(bad_condition.error().message().find("promotion_condition.operator: 'roughly'"), std::string::npos)
      << bad_condition.error().message();
  expect_same_as_list(r);
}

TEST_F(PricingApplyRead, RowsOutsideThePageOrNotActiveCannotFailTheCall) {
  exec("BEGIN");
  for (int i = 0; i < 500; ++i) promotion("P" + std::to_string(i), 0, "2026-01-01T00:00:00+00:00");
  exec("COMMIT");
  // Ranked 501st: the list never reads it, nor its conditions.
  const std::string last = promotion("LAST", 9, "2026-01-01T00:00:00+00:00");
  exec("UPDATE promotions SET metadata = '{broken' WHERE id = '" + last + "'");
  condition(last, "minimum_subtotal", "1", true, "roughly");
  const std::string paused = promotion("PAUSED", 0, "2026-01-01T00:00:00+00:00");
  exec("UPDATE promotions SET status = 'paused', currency = 'dollars' WHERE id = '" + paused + "'");
  auto result = repo().apply(subtotal("100"));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result->applied_promotions.size(), 500u);
  expect_same_as_list(subtotal("100"));
}

TEST_F(PricingApplyRead, IdsOutsideTheirNormalFormReadAsTheListReadsThem) {
  // The list looks conditions up by the id's normal (lower-case) text.
  const std::string upper = "ABCDEF01-2345-4678-9ABC-DEF012345678";
  promotion("UPPER", 0, "2026-01-01T00:00:00+00:00", "0.10", upper);
  condition(upper, "minimum_subtotal", "1000");
  expect_same_as_list(subtotal("100"));
  auto result = repo().apply(subtotal("100"));
  ASSERT_TRUE(result.ok()) << result.error().message();
  ASSERT_EQ(result->applied_promotions.size(), 1u);
}

TEST_F(PricingApplyRead, EveryChangeBetweenCallsIsSeen) {
  // The read is kept between calls; whoever changes the database, the next
  // call must evaluate what is stored now.
  const std::string id = promotion("ONE", 0, "2026-01-01T00:00:00+00:00", "0.10");
  auto total = [&]() {
    auto result = repo().apply(subtotal("100"));
    EXPECT_TRUE(result.ok()) << result.error().message();
    return result.ok() ? result->total_discount.to_string() : std::string("<error>");
  };
  EXPECT_EQ(total(), "10.00");
  EXPECT_EQ(total(), "10.00");
  // Another connection of this process commits.
  exec("UPDATE promotions SET percentage_off = '0.20' WHERE id = '" + id + "'");
  EXPECT_EQ(total(), "20.00");
  condition(id, "minimum_subtotal", "500");
  EXPECT_EQ(total(), "0");
  exec("DELETE FROM promotion_conditions");
  EXPECT_EQ(total(), "20.00");
  // The connection the reads run on writes itself (the pool hands out the
  // one given back last), in a transaction and without one.
  for (const char* sql : {"UPDATE promotions SET percentage_off = '0.30'",
                          "BEGIN; UPDATE promotions SET percentage_off = '0.40'; COMMIT"}) {
    {
      auto connection = pool_->get();
      ASSERT_TRUE(connection.ok());
      ASSERT_TRUE(connection.value()->execute_batch(sql).ok());
    }
    EXPECT_EQ(total(), std::string(sql).find("0.30") != std::string::npos ? "30.00" : "40.00");
  }
  // Through the repository.
  ASSERT_TRUE(repo().deactivate(Uuid::parse(id).value()).ok());
  EXPECT_EQ(total(), "0");
  ASSERT_TRUE(repo().activate(Uuid::parse(id).value()).ok());
  EXPECT_EQ(total(), "40.00");
  EXPECT_TRUE(repo().delete_promotion(Uuid::parse(id).value()).ok());
  EXPECT_EQ(total(), "0");
}

TEST_F(PricingApplyRead, PromotionsStartAndEndWithTimeAlone) {
  // Nothing is written between the calls: only the clock moves.
  using std::chrono::system_clock;
  auto at = [](system_clock::time_point t) {
    const std::time_t s = system_clock::to_time_t(t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&s));
    return std::string(text);
  };
  // Whole seconds, as the stored texts and the filter's clock have them.
  const auto base = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  const std::string soon = promotion("SOON", 0, "2026-01-01T00:00:00+00:00", "0.10");
  exec("UPDATE promotions SET starts_at = '" + at(base + std::chrono::seconds(3)) + "' WHERE id = '" + soon + "'");
  const std::string ending = promotion("ENDING", 1, "2026-01-01T00:00:00+00:00", "0.10");
  exec("UPDATE promotions SET ends_at = '" + at(base + std::chrono::seconds(2)) + "' WHERE id = '" + ending + "'");
  auto codes = [&]() {
    std::vector<std::string> applied;
    auto result = repo().apply(subtotal("100"));
    EXPECT_TRUE(result.ok()) << result.error().message();
    if (result.ok())
      for (const auto& a : result->applied_promotions) applied.push_back(a.promotion_code);
    return applied;
  };
  const auto before = codes();
  // Judged only when the call surely ran before ENDING's end (a slow
  // machine may have passed it already): the evaluation checks the window
  // on exact instants after the list's whole-second filter.
  if (system_clock::now() < base + std::chrono::seconds(2))
    EXPECT_EQ(before, std::vector<std::string>{"ENDING"});
  std::this_thread::sleep_until(base + std::chrono::seconds(4));
  EXPECT_EQ(codes(), std::vector<std::string>{"SOON"});
  expect_same_as_list(subtotal("100"));
}

TEST_F(PricingApplyRead, RowsNotInForceCannotFailTheCall) {
  // Rows the time filter leaves out are read with the others; one that
  // cannot be read must still not end the call, now or on later calls.
  promotion("NOW", 0, "2026-01-01T00:00:00+00:00", "0.10");
  const std::string later = promotion("LATER", 0, "2026-01-01T00:00:00+00:00");
  exec("UPDATE promotions SET starts_at = '2999-01-01 00:00:00', metadata = '{broken' WHERE id = '" + later + "'");
  const std::string ended = promotion("ENDED", 0, "2026-01-01T00:00:00+00:00");
  exec("UPDATE promotions SET ends_at = '2021-01-01 00:00:00' WHERE id = '" + ended + "'");
  condition(ended, "minimum_subtotal", "1", true, "roughly");
  for (int call = 0; call < 2; ++call) {
    auto result = repo().apply(subtotal("100"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    ASSERT_EQ(result->applied_promotions.size(), 1u);
    EXPECT_EQ(result->applied_promotions[0].promotion_code, "NOW");
  }
  expect_same_as_list(subtotal("100"));
}

}  // namespace
}  // namespace kestrune::pricing
