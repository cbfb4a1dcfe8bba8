// What the receivables aging and days sales outstanding read: the open
// invoices (neither paid, voided nor written off) and the invoices created in
// the window, however many paid or older invoices the file holds, and the
// same figures with and without the indexes that make it so. Counted in
// SQLite's steps per statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::invoicing {
namespace {

using storage::testing::Answer;

constexpr long long kSlackSteps = 20;
constexpr int kPaidInvoices = 600;

class ReceivablesAgingCost : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteAccountsReceivableRepository>(pool_);
    // One invoice per bucket, a zero balance, and invoices of the three
    // statuses the aging leaves out; all created today, one a month ago.
    invoice("current", "sent", -10, "100.00", "120.00");
    invoice("d1_30", "overdue", 10, "20.50", "20.50");
    invoice("d31_60", "draft", 45, "7", "7");
    invoice("d61_90", "partially_paid", 70, "3.25", "10.00");
    invoice("over_90", "disputed", 100, "1.10", "1.10", 31);
    invoice("settled", "viewed", 5, "0", "4.00");
    invoice("paid", "paid", 20, "0", "55.00", 60);
    invoice("voided", "voided", 20, "9.00", "9.00");
    invoice("written_off", "written_off", 20, "11.00", "11.00");
  }
  void TearDown() override {
    repo_.reset();
    DatabaseFile::TearDown();
    recorder_.reset();
  }

  // An invoice in `status`, due `due_days` ago (negative: not yet due),
  // created `created_days` ago.
  void invoice(const std::string& id, const std::string& status, int due_days, const std::string& balance,
               const std::string& total, int created_days = 0) {
    const std::string created = Instant::now().plus_days(-created_days).to_rfc3339();
    ASSERT_EQ(exec("INSERT INTO invoices (id, invoice_number, customer_id, status, invoice_date, due_date, total, "
                   "balance_due, created_at, updated_at) VALUES ('" + id + "', 'INV-" + id + "', 'c1', '" + status +
                   "', '" + created + "', '" + Instant::now().plus_days(-due_days).to_rfc3339() + "', '" + total +
                   "', '" + balance + "', '" + created + "', '" + created + "')"),
              SQLITE_OK);
  }

  Answer summary() {
    auto s = repo_->get_aging_summary();
    EXPECT_TRUE(s.ok()) << s.error();
    if (!s.ok()) return {};
    return {s->current.to_string(), s->days_1_30.to_string(), s->days_31_60.to_string(),
            s->days_61_90.to_string(), s->days_over_90.to_string(), s->total.to_string()};
  }
  Answer dso() {
    auto d = repo_->get_dso(30);
    EXPECT_TRUE(d.ok()) << d.error();
    return d.ok() ? Answer{d->to_string()} : Answer{};
  }

  // Paid, voided and written-off invoices of every earlier month, created
  // before the window: rows neither report sums.
  void grow() {
    const std::map<std::string, std::string> older = {
        {"created_at", storage::testing::days_before("created_at", 40)},
        {"due_date", storage::testing::days_before("due_date")}};
    for (const char* status : {"paid", "voided", "written_off"}) {
      storage::testing::clone_rows(raw_->get(), "invoices", std::string("id = '") + status + "'", kPaidInvoices / 3,
                                   older);
    }
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<SqliteAccountsReceivableRepository> repo_;
};

TEST_F(ReceivablesAgingCost, TheAgingAndDsoReadOnlyOpenInvoicesAndTheWindow) {
  const Answer aging{"100.00", "20.50", "7", "3.25", "1.10", "131.85"};
  EXPECT_EQ(summary(), aging);
  // Receivables 131.85 over sales 120 + 20.50 + 7 + 10 + 4 + 9 + 11 (every
  // status counts, the month-old invoices do not), times 30 days.
  const Answer ratio = dso();
  storage::testing::expect_flat(*recorder_, [&] { return summary(); }, [&] { grow(); }, kSlackSteps);
  storage::testing::expect_flat(*recorder_, [&] { return dso(); }, [&] { grow(); }, kSlackSteps);
  EXPECT_EQ(summary(), aging);
  EXPECT_EQ(dso(), ratio);
  storage::testing::expect_same_without_script_indexes(
      raw_->get(), storage::testing::kFirstPageIndexScript,
      std::vector<std::function<Answer()>>{[&] { return summary(); }, [&] { return dso(); }});
}

}  // namespace
}  // namespace kestrune::invoicing
