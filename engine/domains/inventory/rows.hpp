// Row mappers and small statement helpers shared by the inventory storage
// files. Rows are read by column name; a malformed stored value is the
// row-parse failure naming the record ("inventory_item", "inventory_balance",
// "inventory_reservation", "inventory_transaction") and the column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::inventory {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

inline constexpr const char* kSelectItemBySku = "SELECT * FROM inventory_items WHERE sku = ?";
inline constexpr const char* kSelectItemById = "SELECT * FROM inventory_items WHERE id = ?";
inline constexpr const char* kSelectBalance =
    "SELECT * FROM inventory_balances WHERE item_id = ? AND location_id = ?";
inline constexpr const char* kSelectReservation = "SELECT * FROM inventory_reservations WHERE id = ?";

Result<InventoryItem, SqliteAccessError> map_inventory_item(const Statement& row);
Result<InventoryBalance, SqliteAccessError> map_inventory_balance(const Statement& row);
Result<InventoryReservation, SqliteAccessError> map_inventory_reservation(const Statement& row);

// The item with the SKU, or none.
Result<std::optional<InventoryItem>, SqliteAccessError> find_item_by_sku(Connection& connection,
                                                                          std::string_view sku);
// The balance of an item at a location, or none.
Result<std::optional<InventoryBalance>, SqliteAccessError> find_balance(Connection& connection,
                                                                        std::int64_t item_id,
                                                                        std::int32_t location_id);

// The "Invalid <type path> for <record>.<column>: '<value>' - Matching
// variant not found" failure of an enumeration column.
SqliteAccessError enum_column_failure(std::string_view type_path, std::string_view record,
                                      std::string_view column, std::string_view value);

}  // namespace kestrune::inventory
