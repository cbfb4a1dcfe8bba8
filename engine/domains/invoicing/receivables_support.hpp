// Helpers the receivables storage files share: exact sums that report an
// overflow as a failure, column readers that parse in the shared row-parse
// form, and the boxing of a CommerceError raised inside a write unit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::invoicing::detail {

using storage::SqliteAccessError;
using storage::Statement;

inline constexpr std::string_view kTypePath = "kestrune_core::models::accounts_receivable::";

// A decimal operation's overflow text ("Addition overflowed", ...) as an
// internal failure of the operation.
inline Result<Decimal, CommerceError> exact(Result<Decimal, std::string> r) {
  if (!r.ok()) return Err(CommerceError::internal(std::move(r).error()));
  return std::move(r).value();
}
inline Result<Decimal, SqliteAccessError> exact_in_unit(Result<Decimal, std::string> r) {
  if (!r.ok()) return Err(SqliteAccessError::boxed(CommerceError::internal(std::move(r).error())));
  return std::move(r).value();
}
template <typename T>
Result<T, SqliteAccessError> boxed(Result<T, CommerceError> r) {
  if (!r.ok()) return Err(SqliteAccessError::boxed(std::move(r).error()));
  return std::move(r).value();
}
inline SqliteAccessError fail(CommerceError e) { return SqliteAccessError::boxed(std::move(e)); }

template <typename E>
Result<E, SqliteAccessError> enum_column(std::optional<E> parsed, std::string_view type, std::string_view record,
                                         std::string_view column, const std::string& text) {
  if (parsed) return *parsed;
  return Err(storage::row_parse_failure("Invalid " + std::string(kTypePath) + std::string(type) + " for " +
                                        std::string(record) + "." + std::string(column) + ": '" + text +
                                        "' - Matching variant not found"));
}

inline Result<Uuid, SqliteAccessError> uuid_col(const Statement& row, std::string_view record,
                                                std::string_view column) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  return storage::parse_uuid_sql(text, record, column);
}
inline Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_col(const Statement& row, std::string_view record,
                                                                        std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_uuid_sql(text, record, column);
}
inline Result<Instant, SqliteAccessError> instant_col(const Statement& row, std::string_view record,
                                                      std::string_view column) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  return storage::parse_datetime_sql(text, record, column);
}
inline Result<std::optional<Instant>, SqliteAccessError> optional_instant_col(const Statement& row,
                                                                              std::string_view record,
                                                                              std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_datetime_sql(text, record, column);
}
inline Result<Decimal, SqliteAccessError> decimal_col(const Statement& row, std::string_view record,
                                                      std::string_view column) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  return storage::parse_decimal_sql(text, record, column);
}
inline Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_col(const Statement& row,
                                                                              std::string_view record,
                                                                              std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_decimal_sql(text, record, column);
}

inline storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return storage::SqlParam(value->to_rfc3339());
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return storage::SqlParam(storage::decimal_to_string(*value));
  return storage::SqlParam(nullptr);
}

}  // namespace kestrune::invoicing::detail
