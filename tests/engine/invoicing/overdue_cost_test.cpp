// What the overdue list reads: the open invoices past their due date, however
// many paid or not yet due invoices the file holds, in the order the list
// has always had (newest invoice date first; equal dates newest row first),
// with and without the index that makes it so. Counted in SQLite's steps per
// statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/domains/invoicing/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::invoicing {
namespace {

using storage::testing::Answer;

class OverdueCost : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteInvoiceRepository>(pool_);
  }
  void TearDown() override {
    repo_.reset();
    DatabaseFile::TearDown();
    recorder_.reset();
  }

  // An invoice dated `invoice_days` ago and due `due_days` ago (negative:
  // not yet due) in `status`; its id text.
  std::string invoice(int invoice_days, int due_days, const std::string& status = "sent") {
    CreateInvoice input;
    input.customer_id = Uuid::new_v4();
    auto made = repo_->create(input);
    EXPECT_TRUE(made.ok()) << made.error();
    const std::string id = made.ok() ? made->id.to_string() : "";
    EXPECT_EQ(exec("UPDATE invoices SET status = '" + status + "', invoice_date = '" +
                   Instant::now().plus_days(-invoice_days).to_rfc3339().substr(0, 10) +
                   "T09:00:00+00:00', due_date = '" + Instant::now().plus_days(-due_days).to_rfc3339() +
                   "' WHERE id = '" + id + "'"),
              SQLITE_OK);
    return id;
  }

  Answer overdue() {
    auto rows = repo_->get_overdue();
    EXPECT_TRUE(rows.ok()) << rows.error();
    Answer out;
    if (rows.ok())
      for (const Invoice& i : rows.value()) out.push_back(i.id.to_string());
    return out;
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<SqliteInvoiceRepository> repo_;
};

TEST_F(OverdueCost, TheOverdueListReadsOnlyOpenInvoicesPastDueInItsOrder) {
  const std::string old_one = invoice(40, 10);
  const std::string tied_first = invoice(20, 5, "partially_paid");
  const std::string tied_second = invoice(20, 5, "disputed");
  const std::string newest = invoice(12, 2, "draft");
  invoice(20, 5, "paid");
  invoice(20, 5, "voided");
  invoice(1, -30);
  const Answer expected{newest, tied_second, tied_first, old_one};
  EXPECT_EQ(overdue(), expected);
  const std::string paid = raw_->text("SELECT id FROM invoices WHERE status = 'paid'");
  const std::string not_due = raw_->text("SELECT id FROM invoices WHERE due_date > datetime('now')");
  auto grow = [&] {
    // Paid invoices of every earlier day, and open ones not yet due.
    storage::testing::clone_rows(raw_->get(), "invoices", "id = '" + paid + "'", 600,
                                 {{"invoice_date", storage::testing::days_before("invoice_date")},
                                  {"due_date", storage::testing::days_before("due_date")}});
    storage::testing::clone_rows(raw_->get(), "invoices", "id = '" + not_due + "'", 600, {});
  };
  storage::testing::expect_flat(*recorder_, [&] { return overdue(); }, grow, 20);
  EXPECT_EQ(overdue(), expected);
  storage::testing::expect_same_without_growth_indexes(
      raw_->get(), std::vector<std::function<Answer()>>{[&] { return overdue(); }});
}

}  // namespace
}  // namespace kestrune::invoicing
