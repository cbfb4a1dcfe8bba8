// Row mappers of the warehouse tables: locations, location_inventory rows,
// movements and cycle counts with their lines.
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/warehouse/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::warehouse {

// A locations row, its columns read by name (so a join may add others).
Result<WarehouseLocation, storage::SqliteAccessError> map_location_row(const storage::Statement& row);
// A location_inventory row selected with all its columns.
Result<LocationStock, storage::SqliteAccessError> map_location_stock_row(const storage::Statement& row);
// A location_inventory quantity column read outside a row mapper: a text
// that is no decimal is the DatabaseError "Invalid decimal for
// location_inventory.<column>: ...", boxed.
Result<Decimal, storage::SqliteAccessError> parse_stock_quantity(std::string_view text,
                                                                 std::string_view column);
// An inventory_movements row.
Result<LocationMovement, storage::SqliteAccessError> map_movement_row(const storage::Statement& row);
// A cycle_counts row (lines left empty) and a cycle_count_lines row.
Result<CycleCount, storage::SqliteAccessError> map_cycle_count_row(const storage::Statement& row);
Result<CycleCountLine, storage::SqliteAccessError> map_cycle_count_line_row(const storage::Statement& row);

// The count with its lines (by SKU, then lot text), or none.
Result<std::optional<CycleCount>, storage::SqliteAccessError> load_cycle_count_with_lines(
    storage::Connection& connection, const Uuid& id);

}  // namespace kestrune::warehouse
