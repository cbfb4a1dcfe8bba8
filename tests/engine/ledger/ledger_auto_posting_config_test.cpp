// The auto-posting configuration: reading the active row, replacing it, and
// the replacement's all-or-nothing rule.
#include <string>

#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::Ledger;

// The accounts have to exist in the database because the six required columns are foreign keys.
class LedgerAutoPostingConfig : public Ledger {
 protected:
  void SetUp() override {
    Ledger::SetUp();
    cash_ = account("1010", GlAccountType::Asset);
    ar_ = account("1200", GlAccountType::Asset);
    inventory_ = account("1300", GlAccountType::Asset);
    ap_ = account("2010", GlAccountType::Liability);
    sales_ = account("4010", GlAccountType::Revenue);
    cogs_ = account("5010", GlAccountType::Expense);
  }
  // A valid request with the required accounts alone. The optional accounts and the flags stay at
  // their defaults, so that a test sets just what it is about.
  SetAutoPostingConfig input(const std::string& name = "main") const {
    SetAutoPostingConfig in;
    in.config_name = name;
    in.cash_account_id = cash_.id;
    in.accounts_receivable_account_id = ar_.id;
    in.inventory_account_id = inventory_.id;
    in.accounts_payable_account_id = ap_.id;
    in.sales_revenue_account_id = sales_.id;
    in.cogs_account_id = cogs_.id;
    return in;
  }

  GlAccount cash_, ar_, inventory_, ap_, sales_, cogs_;
};

// Covers both ways to have no active configuration: an empty table, and a table whose one row has
// been switched off.
TEST_F(LedgerAutoPostingConfig, NothingActiveReadsAsNone) {
  auto none = repo_->get_auto_posting_config();
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value());
  ASSERT_TRUE(repo_->set_auto_posting_config(input()).ok());
  exec("UPDATE gl_auto_posting_config SET is_active = 0");
  EXPECT_FALSE(repo_->get_auto_posting_config().value());
}

// The two configurations differ in name, flags and optional accounts, so that a value carried over
// from the first would show in the second.
TEST_F(LedgerAutoPostingConfig, ReplacementKeepsEarlierRowsInactive) {
  SetAutoPostingConfig first = input("first");
  first.auto_post_depreciation = true;
  auto one = repo_->set_auto_posting_config(first);
  ASSERT_TRUE(one.ok()) << one.error();
  // Backdates the first row. Its new stamp after the replacement is then certain to differ, even
  // if both calls fall within the same tick of the clock.
  exec("UPDATE gl_auto_posting_config SET updated_at = '2000-01-01T00:00:00Z'");

  SetAutoPostingConfig second = input("second");
  const Uuid bad_debt = Uuid::new_v4();  // optional columns carry no foreign key
  second.bad_debt_expense_account_id = bad_debt;
  second.fx_gain_loss_account_id = Uuid::new_v4();
  second.unearned_revenue_account_id = Uuid::new_v4();
  second.shipping_revenue_account_id = Uuid::new_v4();
  second.auto_post_revenue_recognition = true;
  auto two = repo_->set_auto_posting_config(second);
  ASSERT_TRUE(two.ok()) << two.error();

  const AutoPostingConfig& c = two.value();
  EXPECT_EQ(c.config_name, "second");
  EXPECT_TRUE(c.is_active);
  EXPECT_EQ(c.created_at, c.updated_at);
  EXPECT_EQ(c.cash_account_id, cash_.id);
  EXPECT_EQ(c.accounts_receivable_account_id, ar_.id);
  EXPECT_EQ(c.inventory_account_id, inventory_.id);
  EXPECT_EQ(c.accounts_payable_account_id, ap_.id);
  EXPECT_EQ(c.sales_revenue_account_id, sales_.id);
  EXPECT_EQ(c.cogs_account_id, cogs_.id);
  EXPECT_EQ(c.bad_debt_expense_account_id, bad_debt);
  EXPECT_EQ(c.fx_gain_loss_account_id, second.fx_gain_loss_account_id);
  EXPECT_EQ(c.unearned_revenue_account_id, second.unearned_revenue_account_id);
  EXPECT_EQ(c.shipping_revenue_account_id, second.shipping_revenue_account_id);
  // The first configuration had this flag on. A replacement is a whole new row, not a merge, so
  // whatever is left out returns to its default.
  EXPECT_FALSE(c.auto_post_depreciation);
  EXPECT_TRUE(c.auto_post_revenue_recognition);

  EXPECT_EQ(count("gl_auto_posting_config"), 2);
  const std::string old = "WHERE id = '" + one.value().id.to_string() + "'";
  // The earlier row is switched off and restamped rather than deleted, so its id remains valid as
  // history.
  EXPECT_EQ(value("SELECT is_active FROM gl_auto_posting_config " + old), 0);
  EXPECT_NE(text("SELECT updated_at FROM gl_auto_posting_config " + old), "2000-01-01T00:00:00Z");
  EXPECT_EQ(repo_->get_auto_posting_config().value()->id, c.id);
}

// Replacing means switching off the old row and inserting the new one. Both belong in one
// transaction: if the first step stayed when the insert fails, no configuration would be active
// and automatic posting would stop.
TEST_F(LedgerAutoPostingConfig, RefusedReplacementKeepsTheActiveConfiguration) {
  auto kept = repo_->set_auto_posting_config(input("kept"));
  ASSERT_TRUE(kept.ok()) << kept.error();
  SetAutoPostingConfig bad = input("bad");
  // One unknown required account is enough for the foreign key to refuse the row.
  bad.cash_account_id = Uuid::new_v4();
  auto r = repo_->set_auto_posting_config(bad);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("gl_auto_posting_config"), 1);
  auto active = repo_->get_auto_posting_config();
  ASSERT_TRUE(active.ok() && active.value());
  // Finding the old id through the normal read proves that the row is still active, which the row
  // count alone would not.
  EXPECT_EQ(active.value()->id, kept.value().id);
}

TEST_F(LedgerAutoPostingConfig, BadStoredValueIsAConversionErrorOfItsColumn) {
  ASSERT_TRUE(repo_->set_auto_posting_config(input()).ok());
  // Only this column is spoiled, so the index in the message has to be its own zero-based place in
  // the SELECT list.
  exec("UPDATE gl_auto_posting_config SET cogs_account_id = 'nope'");
  auto r = repo_->get_auto_posting_config();
  ASSERT_FALSE(r.ok());
  // rfind with start position 0 can match just at the beginning, so this tests a prefix and leaves
  // the parser's wording after the comma open.
  EXPECT_EQ(r.error().message().rfind("Database error: Conversion error from type Text at index: 9, ", 0), 0u)
      << r.error().message();
}

}  // namespace
}  // namespace kestrune::ledger
