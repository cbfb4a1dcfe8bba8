// Ledger row readers. Every failure names the column position, so a bad
// value is found in the table at a glance.
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/unit_reads.hpp"

#include <string>
#include <utility>

#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::ledger {

using storage::SqlParam;
using storage::SqliteAccessError;
using storage::SqlValueType;
using storage::Statement;

namespace {

SqliteAccessError conversion(int index, std::string message) {
  return SqliteAccessError::value_conversion(index, SqlValueType::Text, std::move(message));
}

template <typename T>
Result<T, SqliteAccessError> converted(int index, Result<T, std::string> parsed) {
  if (!parsed.ok()) return Err(conversion(index, std::move(parsed).error()));
  return std::move(parsed).value();
}

Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_at(const Statement& row, int index) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text) return std::optional<Uuid>();
  KR_ASSIGN(Uuid id, converted(index, Uuid::parse(*text)));
  return std::optional<Uuid>(id);
}

Result<Date, SqliteAccessError> date_at(const Statement& row, int index) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return converted(index, Date::parse(text));
}

Result<Instant, SqliteAccessError> instant_at(const Statement& row, int index) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return converted(index, Instant::parse_rfc3339(text));
}

Result<std::optional<Instant>, SqliteAccessError> optional_instant_at(const Statement& row, int index) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text) return std::optional<Instant>();
  KR_ASSIGN(Instant at, converted(index, Instant::parse_rfc3339(*text)));
  return std::optional<Instant>(at);
}

Result<bool, SqliteAccessError> flag_at(const Statement& row, int index) {
  KR_ASSIGN(std::int64_t v, row.get_i64(index));
  return v != 0;
}

template <typename E>
Result<E, SqliteAccessError> enum_at(const Statement& row, int index,
                                     Result<E, std::string> (*parse)(std::string_view)) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return converted(index, parse(text));
}

}  // namespace

Result<Uuid, SqliteAccessError> uuid_at(const Statement& row, int index) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return converted(index, Uuid::parse(text));
}
Result<std::string, SqliteAccessError> text_at(const Statement& row, int index) { return row.get_text(index); }
Result<std::optional<std::string>, SqliteAccessError> optional_text_at(const Statement& row, int index) {
  return row.get_optional_text(index);
}
Result<Decimal, SqliteAccessError> decimal_at(const Statement& row, int index) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return converted(index, Decimal::parse(text));
}
Result<GlAccountType, SqliteAccessError> account_type_at(const Statement& row, int index) {
  return enum_at(row, index, &parse_gl_account_type);
}
Result<NormalBalance, SqliteAccessError> normal_balance_at(const Statement& row, int index) {
  return enum_at(row, index, &parse_normal_balance);
}
Result<std::optional<GlAccountSubType>, SqliteAccessError> optional_sub_type_at(const Statement& row, int index) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text) return std::optional<GlAccountSubType>();
  KR_ASSIGN(GlAccountSubType sub, converted(index, parse_gl_account_sub_type(*text)));
  return std::optional<GlAccountSubType>(sub);
}

Result<GlAccount, SqliteAccessError> gl_account_from_row(const Statement& row) {
  GlAccount a;
  KR_ASSIGN(a.id, uuid_at(row, 0));
  KR_ASSIGN(a.account_number, row.get_text(1));
  KR_ASSIGN(a.name, row.get_text(2));
  KR_ASSIGN(a.description, row.get_optional_text(3));
  KR_ASSIGN(a.account_type, account_type_at(row, 4));
  KR_ASSIGN(a.account_sub_type, optional_sub_type_at(row, 5));
  KR_ASSIGN(a.parent_account_id, optional_uuid_at(row, 6));
  KR_ASSIGN(std::int32_t header, row.get_i32(7));
  KR_ASSIGN(std::int32_t posting, row.get_i32(8));
  a.is_header = header != 0;
  a.is_posting = posting != 0;
  KR_ASSIGN(a.normal_balance, normal_balance_at(row, 9));
  KR_ASSIGN(a.currency, storage::row_get_currency_code_by_index(row, 10));
  KR_ASSIGN(a.status, enum_at(row, 11, &parse_gl_account_status));
  KR_ASSIGN(a.current_balance, decimal_at(row, 12));
  KR_ASSIGN(a.created_at, instant_at(row, 13));
  KR_ASSIGN(a.updated_at, instant_at(row, 14));
  return a;
}

Result<GlPeriod, SqliteAccessError> gl_period_from_row(const Statement& row) {
  GlPeriod p;
  KR_ASSIGN(p.id, uuid_at(row, 0));
  KR_ASSIGN(p.period_name, row.get_text(1));
  KR_ASSIGN(p.fiscal_year, row.get_i32(2));
  KR_ASSIGN(p.period_number, row.get_i32(3));
  KR_ASSIGN(p.start_date, date_at(row, 4));
  KR_ASSIGN(p.end_date, date_at(row, 5));
  KR_ASSIGN(p.status, enum_at(row, 6, &parse_gl_period_status));
  KR_ASSIGN(p.closed_at, optional_instant_at(row, 7));
  KR_ASSIGN(p.closed_by, row.get_optional_text(8));
  KR_ASSIGN(p.locked_at, optional_instant_at(row, 9));
  KR_ASSIGN(p.locked_by, row.get_optional_text(10));
  KR_ASSIGN(p.created_at, instant_at(row, 11));
  KR_ASSIGN(p.updated_at, instant_at(row, 12));
  return p;
}

Result<JournalEntry, SqliteAccessError> journal_entry_from_row(const Statement& row) {
  JournalEntry e;
  KR_ASSIGN(e.id, uuid_at(row, 0));
  KR_ASSIGN(e.entry_number, row.get_text(1));
  KR_ASSIGN(e.entry_date, date_at(row, 2));
  KR_ASSIGN(e.period_id, uuid_at(row, 3));
  KR_ASSIGN(e.entry_type, enum_at(row, 4, &parse_journal_entry_type));
  KR_ASSIGN(e.source, enum_at(row, 5, &parse_journal_entry_source));
  KR_ASSIGN(e.source_document_type, row.get_optional_text(6));
  KR_ASSIGN(e.source_document_id, optional_uuid_at(row, 7));
  KR_ASSIGN(e.description, row.get_text(8));
  KR_ASSIGN(e.total_debits, decimal_at(row, 9));
  KR_ASSIGN(e.total_credits, decimal_at(row, 10));
  KR_ASSIGN(e.is_balanced, flag_at(row, 11));
  KR_ASSIGN(e.status, enum_at(row, 12, &parse_journal_entry_status));
  KR_ASSIGN(e.posted_at, optional_instant_at(row, 13));
  KR_ASSIGN(e.posted_by, row.get_optional_text(14));
  KR_ASSIGN(e.reversed_entry_id, optional_uuid_at(row, 15));
  KR_ASSIGN(e.reversing_entry_id, optional_uuid_at(row, 16));
  KR_ASSIGN(e.created_at, instant_at(row, 17));
  KR_ASSIGN(e.updated_at, instant_at(row, 18));
  return e;
}

Result<JournalEntryLine, SqliteAccessError> journal_entry_line_from_row(const Statement& row) {
  JournalEntryLine l;
  KR_ASSIGN(l.id, uuid_at(row, 0));
  KR_ASSIGN(l.journal_entry_id, uuid_at(row, 1));
  KR_ASSIGN(l.line_number, row.get_i32(2));
  KR_ASSIGN(l.account_id, uuid_at(row, 3));
  KR_ASSIGN(l.account_number, row.get_optional_text(4));
  KR_ASSIGN(l.account_name, row.get_optional_text(5));
  KR_ASSIGN(l.description, row.get_optional_text(6));
  KR_ASSIGN(l.debit_amount, decimal_at(row, 7));
  KR_ASSIGN(l.credit_amount, decimal_at(row, 8));
  KR_ASSIGN(l.currency, storage::row_get_currency_code_by_index(row, 9));
  KR_ASSIGN(l.reference_type, row.get_optional_text(10));
  KR_ASSIGN(l.reference_id, optional_uuid_at(row, 11));
  KR_ASSIGN(l.created_at, instant_at(row, 12));
  return l;
}

Result<AutoPostingConfig, SqliteAccessError> auto_posting_config_from_row(const Statement& row) {
  AutoPostingConfig c;
  KR_ASSIGN(c.id, uuid_at(row, 0));
  KR_ASSIGN(c.config_name, row.get_text(1));
  KR_ASSIGN(c.cash_account_id, uuid_at(row, 2));
  KR_ASSIGN(c.accounts_receivable_account_id, uuid_at(row, 3));
  KR_ASSIGN(c.inventory_account_id, uuid_at(row, 4));
  KR_ASSIGN(c.accounts_payable_account_id, uuid_at(row, 5));
  KR_ASSIGN(c.unearned_revenue_account_id, optional_uuid_at(row, 6));
  KR_ASSIGN(c.sales_revenue_account_id, uuid_at(row, 7));
  KR_ASSIGN(c.shipping_revenue_account_id, optional_uuid_at(row, 8));
  KR_ASSIGN(c.cogs_account_id, uuid_at(row, 9));
  KR_ASSIGN(c.bad_debt_expense_account_id, optional_uuid_at(row, 10));
  KR_ASSIGN(c.fx_gain_loss_account_id, optional_uuid_at(row, 11));
  KR_ASSIGN(c.auto_post_depreciation, flag_at(row, 12));
  KR_ASSIGN(c.auto_post_revenue_recognition, flag_at(row, 13));
  KR_ASSIGN(c.is_active, flag_at(row, 14));
  KR_ASSIGN(c.created_at, instant_at(row, 15));
  KR_ASSIGN(c.updated_at, instant_at(row, 16));
  return c;
}

Result<std::optional<GlAccount>, SqliteAccessError> read_account(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(std::string(kAccountSelect) + " WHERE id = ?1"));
  s.bind_text(1, id.to_string());
  return storage::first_row<GlAccount>(s, gl_account_from_row);
}

Result<std::optional<AutoPostingConfig>, SqliteAccessError> read_active_auto_posting_config(
    storage::Connection& connection) {
  KR_ASSIGN(Statement s,
            connection.prepare_cached(std::string(kAutoPostingConfigSelect) + " WHERE is_active = 1 LIMIT 1"));
  return storage::first_row<AutoPostingConfig>(s, auto_posting_config_from_row);
}

Result<std::optional<GlPeriod>, SqliteAccessError> read_period(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(std::string(kPeriodSelect) + " WHERE id = ?1"));
  s.bind_text(1, id.to_string());
  return storage::first_row<GlPeriod>(s, gl_period_from_row);
}

Result<std::optional<GlPeriod>, SqliteAccessError> read_period_for_date(storage::Connection& connection,
                                                                       const Date& date) {
  KR_ASSIGN(Statement s,
            connection.prepare_cached(std::string(kPeriodSelect) + " WHERE start_date <= ?1 AND end_date >= ?1"));
  s.bind_text(1, date.to_string());
  return storage::first_row<GlPeriod>(s, gl_period_from_row);
}

Result<std::vector<JournalEntryLine>, SqliteAccessError> read_journal_lines(storage::Connection& connection,
                                                                           const Uuid& entry_id) {
  return storage::select_rows<JournalEntryLine>(
      connection,
      "SELECT " + std::string(kLineColumns) +
          " FROM gl_journal_entry_lines WHERE journal_entry_id = ?1 ORDER BY line_number",
      {SqlParam(entry_id.to_string())}, journal_entry_line_from_row);
}

}  // namespace kestrune::ledger
