// SQLite accounting periods: create, the three lookups, the list and the
// four guarded status moves. Each move is one UPDATE whose WHERE carries the
// status it starts from, so of two racing calls only one changes the row; a
// period in another status is left alone and read back unchanged.
#include <string>
#include <utility>

#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::SqlParam;
using storage::SqlParams;

namespace {

// Runs a guarded move; its changed-row count is not looked at.
Status<CommerceError> run_move(const storage::DbPool& pool, std::string_view sql, const SqlParams& params) {
  // A statement that ran but matched no row still counts as success here, so an unknown id passes
  // through and is first noticed when the caller reads the period back.
  return storage::execute_autocommit(pool, sql, params);
}

}  // namespace

// A period starts as 'future' whatever its dates, so it has to go through open_period before
// either way of closing it can take effect.
Result<GlPeriod, CommerceError> SqliteGeneralLedgerRepository::create_period(const CreateGlPeriod& input) const {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      {SqlParam(id.to_string()), SqlParam(input.period_name), SqlParam(std::int64_t{input.fiscal_year}),
       SqlParam(std::int64_t{input.period_number}), SqlParam(input.start_date.to_string()),
       SqlParam(input.end_date.to_string()), SqlParam(std::string(gl_period_status_text(GlPeriodStatus::Future))),
       SqlParam(now), SqlParam(now)}));
  // The insert has already committed by itself, so an error from this read does not mean that the
  // period was not stored.
  KR_ASSIGN(std::optional<GlPeriod> period, get_period(id));
  if (!period) return Err(CommerceError::not_found());
  return std::move(*period);
}

// An unknown id gives an empty optional, not an error; create_period and the status moves turn
// that into not_found themselves.
Result<std::optional<GlPeriod>, CommerceError> SqliteGeneralLedgerRepository::get_period(const Uuid& id) const {
  return storage::query_optional_row<GlPeriod>(pool_, std::string(kPeriodSelect) + " WHERE id = ?1",
                                               {SqlParam(id.to_string())}, gl_period_from_row);
}

// Goes by status, not by today's date. Opening a period closes no other, so several can be open:
// with January and February both open, the later start date wins and February is returned.
Result<std::optional<GlPeriod>, CommerceError> SqliteGeneralLedgerRepository::get_current_period() const {
  return storage::query_optional_row<GlPeriod>(
      pool_, std::string(kPeriodSelect) + " WHERE status = 'open' ORDER BY start_date DESC LIMIT 1", {},
      gl_period_from_row);
}

Result<std::optional<GlPeriod>, CommerceError> SqliteGeneralLedgerRepository::get_period_for_date(
    const Date& date) const {
  return storage::run_on_pooled_connection(
      pool_, [&](storage::Connection& c) { return read_period_for_date(c, date); });
}

Result<std::vector<GlPeriod>, CommerceError> SqliteGeneralLedgerRepository::list_periods(
    const GlPeriodFilter& filter) const {
  // The always-true condition gives the statement its WHERE, so each filter that is set only adds
  // a further condition and an empty filter selects all periods.
  storage::StatementBuilder q{std::string(std::string(kPeriodSelect) + " WHERE 1=1")};
  if (filter.fiscal_year) q.equal("fiscal_year", std::int64_t{*filter.fiscal_year});
  if (filter.status) q.equal("status", std::string(gl_period_status_text(*filter.status)));
  // Comes after the conditions and before the page, as SQL needs; the fixed order keeps pages
  // consistent: period 2 of 2025, then period 1 of 2025, then period 12 of 2024.
  q.append(" ORDER BY fiscal_year DESC, period_number DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<GlPeriod>(pool_, q.sql(), q.params(), gl_period_from_row);
}

Result<GlPeriod, CommerceError> SqliteGeneralLedgerRepository::open_period(const Uuid& id) const {
  KR_TRY(run_move(pool_, "UPDATE gl_periods SET status = 'open' WHERE id = ?1 AND status = 'future'",
                  {SqlParam(id.to_string())}));
  // A separate read after the committed update, so the status may be one that another writer has
  // set since. Callers must check it to learn whether the period is open.
  KR_ASSIGN(std::optional<GlPeriod> period, get_period(id));
  if (!period) return Err(CommerceError::not_found());
  return std::move(*period);
}

// Changes the status only and books no closing entry. close_period_to_retained_earnings refuses a
// period closed this way until it is reopened.
Result<GlPeriod, CommerceError> SqliteGeneralLedgerRepository::close_period(const Uuid& id,
                                                                            const std::string& closed_by) const {
  // A repeated close no longer matches 'open', so the first closing time and name are kept.
  KR_TRY(run_move(pool_,
                  "UPDATE gl_periods SET status = 'closed', closed_at = ?1, closed_by = ?2 WHERE id = ?3 AND status "
                  "= 'open'",
                  {SqlParam(Instant::now().to_rfc3339()), SqlParam(closed_by), SqlParam(id.to_string())}));
  KR_ASSIGN(std::optional<GlPeriod> period, get_period(id));
  if (!period) return Err(CommerceError::not_found());
  return std::move(*period);
}

// An open period must be closed first. No move here starts from 'locked', so reopen_period cannot
// bring a locked period back.
Result<GlPeriod, CommerceError> SqliteGeneralLedgerRepository::lock_period(const Uuid& id,
                                                                           const std::string& locked_by) const {
  KR_TRY(run_move(pool_,
                  "UPDATE gl_periods SET status = 'locked', locked_at = ?1, locked_by = ?2 WHERE id = ?3 AND status "
                  "= 'closed'",
                  {SqlParam(Instant::now().to_rfc3339()), SqlParam(locked_by), SqlParam(id.to_string())}));
  KR_ASSIGN(std::optional<GlPeriod> period, get_period(id));
  if (!period) return Err(CommerceError::not_found());
  return std::move(*period);
}

// Clears the closing time and name but leaves journal entries alone: a closing entry booked for
// the period stays posted, and close_period_to_retained_earnings returns to it if it then finds
// nothing left to close.
Result<GlPeriod, CommerceError> SqliteGeneralLedgerRepository::reopen_period(const Uuid& id) const {
  KR_TRY(run_move(pool_,
                  "UPDATE gl_periods SET status = 'open', closed_at = NULL, closed_by = NULL WHERE id = ?1 AND "
                  "status = 'closed'",
                  {SqlParam(id.to_string())}));
  KR_ASSIGN(std::optional<GlPeriod> period, get_period(id));
  if (!period) return Err(CommerceError::not_found());
  return std::move(*period);
}

}  // namespace kestrune::ledger
