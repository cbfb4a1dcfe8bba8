// Small pieces shared by the areas' storage code: statement parameters for
// SQL built at run time, statements run with them on an open connection or a
// pooled one, the instant text every write uses and the JSON texts of string
// lists. The column readers are those of columns.hpp, included here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sql_param.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

inline SqlParam optional_text_param(const std::optional<std::string>& value) {
  if (value) return SqlParam(*value);
  return SqlParam(nullptr);
}
inline SqlParam optional_i32_param(const std::optional<std::int32_t>& value) {
  if (value) return SqlParam(std::int64_t{*value});
  return SqlParam(nullptr);
}
inline SqlParam optional_uuid_param(const std::optional<Uuid>& value) {
  if (value) return SqlParam(value->to_string());
  return SqlParam(nullptr);
}
inline SqlParam flag_param(bool value) { return SqlParam(std::int64_t{value ? 1 : 0}); }

// Binds the UUID's text, or NULL when there is none.
void bind_optional_uuid(Statement& statement, int index, const std::optional<Uuid>& value);

// The current UTC time as the text every column of the area is written with.
std::string now_text();

// Steps through every row of a started statement and maps each with `map`;
// the first failure ends the reading.
template <typename T, typename Map>
Result<std::vector<T>, SqliteAccessError> collect_rows(Statement& statement, Map&& map) {
  std::vector<T> out;
  for (;;) {
    KR_ASSIGN(bool has_row, statement.step());
    if (!has_row) break;
    KR_ASSIGN(T value, map(statement));
    out.push_back(std::move(value));
  }
  return out;
}

// The first row mapped with `map`, or none.
template <typename T, typename Map>
Result<std::optional<T>, SqliteAccessError> first_row(Statement& statement, Map&& map) {
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return std::optional<T>();
  KR_ASSIGN(T value, map(statement));
  return std::optional<T>(std::move(value));
}

// The first row mapped with `map`; no row is the access layer's no-row
// failure (NotFound once mapped).
template <typename T, typename Map>
Result<T, SqliteAccessError> single_row(Statement& statement, Map&& map) {
  KR_ASSIGN(std::optional<T> value, first_row<T>(statement, std::forward<Map>(map)));
  if (!value) return Err(SqliteAccessError::no_row());
  return std::move(*value);
}

// On a pooled connection outside any transaction: the rows of `sql` with
// `params` bound, each mapped with `map`; failures mapped by map_sqlite_error.
template <typename T, typename Map>
Result<std::vector<T>, CommerceError> query_rows(const DbPool& pool, std::string_view sql,
                                                 const SqlParams& params, Map&& map);
// The same for the first row only: none when there is no row.
template <typename T, typename Map>
Result<std::optional<T>, CommerceError> query_optional_row(const DbPool& pool,
                                                           std::string_view sql,
                                                           const SqlParams& params, Map&& map);
// Runs one statement in autocommit mode on a pooled connection.
Status<CommerceError> execute_autocommit(const DbPool& pool, std::string_view sql,
                                         const SqlParams& params);
// A pooled connection or the pool's time-out error.
Result<PooledConnection, CommerceError> pooled(const DbPool& pool);

// The single integer of a one-row query such as SELECT COUNT(*).
Result<std::int64_t, SqliteAccessError> query_count(Connection& connection, std::string_view sql,
                                                    const SqlParams& params);

// On an open connection (inside a write unit or not): every row of `sql`
// with `params` bound, each mapped with `map`.
template <typename T, typename Map>
Result<std::vector<T>, SqliteAccessError> select_rows(Connection& connection, std::string_view sql,
                                                      const SqlParams& params, Map&& map) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  bind_params(statement, params);
  return collect_rows<T>(statement, std::forward<Map>(map));
}

// On an open connection: runs one statement with `params` bound; the
// changed rows are not looked at.
Status<SqliteAccessError> run_statement(Connection& connection, std::string_view sql, const SqlParams& params);

template <typename T, typename Map>
Result<std::vector<T>, CommerceError> query_rows(const DbPool& pool, std::string_view sql,
                                                 const SqlParams& params, Map&& map) {
  KR_ASSIGN(PooledConnection connection, pooled(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, params);
  auto rows = collect_rows<T>(*statement, std::forward<Map>(map));
  if (!rows.ok()) return Err(map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

template <typename T, typename Map>
Result<std::optional<T>, CommerceError> query_optional_row(const DbPool& pool,
                                                           std::string_view sql,
                                                           const SqlParams& params, Map&& map) {
  KR_ASSIGN(PooledConnection connection, pooled(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, params);
  auto row = first_row<T>(*statement, std::forward<Map>(map));
  if (!row.ok()) return Err(map_sqlite_error(std::move(row).error()));
  return std::move(row).value();
}

}  // namespace kestrune::storage
