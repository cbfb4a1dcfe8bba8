// What a day's reports read: the orders of the day (and of the period before
// it), however many orders of earlier days the file holds, and the same
// figures with and without the index that makes it so. Counted in SQLite's
// steps per statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/analytics/analytics_test_support.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::analytics {
namespace {

using storage::testing::Answer;

constexpr long long kReportSlackSteps = 20;
// Enough earlier orders, even beside few, that the day is a small share of
// the file (the summary counts the items of a large share another way).
constexpr int kEarlierOrders = 40;
constexpr int kManyEarlierOrders = 600;

class PeriodCost : public testing::ReportDatabase {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    ReportDatabase::SetUp();
    customer("c1");
    customer("c2");
    // Today's orders, one cancelled, each with a line of HOT and one other.
    const char* statuses[] = {"pending", "confirmed", "shipped", "cancelled", "confirmed"};
    for (int i = 0; i < 5; ++i) {
      const std::string id = "today-" + std::to_string(i);
      order(id, i % 2 == 0 ? "c1" : "c2", std::to_string(10 + i) + ".50", Instant::now().to_rfc3339(), statuses[i]);
      order_item(id, "HOT", 1 + i);
      order_item(id, "SKU-" + std::to_string(i % 2), 2);
    }
    order("earlier", "c1", "99.00", days_ago(3), "confirmed");
    order_item("earlier", "HOT", 7);
    earlier(kEarlierOrders);
  }
  void TearDown() override {
    ReportDatabase::TearDown();
    recorder_.reset();
  }

  // Copies of the earlier order with its lines, each a day older: two days
  // back at the least, before the period that today is compared with.
  void earlier(int count) {
    storage::testing::clone_rows(raw_->get(), "orders", "id = 'earlier'", count,
                                 {{"id", "'earlier-' || n.i || '-' || lower(hex(randomblob(4)))"},
                                  {"created_at", storage::testing::days_before("created_at", 1)},
                                  {"updated_at", storage::testing::days_before("updated_at", 1)}});
  }

  static AnalyticsQuery today() {
    AnalyticsQuery q;
    q.period = TimePeriod::Today;
    return q;
  }

  Answer summary() {
    auto s = analytics_->sales_summary(today());
    EXPECT_TRUE(s.ok()) << s.error();
    if (!s.ok()) return {};
    return {s->total_revenue.to_string(), std::to_string(s->order_count), std::to_string(s->items_sold),
            std::to_string(s->unique_customers), s->average_order_value.to_string()};
  }
  Answer products() {
    auto top = analytics_->top_products(today());
    EXPECT_TRUE(top.ok()) << top.error();
    Answer out;
    if (top.ok())
      for (const TopProduct& p : top.value())
        out.push_back(p.sku + " " + std::to_string(p.units_sold) + " " + p.revenue.to_string() + " " +
                      std::to_string(p.order_count));
    return out;
  }
  Answer performance() {
    auto rows = analytics_->product_performance(today());
    EXPECT_TRUE(rows.ok()) << rows.error();
    Answer out;
    if (rows.ok())
      for (const ProductPerformance& p : rows.value()) out.push_back(p.sku + " " + std::to_string(p.units_sold));
    return out;
  }
  Answer statuses() {
    auto b = analytics_->order_status_breakdown(today());
    EXPECT_TRUE(b.ok()) << b.error();
    if (!b.ok()) return {};
    return {std::to_string(b->pending), std::to_string(b->confirmed), std::to_string(b->shipped),
            std::to_string(b->cancelled), std::to_string(b->total)};
  }
  Answer buckets() {
    auto rows = analytics_->revenue_by_period(today());
    EXPECT_TRUE(rows.ok()) << rows.error();
    Answer out;
    if (rows.ok())
      for (const RevenueByPeriod& r : rows.value())
        out.push_back(r.period + " " + r.revenue.to_string() + " " + std::to_string(r.order_count));
    return out;
  }

  std::vector<std::function<Answer()>> reports() {
    return {[this] { return summary(); }, [this] { return products(); }, [this] { return performance(); },
            [this] { return statuses(); }, [this] { return buckets(); }};
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(PeriodCost, ADaysReportsReadOnlyThatDaysOrders) {
  const char* names[] = {"sales_summary", "top_products", "product_performance", "order_status_breakdown",
                         "revenue_by_period"};
  const auto calls = reports();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(names[i]);
    storage::testing::expect_flat(*recorder_, calls[i], [&] { earlier(kManyEarlierOrders / 5); },
                                  kReportSlackSteps);
  }
  EXPECT_EQ(summary(), (Answer{"49.00", "4", "19", "2", "12.25"}));
  EXPECT_EQ(statuses(), (Answer{"1", "2", "1", "1", "5"}));
}

TEST_F(PeriodCost, ReportsAnswerTheSameWithoutTheGrowthIndexes) {
  earlier(kManyEarlierOrders);
  storage::testing::expect_same_without_growth_indexes(raw_->get(), reports());
}

}  // namespace
}  // namespace kestrune::analytics
