// Shared statement and column helpers of the areas' storage code.
#include "engine/storage/row_support.hpp"

#include <limits>

#include <sqlite3.h>

#include "engine/core/enum_texts.hpp"

#include "engine/core/json_write.hpp"
#include "engine/core/time.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::storage {

// Binds by position, so the order of the parameters must be that of the placeholders in the SQL.
// SQLite counts them from 1, hence the starting index.
void bind_params(Statement& statement, const SqlParams& params) {
  int index = 1;
  for (const SqlParam& p : params) {
    if (const auto* text = std::get_if<std::string>(&p)) {
      statement.bind_text(index, *text);
    } else if (const auto* number = std::get_if<std::int64_t>(&p)) {
      statement.bind_int(index, *number);
    } else if (const auto* real = std::get_if<double>(&p)) {
      statement.bind_double(index, *real);
    } else {
      // Reached by whatever is not text, integer or real. An alternative added to SqlParam without
      // its own branch would be bound as NULL.
      statement.bind_null(index);
    }
    ++index;
  }
}

void bind_optional_uuid(Statement& statement, int index, const std::optional<Uuid>& value) {
  if (value)
    statement.bind_text(index, value->to_string());
  else
    statement.bind_null(index);
}

Result<PooledConnection, CommerceError> pooled(const DbPool& pool) {
  return get_pooled_connection(pool);
}

// A failure to get a connection is returned as it is, being a CommerceError already; prepare and
// execute failures are mapped first. The statement is declared after the connection and so is
// destroyed before it.
Status<CommerceError> execute_autocommit(const DbPool& pool, std::string_view sql,
                                         const SqlParams& params) {
  KR_ASSIGN(PooledConnection connection, pooled(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, params);
  auto changed = statement->execute();
  if (!changed.ok()) return Err(map_sqlite_error(std::move(changed).error()));
  return Unit{};
}

std::string now_text() { return Instant::now().to_rfc3339(); }

// Reads column 0 of the first row only. A query without rows fails with no_row instead of giving
// 0; COUNT(*) over no matches still returns a row, holding 0.
Result<std::int64_t, SqliteAccessError> query_count(Connection& connection, std::string_view sql,
                                                    const SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  bind_params(statement, params);
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  return statement.get_i64(0);
}

// Uses the caller's connection, so the statement joins any transaction open on it. Failures stay
// in the access layer's form, left for the caller to map.
Status<SqliteAccessError> run_statement(Connection& connection, std::string_view sql, const SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  bind_params(statement, params);
  KR_TRY(statement.execute());
  return Unit{};
}

}  // namespace kestrune::storage
