// Shared statement and column helpers of the customers area.
#include "engine/domains/customers/row_support.hpp"

#include <limits>

#include <sqlite3.h>

#include "engine/core/enum_texts.hpp"

#include "engine/core/json_write.hpp"
#include "engine/core/time.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

namespace {

// Unicode White_Space code points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at `i`; an invalid byte is returned as itself
// with a length of 1 (never white space beyond ASCII).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* length) {
  // The unsigned cast matters where char is signed: a byte such as 0xE2 would turn negative there,
  // and the ASCII test below would accept it.
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Gives the six payload bits of the byte k places on, or -1 when the text ends first or the byte
  // is not of the form 10xxxxxx.
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  // The lead byte's high bits tell how many continuation bytes follow, and its low bits start the
  // code point. For E2 80 83 the value goes from 0x2 to 0x80 to 0x2003, which counts as white
  // space.
  if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; }
  else { *length = 1; return 0xFFFD; }
  for (int k = 1; k <= need; ++k) {
    const int c = cont(static_cast<std::size_t>(k));
    // 0xFFFD is not in the white space set, so a cut-off or broken sequence makes is_blank answer
    // false.
    if (c < 0) { *length = 1; return 0xFFFD; }
    cp = (cp << 6) | static_cast<char32_t>(c);
  }
  *length = static_cast<std::size_t>(need) + 1;
  return cp;
}

}  // namespace

// SQLite numbers parameters from 1, so the first element goes to parameter 1. An element holding
// neither text nor an integer is bound as NULL and still takes up its position.
void bind_params(Statement& statement, const SqlParams& params) {
  int index = 1;
  for (const SqlParam& p : params) {
    if (const auto* text = std::get_if<std::string>(&p)) {
      statement.bind_text(index, *text);
    } else if (const auto* number = std::get_if<std::int64_t>(&p)) {
      statement.bind_int(index, *number);
    } else {
      statement.bind_null(index);
    }
    ++index;
  }
}

Result<storage::PooledConnection, CommerceError> pooled(const storage::DbPool& pool) {
  return storage::get_pooled_connection(pool);
}

Status<CommerceError> execute_autocommit(const storage::DbPool& pool, std::string_view sql,
                                         const SqlParams& params) {
  // Declared before the statement, so the statement is destroyed first, while its connection is
  // still held.
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool));
  auto statement = connection->prepare_cached(sql);
  // Statement errors are mapped explicitly because this function reports CommerceError, not the
  // SQLite error type.
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, params);
  auto changed = statement->execute();
  if (!changed.ok()) return Err(storage::map_sqlite_error(std::move(changed).error()));
  // The value of a successful execute is dropped, so an UPDATE or DELETE that matches no row also
  // ends here as success.
  return Unit{};
}

// Reads the clock on each call; a caller that needs equal times in two columns must call once and
// reuse the text.
std::string now_text() { return Instant::now().to_rfc3339(); }

Result<std::string, SqliteAccessError> text_column(const Statement& row, std::string_view name) {
  return row.get_text(name);
}

Result<std::optional<std::string>, SqliteAccessError> optional_text_column(const Statement& row,
                                                                           std::string_view name) {
  return row.get_optional_text(name);
}

Result<std::int64_t, SqliteAccessError> i64_column(const Statement& row, std::string_view name) {
  return row.get_i64(name);
}

Result<std::int32_t, SqliteAccessError> i32_column(const Statement& row, std::string_view name) {
  KR_ASSIGN(int index, row.column_index(name));
  return row.get_i32(index);
}

Result<std::optional<std::int32_t>, SqliteAccessError> optional_i32_column(const Statement& row,
                                                                           std::string_view name) {
  KR_ASSIGN(int index, row.column_index(name));
  return row.get_optional_i32(index);
}

Result<bool, SqliteAccessError> flag_column(const Statement& row, std::string_view name) {
  KR_ASSIGN(std::int32_t value, i32_column(row, name));
  // Any nonzero integer reads as true, 2 and -1 included.
  return value != 0;
}

Result<std::int64_t, SqliteAccessError> query_count(Connection& connection, std::string_view sql,
                                                    const SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  bind_params(statement, params);
  // The row must be stepped to before column 0 is read. No row is an error, not a count of zero: a
  // plain SELECT COUNT(*) yields one row even when nothing matches.
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  return statement.get_i64(0);
}

// Empty text is blank. Otherwise the scan advances by whole sequences and stops at the first
// character that is not white space: a space followed by U+2003 takes steps of 1 and 3 bytes.
bool is_blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    const char32_t c = decode_at(text, i, &length);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace kestrune::customers
