// Paging, LIKE escaping, stored text forms and two statement shortcuts.
#include "engine/storage/sql_text.hpp"

#include <algorithm>

namespace kestrune::storage {

// Builds pieces of SQL text and runs two small statements. The text helpers work on plain strings
// and touch no connection. The two statement functions compare the statement's parameter count
// with the number of values they hold before binding, so a mismatch comes back as an error. A
// failed bind is not tested here, because Statement remembers it and returns it from step() or
// execute().
void append_limit_offset(std::string& sql, std::optional<std::uint32_t> limit,
                         std::optional<std::uint32_t> offset) {
  // A limit of 0 is kept and yields no rows; 5000 becomes 1000, and an absent limit becomes 500.
  const std::uint32_t n = limit ? std::min(*limit, kMaxPageSize) : kDefaultPageSize;
  sql += " LIMIT ";
  sql += std::to_string(n);
  if (offset) {
    sql += " OFFSET ";
    sql += std::to_string(*offset);
  }
}

void append_optional_limit_offset(std::string& sql, std::optional<std::uint32_t> limit,
                                  std::optional<std::uint32_t> offset) {
  if (limit) {
    sql += " LIMIT ";
    sql += std::to_string(*limit);
    if (offset) {
      sql += " OFFSET ";
      sql += std::to_string(*offset);
    }
  } else if (offset) {
    // SQLite's grammar has no OFFSET without LIMIT, and a negative limit means no upper bound.
    sql += " LIMIT -1 OFFSET ";
    sql += std::to_string(*offset);
  }
}

std::string placeholders(std::size_t n) {
  std::string out;
  // Slightly generous: n marks take 3n - 2 bytes, so 3 marks fill 7 of the 9 reserved.
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

std::string escape_like_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The backslash is escaped too, or one in the text would act as the escape of the character
    // after it.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Status<CommerceError> check_like_filter_text(const std::optional<std::string>& text, std::string_view argument) {
  if (!text || text->size() <= kMaxLikeFilterChars) return Unit{};  // bytes bound characters
  std::size_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so 600 two-byte letters, 1200 bytes, count as
  // 600 and pass.
  for (unsigned char byte : *text) chars += (byte & 0xC0) != 0x80 ? 1 : 0;
  if (chars <= kMaxLikeFilterChars) return Unit{};
  return Err(CommerceError::invalid_input(std::string(argument), "must be at most " +
                                                                    std::to_string(kMaxLikeFilterChars) +
                                                                    " characters"));
}

std::string decimal_to_string(const Decimal& value) { return value.to_string(); }

std::string instant_to_string(const Instant& value) { return value.to_rfc3339(); }

Result<std::int64_t, SqliteAccessError> execute_with_two_text_params(Connection& connection,
                                                                     std::string_view sql,
                                                                     std::string_view first,
                                                                     std::string_view second) {
  KR_ASSIGN(Statement statement, connection.prepare(sql));
  constexpr int kGiven = 2;
  if (statement.parameter_count() != kGiven)
    return Err(SqliteAccessError::wrong_parameter_count(kGiven, statement.parameter_count()));
  statement.bind_text(1, first).bind_text(2, second);
  return statement.execute();
}

Result<bool, SqliteAccessError> query_with_one_text_param(Statement& statement,
                                                          std::string_view value) {
  constexpr int kGiven = 1;
  if (statement.parameter_count() != kGiven)
    return Err(SqliteAccessError::wrong_parameter_count(kGiven, statement.parameter_count()));
  statement.bind_text(1, value);
  return statement.step();
}

}  // namespace kestrune::storage
