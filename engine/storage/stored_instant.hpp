// The reader of instant columns in the form the engine writes them. Reading
// rows is hot, and almost every stored instant is in that one form, so it is
// read directly; anything else goes to the shared lenient reader.
#pragma once

#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::storage {

// An instant column as parse_datetime_sql reads it (same value, same
// failure), with a fast path for the written form: "YYYY-MM-DDTHH:MM:SS",
// then "." and 3, 6 or 9 digits or nothing, then "+00:00". Any other text,
// a leap second or year 0 included, takes parse_datetime_sql.
Result<Instant, SqliteAccessError> parse_stored_instant(std::string_view text, std::string_view entity,
                                                        std::string_view column);

}  // namespace kestrune::storage
