// Statement: a prepared SQLite statement with parameter binding, stepping
// and typed column access by index or by name. A statement either owns its
// sqlite3_stmt (prepared directly) or borrows it from its connection's cache
// and hands it back, reset, when destroyed. A statement must not outlive the
// connection that prepared it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/storage/sqlite_access_error.hpp"

struct sqlite3_stmt;
struct sqlite3_value;

namespace kestrune::storage {

class Connection;

// A cached statement of a connection; `in_use` while a Statement holds it.
struct StatementCacheSlot {
  sqlite3_stmt* stmt = nullptr;
  bool in_use = false;
  std::uint64_t last_used = 0;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding, positions counted from 1. A failed bind is remembered and
  // reported by the next step() or execute().
  Statement& bind_text(int index, std::string_view value);
  // bind_text without SQLite's own copy of the text (an allocation and a copy
  // per bind, and a free when the statement goes back): SQLite reads
  // `value` in place, so it must stay valid and unchanged until this
  // statement is released or the parameter bound again (a reset keeps the
  // binding). For a key that outlives the statement, such as the id of a
  // keyed read.
  Statement& bind_text_borrowed(int index, std::string_view value);
  Statement& bind_int(int index, std::int64_t value);
  Statement& bind_double(int index, double value);
  Statement& bind_null(int index);
  Statement& bind_blob(int index, const void* data, std::size_t size);
  Statement& bind_optional_text(int index, const std::optional<std::string>& value);
  int parameter_count() const;

  // Advances to the next row: true when a row is available, false when done.
  Result<bool, SqliteAccessError> step();
  // Runs a statement that returns no rows; gives the number of rows changed.
  // A statement that returns a row fails ("Execute returned results ...").
  Result<std::int64_t, SqliteAccessError> execute();
  // Back to the start, bindings kept.
  void reset();

  // Column access on the current row. Index-based readers fail with the
  // invalid-index or invalid-type failure; texts must be valid UTF-8.
  int column_count() const;
  std::string column_name(int index) const;
  SqlValueType column_type(int index) const;
  // The first column whose name equals `name` ignoring ASCII case.
  Result<int, SqliteAccessError> column_index(std::string_view name) const;

  Result<std::int64_t, SqliteAccessError> get_i64(int index) const;
  Result<std::optional<std::int64_t>, SqliteAccessError> get_optional_i64(int index) const;
  Result<std::int32_t, SqliteAccessError> get_i32(int index) const;
  Result<std::optional<std::int32_t>, SqliteAccessError> get_optional_i32(int index) const;
  // REAL as it is, INTEGER converted; anything else is the wrong type.
  Result<double, SqliteAccessError> get_f64(int index) const;
  Result<std::string, SqliteAccessError> get_text(int index) const;
  Result<std::optional<std::string>, SqliteAccessError> get_optional_text(int index) const;
  Result<std::vector<std::uint8_t>, SqliteAccessError> get_blob(int index) const;
  // get_text without the copy: the text stays valid until the statement
  // steps, resets or is released.
  Result<std::string_view, SqliteAccessError> get_text_view(int index) const;
  Result<std::optional<std::string_view>, SqliteAccessError> get_optional_text_view(int index) const;

  // The same readers by column name.
  Result<std::int64_t, SqliteAccessError> get_i64(std::string_view name) const;
  Result<std::optional<std::int64_t>, SqliteAccessError> get_optional_i64(std::string_view name) const;
  Result<double, SqliteAccessError> get_f64(std::string_view name) const;
  Result<std::string, SqliteAccessError> get_text(std::string_view name) const;
  Result<std::optional<std::string>, SqliteAccessError> get_optional_text(std::string_view name) const;
  Result<std::vector<std::uint8_t>, SqliteAccessError> get_blob(std::string_view name) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, StatementCacheSlot* slot) : stmt_(stmt), slot_(slot) {}
  void release();
  bool has_column(int index) const;
  Result<int, SqliteAccessError> checked_index(int index) const;
  Result<int, SqliteAccessError> typed_index(int index, SqlValueType want) const;
  // The text of column `index` given its value: the type and UTF-8 checks.
  Result<std::string_view, SqliteAccessError> text_value(int index, sqlite3_value* value) const;
  // The readers' full paths, every check and failure included; the inline
  // readers below take them for anything but an ASCII text in range.
  Result<std::string_view, SqliteAccessError> checked_text_view(int index) const;
  Result<std::optional<std::string_view>, SqliteAccessError> checked_optional_text_view(int index) const;
  // The column's text when it is an ASCII TEXT value of the current row.
  bool ascii_text_at(int index, std::string_view* text, bool* null) const;

  sqlite3_stmt* stmt_ = nullptr;
  StatementCacheSlot* slot_ = nullptr;  // non-null: hand back to the cache
  // The current row's column count, or 0 without a row: column reads check
  // their index against it without a call into SQLite each.
  int row_columns_ = 0;
  std::optional<SqliteAccessError> bind_error_;
  // The column names, copied by the first lookup by name of a run (none for
  // a name SQLite could not give). SQLite hands out each name under the
  // connection's mutex, so a row reader that finds its columns by name would
  // otherwise take that mutex once per column scanned, for every field of
  // every row. A new run may re-prepare the statement with other columns,
  // so step() drops the copy when one starts.
  mutable std::vector<std::optional<std::string>> column_names_;
};

// True when no byte has the high bit set: such a text is valid UTF-8 and
// needs no decoding check. Every text column read passes here, so the bytes
// are gathered eight (or four) at a time, the last group overlapping the one
// before, and tested once.
inline bool is_ascii_text(const char* p, std::size_t n) {
  std::uint64_t seen = 0;
  if (n >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    for (std::size_t i = 0; i + sizeof word <= n; i += sizeof word) {
      std::memcpy(&word, p + i, sizeof word);
      seen |= word;
    }
    std::memcpy(&word, p + n - sizeof word, sizeof word);
    seen |= word;
  } else if (n >= sizeof(std::uint32_t)) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + n - sizeof tail, sizeof tail);
    seen = head | tail;
  } else {
    for (std::size_t i = 0; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
  }
  return (seen & 0x8080808080808080ULL) == 0;
}

// Every row mapping reads its texts here, so the common case (an ASCII TEXT
// value in range) is decided inline; the rest takes the full reader, which
// gives the same text or the failure.
inline bool Statement::ascii_text_at(int index, std::string_view* text, bool* null) const {
  if (index < 0 || index >= row_columns_) return false;
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  const int type = sqlite3_value_type(value);
  *null = type == SQLITE_NULL;
  if (type != SQLITE_TEXT) return *null;
  const auto* p = static_cast<const char*>(static_cast<const void*>(sqlite3_value_text(value)));
  const std::size_t n = static_cast<std::size_t>(sqlite3_value_bytes(value));
  if (!is_ascii_text(p, n)) return false;
  *text = std::string_view(n ? p : "", n);
  return true;
}

inline Result<std::string_view, SqliteAccessError> Statement::get_text_view(int index) const {
  std::string_view text;
  bool null = false;
  if (ascii_text_at(index, &text, &null) && !null) return text;
  return checked_text_view(index);
}

inline Result<std::optional<std::string_view>, SqliteAccessError> Statement::get_optional_text_view(
    int index) const {
  std::string_view text;
  bool null = false;
  if (ascii_text_at(index, &text, &null)) {
    if (null) return std::optional<std::string_view>();
    return std::optional<std::string_view>(text);
  }
  return checked_optional_text_view(index);
}

}  // namespace kestrune::storage
