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

// The column positions of one result, read once from the prepared statement
// so that mapping a row by column names costs no further lookups in SQLite.
// Names compare ignoring ASCII case and the first match wins, as the access
// layer's own by-name readers do. The names are copied: SQLite may re-prepare
// the statement on its first step, which frees the texts it handed out.
class ColumnIndex {
 public:
  explicit ColumnIndex(const storage::Statement& statement);
  // The position of `name`, or the invalid-column-name failure. The search
  // starts after the last match, since mappers mostly read columns in order.
  Result<int, storage::SqliteAccessError> operator()(std::string_view name) const;
  const std::string& name(int index) const { return names_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<std::string> names_;
  mutable std::size_t next_ = 0;
};

// Readers of one named column of the current row, through a ColumnIndex.
inline Result<std::string, storage::SqliteAccessError> text_at(const storage::Statement& row,
                                                               const ColumnIndex& columns, std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_text(i);
}
inline Result<std::optional<std::string>, storage::SqliteAccessError> optional_text_at(
    const storage::Statement& row, const ColumnIndex& columns, std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_optional_text(i);
}
// The text of the TEXT column at `index` without copying it; valid until the
// row changes. The type and UTF-8 checks are those of Statement::get_text.
inline Result<std::string_view, storage::SqliteAccessError> text_view(const storage::Statement& row, int index) {
  return row.get_text_view(index);
}
// As text_view; NULL gives none.
inline Result<std::optional<std::string_view>, storage::SqliteAccessError> optional_text_view(
    const storage::Statement& row, int index) {
  return row.get_optional_text_view(index);
}
// Copies of the same.
inline Result<std::string, storage::SqliteAccessError> text_copy(const storage::Statement& row, int index) {
  return row.get_text(index);
}
inline Result<std::optional<std::string>, storage::SqliteAccessError> optional_text_copy(
    const storage::Statement& row, int index) {
  return row.get_optional_text(index);
}

// text_view of the named column.
Result<std::string_view, storage::SqliteAccessError> text_view_at(const storage::Statement& row,
                                                                  const ColumnIndex& columns, std::string_view name);
// As text_view_at; NULL gives none.
Result<std::optional<std::string_view>, storage::SqliteAccessError> optional_text_view_at(
    const storage::Statement& row, const ColumnIndex& columns, std::string_view name);
inline Result<std::int64_t, storage::SqliteAccessError> i64_at(const storage::Statement& row,
                                                               const ColumnIndex& columns, std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return row.get_i64(i);
}

// The single integer of "SELECT COUNT(*) ... WHERE x = ?" for one text value.
Result<std::int64_t, storage::SqliteAccessError> count_with_text_param(storage::Connection& connection,
                                                                       std::string_view sql,
                                                                       std::string_view param);

}  // namespace kestrune::catalog
