// SQLite location stock reads.
#include <utility>
#include <vector>

#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

constexpr const char* kByLocation = "SELECT * FROM location_inventory WHERE location_id = ?1";
constexpr const char* kSkuInWarehouse =
    "SELECT li.* FROM location_inventory li JOIN locations l ON li.location_id = l.id "
    "WHERE l.warehouse_id = ?1 AND li.sku = ?2 ORDER BY l.code";

// The rows of `select` with stock on hand above zero, in query order.
Result<std::vector<LocationStock>, SqliteAccessError> stocked_rows(Statement& select) {
  std::vector<LocationStock> rows;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(LocationStock stock, map_location_stock_row(select));
    if (stock.quantity_on_hand.is_positive()) rows.push_back(std::move(stock));
  }
  return rows;
}

template <typename Bind>
Result<std::vector<LocationStock>, CommerceError> read_stock(const storage::DbPool& pool,
                                                             const char* sql, Bind&& bind) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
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

Result<std::vector<LocationStock>, CommerceError> SqliteWarehouseRepository::get_location_stock(
    std::int32_t location_id) const {
  return read_stock(pool_, kByLocation, [&](Statement& s) { s.bind_int(1, location_id); });
}

Result<std::vector<LocationStock>, CommerceError> SqliteWarehouseRepository::get_sku_stock_in_warehouse(
    std::int32_t warehouse_id, const std::string& sku) const {
  return read_stock(pool_, kSkuInWarehouse,
                    [&](Statement& s) { s.bind_int(1, warehouse_id).bind_text(2, sku); });
}

}  // namespace kestrune::warehouse
