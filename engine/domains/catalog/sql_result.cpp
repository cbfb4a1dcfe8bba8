// The counting query the catalog's uniqueness checks share.
#include "engine/domains/catalog/sql_result.hpp"

#include <cstdint>

namespace kestrune::catalog {

Result<std::int64_t, storage::SqliteAccessError> count_with_text_param(storage::Connection& connection,
                                                                       std::string_view sql,
                                                                       std::string_view param) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(sql));
  statement.bind_text_borrowed(1, param);  // param outlives the statement
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Err(storage::SqliteAccessError::no_row());
  return statement.get_i64(0);
}

}  // namespace kestrune::catalog
