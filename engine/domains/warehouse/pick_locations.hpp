// Where a SKU can be picked in a warehouse, read on the caller's connection
// so that a caller inside its own write unit (pick task generation) sees the
// same rows the rest of its transaction does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/domains/warehouse/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::warehouse {

// The pickable, active locations of the warehouse with a row of the SKU
// (exact, case-sensitive) holding more on hand than is reserved, in
// location-code order; a location is listed once per qualifying lot row.
// A stored quantity that is no decimal fails the read (boxed DatabaseError).
Result<std::vector<WarehouseLocation>, storage::SqliteAccessError> read_pick_locations_for_sku(
    storage::Connection& connection, std::int32_t warehouse_id, const std::string& sku);

}  // namespace kestrune::warehouse
