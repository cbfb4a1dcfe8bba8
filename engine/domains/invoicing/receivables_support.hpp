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
#include "engine/storage/columns.hpp"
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
  return storage::parsed_variant(std::move(parsed), std::string(kTypePath) + std::string(type), record, column, text);
}

using storage::decimal_of, storage::instant_of, storage::opt_decimal_of, storage::opt_instant_of, storage::opt_uuid_of,
    storage::uuid_of;

inline storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return storage::SqlParam(value->to_rfc3339());
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return storage::SqlParam(storage::decimal_to_string(*value));
  return storage::SqlParam(nullptr);
}

}  // namespace kestrune::invoicing::detail
