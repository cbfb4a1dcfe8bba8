// Finding where named columns stand in a statement's result, all at once, so
// that a row mapper reading many columns pays for the names once and then
// reads by position.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

// One column asked for: its name, and where its position goes.
struct ColumnWanted {
  std::string_view name;
  int* out;
};

// Each `out` receives the position of its name among the result columns: the
// first match ignoring ASCII case, as Statement::column_index finds it. A
// name with no column fails the call with the invalid-column-name failure of
// the first such name, in the order asked. Asking in column order makes each
// lookup one compare. Call it with the statement stepped or not; the names
// are not kept.
Status<SqliteAccessError> resolve_columns(const Statement& statement, std::span<const ColumnWanted> wanted);
inline Status<SqliteAccessError> resolve_columns(const Statement& statement,
                                                 std::initializer_list<ColumnWanted> wanted) {
  return resolve_columns(statement, std::span<const ColumnWanted>(wanted.begin(), wanted.size()));
}

}  // namespace kestrune::storage
