// The SQL aggregates decimal_sum(x) and decimal_sum_product(x, y): exact
// totals of decimal TEXT columns (SQLite's SUM would go through doubles).
// Both skip NULLs, return TEXT keeping the largest scale met, and give "0"
// for no rows.
#pragma once

#include "engine/core/result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::storage {

// Registers both aggregates on the connection (UTF-8, deterministic).
Status<SqliteAccessError> register_decimal_aggregates(Connection& connection);

}  // namespace kestrune::storage
