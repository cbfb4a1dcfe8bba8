// SQLite warehouses and zones. Each statement commits on its own (autocommit
// mode, SQLite's busy timeout, no retry of ours), except the warehouse delete,
// which checks and deletes inside one write unit so that no location or bin
// stock can arrive between its checks and the delete.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::flag_param;
using storage::optional_text_param;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// A new warehouse starts active through the literal 1, and ?6 fills both timestamps.
// create_warehouse repeats these two facts in the object it returns, so a change here must be made
// there too.
constexpr const char* kInsertWarehouse =
    "INSERT INTO warehouses (code, name, warehouse_type, address_json, timezone, is_active, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?6)";
constexpr const char* kSelectWarehouse = "SELECT * FROM warehouses WHERE id = ?1";
constexpr const char* kSelectWarehouseByCode = "SELECT * FROM warehouses WHERE code = ?1";
// The code is not among the columns, so it stays as created. updated_at is bound here, unlike in
// the location update, which leaves it to a trigger.
constexpr const char* kUpdateWarehouse =
    "UPDATE warehouses SET name = ?1, warehouse_type = ?2, address_json = ?3, timezone = ?4, "
    "is_active = ?5, updated_at = ?6 WHERE id = ?7";
// Counts locations of any state, so an inactive or empty one also blocks the warehouse delete.
constexpr const char* kCountWarehouseLocations = "SELECT COUNT(*) FROM locations WHERE warehouse_id = ?1";
// Bin levels are kept after they fall to zero, so a level row alone does not
// mean stock.
constexpr const char* kWarehouseBinLevels =
    "SELECT l.quantity_on_hand, l.quantity_allocated FROM inventory_bin_levels l "
    "JOIN warehouse_bins b ON b.id = l.bin_id WHERE b.warehouse_id = ?1";
constexpr const char* kDeleteWarehouse = "DELETE FROM warehouses WHERE id = ?1";

// Zones are given a created_at but no updated_at, and start active.
constexpr const char* kInsertZone =
    "INSERT INTO warehouse_zones (warehouse_id, code, name, description, is_active, created_at) "
    "VALUES (?1, ?2, ?3, ?4, 1, ?5)";
constexpr const char* kSelectZone = "SELECT * FROM warehouse_zones WHERE id = ?1";
constexpr const char* kListZones = "SELECT * FROM warehouse_zones WHERE warehouse_id = ?1 ORDER BY code";
// Neither the code nor the warehouse can be changed, so a zone keeps its identity and its place in
// the sorted list.
constexpr const char* kUpdateZone =
    "UPDATE warehouse_zones SET name = ?1, description = ?2, is_active = ?3 WHERE id = ?4";
constexpr const char* kDeleteZone = "DELETE FROM warehouse_zones WHERE id = ?1";

// Passed with the column name when a bin quantity is parsed, to say which record and field the
// text belongs to.
constexpr std::string_view kBinLevel = "inventory_bin_level";

// Lets the delete's body refuse with a validation error while its return type is the storage
// error.
SqliteAccessError invalid(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation_error(std::move(message)));
}

SqlParam id_param(std::int32_t id) { return SqlParam(std::int64_t{id}); }

// The WHERE clauses of the warehouse list and count, with their values.
void append_warehouse_filter(storage::StatementBuilder& q, const WarehouseFilter& filter) {
  // Adds a clause for each filter that is set and nothing otherwise; the caller's WHERE 1=1 keeps
  // the statement valid when both are unset. An is_active of false selects inactive warehouses.
  if (filter.warehouse_type) q.equal("warehouse_type", std::string(warehouse_type_text(*filter.warehouse_type)));
  if (filter.is_active) q.equal("is_active", flag_param(*filter.is_active));
}

// Whether a bin of the warehouse still holds stock: on hand or allocated
// other than zero on any of its levels (as a bin delete sees it).
Result<bool, SqliteAccessError> bins_hold_stock(Connection& connection, std::int32_t warehouse_id) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kWarehouseBinLevels));
  select.bind_int(1, warehouse_id);
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    // Reached when no level was found to hold stock, which includes a warehouse with no bins at
    // all.
    if (!has_row) return false;
    // Column 0 is the quantity on hand and column 1 the allocated one, in the order of the SELECT;
    // the field names below depend on that order.
    for (int column = 0; column < 2; ++column) {
      KR_ASSIGN(std::string_view text, select.get_text_view(column));
      auto quantity = storage::parse_decimal_field(
          text, kBinLevel, column == 0 ? "quantity_on_hand" : "quantity_allocated");
      // A quantity that cannot be read is an error and not an empty bin, so the warehouse delete
      // stops on it.
      if (!quantity.ok()) return Err(SqliteAccessError::boxed(std::move(quantity).error()));
      // The test is for not zero, so a negative quantity counts as stock too, which differs from
      // the location delete. A level with 0 on hand and 2 allocated also returns true, and the
      // first such level ends the search.
      if (!quantity.value().is_zero()) return true;
    }
  }
}

}  // namespace

// Builds the returned warehouse from the input and the new key. The single instant taken here is
// both bound to the row and returned.
Result<Warehouse, CommerceError> SqliteWarehouseRepository::create_warehouse(CreateWarehouse input) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  const Instant now = Instant::now();
  // A lambda called on the spot, so the macros inside can return a storage error that is mapped
  // once, after it.
  auto inserted = [&]() -> Result<std::int32_t, SqliteAccessError> {
    KR_TRY(storage::run_statement(
        *connection, kInsertWarehouse,
        {input.code, input.name, std::string(warehouse_type_text(input.warehouse_type)),
         write_warehouse_address_json(input.address), optional_text_param(input.timezone),
         storage::instant_to_string(now)}));
    // Must run on the connection that did the insert, because SQLite tracks the last inserted key
    // per connection.
    return last_insert_key(*connection);
  }();
  if (!inserted.ok()) return Err(storage::map_sqlite_error(std::move(inserted).error()));
  // The row holds exactly what was bound, so it is not read back.
  Warehouse created;
  // The input is moved from here on, which is allowed because the statement has already run with
  // its values.
  created.id = inserted.value();
  created.code = std::move(input.code);
  created.name = std::move(input.name);
  created.warehouse_type = input.warehouse_type;
  created.address = std::move(input.address);
  created.timezone = std::move(input.timezone);
  created.is_active = true;
  created.created_at = now;
  created.updated_at = now;
  return created;
}

// An unknown id gives an empty optional, not an error.
Result<std::optional<Warehouse>, CommerceError> SqliteWarehouseRepository::get_warehouse(
    std::int32_t id) const {
  return storage::query_optional_row<Warehouse>(pool_, kSelectWarehouse, {id_param(id)}, read_warehouse_row);
}

Result<std::optional<Warehouse>, CommerceError> SqliteWarehouseRepository::get_warehouse_by_code(
    const std::string& code) const {
  return storage::query_optional_row<Warehouse>(pool_, kSelectWarehouseByCode, {code}, read_warehouse_row);
}

// Merges the given changes into the stored row and writes all changeable columns back over one
// connection. A missing warehouse comes out as an error from single_row, so there is no separate
// check for it.
Result<Warehouse, CommerceError> SqliteWarehouseRepository::update_warehouse(std::int32_t id,
                                                                             UpdateWarehouse changes) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto updated = [&]() -> Result<Warehouse, SqliteAccessError> {
    KR_ASSIGN(storage::Statement select, connection->prepare_cached(kSelectWarehouse));
    select.bind_int(1, id);
    KR_ASSIGN(Warehouse w, storage::single_row<Warehouse>(select, read_warehouse_row));
    if (changes.name) w.name = std::move(*changes.name);
    if (changes.warehouse_type) w.warehouse_type = *changes.warehouse_type;
    if (changes.address) w.address = std::move(*changes.address);
    // The whole optional is moved, as the stored timezone is optional as well; the name and
    // address are required and are unwrapped first. An absent timezone keeps the stored one.
    if (changes.timezone) w.timezone = std::move(changes.timezone);
    if (changes.is_active) w.is_active = *changes.is_active;
    // Set before the write so that the bound value and the returned object agree; the row is not
    // read back.
    w.updated_at = Instant::now();
    KR_TRY(storage::run_statement(
        *connection, kUpdateWarehouse,
        {w.name, std::string(warehouse_type_text(w.warehouse_type)), write_warehouse_address_json(w.address),
         optional_text_param(w.timezone), flag_param(w.is_active), storage::instant_to_string(w.updated_at),
         id_param(id)}));
    return w;
  }();
  if (!updated.ok()) return Err(storage::map_sqlite_error(std::move(updated).error()));
  return std::move(updated).value();
}

Result<std::vector<Warehouse>, CommerceError> SqliteWarehouseRepository::list_warehouses(
    WarehouseFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM warehouses WHERE 1=1");
  append_warehouse_filter(q, filter);
  // Warehouses are sorted by name, zones by code. The order must stand before the paging clause.
  q.append(" ORDER BY name");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<Warehouse>(pool_, q.sql(), q.params(), read_warehouse_row);
}

Status<CommerceError> SqliteWarehouseRepository::delete_warehouse(std::int32_t id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Unit, SqliteAccessError> {
    // The cheaper test comes first: one count settles the matter before any bin quantities are
    // read and parsed.
    KR_ASSIGN(std::int64_t locations, storage::query_count(connection, kCountWarehouseLocations, {id_param(id)}));
    if (locations > 0) return Err(invalid("Cannot delete warehouse with existing locations"));
    // The bins and their levels would go with the warehouse by cascade,
    // taking the stock they hold out of the books unseen.
    KR_ASSIGN(bool stocked, bins_hold_stock(connection, id));
    if (stocked) return Err(invalid("Cannot delete warehouse with bins holding stock"));
    // Reached when there are no locations and no bin level with stock; levels at zero do not block
    // the delete and go with the bins.
    KR_TRY(storage::run_statement(connection, kDeleteWarehouse, {id_param(id)}));
    return Unit{};
  });
}

// Shares its filter clauses with list_warehouses but ignores the limit and offset, so it returns
// the full total.
Result<std::int64_t, CommerceError> SqliteWarehouseRepository::count_warehouses(WarehouseFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM warehouses WHERE 1=1");
  append_warehouse_filter(q, filter);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& connection) { return storage::query_count(connection, q.sql(), q.params()); });
}

// Inserts the zone and then reads it back through get_zone, so the caller receives the stored row.
Result<WarehouseZone, CommerceError> SqliteWarehouseRepository::create_zone(CreateWarehouseZone input) const {
  const std::string now = storage::instant_to_string(Instant::now());
  std::int32_t id = 0;
  {
    // The enclosing block ends this connection's life before get_zone asks the pool for one.
    // Without it the call would hold two connections at once, which a pool with a single free
    // connection could not serve.
    KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
    auto inserted = [&]() -> Result<std::int32_t, SqliteAccessError> {
      KR_TRY(storage::run_statement(*connection, kInsertZone,
                                    {id_param(input.warehouse_id), input.code, input.name,
                                     optional_text_param(input.description), now}));
      return last_insert_key(*connection);
    }();
    if (!inserted.ok()) return Err(storage::map_sqlite_error(std::move(inserted).error()));
    id = inserted.value();
  }
  KR_ASSIGN(std::optional<WarehouseZone> zone, get_zone(id));
  // The insert has already committed by now, so this reports a row that could not be found again,
  // not an insert that failed.
  if (!zone) return Err(CommerceError::database_error("Failed to retrieve created zone"));
  return std::move(*zone);
}

Result<std::optional<WarehouseZone>, CommerceError> SqliteWarehouseRepository::get_zone(std::int32_t id) const {
  return storage::query_optional_row<WarehouseZone>(pool_, kSelectZone, {id_param(id)}, read_warehouse_zone_row);
}

// A warehouse without zones and an unknown warehouse both give an empty list.
Result<std::vector<WarehouseZone>, CommerceError> SqliteWarehouseRepository::list_zones(
    std::int32_t warehouse_id) const {
  return storage::query_rows<WarehouseZone>(pool_, kListZones, {id_param(warehouse_id)}, read_warehouse_zone_row);
}

// Three separate steps, each taking its own connection from the pool: read, write the merged row,
// read again. An unknown id ends at the first step with not found, before anything is written.
Result<WarehouseZone, CommerceError> SqliteWarehouseRepository::update_zone(std::int32_t id,
                                                                            UpdateWarehouseZone changes) const {
  KR_ASSIGN(std::optional<WarehouseZone> stored, get_zone(id));
  if (!stored) return Err(CommerceError::not_found());
  WarehouseZone& z = *stored;
  if (changes.name) z.name = std::move(*changes.name);
  // Moved as an optional, because a zone may have no description; an absent one in the changes
  // leaves the stored text as it is.
  if (changes.description) z.description = std::move(changes.description);
  if (changes.is_active) z.is_active = *changes.is_active;
  KR_TRY(storage::execute_autocommit(
      pool_, kUpdateZone, {z.name, optional_text_param(z.description), flag_param(z.is_active), id_param(id)}));
  // Returns the row as it now stands in the table instead of the merged copy.
  KR_ASSIGN(std::optional<WarehouseZone> zone, get_zone(id));
  if (!zone) return Err(CommerceError::database_error("Failed to retrieve updated zone"));
  return std::move(*zone);
}

// A single statement that commits by itself; unlike the warehouse delete it makes no checks of its
// own first.
Status<CommerceError> SqliteWarehouseRepository::delete_zone(std::int32_t id) const {
  return storage::execute_autocommit(pool_, kDeleteZone, {id_param(id)});
}

}  // namespace kestrune::warehouse
