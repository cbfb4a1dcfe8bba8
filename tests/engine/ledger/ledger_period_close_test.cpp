// Closing a period to retained earnings: the closing lines for income, loss
// and a break-even period, the refusals, the choice of the retained
// earnings account, and finishing a close whose entry was already booked.
#include <string>
#include <vector>

#include "engine/domains/ledger/system_entries.hpp"
#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::day;
using testing::Ledger;

// One closing line as compared: account, description, debit, credit.
struct Line {
  // The amounts are held as text so that a comparison also covers their scale: "400" and "400.00"
  // would be different lines.
  Uuid account;
  std::string description;
  std::string debit, credit;
};
// The vector comparison in the tests needs this operator, and it has to live in the namespace of
// Line to be found from inside the standard library.
bool operator==(const Line& a, const Line& b) {
  return a.account == b.account && a.description == b.description && a.debit == b.debit && a.credit == b.credit;
}
// GoogleTest finds this overload by argument type and uses it in failure messages. The account is
// not printed, so two lines that differ only there look alike in the output.
void PrintTo(const Line& l, std::ostream* os) { *os << l.description << " " << l.debit << "/" << l.credit; }

// Every test starts with an open May period without entries and one retained earnings account,
// 3200. Tests add the activity they need and close May through close(), or create further periods
// of their own.
class LedgerPeriodClose : public Ledger {
 protected:
  void SetUp() override {
    Ledger::SetUp();
    may_ = period("2024-05-01", "2024-05-31");
    cash_ = account("1010", GlAccountType::Asset);
    sales_ = account("4010", GlAccountType::Revenue, "Sales");
    rent_ = account("5010", GlAccountType::Expense, "Rent");
    retained_ = retained_earnings("3200");
  }
  // May be called more than once: several accounts can carry the retained earnings sub type, and
  // one test depends on that.
  GlAccount retained_earnings(const std::string& number) {
    CreateGlAccount input;
    input.account_number = number;
    input.name = "Retained " + number;
    input.account_type = GlAccountType::Equity;
    input.account_sub_type = GlAccountSubType::RetainedEarnings;
    return repo_->create_account(input).value();
  }
  Result<JournalEntry, CommerceError> close() const {
    return repo_->close_period_to_retained_earnings(may_.id, "closer");
  }
  GlPeriodStatus status() const { return repo_->get_period(may_.id).value()->status; }

  static std::vector<Line> lines_of(const JournalEntry& e) {
    std::vector<Line> out;
    // Line order is kept, since the tests also check the order of the closing lines. Each line
    // must have a description, because it is dereferenced without a check.
    for (const JournalEntryLine& l : e.lines)
      out.push_back({l.account_id, *l.description, l.debit_amount.to_string(), l.credit_amount.to_string()});
    return out;
  }

  GlPeriod may_;
  GlAccount cash_, sales_, rent_, retained_;
};

// The three cases share their accounts but each has its own month. Every close brings sales and
// rent back to zero, so the next case starts from clean balances, while the retained earnings
// balance carries over and is checked at the end.
TEST_F(LedgerPeriodClose, IncomeLossAndBreakEvenLines) {
  struct Case {
    const char* start;
    const char* end;
    const char* revenue;
    const char* expense;
    std::vector<std::string> last;  // description, debit, credit of the retained earnings line; empty: none
  };
  const std::vector<Case> cases = {
      {"2024-06-01", "2024-06-30", "1000", "400", {"Net income to Retained Earnings", "0", "600"}},
      {"2024-07-01", "2024-07-31", "300", "500", {"Net loss to Retained Earnings", "200", "0"}},
      {"2024-08-01", "2024-08-31", "250", "250", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const GlPeriod p = period(c.start, c.end);
    // The sale falls on the first day and the rent on the last, so the expected lines also show
    // that both ends of the period belong to it.
    posted(c.start, cash_, sales_, c.revenue);
    posted(c.end, rent_, cash_, c.expense);
    auto r = repo_->close_period_to_retained_earnings(p.id, "closer");
    ASSERT_TRUE(r.ok()) << r.error();
    const JournalEntry& e = r.value();
    // Revenue accounts are debited and expense accounts credited, in that order, each by its full
    // amount. For June that is a debit of 1000 and a credit of 400, which leaves 600 for the last
    // line.
    std::vector<Line> expected = {{sales_.id, "Close Sales to Retained Earnings", c.revenue, "0"},
                                  {rent_.id, "Close Rent to Retained Earnings", "0", c.expense}};
    // At break-even the two lines already balance, 250 against 250, so no retained earnings line
    // is expected.
    if (!c.last.empty()) expected.push_back({retained_.id, c.last[0], c.last[1], c.last[2]});
    EXPECT_EQ(lines_of(e), expected);
    EXPECT_EQ(e.status, JournalEntryStatus::Posted);
    // The entry is posted by "system", while the name passed by the caller ends up only in the
    // period's closed_by.
    EXPECT_EQ(e.posted_by, "system");
    EXPECT_EQ(e.entry_type, JournalEntryType::Closing);
    EXPECT_EQ(e.entry_date, day(c.end));
    EXPECT_EQ(e.description, std::string("Closing entries for P ") + c.start);
    EXPECT_EQ(e.source_document_type, "period_close");
    EXPECT_EQ(e.source_document_id, p.id);
    EXPECT_EQ(balance(sales_), "0");
    EXPECT_EQ(balance(rent_), "0");
    const GlPeriod after = repo_->get_period(p.id).value().value();
    EXPECT_EQ(after.status, GlPeriodStatus::Closed);
    EXPECT_EQ(after.closed_by, "closer");
  }
  // Over the three months: 600 credited in June, 200 debited in July and nothing in August leave
  // 400.
  EXPECT_EQ(balance(retained_), "400");
}

// Calls the line builder directly on a hand-made statement, so no entries or periods are needed.
// Net income is -30 - (-50) = 20, and the result balances: 50 debited against 30 + 20 credited.
TEST_F(LedgerPeriodClose, NegativeStatementAmountsCloseOnTheOtherSide) {
  // A revenue account with net debits and an expense account with net credits.
  IncomeStatement s;
  s.revenue.push_back({sales_.id, "4010", "Sales", std::nullopt, dec("-30")});
  s.expenses.push_back({rent_.id, "5010", "Rent", std::nullopt, dec("-50")});
  // An account with a zero amount gets no line, so three statement rows give two account lines
  // plus the one for retained earnings.
  s.revenue.push_back({sales_.id, "4010", "Zero", std::nullopt, dec("0")});
  s.total_revenue = dec("-30");
  s.total_expenses = dec("-50");
  s.net_income = dec("20");
  const auto lines = build_closing_lines(s, retained_.id);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].credit_amount, dec("30"));
  EXPECT_TRUE(lines[0].debit_amount.is_zero());
  EXPECT_EQ(lines[1].debit_amount, dec("50"));
  EXPECT_TRUE(lines[1].credit_amount.is_zero());
  EXPECT_EQ(lines[2].credit_amount, dec("20"));
}

TEST_F(LedgerPeriodClose, RefusalsLeaveThePeriodOpen) {
  auto nothing = close();
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error().message(), "Validation error: No net income to close");
  EXPECT_EQ(status(), GlPeriodStatus::Open);

  auto unknown = repo_->close_period_to_retained_earnings(Uuid::new_v4(), "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");

  GlPeriod june = period("2024-06-01", "2024-06-30", GlPeriodStatus::Future);
  auto future = repo_->close_period_to_retained_earnings(june.id, "x");
  ASSERT_FALSE(future.ok());
  EXPECT_EQ(future.error().message(), "Validation error: Period must be open to close");

  // The sale has to come first: without it the close would stop at "No net income to close" and
  // never reach the missing account.
  posted("2024-05-10", cash_, sales_, "10");
  exec("UPDATE gl_accounts SET account_sub_type = NULL WHERE id = '" + retained_.id.to_string() + "'");
  auto no_retained = close();
  ASSERT_FALSE(no_retained.ok());
  EXPECT_EQ(no_retained.error().message(), "Validation error: Retained earnings account not found");
  EXPECT_EQ(status(), GlPeriodStatus::Open);
  // Only the sale is stored, so the refused close left no closing entry behind.
  EXPECT_EQ(count("gl_journal_entries"), 1);
}

TEST_F(LedgerPeriodClose, LowestNumberedRetainedEarningsAccountTakesTheLine) {
  // Created after 3200 but with a lower number, so the number decides and not the order of
  // creation. The account is then made inactive and non-posting, which does not exclude it from
  // the choice.
  const GlAccount first = retained_earnings("3100");
  exec("UPDATE gl_accounts SET status = 'inactive', is_posting = 0 WHERE id = '" + first.id.to_string() + "'");
  posted("2024-05-10", cash_, sales_, "10");
  auto r = close();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().lines.back().account_id, first.id);
}

TEST_F(LedgerPeriodClose, RetryAfterAFailedPeriodMoveFinishesTheClose) {
  posted("2024-05-10", cash_, sales_, "10");
  // The period move fails once: the closing entry stays posted.
  ASSERT_EQ(exec("CREATE TRIGGER refuse_close BEFORE UPDATE OF status ON gl_periods WHEN NEW.status = 'closed' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            0);
  // The trigger refuses only the status change of the period. The closing entry is committed
  // before that step and therefore survives the failure.
  auto failed = close();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(status(), GlPeriodStatus::Open);
  exec("DROP TRIGGER refuse_close");

  // The second call finishes with the entry already booked instead of writing another. One closing
  // entry and a retained balance of 10, not 20, show that the income was moved once.
  auto retry = close();
  ASSERT_TRUE(retry.ok()) << retry.error();
  EXPECT_EQ(status(), GlPeriodStatus::Closed);
  EXPECT_EQ(retry.value().source_document_type, "period_close");
  EXPECT_EQ(count("gl_journal_entries"), 2);  // the sale and one closing entry
  EXPECT_EQ(balance(retained_), "10");
}

}  // namespace
}  // namespace kestrune::ledger
