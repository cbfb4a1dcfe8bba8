// What a day's inventory movement reads: the transactions of that day and
// the items they name, however many items the file holds and however many
// transactions of earlier days, and the same report with and without the
// index that makes it so. Counted in SQLite's steps per statement (see
// statement_steps.hpp), not in time.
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

constexpr long long kMovementSlackSteps = 20;
constexpr int kIdleItems = 300;
constexpr int kEarlierDays = 300;

class MovementCost : public testing::ReportDatabase {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    ReportDatabase::SetUp();
    item(1, "HOT");
    item(2, "SKU-1");
    item(3, "SKU-2");
    item(4, "IDLE");
    const std::string now = Instant::now().to_rfc3339();
    transaction(1, "sale", "-3", now);
    transaction(1, "sale", "-2", now);
    transaction(1, "adjustment_in", "4", now);
    transaction(2, "return", "1", now);
    transaction(3, "adjustment_out", "-6", now);
    transaction(4, "sale", "-9", days_ago(2));
  }
  void TearDown() override {
    ReportDatabase::TearDown();
    recorder_.reset();
  }

  void item(int id, const std::string& sku) {
    exec("INSERT INTO inventory_items (id, sku, name) VALUES (" + std::to_string(id) + ", '" + sku + "', 'Item " +
         sku + "')");
  }
  void transaction(int item_id, const std::string& type, const std::string& quantity, const std::string& at) {
    exec("INSERT INTO inventory_transactions (item_id, transaction_type, quantity, created_at) VALUES (" +
         std::to_string(item_id) + ", '" + type + "', '" + quantity + "', '" + at + "')");
  }

  Answer movement() {
    AnalyticsQuery q;
    q.period = TimePeriod::Today;
    auto rows = analytics_->inventory_movement(q);
    EXPECT_TRUE(rows.ok()) << rows.error();
    Answer out;
    if (rows.ok())
      for (const InventoryMovement& m : rows.value())
        out.push_back(m.sku + " " + std::to_string(m.units_sold) + " " + std::to_string(m.units_received) + " " +
                      std::to_string(m.units_returned) + " " + std::to_string(m.units_adjusted) + " " +
                      std::to_string(m.net_change));
    return out;
  }

  // Items that moved on earlier days only, and the moved items' own
  // transactions of every earlier day.
  void grow() {
    storage::testing::clone_rows(raw_->get(), "inventory_items", "sku = 'IDLE'", kIdleItems, {});
    exec("INSERT INTO inventory_transactions (item_id, transaction_type, quantity, created_at) SELECT id, 'sale', "
         "'-1', '" + days_ago(3) + "' FROM inventory_items WHERE sku LIKE 'IDLE-%'");
    storage::testing::clone_rows(raw_->get(), "inventory_transactions", "item_id = 1 AND quantity = '-3'",
                                 kEarlierDays, {{"created_at", storage::testing::days_before("created_at")}});
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(MovementCost, ADaysMovementReadsOnlyThatDaysTransactions) {
  const Answer expected{"SKU-2 0 0 0 -6 -6", "HOT 5 4 0 4 -1", "SKU-1 0 0 1 0 1"};
  EXPECT_EQ(movement(), expected);
  storage::testing::expect_flat(*recorder_, [&] { return movement(); }, [&] { grow(); }, kMovementSlackSteps);
  EXPECT_EQ(movement(), expected);
  storage::testing::expect_same_without_script_indexes(raw_->get(), storage::testing::kFirstPageIndexScript,
                                                       std::vector<std::function<Answer()>>{[&] {
                                                         return movement();
                                                       }});
}

}  // namespace
}  // namespace kestrune::analytics
