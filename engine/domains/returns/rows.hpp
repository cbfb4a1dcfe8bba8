// Reading a return and its lines inside a caller's transaction. Rows are
// mapped by column name; a malformed stored value is the row-parse failure
// naming the record ("return", "return_item") and the column.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/returns/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::returns {

// The return with its lines in insertion order, or none when no row has the id.
Result<std::optional<Return>, storage::SqliteAccessError> find_return(storage::Connection& connection,
                                                                      const Uuid& id);

// Moves the return to `status` under the version it was read at (updated_at =
// `now`, version + 1); VersionConflict on "return" when the row moved.
Status<storage::SqliteAccessError> write_return_status(storage::Connection& connection, const Return& read,
                                                       ReturnStatus status, const Instant& now);

}  // namespace kestrune::returns
