// What the overdue bills, the payables aging and the total outstanding read:
// the open bills (neither paid nor cancelled), however many paid or cancelled
// bills the file holds, in the due-date order the overdue list has always had
// (bills of one due day in the order written), and the same answers with and
// without the index that makes it so. Counted in SQLite's steps per statement
// (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/payables/payables_test_support.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::payables {
namespace {

using storage::testing::Answer;

constexpr long long kSlackSteps = 20;
constexpr int kClosedBills = 600;

class BillAgingCost : public testing::PayablesDatabase {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    PayablesDatabase::SetUp();
  }
  void TearDown() override {
    PayablesDatabase::TearDown();
    recorder_.reset();
  }

  // A bill named BILL-<name> in `status` due at the start of the UTC day `due_days` ago
  // (negative: not yet due), as bills are stored.
  void bill_row(const std::string& name, const std::string& status, int due_days, const std::string& amount_due) {
    const std::string due = Instant::now().plus_days(-due_days).to_rfc3339().substr(0, 10) + "T00:00:00+00:00";
    const std::string now = Instant::now().to_rfc3339();
    ASSERT_EQ(raw_->exec("INSERT INTO ap_bills (id, bill_number, supplier_id, status, bill_date, due_date, "
                         "total_amount, amount_due, created_at, updated_at) VALUES ('" + Uuid::new_v4().to_string() +
                         "', 'BILL-" + name + "', '" + supplier_.to_string() + "', '" + status + "', '" + due + "', '" + due + "', '" +
                         amount_due + "', '" + amount_due + "', '" + now + "', '" + now + "')"),
              SQLITE_OK);
  }

  Answer overdue() {
    auto rows = ap_->get_overdue_bills();
    EXPECT_TRUE(rows.ok()) << rows.error();
    Answer out;
    if (rows.ok())
      for (const Bill& b : rows.value()) out.push_back(b.bill_number);
    return out;
  }
  Answer aging() {
    auto s = ap_->get_aging_summary();
    EXPECT_TRUE(s.ok()) << s.error();
    if (!s.ok()) return {};
    return {s->current.to_string(), s->days_1_30.to_string(), s->days_31_60.to_string(),
            s->days_61_90.to_string(), s->days_over_90.to_string(), s->total.to_string()};
  }
  Answer outstanding() {
    auto t = ap_->get_total_outstanding();
    EXPECT_TRUE(t.ok()) << t.error();
    return t.ok() ? Answer{t->to_string()} : Answer{};
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(BillAgingCost, OverdueBillsAndTheAgingReadOnlyOpenBills) {
  // Two open bills due the same day, the first written with the larger
  // amount (whose text sorts after the other's), then older and newer ones.
  bill_row("tie-first", "approved", 12, "7.00");
  bill_row("tie-second", "disputed", 12, "50.00");
  bill_row("oldest", "draft", 95, "1.25");
  bill_row("recent", "partially_paid", 2, "3.00");
  bill_row("not-due", "approved", -5, "40.00");
  bill_row("paid", "paid", 20, "0");
  bill_row("cancelled", "cancelled", 20, "8.00");
  const Answer expected{"BILL-oldest", "BILL-tie-first", "BILL-tie-second", "BILL-recent"};
  EXPECT_EQ(overdue(), expected);
  const Answer buckets{"40.00", "60.00", "0", "0", "1.25", "101.25"};
  EXPECT_EQ(aging(), buckets);
  // Paid and cancelled bills of every earlier day, all of them past due.
  auto grow = [&] {
    const std::map<std::string, std::string> older = {{"due_date", storage::testing::days_before("due_date")},
                                                      {"bill_date", storage::testing::days_before("bill_date")}};
    storage::testing::clone_rows(raw_->get(), "ap_bills", "bill_number = 'BILL-paid'", kClosedBills / 2, older);
    storage::testing::clone_rows(raw_->get(), "ap_bills", "bill_number = 'BILL-cancelled'", kClosedBills / 2, older);
  };
  const std::vector<std::function<Answer()>> calls = {[&] { return overdue(); }, [&] { return aging(); },
                                                      [&] { return outstanding(); }};
  for (const auto& call : calls) storage::testing::expect_flat(*recorder_, call, grow, kSlackSteps);
  EXPECT_EQ(overdue(), expected);
  EXPECT_EQ(aging(), buckets);
  EXPECT_EQ(outstanding(), Answer{"101.25"});
  storage::testing::expect_same_without_script_indexes(raw_->get(), storage::testing::kFirstPageIndexScript, calls);
}

}  // namespace
}  // namespace kestrune::payables
