// The batch lookup of column positions by name.
#include "engine/storage/column_positions.hpp"

#include <string>
#include <vector>

#include <sqlite3.h>

namespace kestrune::storage {

namespace {

// Results up to this width keep their column names on the stack.
constexpr int kStackColumns = 64;

// Column names compared as Statement::column_index does, ignoring ASCII
// case; a column without a name (data() null) matches nothing. The length
// is checked first since most candidates differ in it.
bool same_name(std::string_view column, std::string_view wanted) {
  if (column.data() == nullptr || column.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < column.size(); ++i) {
    char x = column[i], y = wanted[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Status<SqliteAccessError> resolve_columns(const Statement& statement, std::span<const ColumnWanted> wanted) {
  sqlite3_stmt* s = statement.raw();
  const int n = sqlite3_column_count(s);
  std::string_view on_stack[kStackColumns];
  std::vector<std::string_view> on_heap;
  std::string_view* names = on_stack;
  if (n > kStackColumns) {
    on_heap.resize(static_cast<std::size_t>(n));
    names = on_heap.data();
  }
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(s, i);
    names[i] = name ? std::string_view(name) : std::string_view();
  }
  int next = 0;
  for (const ColumnWanted& w : wanted) {
    // The column after the last match first; it is taken when no earlier
    // column has the same name, so the first match always wins.
    int found = -1;
    if (next < n && same_name(names[next], w.name)) {
      found = next;
      for (int i = 0; i < next; ++i) {
        if (same_name(names[i], w.name)) {
          found = i;
          break;
        }
      }
    } else {
      for (int i = 0; i < n; ++i) {
        if (same_name(names[i], w.name)) {
          found = i;
          break;
        }
      }
    }
    if (found < 0) return Err(SqliteAccessError::invalid_column_name(std::string(w.name)));
    *w.out = found;
    next = found + 1;
  }
  return Unit{};
}

}  // namespace kestrune::storage
