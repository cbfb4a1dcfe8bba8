// The fulfillment repository's statements on a given connection: the row
// mappers of waves ("wave") and pick tasks ("pick_task"), reads by id, the
// pick task insert, and the pooled-connection wrapper of the public
// operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/fulfillment/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fulfillment::rows {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// One bound parameter of a statement built at run time.
using Param = std::variant<std::nullptr_t, std::string, std::int64_t>;
using Params = std::vector<Param>;
void bind(Statement& s, const Params& params);

Result<Wave, SqliteAccessError> map_wave(const Statement& row);
Result<PickTask, SqliteAccessError> map_pick_task(const Statement& row);

Result<std::optional<Wave>, SqliteAccessError> wave_by_id(Connection& c, const std::string& id);
Result<std::optional<PickTask>, SqliteAccessError> pick_by_id(Connection& c, const std::string& id);
// Every row of `sql` mapped with `map`.
template <typename T, typename Map>
Result<std::vector<T>, SqliteAccessError> all(Connection& c, std::string_view sql, const Params& params, Map map) {
  KR_ASSIGN(Statement s, c.prepare_cached(sql));
  bind(s, params);
  std::vector<T> out;
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    KR_ASSIGN(T value, map(s));
    out.push_back(std::move(value));
  }
  return out;
}
Result<std::int64_t, SqliteAccessError> count(Connection& c, std::string_view sql, const Params& params);
// Runs one statement; the changed rows are not looked at.
Status<SqliteAccessError> run(Connection& c, std::string_view sql, const Params& params);

// Inserts a pending pick task with `id`, created at `now` (RFC 3339 text).
Status<SqliteAccessError> insert_pick_task(Connection& c, const CreatePickTask& input, const std::string& id,
                                           const std::string& now);

inline Param optional_text(const std::optional<std::string>& v) { return v ? Param(*v) : Param(nullptr); }
inline Param optional_id(const std::optional<Uuid>& v) { return v ? Param(v->to_string()) : Param(nullptr); }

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
