// SQLite location stock reads: the stock of a location, of a SKU across a
// warehouse, and the locations a SKU can be picked from.
#include <utility>
#include <vector>

#include "engine/domains/warehouse/pick_locations.hpp"
#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Returns rows at zero as well; stocked_rows drops them after parsing.
constexpr const char* kByLocation = "SELECT * FROM location_inventory WHERE location_id = ?1";
// A stock row names its location but not its warehouse, hence the join. Sorting by location code
// gives callers a stable walk through the warehouse.
constexpr const char* kSkuInWarehouse =
    "SELECT li.* FROM location_inventory li JOIN locations l ON li.location_id = l.id "
    "WHERE l.warehouse_id = ?1 AND li.sku = ?2 ORDER BY l.code";
// Served by idx_location_inventory_picking (sku, location_id, quantity_on_hand).
constexpr const char* kPickLocations =
    "SELECT l.*, li.quantity_on_hand AS li_on_hand, li.quantity_reserved AS li_reserved "
    "FROM locations l JOIN location_inventory li ON l.id = li.location_id "
    "WHERE l.warehouse_id = ?1 AND l.is_pickable = 1 AND l.is_active = 1 AND li.sku = ?2 "
    "ORDER BY l.code";

// The rows of `select` with stock on hand above zero, in query order.
Result<std::vector<LocationStock>, SqliteAccessError> stocked_rows(Statement& select) {
  std::vector<LocationStock> rows;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(LocationStock stock, map_location_stock_row(select));
    // Tested on the parsed Decimal, not in the SQL. Zero and negative quantities are left out, and
    // a row that cannot be mapped ends the whole read with its error.
    if (stock.quantity_on_hand.is_positive()) rows.push_back(std::move(stock));
  }
  return rows;
}

// Shared by the two stock reads below: the caller passes the SQL and a bind function that must
// fill each placeholder of it.
template <typename Bind>
Result<std::vector<LocationStock>, CommerceError> read_stock(const storage::DbPool& pool,
                                                             const char* sql, Bind&& bind) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  // The lambda gives the macros a function that returns the storage error type, so the mapping to
  // CommerceError happens once, below. The statement also ends with the lambda, before the
  // connection is given up.
  auto run = [&]() -> Result<std::vector<LocationStock>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    bind(select);
    return stocked_rows(select);
  };
  auto rows = run();
  if (!rows.ok()) return Err(storage::map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

}  // namespace

// Works on the caller's connection and returns the unmapped storage error, so it can run as one
// step of a larger unit on that connection. The repository method below wraps it for a plain read.
Result<std::vector<WarehouseLocation>, SqliteAccessError> read_pick_locations_for_sku(
    storage::Connection& connection, std::int32_t warehouse_id, const std::string& sku) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kPickLocations));
  select.bind_int(1, warehouse_id).bind_text(2, sku);
  std::vector<WarehouseLocation> locations;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    // Found by alias and not by position, because l.* comes first in the SELECT and its width
    // changes with the table.
    KR_ASSIGN(int on_hand_column, select.column_index("li_on_hand"));
    KR_ASSIGN(std::string_view on_hand_text, select.get_text_view(on_hand_column));
    // Parsed at once because the text is a view into the statement's current row, which the next
    // step makes invalid.
    KR_ASSIGN(Decimal on_hand, parse_stock_quantity(on_hand_text, "quantity_on_hand"));
    KR_ASSIGN(int reserved_column, select.column_index("li_reserved"));
    KR_ASSIGN(std::string_view reserved_text, select.get_text_view(reserved_column));
    KR_ASSIGN(Decimal reserved, parse_stock_quantity(reserved_text, "quantity_reserved"));
    // Zero rows stay in the table after the stock left, and a reservation
    // written from outside may hold all of it: neither can be picked.
    if (!(on_hand > reserved)) continue;
    // Mapped after the stock test, so rows that are skipped cost no mapping. The two extra stock
    // columns travel in the same row under their li_ aliases, apart from the location's own
    // columns.
    KR_ASSIGN(WarehouseLocation location, map_location_row(select));
    locations.push_back(std::move(location));
  }
  return locations;
}

Result<std::vector<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::get_pick_locations_for_sku(
    std::int32_t warehouse_id, const std::string& sku) const {
  // The connection is held until the locations are fully read and any error is mapped.
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto locations = read_pick_locations_for_sku(*connection, warehouse_id, sku);
  if (!locations.ok()) return Err(storage::map_sqlite_error(std::move(locations).error()));
  return std::move(locations).value();
}

// A location that does not exist and one with nothing on hand both give an empty list, not an
// error.
Result<std::vector<LocationStock>, CommerceError> SqliteWarehouseRepository::get_location_stock(
    std::int32_t location_id) const {
  return read_stock(pool_, kByLocation, [&](Statement& s) { s.bind_int(1, location_id); });
}

// One SKU may come back several times, once for each location and lot that has stock. Reservations
// are not considered here, unlike in the pick locations.
Result<std::vector<LocationStock>, CommerceError> SqliteWarehouseRepository::get_sku_stock_in_warehouse(
    std::int32_t warehouse_id, const std::string& sku) const {
  return read_stock(pool_, kSkuInWarehouse,
                    [&](Statement& s) { s.bind_int(1, warehouse_id).bind_text(2, sku); });
}

}  // namespace kestrune::warehouse
