// Closing a period to retained earnings: the period's revenue and expense
// activity moves into the retained earnings account with one posted closing
// entry, then the period closes. The period's status, the income statement,
// the closing entry and the move to closed are read and written in one
// write unit: of two closes racing for one period, the first books its
// entry and closes the period, and the second then finds the period closed
// and is refused as a second call in sequence is. Nothing can post into the
// period between the statement read and the close, so the entry empties
// every revenue and expense account of the period.
//
// A database left by an earlier release may hold a period whose closing
// entry posted while the move to closed failed. Calling again finishes the
// job: the period is closed and the entry already booked is returned, so no
// second closing entry is made and the caller is not refused for a close
// that in truth succeeded.
#include <string>
#include <utility>

#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/system_entries.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

SqliteAccessError refused(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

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

// The posted closing entry an earlier call booked for the period, if any.
Result<std::optional<Uuid>, SqliteAccessError> posted_closing_entry(Connection& c, const Uuid& period_id) {
  KR_ASSIGN(Statement s, c.prepare_cached(
                             "SELECT id FROM gl_journal_entries WHERE source_document_type = ?1 AND "
                             "source_document_id = ?2 AND status = 'posted' ORDER BY entry_date DESC, entry_number "
                             "DESC LIMIT 1"));
  s.bind_text(1, kPeriodCloseDocument).bind_text(2, period_id.to_string());
  return storage::first_row<Uuid>(s, [](const Statement& row) { return storage::converted_at(row, 0, Uuid::parse); });
}

// open -> closed inside the caller's unit, which has just read it open.
Status<SqliteAccessError> mark_closed(Connection& c, const Uuid& period_id, const std::string& closed_by,
                                      const std::string& closed_at) {
  return storage::run_statement(
      c, "UPDATE gl_periods SET status = 'closed', closed_at = ?1, closed_by = ?2 WHERE id = ?3 AND status = 'open'",
      {SqlParam(closed_at), SqlParam(closed_by), SqlParam(period_id.to_string())});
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
  // Fixed once: the unit may run several times under the busy retry.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  auto close_in_unit = [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    KR_ASSIGN(const std::optional<GlPeriod> period, read_period(c, period_id));
    if (!period) return Err(refused(CommerceError::not_found()));
    if (period->status != GlPeriodStatus::Open)
      return Err(refused(CommerceError::validation_error(std::string(texts::kPeriodMustBeOpen))));

    KR_ASSIGN(const IncomeStatement statement, read_income_statement(c, period->start_date, period->end_date));
    if (nothing_to_close(statement)) {
      KR_ASSIGN(const std::optional<Uuid> booked, posted_closing_entry(c, period_id));
      if (!booked) return Err(refused(CommerceError::validation_error(std::string(texts::kNoNetIncomeToClose))));
      KR_TRY(mark_closed(c, period_id, closed_by, now_text));
      return *booked;
    }

    GlAccountFilter retained;
    retained.account_sub_type = GlAccountSubType::RetainedEarnings;
    retained.limit = 1;
    KR_ASSIGN(const std::vector<GlAccount> accounts, select_accounts(c, retained));
    if (accounts.empty())
      return Err(refused(CommerceError::validation_error(std::string(texts::kRetainedEarningsNotFound))));

    CreateJournalEntry input;
    input.description = std::string(texts::kClosingEntriesFor) + period->period_name;
    input.entry_date = period->end_date;
    input.entry_type = JournalEntryType::Closing;
    input.source_document_type = std::string(kPeriodCloseDocument);
    input.source_document_id = period_id;
    input.auto_post = true;
    input.lines = build_closing_lines(statement, accounts.front().id);
    KR_ASSIGN(const StoredJournalEntry stored, insert_journal_entry(c, input, now));
    if (stored.is_balanced) KR_TRY(post_journal_entry_on(c, stored.id, texts::kSystemPoster, now_text));
    KR_TRY(mark_closed(c, period_id, closed_by, now_text));
    return stored.id;
  };
  KR_ASSIGN(const Uuid closing_id, storage::run_write_unit(pool_, close_in_unit));
  return read_back_entry(closing_id);
}

}  // namespace kestrune::ledger
