// What the analytics reports share: the bound range texts, single-row reads,
// and the stored amounts parsed as the reports' own decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/analytics/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::analytics::detail {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

inline constexpr std::string_view kEntity = "analytics";
inline constexpr std::string_view kCounted = "status NOT IN ('cancelled', 'refunded')";

// A core error leaving a report body.
inline Err<SqliteAccessError> boxed(CommerceError error) {
  return Err(SqliteAccessError::boxed(std::move(error)));
}

// A stored or summed amount: DatabaseError "Invalid decimal for
// analytics.<field>: ..." when it does not parse.
inline Result<Decimal, SqliteAccessError> amount(std::string_view text, std::string_view field) {
  auto parsed = storage::parse_decimal_field(text, kEntity, field);
  if (!parsed.ok()) return boxed(std::move(parsed).error());
  return std::move(parsed).value();
}

// Exact arithmetic inside a report: an overflow fails it rather than
// showing a wrong figure.
inline Result<Decimal, SqliteAccessError> exact(Result<Decimal, std::string> value) {
  if (!value.ok()) return boxed(CommerceError::validation_error(std::move(value).error()));
  return std::move(value).value();
}

// The two bound texts of a range.
inline SqlParams range_params(const PeriodRange& range) {
  return {range.start.to_rfc3339(), range.end.to_rfc3339()};
}

// Prepares `sql`, binds `params` and steps to its one row; a statement that
// gives no row is the no-row failure.
inline Result<Statement, SqliteAccessError> one_row(Connection& connection, std::string_view sql,
                                                    const SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  storage::bind_params(statement, params);
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  return statement;
}

// Column `index` of the current row as an amount.
inline Result<Decimal, SqliteAccessError> amount_at(const Statement& row, int index, std::string_view field) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return amount(text, field);
}

// count x 100 / total as an exact quotient, 0 when total is below 1.
inline Result<Decimal, SqliteAccessError> percent_of(std::int64_t count, std::int64_t total) {
  if (total < 1) return Decimal::zero();
  return exact(Decimal::from_i64(count).checked_mul(Decimal::from_i64(100)).value().checked_div(
      Decimal::from_i64(total)));
}

// Half away from zero to a whole number, as a 64-bit count.
inline Result<std::int64_t, SqliteAccessError> whole_units(const Decimal& value, std::string_view field) {
  auto units = value.round_dp_with_strategy(0, RoundingStrategy::MidpointAwayFromZero).to_i64();
  if (!units) {
    return boxed(CommerceError::validation_error("analytics." + std::string(field) + " out of range: " +
                                                 value.to_string()));
  }
  return *units;
}

}  // namespace kestrune::analytics::detail
