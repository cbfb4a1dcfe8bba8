// Financial reports: which accounts they show, how balances fall into
// columns and sections, which entries the income statement counts, and the
// account ledger's filter.
#include <string>
#include <vector>

#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::day;
using testing::Ledger;

// Checks the trial balance, balance sheet, income statement and account ledger by writing entries
// and comparing the reports with exact text. SetUp creates one open period and three accounts;
// tests add entries through posted() or entry(), and use raw SQL where they need a stored value no
// helper here writes. The first two reports show the balance stored on each account, whatever date
// is asked for, while the income statement adds up entry lines inside a date range. So a draft,
// void or reversal has to be checked against each source.
class LedgerReports : public Ledger {
 protected:
  void SetUp() override {
    // The base SetUp creates repo_, which period() and account() call, so it has to run first.
    Ledger::SetUp();
    jan_ = period("2026-01-01", "2026-01-31");
    cash_ = account("1010", GlAccountType::Asset);
    sales_ = account("4010", GlAccountType::Revenue);
    cogs_ = account("5010", GlAccountType::Expense);
  }
  // The default range is the whole month that SetUp opens. A failed read is recorded and yields an
  // empty statement, so the rest of the test still runs.
  IncomeStatement income(const char* from = "2026-01-01", const char* to = "2026-01-31") {
    auto r = repo_->get_income_statement(day(from), day(to));
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : IncomeStatement{};
  }
  // Turns lines into "number=amount" in report order, so that one comparison covers which accounts
  // appear, their order, their sign and their decimals.
  static std::vector<std::string> numbers(const std::vector<StatementLine>& lines) {
    std::vector<std::string> out;
    for (const StatementLine& l : lines) out.push_back(l.account_number + "=" + l.amount.to_string());
    return out;
  }
  GlPeriod jan_;
  GlAccount cash_, sales_, cogs_;
};

using V = std::vector<std::string>;

TEST_F(LedgerReports, EmptyLedgerGivesEmptyBalancedReports) {
  // Accounts without activity are still listed, at zero, so the three from SetUp must go before
  // the reports can be empty.
  exec("DELETE FROM gl_accounts");
  auto tb = repo_->get_trial_balance(day("2026-01-31")).value();
  EXPECT_TRUE(tb.lines.empty());
  // With no lines both totals are zero, and equal totals count as balanced.
  EXPECT_TRUE(tb.total_debits.is_zero() && tb.total_credits.is_zero() && tb.is_balanced);
  EXPECT_EQ(tb.as_of_date, day("2026-01-31"));
  auto bs = repo_->get_balance_sheet(day("2026-01-31")).value();
  EXPECT_TRUE(bs.assets.empty() && bs.liabilities.empty() && bs.equity.empty());
  EXPECT_TRUE(bs.total_assets.is_zero() && bs.total_liabilities.is_zero() && bs.total_equity.is_zero());
  IncomeStatement is = income();
  EXPECT_TRUE(is.revenue.empty() && is.expenses.empty() && is.net_income.is_zero());
}

TEST_F(LedgerReports, OnePostedSaleAppearsInEveryReport) {
  // Never used by an entry: it shows that the balance sheet keeps an account at zero, while the
  // income statement drops the unused 5010.
  account("2010", GlAccountType::Liability);
  posted("2026-01-10", cash_, sales_, "100");
  auto tb = repo_->get_trial_balance(day("2020-01-01")).value();  // the date filters nothing
  EXPECT_EQ(tb.total_debits.to_string(), "100");
  EXPECT_EQ(tb.total_credits.to_string(), "100");
  EXPECT_TRUE(tb.is_balanced);
  // Lines come in account number order: 1010, 2010, 4010, 5010. The size is asserted because the
  // checks below index into the list.
  ASSERT_EQ(tb.lines.size(), 4u);
  EXPECT_EQ(tb.lines[0].account_number, "1010");
  EXPECT_EQ(tb.lines[0].debit_balance.to_string(), "100");
  EXPECT_EQ(tb.lines[2].account_number, "4010");
  EXPECT_EQ(tb.lines[2].credit_balance.to_string(), "100");
  EXPECT_TRUE(tb.lines[2].debit_balance.is_zero());

  auto bs = repo_->get_balance_sheet(day("2026-01-31")).value();
  EXPECT_EQ(numbers(bs.assets), (V{"1010=100"}));
  EXPECT_EQ(numbers(bs.liabilities), (V{"2010=0"}));
  EXPECT_EQ(bs.total_assets.to_string(), "100");
  // The 100 of revenue is not carried into equity, so assets of 100 stand here against zero on the
  // other side.
  EXPECT_TRUE(bs.total_liabilities.is_zero() && bs.total_equity.is_zero());

  IncomeStatement is = income();
  EXPECT_EQ(numbers(is.revenue), (V{"4010=100"}));
  EXPECT_TRUE(is.expenses.empty());
  EXPECT_EQ(is.net_income.to_string(), "100");
  // A day outside the range, or an entry still in draft, counts for nothing.
  EXPECT_TRUE(income("2026-01-01", "2026-01-09").revenue.empty());
  // Without auto_post the entry stays a draft. Its date lies inside the month, so only its status
  // keeps the 5 out of revenue.
  entry(request("2026-01-11", {debit(cash_, "5"), credit(sales_, "5")}));
  EXPECT_EQ(numbers(income().revenue), (V{"4010=100"}));
}

TEST_F(LedgerReports, OnlyActivePostingAccountsAndBalancesKeepTheirSignAndColumn) {
  GlAccount header = account("1000", GlAccountType::Asset);
  GlAccount old = account("1020", GlAccountType::Asset);
  // Five accounts exist by now; the header and the inactive one drop out, which leaves 1010, 4010
  // and 5010.
  exec("UPDATE gl_accounts SET is_posting = 0, is_header = 1 WHERE id = '" + header.id.to_string() + "'");
  repo_->update_account(old.id, UpdateGlAccount{std::nullopt, std::nullopt, std::nullopt, GlAccountStatus::Inactive})
      .value();
  // posted() writes equal debits and credits, so a one-sided balance has to be stored directly. An
  // asset at -25 stays in the debit column as -25 instead of moving to credit as 25, and debits of
  // -25 against credits of 0 are not balanced.
  exec("UPDATE gl_accounts SET current_balance = '-25' WHERE id = '" + cash_.id.to_string() + "'");
  auto tb = repo_->get_trial_balance(day("2026-01-31")).value();
  ASSERT_EQ(tb.lines.size(), 3u);
  EXPECT_EQ(tb.lines[0].account_number, "1010");
  EXPECT_EQ(tb.lines[0].debit_balance.to_string(), "-25");
  EXPECT_TRUE(tb.lines[0].credit_balance.is_zero());
  EXPECT_FALSE(tb.is_balanced);
  EXPECT_EQ(numbers(repo_->get_balance_sheet(day("2026-01-31")).value().assets), (V{"1010=-25"}));
}

TEST_F(LedgerReports, IncomeCountsPostedAndReversedEntriesButNotVoidedOnes) {
  JournalEntry reversed = posted("2026-01-05", cash_, sales_, "100");
  // Dated one day after the sale, so that one-day ranges below can pick out the sale and its
  // reversal separately.
  ASSERT_TRUE(repo_->reverse_journal_entry(reversed.id, day("2026-01-06")).ok());
  JournalEntry voided = posted("2026-01-07", cogs_, cash_, "30");
  // Unlike a reversal, a void adds no opposite amount to the statement: the 30 disappears even
  // from a range holding just its own day.
  ASSERT_TRUE(repo_->void_journal_entry(voided.id).ok());
  posted("2026-01-08", cogs_, cash_, "12");
  // The reversal nets the sale to nothing over a range holding both.
  IncomeStatement both = income();
  EXPECT_TRUE(both.revenue.empty());
  EXPECT_EQ(numbers(both.expenses), (V{"5010=12"}));
  // Revenue is 100 - 100 = 0 and the remaining cost is 12, so net income is 0 - 12 = -12.
  EXPECT_EQ(both.net_income.to_string(), "-12");
  // The reversed sale still counts on its own day.
  IncomeStatement first_day = income("2026-01-05", "2026-01-05");
  EXPECT_EQ(numbers(first_day.revenue), (V{"4010=100"}));
  EXPECT_EQ(first_day.total_revenue.to_string(), "100");
  // The reversing entry alone shows the opposite.
  EXPECT_EQ(numbers(income("2026-01-06", "2026-01-06").revenue), (V{"4010=-100"}));
  // The voided cost counts nowhere.
  EXPECT_TRUE(income("2026-01-07", "2026-01-07").expenses.empty());
}

TEST_F(LedgerReports, AccountsWhoseActivityNetsToZeroAreLeftOut) {
  posted("2026-01-05", cogs_, cash_, "40");
  // Swaps the two accounts of the first entry, so 5010 has activity of 40 - 40 = 0 and is dropped
  // even though both entries are posted.
  posted("2026-01-06", cash_, cogs_, "40");
  posted("2026-01-07", cash_, sales_, "9.50");
  IncomeStatement is = income();
  EXPECT_TRUE(is.expenses.empty());
  EXPECT_EQ(numbers(is.revenue), (V{"4010=9.50"}));
  EXPECT_EQ(is.net_income.to_string(), "9.50");
}

TEST_F(LedgerReports, AccountBalanceAndLedger) {
  // An unknown account is a successful read holding no value, not an error.
  EXPECT_FALSE(repo_->get_account_balance(Uuid::new_v4()).value());
  JournalEntry a = posted("2026-01-05", cash_, sales_, "10");
  JournalEntry b = posted("2026-01-20", cash_, sales_, "20");
  // Created last but dated between the other two, so the order expected below can come only from
  // the entry date, not from the order of creation.
  JournalEntry c = entry(request("2026-01-12", {debit(cash_, "5"), credit(sales_, "5")}));
  ASSERT_TRUE(repo_->void_journal_entry(a.id).ok());
  // Posted 10 + 20, less the voided 10, gives 20; the draft of 5 never reached the balance.
  EXPECT_EQ(repo_->get_account_balance(cash_.id).value()->to_string(), "20");

  // Each entry here has a single line on cash_, so one id in the result stands for one entry.
  auto ids = [&](const JournalEntryFilter& f) {
    std::vector<Uuid> out;
    auto lines = repo_->get_account_ledger(cash_.id, f);
    EXPECT_TRUE(lines.ok()) << lines.error();
    if (lines.ok())
      for (const JournalEntryLine& l : lines.value()) out.push_back(l.journal_entry_id);
    return out;
  };
  using U = std::vector<Uuid>;
  EXPECT_EQ(ids({}), (U{b.id, c.id, a.id}));  // every status, newest date first
  JournalEntryFilter f;
  f.limit = 2;
  EXPECT_EQ(ids(f), (U{b.id, c.id}));
  f = {};
  f.offset = 10;
  f.period_id = Uuid::new_v4();
  f.search = "nothing matches this";
  EXPECT_EQ(ids(f), (U{b.id, c.id, a.id}));  // only status, dates and limit apply
  f = {};
  f.status = JournalEntryStatus::Voided;
  EXPECT_EQ(ids(f), (U{a.id}));
  f = {};
  // Both bounds are tight: the 5th falls just before the range, and the 12th is its last day and
  // still counts.
  f.from_date = day("2026-01-06");
  f.to_date = day("2026-01-12");
  EXPECT_EQ(ids(f), (U{c.id}));
  // As with the balance, an unknown account is no error; its ledger is empty.
  EXPECT_TRUE(repo_->get_account_ledger(Uuid::new_v4(), {}).value().empty());
}

TEST_F(LedgerReports, AnUnreadableStoredValueFailsTheWholeReport) {
  // One bad row among three accounts is enough: neither report skips it or returns the readable
  // rest.
  exec("UPDATE gl_accounts SET normal_balance = 'both' WHERE id = '" + cash_.id.to_string() + "'");
  auto tb = repo_->get_trial_balance(day("2026-01-31"));
  auto bs = repo_->get_balance_sheet(day("2026-01-31"));
  ASSERT_FALSE(tb.ok());
  ASSERT_FALSE(bs.ok());
  for (const CommerceError& r : {tb.error(), bs.error()}) {
    // The start and the reason are checked apart because the column index printed between them is
    // not fixed here.
    EXPECT_EQ(r.message().rfind("Database error: Conversion error from type Text at index: ", 0), 0u) << r.message();
    EXPECT_NE(r.message().find("Matching variant not found"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrune::ledger
