// Row readers of the quality tables and the reads the quality operations
// share on an open connection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/quality/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::quality {

// Rows of "SELECT * FROM <table>", columns found by name. An inspection
// comes with an empty item list.
Result<Inspection, storage::SqliteAccessError> read_inspection_row(const storage::Statement& row);
Result<InspectionItem, storage::SqliteAccessError> read_inspection_item_row(const storage::Statement& row);
Result<NonConformance, storage::SqliteAccessError> read_ncr_row(const storage::Statement& row);
Result<QualityHold, storage::SqliteAccessError> read_hold_row(const storage::Statement& row);
Result<DefectCode, storage::SqliteAccessError> read_defect_code_row(const storage::Statement& row);

// The items of one inspection, in the order the rows come.
Result<std::vector<InspectionItem>, storage::SqliteAccessError> load_inspection_items(
    storage::Connection& connection, const Uuid& inspection_id);
// One inspection with its items on `connection`, or none.
Result<std::optional<Inspection>, storage::SqliteAccessError> query_inspection(storage::Connection& connection,
                                                                              const Uuid& id);

inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}

template <typename T>
Result<T, CommerceError> mapped(Result<T, storage::SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

}  // namespace kestrune::quality
