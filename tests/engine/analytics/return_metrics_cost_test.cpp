// What analytics.return_metrics reads for the units sold of each SKU
// returned in its period: the order lines of those SKUs (every one of them,
// over all time), however many lines of other SKUs the file holds, and the
// same figures with and without the index that makes it so. Counted in
// SQLite's steps per statement (see statement_steps.hpp), not in time.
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

constexpr long long kReturnSlackSteps = 20;
constexpr int kOtherSkuLines = 600;

class ReturnMetricsCost : public testing::ReportDatabase {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    ReportDatabase::SetUp();
    customer("c1");
    const std::string now = Instant::now().to_rfc3339();
    order("sold", "c1", "30.00", days_ago(2), "delivered");
    order_item("sold", "HOT", 7);
    order_item("sold", "COLD", 3);
    order_item("sold", "OTHER", 1);
    order("again", "c1", "10.00", days_ago(1), "delivered");
    order_item("again", "HOT", 5);
    a_return("r1", "defective", now);
    return_item("r1", "HOT", 2);
    return_item("r1", "COLD", 1);
  }
  void TearDown() override {
    ReportDatabase::TearDown();
    recorder_.reset();
  }

  // Order lines of a SKU no return of the period names, each a day older.
  void other_lines(int count) {
    storage::testing::clone_rows(raw_->get(), "order_items", "id = 'sold-OTHER'", count,
                                 {{"id", "'other-' || n.i || '-' || lower(hex(randomblob(4)))"}});
  }

  Answer returned_products() {
    AnalyticsQuery q;
    q.period = TimePeriod::Today;
    auto m = analytics_->return_metrics(q);
    EXPECT_TRUE(m.ok()) << m.error();
    Answer out;
    if (m.ok())
      for (const ReturnedProduct& p : m->top_returned_products)
        out.push_back(p.sku + " " + std::to_string(p.units_returned) + " of " + std::to_string(p.units_sold));
    return out;
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(ReturnMetricsCost, UnitsSoldReadOnlyTheReturnedSkusLines) {
  storage::testing::expect_flat(*recorder_, [this] { return returned_products(); },
                                [this] { other_lines(kOtherSkuLines); }, kReturnSlackSteps);
  // Every line of a returned SKU is summed, over all time.
  EXPECT_EQ(returned_products(), (Answer{"HOT 2 of 12", "COLD 1 of 3"}));
}

TEST_F(ReturnMetricsCost, UnitsSoldAreTheSameWithoutTheIndex) {
  other_lines(kOtherSkuLines);
  storage::testing::expect_same_without_script_indexes(
      raw_->get(), storage::testing::kTwoFilterIndexScript, std::vector<std::function<Answer()>>{[this] { return returned_products(); }});
}

}  // namespace
}  // namespace kestrune::analytics
