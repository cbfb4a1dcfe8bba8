// Ledger row readers. Every failure names the column position, so a bad
// value is found in the table at a glance.
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/unit_reads.hpp"

#include <string>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::ledger {

using storage::SqlParam;
using storage::SqliteAccessError;
using storage::Statement;

// Turns rows of the ledger's tables into model objects, and holds the small reads by id, date or
// active flag built on them. The row readers take columns by position, counted from 0, so a select
// list and its reader must change together: a column inserted in the middle shifts every position
// after it. The first column that cannot be read or converted ends the reader with its error, so a
// half-filled object never gets out. The read functions run on the connection the caller passes
// in, so inside a write unit they also see what that unit has written but not yet committed.
Result<GlAccount, SqliteAccessError> gl_account_from_row(const Statement& row) {
  GlAccount a;
  KR_ASSIGN(a.id, storage::converted_at(row, 0, Uuid::parse));
  KR_ASSIGN(a.account_number, row.get_text(1));
  KR_ASSIGN(a.name, row.get_text(2));
  KR_ASSIGN(a.description, row.get_optional_text(3));
  KR_ASSIGN(a.account_type, storage::converted_at(row, 4, parse_gl_account_type));
  // An absent value is SQL NULL only; an empty text still goes to the parser instead of counting
  // as no sub-type.
  KR_ASSIGN(a.account_sub_type,
            storage::optional_converted_at(row, 5, parse_gl_account_sub_type, storage::Absence::kNullOnly));
  KR_ASSIGN(a.parent_account_id, storage::optional_converted_at(row, 6, Uuid::parse, storage::Absence::kNullOnly));
  // The flags are read as integers into locals because the fields are booleans; any non-zero value
  // counts as true, so 2 reads the same as 1.
  KR_ASSIGN(std::int32_t header, row.get_i32(7));
  KR_ASSIGN(std::int32_t posting, row.get_i32(8));
  a.is_header = header != 0;
  a.is_posting = posting != 0;
  KR_ASSIGN(a.normal_balance, storage::converted_at(row, 9, parse_normal_balance));
  KR_ASSIGN(a.currency, storage::row_get_currency_code_by_index(row, 10));
  KR_ASSIGN(a.status, storage::converted_at(row, 11, parse_gl_account_status));
  // The balance is built by Decimal::parse and not read as a floating-point number, so an amount
  // such as 0.10 keeps its exact value.
  KR_ASSIGN(a.current_balance, storage::converted_at(row, 12, Decimal::parse));
  KR_ASSIGN(a.created_at, storage::converted_at(row, 13, Instant::parse_rfc3339));
  KR_ASSIGN(a.updated_at, storage::converted_at(row, 14, Instant::parse_rfc3339));
  return a;
}

// Converts each column on its own and does not compare them: a closed period whose closing time or
// closer is NULL still reads without an error, so code that needs those stamps must check them
// itself.
Result<GlPeriod, SqliteAccessError> gl_period_from_row(const Statement& row) {
  GlPeriod p;
  KR_ASSIGN(p.id, storage::converted_at(row, 0, Uuid::parse));
  KR_ASSIGN(p.period_name, row.get_text(1));
  KR_ASSIGN(p.fiscal_year, row.get_i32(2));
  KR_ASSIGN(p.period_number, row.get_i32(3));
  KR_ASSIGN(p.start_date, storage::converted_at(row, 4, Date::parse));
  KR_ASSIGN(p.end_date, storage::converted_at(row, 5, Date::parse));
  KR_ASSIGN(p.status, storage::converted_at(row, 6, parse_gl_period_status));
  KR_ASSIGN(p.closed_at, storage::optional_converted_at(row, 7, Instant::parse_rfc3339, storage::Absence::kNullOnly));
  KR_ASSIGN(p.closed_by, row.get_optional_text(8));
  KR_ASSIGN(p.locked_at, storage::optional_converted_at(row, 9, Instant::parse_rfc3339, storage::Absence::kNullOnly));
  KR_ASSIGN(p.locked_by, row.get_optional_text(10));
  KR_ASSIGN(p.created_at, storage::converted_at(row, 11, Instant::parse_rfc3339));
  KR_ASSIGN(p.updated_at, storage::converted_at(row, 12, Instant::parse_rfc3339));
  return p;
}

// Fills the entry's header only. The lines live in another table, so a caller that hands out a
// whole entry has to add them, for instance with read_journal_lines.
Result<JournalEntry, SqliteAccessError> journal_entry_from_row(const Statement& row) {
  JournalEntry e;
  KR_ASSIGN(e.id, storage::converted_at(row, 0, Uuid::parse));
  KR_ASSIGN(e.entry_number, row.get_text(1));
  KR_ASSIGN(e.entry_date, storage::converted_at(row, 2, Date::parse));
  KR_ASSIGN(e.period_id, storage::converted_at(row, 3, Uuid::parse));
  KR_ASSIGN(e.entry_type, storage::converted_at(row, 4, parse_journal_entry_type));
  KR_ASSIGN(e.source, storage::converted_at(row, 5, parse_journal_entry_source));
  KR_ASSIGN(e.source_document_type, row.get_optional_text(6));
  KR_ASSIGN(e.source_document_id, storage::optional_converted_at(row, 7, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(e.description, row.get_text(8));
  // Totals and the balanced flag are taken as stored and not worked out from the lines, so whoever
  // writes the lines must keep these columns in step with them.
  KR_ASSIGN(e.total_debits, storage::converted_at(row, 9, Decimal::parse));
  KR_ASSIGN(e.total_credits, storage::converted_at(row, 10, Decimal::parse));
  KR_ASSIGN(e.is_balanced, storage::flag_at(row, 11, storage::Flag::kNonZeroI64));
  KR_ASSIGN(e.status, storage::converted_at(row, 12, parse_journal_entry_status));
  KR_ASSIGN(e.posted_at, storage::optional_converted_at(row, 13, Instant::parse_rfc3339, storage::Absence::kNullOnly));
  KR_ASSIGN(e.posted_by, row.get_optional_text(14));
  // Both links are empty for an entry that takes no part in a reversal.
  KR_ASSIGN(e.reversed_entry_id, storage::optional_converted_at(row, 15, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(e.reversing_entry_id, storage::optional_converted_at(row, 16, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(e.created_at, storage::converted_at(row, 17, Instant::parse_rfc3339));
  KR_ASSIGN(e.updated_at, storage::converted_at(row, 18, Instant::parse_rfc3339));
  return e;
}

// The account's number and name may be NULL and then stay empty; only the account id is required
// to identify the account.
Result<JournalEntryLine, SqliteAccessError> journal_entry_line_from_row(const Statement& row) {
  JournalEntryLine l;
  KR_ASSIGN(l.id, storage::converted_at(row, 0, Uuid::parse));
  KR_ASSIGN(l.journal_entry_id, storage::converted_at(row, 1, Uuid::parse));
  KR_ASSIGN(l.line_number, row.get_i32(2));
  KR_ASSIGN(l.account_id, storage::converted_at(row, 3, Uuid::parse));
  KR_ASSIGN(l.account_number, row.get_optional_text(4));
  KR_ASSIGN(l.account_name, row.get_optional_text(5));
  KR_ASSIGN(l.description, row.get_optional_text(6));
  // Both amounts are required columns, so a line that only debits, say 25.00, still needs a
  // readable zero on its credit side.
  KR_ASSIGN(l.debit_amount, storage::converted_at(row, 7, Decimal::parse));
  KR_ASSIGN(l.credit_amount, storage::converted_at(row, 8, Decimal::parse));
  KR_ASSIGN(l.currency, storage::row_get_currency_code_by_index(row, 9));
  KR_ASSIGN(l.reference_type, row.get_optional_text(10));
  KR_ASSIGN(l.reference_id, storage::optional_converted_at(row, 11, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(l.created_at, storage::converted_at(row, 12, Instant::parse_rfc3339));
  return l;
}

// Six account ids are required and fail the whole read when they do not parse. The other four
// (unearned revenue, shipping revenue, bad debt expense, FX gain/loss) may be NULL, which leaves
// it to the operation that needs one to refuse, as the write-off posting does for bad debt.
Result<AutoPostingConfig, SqliteAccessError> auto_posting_config_from_row(const Statement& row) {
  AutoPostingConfig c;
  KR_ASSIGN(c.id, storage::converted_at(row, 0, Uuid::parse));
  KR_ASSIGN(c.config_name, row.get_text(1));
  KR_ASSIGN(c.cash_account_id, storage::converted_at(row, 2, Uuid::parse));
  KR_ASSIGN(c.accounts_receivable_account_id, storage::converted_at(row, 3, Uuid::parse));
  KR_ASSIGN(c.inventory_account_id, storage::converted_at(row, 4, Uuid::parse));
  KR_ASSIGN(c.accounts_payable_account_id, storage::converted_at(row, 5, Uuid::parse));
  KR_ASSIGN(c.unearned_revenue_account_id,
            storage::optional_converted_at(row, 6, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(c.sales_revenue_account_id, storage::converted_at(row, 7, Uuid::parse));
  KR_ASSIGN(c.shipping_revenue_account_id,
            storage::optional_converted_at(row, 8, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(c.cogs_account_id, storage::converted_at(row, 9, Uuid::parse));
  KR_ASSIGN(c.bad_debt_expense_account_id,
            storage::optional_converted_at(row, 10, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(c.fx_gain_loss_account_id,
            storage::optional_converted_at(row, 11, Uuid::parse, storage::Absence::kNullOnly));
  KR_ASSIGN(c.auto_post_depreciation, storage::flag_at(row, 12, storage::Flag::kNonZeroI64));
  KR_ASSIGN(c.auto_post_revenue_recognition, storage::flag_at(row, 13, storage::Flag::kNonZeroI64));
  KR_ASSIGN(c.is_active, storage::flag_at(row, 14, storage::Flag::kNonZeroI64));
  KR_ASSIGN(c.created_at, storage::converted_at(row, 15, Instant::parse_rfc3339));
  KR_ASSIGN(c.updated_at, storage::converted_at(row, 16, Instant::parse_rfc3339));
  return c;
}

// No matching row is an empty optional and not an error; an error means that the statement or a
// column conversion failed. The id is compared as text, so stored ids must have exactly the form
// Uuid::to_string gives.
Result<std::optional<GlAccount>, SqliteAccessError> read_account(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(std::string(kAccountSelect) + " WHERE id = ?1"));
  s.bind_text(1, id.to_string());
  return storage::first_row<GlAccount>(s, gl_account_from_row);
}

// The query matches the flag value 1 exactly, while the row reader takes any non-zero value as
// active; writers therefore have to store 1. With no active row the result is an empty optional,
// which the caller turns into its own refusal.
Result<std::optional<AutoPostingConfig>, SqliteAccessError> read_active_auto_posting_config(
    storage::Connection& connection) {
  KR_ASSIGN(Statement s,
            connection.prepare_cached(std::string(kAutoPostingConfigSelect) + " WHERE is_active = 1 LIMIT 1"));
  return storage::first_row<AutoPostingConfig>(s, auto_posting_config_from_row);
}

// Gives the period whatever its status. A caller that acts on the status should read it in the
// same write unit as its change, or another connection may close the period in between.
Result<std::optional<GlPeriod>, SqliteAccessError> read_period(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(std::string(kPeriodSelect) + " WHERE id = ?1"));
  s.bind_text(1, id.to_string());
  return storage::first_row<GlPeriod>(s, gl_period_from_row);
}

// ?1 is bound once and used for both bounds, which are inclusive: a period from 2024-01-01 to
// 2024-01-31 is found for either of those days. Dates stored as text compare in calendar order
// only in a year-first, zero-padded form. Status is not part of the condition, so a closed or
// locked period is found too and the caller must check it.
Result<std::optional<GlPeriod>, SqliteAccessError> read_period_for_date(storage::Connection& connection,
                                                                       const Date& date) {
  KR_ASSIGN(Statement s,
            connection.prepare_cached(std::string(kPeriodSelect) + " WHERE start_date <= ?1 AND end_date >= ?1"));
  s.bind_text(1, date.to_string());
  return storage::first_row<GlPeriod>(s, gl_period_from_row);
}

// The order by line number is part of the result, since SQLite promises no row order without it.
// An unknown entry id gives an empty list, the same as an entry without lines, so this read cannot
// tell whether the entry exists.
Result<std::vector<JournalEntryLine>, SqliteAccessError> read_journal_lines(storage::Connection& connection,
                                                                           const Uuid& entry_id) {
  return storage::select_rows<JournalEntryLine>(
      connection,
      "SELECT " + std::string(kLineColumns) +
          " FROM gl_journal_entry_lines WHERE journal_entry_id = ?1 ORDER BY line_number",
      {SqlParam(entry_id.to_string())}, journal_entry_line_from_row);
}

}  // namespace kestrune::ledger
