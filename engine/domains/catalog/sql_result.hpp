// Small helpers the catalog repositories share for moving between the SQLite
// access layer's failures and the core error type.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::catalog {

// The access layer's result with its failure mapped by map_sqlite_error
// (a boxed CommerceError comes back unchanged).
template <typename T>
Result<T, CommerceError> mapped(Result<T, storage::SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// A core error carried through a row mapper or a transaction body.
inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}

// Binds the decimal's text, or NULL when absent.
inline void bind_optional_decimal(storage::Statement& s, int index, const std::optional<Decimal>& d) {
  if (d) s.bind_text(index, d->to_string());
  else s.bind_null(index);
}

// The shared column readers by name through one result's positions.
using storage::ColumnIndex;
using storage::i64_at;
using storage::optional_text_at;
using storage::optional_text_view_at;
using storage::text_at;
using storage::text_view_at;

// The single integer of "SELECT COUNT(*) ... WHERE x = ?" for one text value.
Result<std::int64_t, storage::SqliteAccessError> count_with_text_param(storage::Connection& connection,
                                                                       std::string_view sql,
                                                                       std::string_view param);

}  // namespace kestrune::catalog
