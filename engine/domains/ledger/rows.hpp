// Reading ledger rows: the column lists every read selects, and the row
// readers for accounts, periods, journal entries and lines. They read by
// column position. Instants must be RFC 3339 (the SQLite datetime forms the
// shared readers take are refused), dates "YYYY-MM-DD". A value that does
// not convert fails the row as a conversion failure of its column, which
// users read as "Database error: Conversion error from type Text at index:
// <position>, <the converter's message>".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::ledger {

// "SELECT <the fifteen account columns> FROM gl_accounts" (add the WHERE).
inline constexpr std::string_view kAccountSelect =
    "SELECT id, account_number, name, description, account_type, account_sub_type, parent_account_id, is_header, "
    "is_posting, normal_balance, currency, status, current_balance, created_at, updated_at FROM gl_accounts";
inline constexpr std::string_view kPeriodSelect =
    "SELECT id, period_name, fiscal_year, period_number, start_date, end_date, status, closed_at, closed_by, "
    "locked_at, locked_by, created_at, updated_at FROM gl_periods";
inline constexpr std::string_view kEntrySelect =
    "SELECT id, entry_number, entry_date, period_id, entry_type, source, source_document_type, source_document_id, "
    "description, total_debits, total_credits, is_balanced, status, posted_at, posted_by, reversed_entry_id, "
    "reversing_entry_id, created_at, updated_at FROM gl_journal_entries";
inline constexpr std::string_view kAutoPostingConfigSelect =
    "SELECT id, config_name, cash_account_id, accounts_receivable_account_id, inventory_account_id, "
    "accounts_payable_account_id, unearned_revenue_account_id, sales_revenue_account_id, "
    "shipping_revenue_account_id, cogs_account_id, bad_debt_expense_account_id, fx_gain_loss_account_id, "
    "auto_post_depreciation, auto_post_revenue_recognition, is_active, created_at, updated_at FROM "
    "gl_auto_posting_config";
inline constexpr std::string_view kLineColumns =
    "id, journal_entry_id, line_number, account_id, account_number, account_name, description, debit_amount, "
    "credit_amount, currency, reference_type, reference_id, created_at";

Result<GlAccount, storage::SqliteAccessError> gl_account_from_row(const storage::Statement& row);
Result<GlPeriod, storage::SqliteAccessError> gl_period_from_row(const storage::Statement& row);
// The entry with empty lines.
Result<JournalEntry, storage::SqliteAccessError> journal_entry_from_row(const storage::Statement& row);
Result<JournalEntryLine, storage::SqliteAccessError> journal_entry_line_from_row(const storage::Statement& row);
// A row of kAutoPostingConfigSelect.
Result<AutoPostingConfig, storage::SqliteAccessError> auto_posting_config_from_row(const storage::Statement& row);

// Reads on an open connection (inside the caller's transaction or not).
// The account by id, or none.
Result<std::optional<GlAccount>, storage::SqliteAccessError> read_account(storage::Connection& connection,
                                                                         const Uuid& id);
// The period by id, or none.
Result<std::optional<GlPeriod>, storage::SqliteAccessError> read_period(storage::Connection& connection,
                                                                       const Uuid& id);
// A period holding `date`, or none.
Result<std::optional<GlPeriod>, storage::SqliteAccessError> read_period_for_date(storage::Connection& connection,
                                                                                const Date& date);
// The lines of one entry by line number.
Result<std::vector<JournalEntryLine>, storage::SqliteAccessError> read_journal_lines(
    storage::Connection& connection, const Uuid& entry_id);

}  // namespace kestrune::ledger
