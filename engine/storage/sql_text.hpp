// Small helpers for repository SQL: list paging, placeholder lists, LIKE
// escaping, the text forms in which decimals, UUIDs and instants are stored,
// and two statement shortcuts that prepare directly (outside the statement cache).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

// Rows of a list without a limit, and the largest limit honoured.
inline constexpr std::uint32_t kDefaultPageSize = 500;
inline constexpr std::uint32_t kMaxPageSize = 1000;

// Appends " LIMIT n" (n = 500 without a limit, else min(limit, 1000)) and,
// when an offset is given, " OFFSET m". The numbers are written into the
// text, not bound.
void append_limit_offset(std::string& sql, std::optional<std::uint32_t> limit,
                         std::optional<std::uint32_t> offset);
// The paging of the lists that have no default page: " LIMIT n OFFSET m"
// with both, " LIMIT n" with a limit alone, " LIMIT -1 OFFSET m" with an
// offset alone, nothing with neither. The numbers are written into the text.
void append_optional_limit_offset(std::string& sql, std::optional<std::uint32_t> limit,
                                  std::optional<std::uint32_t> offset);

// "?, ?, ?" with `n` marks, for "IN (...)" lists built at run time; "" for
// none. One spelling everywhere keeps the statement-cache keys of the same
// query equal.
std::string placeholders(std::size_t n);

// Puts "\" before every "%", "_" and "\" for patterns bound to
// "LIKE ? ESCAPE '\'"; everything else is copied unchanged.
std::string escape_like_pattern(std::string_view text);

// The longest text, in characters, that a list's LIKE filter (a "search",
// a name, a code) takes. SQLite refuses a pattern over 50,000 bytes with
// "LIKE or GLOB pattern too complex"; 1,000 characters of at most 4 bytes,
// with escapes and the two wildcards, stay far below that and far above any
// name, number or e-mail address a caller looks for.
inline constexpr std::size_t kMaxLikeFilterChars = 1000;

// The one check every LIKE-filtered list runs on its caller's text before
// the pattern is built: a longer text is InvalidInput naming the argument
// ("Invalid input: search - must be at most 1000 characters"). No text
// passes the check.
Status<CommerceError> check_like_filter_text(const std::optional<std::string>& text, std::string_view argument);

// Plain decimal text with all the digits of its scale ("1.50"), no exponent.
std::string decimal_to_string(const Decimal& value);
// RFC 3339 text, UTC, as the engine writes instants.
std::string instant_to_string(const Instant& value);

// Prepares `sql`, binds the two texts to positions 1 and 2 and runs it; gives
// the rows changed. A statement without exactly two parameters fails with the
// wrong-parameter-count failure, one that returns rows with the
// statement-returned-rows failure.
Result<std::int64_t, SqliteAccessError> execute_with_two_text_params(Connection& connection,
                                                                     std::string_view sql,
                                                                     std::string_view first,
                                                                     std::string_view second);

// Binds `value` to position 1 of a prepared statement and starts the query
// (the first step): true when a row is available. A statement without exactly
// one parameter gives the wrong-parameter-count failure.
Result<bool, SqliteAccessError> query_with_one_text_param(Statement& statement,
                                                          std::string_view value);

}  // namespace kestrune::storage
