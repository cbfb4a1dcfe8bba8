// The sales summary batch and the return breakdowns that only the engine
// sees (reasons and most returned products).
#include <string>
#include <vector>

#include "tests/engine/analytics/analytics_test_support.hpp"

namespace kestrune::analytics::testing {
namespace {

// Seeds orders and returns at ages relative to now, runs reports over a period and compares exact
// decimals rather than floating point numbers. Both fixtures take their seeding helpers from
// ReportDatabase and add nothing, serving only to group the tests. Ages lie well away from the
// limits of the periods, so the time a test takes cannot move a row across one. Expected amounts
// are parsed without a check and must be valid numbers.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

AnalyticsQuery period(TimePeriod p) {
  AnalyticsQuery q;
  q.period = p;
  return q;
}

class SalesBatch : public ReportDatabase {};

TEST_F(SalesBatch, OneSummaryPerQueryInOrder) {
  customer("c1");
  order("o1", "c1", "10.00", days_ago(2));
  order("o2", "c1", "5.50", days_ago(20));
  // The periods are not in order of length, so sorted results would show. The order 20 days old
  // counts only in the 30 day period: 10.00 + 5.50 = 15.5, and today has none.
  auto batch = analytics_->get_sales_summaries_batch(
      {period(TimePeriod::Last7Days), period(TimePeriod::Last30Days), period(TimePeriod::Today)});
  ASSERT_TRUE(batch.ok()) << batch.error();
  ASSERT_EQ(batch.value().size(), 3u);
  EXPECT_EQ(batch.value()[0].total_revenue, dec("10"));
  EXPECT_EQ(batch.value()[1].total_revenue, dec("15.5"));
  EXPECT_EQ(batch.value()[1].order_count, 2);
  EXPECT_EQ(batch.value()[2].order_count, 0);
  auto empty = analytics_->get_sales_summaries_batch({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
}

TEST_F(SalesBatch, AThousandQueriesRunAndOneMoreIsRefused) {
  std::vector<AnalyticsQuery> queries(1000);
  auto ok = analytics_->get_sales_summaries_batch(queries);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value().size(), 1000u);
  // One thousand is still allowed; this extra query makes 1001, and the whole batch is refused
  // rather than cut.
  queries.emplace_back();
  auto refused = analytics_->get_sales_summaries_batch(queries);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
}

TEST_F(SalesBatch, GrowthAgainstThePreviousPeriod) {
  customer("c1");
  order("now", "c1", "50.00", days_ago(10));
  order("before", "c1", "200.00", days_ago(40));
  auto s = analytics_->sales_summary(period(TimePeriod::Last30Days));
  ASSERT_TRUE(s.ok()) << s.error();
  // The order 40 days old falls in the 30 days before the current period: (50 - 200) / 200 is -75
  // percent. One order in each period gives a growth of zero, which is a value and not a missing
  // one.
  EXPECT_EQ(s.value().revenue_growth_percent, dec("-75"));
  ASSERT_TRUE(s.value().order_growth_percent.has_value());
  EXPECT_EQ(*s.value().order_growth_percent, dec("0"));
}

class ReturnBreakdown : public ReportDatabase {};

TEST_F(ReturnBreakdown, ReasonsMostFrequentFirstWithTheirShare) {
  a_return("r1", "defective", days_ago(3));
  a_return("r2", "defective", days_ago(4));
  a_return("r3", "wrong_item", days_ago(5));
  // Lies outside the period; if it were counted, the two reasons would tie at two each.
  a_return("old", "wrong_item", days_ago(90));
  auto m = analytics_->return_metrics(period(TimePeriod::Last30Days));
  ASSERT_TRUE(m.ok()) << m.error();
  const auto& reasons = m.value().returns_by_reason;
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0].reason, "defective");
  EXPECT_EQ(reasons[0].count, 2);
  // Two of three returns, computed as 200 / 3 so that the expected value is rounded by the same
  // division; dividing first and multiplying by 100 later could differ in the last digit.
  EXPECT_EQ(reasons[0].percent, dec("200").checked_div(dec("3")).value());
  EXPECT_EQ(reasons[1].reason, "wrong_item");
  EXPECT_EQ(reasons[1].count, 1);
  EXPECT_EQ(reasons[1].percent, dec("100").checked_div(dec("3")).value());
}

TEST_F(ReturnBreakdown, MostReturnedProductsAgainstEverythingSold) {
  customer("c1");
  // Far older than the period, yet its 8 units appear in units_sold: sales are counted over all
  // time, only returns by period.
  order("o1", "c1", "1", days_ago(400));
  order_item("o1", "SOLD", 8);
  a_return("r1", "defective", days_ago(3));
  return_item("r1", "SOLD", 2, "Sold item");
  return_item("r1", "NEVER", 1);
  // Adds nine products with 3 to 11 returned units, which makes eleven in total and forces the
  // list to be cut at ten.
  for (int n = 0; n < 9; ++n) {
    const std::string id = "r-extra-" + std::to_string(n);
    a_return(id, "other", days_ago(3));
    return_item(id, "X" + std::to_string(n), 3 + n);
  }
  auto m = analytics_->return_metrics(period(TimePeriod::Last30Days));
  ASSERT_TRUE(m.ok()) << m.error();
  const auto& products = m.value().top_returned_products;
  ASSERT_EQ(products.size(), 10u);
  EXPECT_EQ(products.front().sku, "X8");
  EXPECT_EQ(products.front().units_returned, 11);
  EXPECT_EQ(products.back().sku, "SOLD");  // 2 units: tenth; NEVER (1 unit) is eleventh
  EXPECT_EQ(products.back().name, "Sold item");
  EXPECT_EQ(products.back().units_sold, 8);
  // 2 units returned of 8 sold.
  EXPECT_EQ(products.back().return_rate_percent, dec("25"));
}

TEST_F(ReturnBreakdown, AFailingOrderCountFailsTheReport) {
  a_return("r1", "defective", days_ago(3));
  // Renaming the table makes the order count fail while the returns stay readable; the report must
  // pass that error on instead of taking the count as zero.
  exec("ALTER TABLE orders RENAME TO orders_gone");
  auto m = analytics_->return_metrics(period(TimePeriod::Last30Days));
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().message().find("no such table"), std::string::npos) << m.error().message();
}

}  // namespace
}  // namespace kestrune::analytics::testing
