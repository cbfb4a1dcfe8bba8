// The fulfillment repository's statements on a given connection: the row
// mappers of waves ("wave") and pick tasks ("pick_task"), reads by id, the
// pick task insert and the read-back of an update. Statements with run-time
// parameters go through storage/row_support.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/fulfillment/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fulfillment::rows {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

Result<Wave, SqliteAccessError> map_wave(const Statement& row);
Result<PickTask, SqliteAccessError> map_pick_task(const Statement& row);

Result<std::optional<Wave>, SqliteAccessError> wave_by_id(Connection& c, const std::string& id);
Result<std::optional<PickTask>, SqliteAccessError> pick_by_id(Connection& c, const std::string& id);
// Inserts a pending pick task with `id`, created at `now` (RFC 3339 text).
Status<SqliteAccessError> insert_pick_task(Connection& c, const CreatePickTask& input, const std::string& id,
                                           const std::string& now);

// The read-back of an update: the row, or DatabaseError `failure`
// ("Failed to release wave") when the id has none.
template <typename T>
Result<T, SqliteAccessError> read_back(Result<std::optional<T>, SqliteAccessError> read, std::string_view failure) {
  if (!read.ok()) return Err(std::move(read).error());
  if (!read.value())
    return Err(SqliteAccessError::boxed(CommerceError::database_error(std::string(failure))));
  return std::move(*read.value());
}

}  // namespace kestrune::fulfillment::rows
