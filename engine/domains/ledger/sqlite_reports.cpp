// SQLite financial reports: trial balance, balance sheet, income statement,
// one account's balance and its ledger of lines. Each is one statement on
// one pooled connection, so it reads one consistent state; none writes.
//
// The trial balance and the balance sheet read the running balances that
// posting keeps; the as-of date is recorded only. The income statement adds
// up lines itself: an entry counts while its balance effect stands, that is
// in status posted, or reversed (its effect stays and the posted reversing
// entry carries the opposite). A voided entry's effect was undone, so it
// stays out.
#include <string>
#include <utility>

#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Posting accounts only, so header accounts don't repeat what their children hold, and only active
// ones. The reader picks columns by position: changing this select list means changing the indexes
// in read_trial_balance.
constexpr std::string_view kTrialBalanceSql =
    "SELECT a.id, a.account_number, a.name, a.account_type, a.normal_balance, a.current_balance FROM gl_accounts a "
    "WHERE a.is_posting = 1 AND a.status = 'active' ORDER BY a.account_number";
// Column positions differ from the trial balance: the sub-type is 4, the balance 5 and the normal
// balance 6. Revenue and expense accounts are left out, so what they hold reaches these totals
// only once it is booked to an equity account.
constexpr std::string_view kBalanceSheetSql =
    "SELECT id, account_number, name, account_type, account_sub_type, current_balance, normal_balance FROM "
    "gl_accounts WHERE is_posting = 1 AND status = 'active' AND account_type IN ('asset', 'liability', 'equity') "
    "ORDER BY account_number";
// The left joins keep an account that has no lines at all, as one row with NULL entry columns; the
// "je.id IS NULL" arms let that row pass both tests. An account whose lines all fail the status or
// date test yields no row, which ends the same way as a zero amount: it is not listed.
constexpr std::string_view kIncomeStatementSql =
    "SELECT a.id, a.account_number, a.name, a.account_type, a.account_sub_type, decimal_sum(l.debit_amount) as "
    "total_debits, decimal_sum(l.credit_amount) as total_credits FROM gl_accounts a LEFT JOIN gl_journal_entry_lines "
    "l ON a.id = l.account_id LEFT JOIN gl_journal_entries je ON l.journal_entry_id = je.id WHERE a.is_posting = 1 "
    "AND a.status = 'active' AND a.account_type IN ('revenue', 'expense') AND (je.status IN ('posted', 'reversed') "
    "OR je.id IS NULL) AND (je.entry_date >= ?1 AND je.entry_date <= ?2 OR je.id IS NULL) GROUP BY a.id ORDER BY "
    "a.account_number";

// Keeps the decimal type's own text and carries it as a validation error inside the storage error
// type, so arithmetic and SQLite failures leave a reader by the same path.
SqliteAccessError overflow(std::string text) {
  return SqliteAccessError::boxed(CommerceError::validation_error(std::move(text)));
}

// The total is replaced only after the sum has succeeded, so a failed addition leaves it as it
// was.
Status<SqliteAccessError> add_to(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum.ok()) return Err(overflow(std::move(sum).error()));
  total = std::move(sum).value();
  return Unit{};
}

Result<TrialBalance, SqliteAccessError> read_trial_balance(Connection& c, const Date& as_of_date) {
  TrialBalance report;
  report.as_of_date = as_of_date;
  KR_ASSIGN(Statement s, c.prepare_cached(kTrialBalanceSql));
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    TrialBalanceLine line;
    KR_ASSIGN(Decimal balance, storage::converted_at(s, 5, Decimal::parse));
    // The side comes from the account's stored normal balance, not from its type, so a contra
    // account lands in the column it is kept in.
    KR_ASSIGN(NormalBalance side, storage::converted_at(s, 4, parse_normal_balance));
    // A balance keeps its sign and its column: a negative debit-normal
    // balance shows as a negative debit, never as a credit.
    if (side == NormalBalance::Debit)
      line.debit_balance = balance;
    else
      line.credit_balance = balance;
    KR_ASSIGN(line.account_id, storage::converted_at(s, 0, Uuid::parse));
    KR_ASSIGN(line.account_number, s.get_text(1));
    KR_ASSIGN(line.account_name, s.get_text(2));
    KR_ASSIGN(line.account_type, storage::converted_at(s, 3, parse_gl_account_type));
    // Both totals are added for every row; the column not filled above keeps its default. This
    // must come before the push_back, which moves the line away.
    KR_TRY(add_to(report.total_debits, line.debit_balance));
    KR_TRY(add_to(report.total_credits, line.credit_balance));
    report.lines.push_back(std::move(line));
  }
  // Exact decimal comparison with no tolerance. Debit-normal balances of 150 and -20 against a
  // credit-normal 130 give 130 on both sides, so the report is balanced. With no accounts the two
  // untouched totals are equal as well.
  report.is_balanced = report.total_debits == report.total_credits;
  return report;
}

Result<BalanceSheet, SqliteAccessError> read_balance_sheet(Connection& c, const Date& as_of_date) {
  BalanceSheet report;
  report.as_of_date = as_of_date;
  KR_ASSIGN(Statement s, c.prepare_cached(kBalanceSheetSql));
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    StatementLine line;
    // Taken as stored, with no sign change for the account's side: a negative balance lowers the
    // total of its section.
    KR_ASSIGN(line.amount, storage::converted_at(s, 5, Decimal::parse));
    // Read so that an unreadable normal balance fails the report; the side
    // itself changes nothing here.
    KR_ASSIGN(NormalBalance side, storage::converted_at(s, 6, parse_normal_balance));
    (void)side;
    KR_ASSIGN(line.account_id, storage::converted_at(s, 0, Uuid::parse));
    KR_ASSIGN(line.account_number, s.get_text(1));
    KR_ASSIGN(line.account_name, s.get_text(2));
    KR_ASSIGN(GlAccountType type, storage::converted_at(s, 3, parse_gl_account_type));
    KR_ASSIGN(line.account_sub_type,
              storage::optional_converted_at(s, 4, parse_gl_account_sub_type, storage::Absence::kNullOnly));
    // The section follows the account type alone. In each case the amount is added before the line
    // is moved into its list.
    switch (type) {
      case GlAccountType::Asset:
        KR_TRY(add_to(report.total_assets, line.amount));
        report.assets.push_back(std::move(line));
        break;
      case GlAccountType::Liability:
        KR_TRY(add_to(report.total_liabilities, line.amount));
        report.liabilities.push_back(std::move(line));
        break;
      case GlAccountType::Equity:
        KR_TRY(add_to(report.total_equity, line.amount));
        report.equity.push_back(std::move(line));
        break;
      case GlAccountType::Revenue:
      case GlAccountType::Expense:
        break;  // not selected
    }
  }
  return report;
}

}  // namespace

// Has external linkage, unlike the two readers above, because unit_reads.hpp declares it for
// callers that already hold a connection. It opens no transaction of its own, so within a write
// unit it also sees what that unit has written so far.
Result<IncomeStatement, SqliteAccessError> read_income_statement(Connection& c, const Date& start_date,
                                                                 const Date& end_date) {
  IncomeStatement report;
  report.start_date = start_date;
  report.end_date = end_date;
  KR_ASSIGN(Statement s, c.prepare_cached(kIncomeStatementSql));
  // Parameters count from 1, while the result columns below count from 0. Both must be bound
  // before the first step. A start date after the end date matches no dated entry.
  s.bind_text(1, start_date.to_string()).bind_text(2, end_date.to_string());
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    KR_ASSIGN(GlAccountType type, storage::converted_at(s, 3, parse_gl_account_type));
    KR_ASSIGN(Decimal debits, storage::converted_at(s, 5, Decimal::parse));
    KR_ASSIGN(Decimal credits, storage::converted_at(s, 6, Decimal::parse));
    // Each type is measured on the side where it normally grows. Revenue with credits of 500 and
    // debits of 20 gives 480; an expense with debits of 300 and no credits gives 300. A revenue
    // refund larger than its sales gives a negative amount.
    auto amount = type == GlAccountType::Revenue ? credits.checked_sub(debits) : debits.checked_sub(credits);
    if (!amount.ok()) return Err(overflow(std::move(amount).error()));
    StatementLine line;
    line.amount = std::move(amount).value();
    KR_ASSIGN(line.account_id, storage::converted_at(s, 0, Uuid::parse));
    KR_ASSIGN(line.account_number, s.get_text(1));
    KR_ASSIGN(line.account_name, s.get_text(2));
    KR_ASSIGN(line.account_sub_type,
              storage::optional_converted_at(s, 4, parse_gl_account_sub_type, storage::Absence::kNullOnly));
    // An entry of 500 and its reversal inside the same period cancel to zero and are dropped here;
    // if the reversal is dated later, this period still shows 500. The skip comes after the
    // columns are read, so an unreadable one fails the report even for a zero account.
    if (line.amount.is_zero()) continue;
    if (type == GlAccountType::Revenue) {
      KR_TRY(add_to(report.total_revenue, line.amount));
      report.revenue.push_back(std::move(line));
    } else {
      // The query selects two types only, so this branch is expense. Each listed line is added
      // exactly once, which keeps the totals equal to the sums of the lines, as
      // build_closing_lines needs to balance.
      KR_TRY(add_to(report.total_expenses, line.amount));
      report.expenses.push_back(std::move(line));
    }
  }
  // Negative for a loss: revenue of 100 against expenses of 150 gives -50.
  auto net = report.total_revenue.checked_sub(report.total_expenses);
  if (!net.ok()) return Err(overflow(std::move(net).error()));
  report.net_income = std::move(net).value();
  return report;
}

Result<TrialBalance, CommerceError> SqliteGeneralLedgerRepository::get_trial_balance(const Date& as_of_date) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return read_trial_balance(c, as_of_date); });
}

Result<BalanceSheet, CommerceError> SqliteGeneralLedgerRepository::get_balance_sheet(const Date& as_of_date) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return read_balance_sheet(c, as_of_date); });
}

Result<IncomeStatement, CommerceError> SqliteGeneralLedgerRepository::get_income_statement(
    const Date& start_date, const Date& end_date) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return read_income_statement(c, start_date, end_date); });
}

Result<std::optional<Decimal>, CommerceError> SqliteGeneralLedgerRepository::get_account_balance(
    const Uuid& account_id) const {
  KR_ASSIGN(std::optional<GlAccount> account, get_account(account_id));
  // An unknown account is a success without a value, which callers can tell apart from an account
  // whose balance is zero.
  if (!account) return std::optional<Decimal>();
  return std::optional<Decimal>(account->current_balance);
}

// Without a status filter, lines of entries in every status are returned, voided ones included, so
// their sum need not match the account's running balance.
Result<std::vector<JournalEntryLine>, CommerceError> SqliteGeneralLedgerRepository::get_account_ledger(
    const Uuid& account_id, const JournalEntryFilter& filter) const {
  storage::StatementBuilder q(
      "SELECT l.id, l.journal_entry_id, l.line_number, l.account_id, l.account_number, l.account_name, "
      "l.description, l.debit_amount, l.credit_amount, l.currency, l.reference_type, l.reference_id, l.created_at "
      "FROM gl_journal_entry_lines l JOIN gl_journal_entries je ON l.journal_entry_id = je.id WHERE l.account_id = "
      "?1");
  // Fills the ?1 already written in the text, so it has to be bound before the optional conditions
  // add their own parameters.
  q.bind(account_id.to_string());
  if (filter.status) q.equal("je.status", std::string(journal_entry_status_text(*filter.status)));
  if (filter.from_date) q.at_least("je.entry_date", filter.from_date->to_string());
  if (filter.to_date) q.at_most("je.entry_date", filter.to_date->to_string());
  // Appended last, since conditions can't follow ORDER BY. Entries sharing a date are not kept
  // together: two of them come out as both first lines, then both second lines.
  q.append(" ORDER BY je.entry_date DESC, l.line_number").optional_page(filter.limit, std::nullopt);
  return storage::query_rows<JournalEntryLine>(pool_, q.sql(), q.params(), journal_entry_line_from_row);
}

}  // namespace kestrune::ledger
