// The counting query the catalog's uniqueness checks share.
#include "engine/domains/catalog/sql_result.hpp"

#include <sqlite3.h>

#include <cstdint>

namespace kestrune::catalog {

ColumnIndex::ColumnIndex(const storage::Statement& statement) {
  const int n = statement.column_count();
  names_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(statement.raw(), i);
    names_.emplace_back(name ? name : "");
  }
}

namespace {

// Column names compared as the access layer does, ignoring ASCII case; the
// length is checked first since most candidates differ in it.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Result<int, storage::SqliteAccessError> ColumnIndex::operator()(std::string_view name) const {
  // The first match in column order. Mappers mostly ask in column order, so
  // the column after the last match is tried first; it is taken when no
  // earlier column has the same name.
  const std::size_t n = names_.size();
  if (next_ < n && same_name(names_[next_], name)) {
    bool earlier = false;
    for (std::size_t i = 0; i < next_ && !earlier; ++i) earlier = same_name(names_[i], name);
    if (!earlier) return static_cast<int>(next_++);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (same_name(names_[i], name)) {
      next_ = i + 1;
      return static_cast<int>(i);
    }
  }
  return Err(storage::SqliteAccessError::invalid_column_name(std::string(name)));
}

Result<std::string_view, storage::SqliteAccessError> text_view_at(const storage::Statement& row,
                                                                  const ColumnIndex& columns, std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  return text_view(row, i);
}

Result<std::optional<std::string_view>, storage::SqliteAccessError> optional_text_view_at(
    const storage::Statement& row, const ColumnIndex& columns, std::string_view name) {
  KR_ASSIGN(int i, columns(name));
  if (sqlite3_column_type(row.raw(), i) == SQLITE_NULL) return std::optional<std::string_view>();
  KR_ASSIGN(std::string_view text, text_view_at(row, columns, name));
  return std::optional<std::string_view>(text);
}

Result<std::int64_t, storage::SqliteAccessError> count_with_text_param(storage::Connection& connection,
                                                                       std::string_view sql,
                                                                       std::string_view param) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(sql));
  statement.bind_text_borrowed(1, param);  // param outlives the statement
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Err(storage::SqliteAccessError::no_row());
  return statement.get_i64(0);
}

}  // namespace kestrune::catalog
