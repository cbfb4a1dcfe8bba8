// Row mappers of the warehouse tables: warehouses (with the JSON form of
// their address) and zones, locations, location_inventory rows,
// movements and cycle counts with their lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/warehouse/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::warehouse {

// The key the connection's last INSERT was given, as the 32-bit key the
// records hold (beyond 32 bits: the integer-out-of-range failure).
Result<std::int32_t, storage::SqliteAccessError> last_insert_key(storage::Connection& connection);

// A warehouses row selected with all its columns; a type no value matches and
// an address that does not read fail the row (mapper form).
Result<Warehouse, storage::SqliteAccessError> read_warehouse_row(const storage::Statement& row);
// A warehouse_zones row selected with all its columns.
Result<WarehouseZone, storage::SqliteAccessError> read_warehouse_zone_row(const storage::Statement& row);
// The address as one compact JSON object, its seven keys in field order, an
// absent street2 or phone as null.
std::string write_warehouse_address_json(const WarehouseAddress& address);
// An address object (keys in any order, unknown keys skipped, street2 and
// phone missing or null, no key twice) or an array of the seven values;
// failure "Invalid JSON for warehouse.address_json: '<first 50 bytes>...' -
// <reason>" (mapper form).
Result<WarehouseAddress, storage::SqliteAccessError> read_warehouse_address_json(std::string_view text);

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
