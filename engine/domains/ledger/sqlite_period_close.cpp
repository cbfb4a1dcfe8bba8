// Closing a period to retained earnings: the period's revenue and expense
// activity moves into the retained earnings account with one posted closing
// entry, then the period closes. It is made of other ledger operations and
// writes no SQL of its own; each step commits in its own transaction.
//
// A call whose closing entry posted but whose period move failed leaves the
// period open with nothing left to close. Calling again then finishes the
// job: the period is closed and the entry already booked is returned, so no
// second closing entry is made and the caller is not refused for a close
// that in truth succeeded.
#include <string>
#include <utility>

#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/system_entries.hpp"

namespace kestrune::ledger {

namespace {

constexpr std::string_view kPeriodCloseDocument = "period_close";

bool nothing_to_close(const IncomeStatement& statement) {
  if (!statement.net_income.is_zero()) return false;
  for (const StatementLine& line : statement.revenue)
    if (!line.amount.is_zero()) return false;
  for (const StatementLine& line : statement.expenses)
    if (!line.amount.is_zero()) return false;
  return true;
}

CreateJournalEntryLine closing_line(const Uuid& account_id, std::string description, const Decimal& debit,
                                    const Decimal& credit) {
  CreateJournalEntryLine line;
  line.account_id = account_id;
  line.debit_amount = debit;
  line.credit_amount = credit;
  line.description = std::move(description);
  return line;
}

std::string close_text(const StatementLine& line) {
  return std::string(texts::kClosePrefix) + line.account_name + std::string(texts::kCloseSuffix);
}

}  // namespace

std::vector<CreateJournalEntryLine> build_closing_lines(const IncomeStatement& statement,
                                                        const Uuid& retained_earnings_account_id) {
  std::vector<CreateJournalEntryLine> lines;
  const Decimal zero = Decimal::zero();
  // Revenue sits on the credit side, so it closes with a debit.
  for (const StatementLine& line : statement.revenue) {
    if (line.amount.is_positive())
      lines.push_back(closing_line(line.account_id, close_text(line), line.amount, zero));
    else if (line.amount.is_negative())
      lines.push_back(closing_line(line.account_id, close_text(line), zero, line.amount.abs()));
  }
  for (const StatementLine& line : statement.expenses) {
    if (line.amount.is_positive())
      lines.push_back(closing_line(line.account_id, close_text(line), zero, line.amount));
    else if (line.amount.is_negative())
      lines.push_back(closing_line(line.account_id, close_text(line), line.amount.abs(), zero));
  }
  if (statement.net_income.is_positive())
    lines.push_back(closing_line(retained_earnings_account_id, std::string(texts::kNetIncomeToRetained), zero,
                                 statement.net_income));
  else if (statement.net_income.is_negative())
    lines.push_back(closing_line(retained_earnings_account_id, std::string(texts::kNetLossToRetained),
                                 statement.net_income.abs(), zero));
  return lines;
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::close_period_to_retained_earnings(
    const Uuid& period_id, const std::string& closed_by) const {
  KR_ASSIGN(std::optional<GlPeriod> period, get_period(period_id));
  if (!period) return Err(CommerceError::not_found());
  if (period->status != GlPeriodStatus::Open)
    return Err(CommerceError::validation_error(std::string(texts::kPeriodMustBeOpen)));

  KR_ASSIGN(IncomeStatement statement, get_income_statement(period->start_date, period->end_date));
  if (nothing_to_close(statement)) {
    // An earlier call may have booked the closing entry and failed to close
    // the period; finish that close instead of refusing it.
    JournalEntryFilter earlier;
    earlier.source_document_type = std::string(kPeriodCloseDocument);
    earlier.source_document_id = period_id;
    earlier.status = JournalEntryStatus::Posted;
    earlier.limit = 1;
    KR_ASSIGN(std::vector<JournalEntry> booked, list_journal_entries(earlier));
    if (booked.empty()) return Err(CommerceError::validation_error(std::string(texts::kNoNetIncomeToClose)));
    KR_TRY(close_period(period_id, closed_by));
    return std::move(booked.front());
  }

  GlAccountFilter retained;
  retained.account_sub_type = GlAccountSubType::RetainedEarnings;
  retained.limit = 1;
  KR_ASSIGN(std::vector<GlAccount> accounts, list_accounts(retained));
  if (accounts.empty())
    return Err(CommerceError::validation_error(std::string(texts::kRetainedEarningsNotFound)));

  CreateJournalEntry input;
  input.description = std::string(texts::kClosingEntriesFor) + period->period_name;
  input.entry_date = period->end_date;
  input.entry_type = JournalEntryType::Closing;
  input.source_document_type = std::string(kPeriodCloseDocument);
  input.source_document_id = period_id;
  input.auto_post = true;
  input.lines = build_closing_lines(statement, accounts.front().id);
  KR_ASSIGN(JournalEntry entry, create_journal_entry(input));
  KR_TRY(close_period(period_id, closed_by));
  return entry;
}

}  // namespace kestrune::ledger
