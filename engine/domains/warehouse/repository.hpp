// WarehouseRepository: the storage interface of the warehouse area
// (warehouses and zones, locations, location stock, its movement ledger and
// cycle counts), and its SQLite implementation, which holds nothing but the
// pool handle. Every operation returns its value or a CommerceError; none
// publishes an event or writes an outbox row. Warehouses, zones and locations
// are written statement by statement in autocommit mode, without a version
// check (a change made between an update's read and its write is lost).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/warehouse/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::warehouse {

class WarehouseRepository {
 public:
  virtual ~WarehouseRepository() = default;

  // ---- Warehouses ----
  // Inserts an active warehouse and returns it built from the input (not
  // read back); a repeated code is Conflict "UNIQUE constraint failed:
  // warehouses.code".
  virtual Result<Warehouse, CommerceError> create_warehouse(CreateWarehouse input) const = 0;
  virtual Result<std::optional<Warehouse>, CommerceError> get_warehouse(std::int32_t id) const = 0;
  // Exact, case-sensitive code match.
  virtual Result<std::optional<Warehouse>, CommerceError> get_warehouse_by_code(
      const std::string& code) const = 0;
  // Merges the given fields into the stored warehouse (NotFound without
  // one) and returns the merged record with the time of the write as
  // updated_at (the table's trigger stores its own stamp).
  virtual Result<Warehouse, CommerceError> update_warehouse(std::int32_t id,
                                                            UpdateWarehouse changes) const = 0;
  // By name; 500 by default, at most 1000.
  virtual Result<std::vector<Warehouse>, CommerceError> list_warehouses(
      WarehouseFilter filter) const = 0;
  // One write unit: ValidationError "Cannot delete warehouse with existing
  // locations", then "Cannot delete warehouse with bins holding stock" (a
  // bin level with on-hand or allocated stock other than zero), then the
  // delete (zones and empty bins go with it); an unknown id succeeds, and a
  // cycle count, receipt, wave or pick task naming the warehouse refuses it
  // with the foreign-key failure.
  virtual Status<CommerceError> delete_warehouse(std::int32_t id) const = 0;
  // The warehouses list_warehouses would find without paging.
  virtual Result<std::int64_t, CommerceError> count_warehouses(WarehouseFilter filter) const = 0;

  // ---- Zones ----
  // Inserts an active zone and reads it back; an unknown warehouse is the
  // foreign-key ValidationError, a code repeated within a warehouse Conflict.
  virtual Result<WarehouseZone, CommerceError> create_zone(CreateWarehouseZone input) const = 0;
  virtual Result<std::optional<WarehouseZone>, CommerceError> get_zone(std::int32_t id) const = 0;
  // Every zone of the warehouse, inactive ones too, by code; not paged.
  virtual Result<std::vector<WarehouseZone>, CommerceError> list_zones(std::int32_t warehouse_id) const = 0;
  // NotFound without the zone; the merged zone as read back.
  virtual Result<WarehouseZone, CommerceError> update_zone(std::int32_t id,
                                                           UpdateWarehouseZone changes) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> delete_zone(std::int32_t id) const = 0;

  // ---- Locations ----
  // Inserts an active location (the code worked out as CreateLocation says)
  // and reads it back; an unknown warehouse is the foreign-key
  // ValidationError, a code repeated within a warehouse Conflict.
  virtual Result<WarehouseLocation, CommerceError> create_location(CreateLocation input) const = 0;
  virtual Result<std::optional<WarehouseLocation>, CommerceError> get_location(std::int32_t id) const = 0;
  // Exact, case-sensitive code match within the warehouse.
  virtual Result<std::optional<WarehouseLocation>, CommerceError> get_location_by_code(
      std::int32_t warehouse_id, const std::string& code) const = 0;
  // NotFound without the location; the merged location as read back.
  virtual Result<WarehouseLocation, CommerceError> update_location(std::int32_t id,
                                                                   UpdateLocation changes) const = 0;
  // By code; 500 by default, at most 1000.
  virtual Result<std::vector<WarehouseLocation>, CommerceError> list_locations(
      LocationFilter filter) const = 0;
  // ValidationError "Cannot delete location with inventory" while a stock
  // row holds more than zero; rows at zero go with the location. An unknown
  // id succeeds; a location named by a movement, cycle count, put-away or
  // pick task is refused by its foreign key.
  virtual Status<CommerceError> delete_location(std::int32_t id) const = 0;
  // The locations list_locations would find without paging.
  virtual Result<std::int64_t, CommerceError> count_locations(LocationFilter filter) const = 0;
  // list_locations of the warehouse alone (so at most 500).
  virtual Result<std::vector<WarehouseLocation>, CommerceError> get_locations_for_warehouse(
      std::int32_t warehouse_id) const = 0;

  // ---- Location stock ----
  // The pickable, active locations of the warehouse at which a row of the
  // SKU holds more than is reserved, in location-code order; a location
  // holding several such lots of the SKU is listed once per lot.
  virtual Result<std::vector<WarehouseLocation>, CommerceError> get_pick_locations_for_sku(
      std::int32_t warehouse_id, const std::string& sku) const = 0;
  // The active, receivable locations of the warehouse, by code (at most 500).
  virtual Result<std::vector<WarehouseLocation>, CommerceError> get_receivable_locations(
      std::int32_t warehouse_id) const = 0;
  // The location's rows with stock on hand above zero (reserved not looked
  // at, so quantity_available may be negative).
  virtual Result<std::vector<LocationStock>, CommerceError> get_location_stock(
      std::int32_t location_id) const = 0;
  // The SKU's rows with stock on hand at any location of the warehouse,
  // active and pickable or not, in location-code order (exact,
  // case-sensitive SKU match); each lot is its own row.
  virtual Result<std::vector<LocationStock>, CommerceError> get_sku_stock_in_warehouse(
      std::int32_t warehouse_id, const std::string& sku) const = 0;

  // One write unit: on hand + quantity of the (location, SKU, lot) row;
  // "Adjustment would result in negative inventory" below zero, "Cannot
  // create negative inventory" for a negative change of a missing row; one
  // "adjustment" movement. Gives the row after the change. A row that cannot
  // be read fails the call here and in the move: it is never taken for a
  // missing row.
  virtual Result<LocationStock, CommerceError> adjust_location_stock(
      AdjustLocationStock request) const = 0;
  // One write unit: "Move quantity must be positive"; NotFound without a
  // source row; "Insufficient available quantity. Requested: <q>, Available:
  // <a>"; then source down, destination up (created when missing) and one
  // "transfer" movement, which is returned.
  virtual Result<LocationMovement, CommerceError> move_stock(MoveLocationStock request) const = 0;
  // Rows matching the query; with in_stock_only, the rows above zero, then
  // offset and limit applied without default or cap; else 500 by default,
  // at most 1000.
  virtual Result<std::vector<LocationStock>, CommerceError> query_location_stock(
      LocationStockQuery query) const = 0;
  // Newest first; a warehouse matches either location of a movement.
  virtual Result<std::vector<LocationMovement>, CommerceError> list_movements(
      MovementFilter filter) const = 0;
  // The movements list_movements would find without paging.
  virtual Result<std::int64_t, CommerceError> count_movements(MovementFilter filter) const = 0;

  // ---- Location batches ----
  // Any number of items, each created on its own (earlier successes stay
  // when a later item fails); never fails as a whole.
  virtual Result<BatchResult<WarehouseLocation>, CommerceError> create_locations_batch(
      std::vector<CreateLocation> inputs) const = 0;
  // The found locations in input order (a repeated id comes again, a missing
  // one is skipped); the first failing read fails the call.
  virtual Result<std::vector<WarehouseLocation>, CommerceError> get_locations_batch(
      const std::vector<std::int32_t>& ids) const = 0;

  // ---- Cycle counts ----
  // ValidationError "cycle count warehouse_id must be positive", "cycle count
  // requires at least one line", "cycle count line <i> has an empty sku",
  // "cycle count line <i> has a negative expected_quantity" before anything
  // is written; then the header and its lines in one write unit (an unknown
  // warehouse or location: "FOREIGN KEY constraint failed"; a repeated SKU and
  // lot: Conflict), so a failure stores nothing. Returns the draft count.
  virtual Result<CycleCount, CommerceError> create_cycle_count(CreateCycleCount request) const = 0;
  virtual Result<std::optional<CycleCount>, CommerceError> get_cycle_count(const Uuid& id) const = 0;
  // Newest created_at first, then id descending; 500 by default, at most
  // 1000; each count with its lines.
  virtual Result<std::vector<CycleCount>, CommerceError> list_cycle_counts(
      CycleCountFilter filter) const = 0;
  // draft -> in_progress; NotFound, or "cannot transition cycle count from
  // <current> to in_progress".
  virtual Result<CycleCount, CommerceError> start_cycle_count(const Uuid& id) const = 0;
  // Checks every entry ("recorded count has an empty sku", "counted_quantity
  // cannot be negative"), then in one write unit: NotFound, the in_progress
  // check, and each entry matched to the line of the same SKU and lot
  // ("cycle count has no line for sku <sku> (lot: <lot>)") storing counted
  // and variance; any failure records nothing.
  virtual Result<CycleCount, CommerceError> record_counts(
      const Uuid& id, std::vector<RecordCycleCountLine> counts) const = 0;
  // One write unit: every line counted; each non-zero variance moves the
  // count's location stock (never below zero) with one "cycle_count"
  // movement; then completed.
  virtual Result<CycleCount, CommerceError> complete_cycle_count(const Uuid& id) const = 0;
  // draft or in_progress -> cancelled; stock untouched.
  virtual Result<CycleCount, CommerceError> cancel_cycle_count(const Uuid& id) const = 0;
};

class SqliteWarehouseRepository final : public WarehouseRepository {
 public:
  explicit SqliteWarehouseRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Warehouse, CommerceError> create_warehouse(CreateWarehouse input) const override;
  Result<std::optional<Warehouse>, CommerceError> get_warehouse(std::int32_t id) const override;
  Result<std::optional<Warehouse>, CommerceError> get_warehouse_by_code(const std::string& code) const override;
  Result<Warehouse, CommerceError> update_warehouse(std::int32_t id, UpdateWarehouse changes) const override;
  Result<std::vector<Warehouse>, CommerceError> list_warehouses(WarehouseFilter filter) const override;
  Status<CommerceError> delete_warehouse(std::int32_t id) const override;
  Result<std::int64_t, CommerceError> count_warehouses(WarehouseFilter filter) const override;
  Result<WarehouseZone, CommerceError> create_zone(CreateWarehouseZone input) const override;
  Result<std::optional<WarehouseZone>, CommerceError> get_zone(std::int32_t id) const override;
  Result<std::vector<WarehouseZone>, CommerceError> list_zones(std::int32_t warehouse_id) const override;
  Result<WarehouseZone, CommerceError> update_zone(std::int32_t id, UpdateWarehouseZone changes) const override;
  Status<CommerceError> delete_zone(std::int32_t id) const override;
  Result<WarehouseLocation, CommerceError> create_location(CreateLocation input) const override;
  Result<std::optional<WarehouseLocation>, CommerceError> get_location(std::int32_t id) const override;
  Result<std::optional<WarehouseLocation>, CommerceError> get_location_by_code(
      std::int32_t warehouse_id, const std::string& code) const override;
  Result<WarehouseLocation, CommerceError> update_location(std::int32_t id,
                                                           UpdateLocation changes) const override;
  Result<std::vector<WarehouseLocation>, CommerceError> list_locations(LocationFilter filter) const override;
  Status<CommerceError> delete_location(std::int32_t id) const override;
  Result<std::int64_t, CommerceError> count_locations(LocationFilter filter) const override;
  Result<std::vector<WarehouseLocation>, CommerceError> get_locations_for_warehouse(
      std::int32_t warehouse_id) const override;
  Result<std::vector<WarehouseLocation>, CommerceError> get_pick_locations_for_sku(
      std::int32_t warehouse_id, const std::string& sku) const override;
  Result<std::vector<WarehouseLocation>, CommerceError> get_receivable_locations(
      std::int32_t warehouse_id) const override;
  Result<std::vector<LocationStock>, CommerceError> get_location_stock(
      std::int32_t location_id) const override;
  Result<std::vector<LocationStock>, CommerceError> get_sku_stock_in_warehouse(
      std::int32_t warehouse_id, const std::string& sku) const override;
  Result<LocationStock, CommerceError> adjust_location_stock(AdjustLocationStock request) const override;
  Result<LocationMovement, CommerceError> move_stock(MoveLocationStock request) const override;
  Result<std::vector<LocationStock>, CommerceError> query_location_stock(
      LocationStockQuery query) const override;
  Result<std::vector<LocationMovement>, CommerceError> list_movements(
      MovementFilter filter) const override;
  Result<std::int64_t, CommerceError> count_movements(MovementFilter filter) const override;
  Result<BatchResult<WarehouseLocation>, CommerceError> create_locations_batch(
      std::vector<CreateLocation> inputs) const override;
  Result<std::vector<WarehouseLocation>, CommerceError> get_locations_batch(
      const std::vector<std::int32_t>& ids) const override;
  Result<CycleCount, CommerceError> create_cycle_count(CreateCycleCount request) const override;
  Result<std::optional<CycleCount>, CommerceError> get_cycle_count(const Uuid& id) const override;
  Result<std::vector<CycleCount>, CommerceError> list_cycle_counts(
      CycleCountFilter filter) const override;
  Result<CycleCount, CommerceError> start_cycle_count(const Uuid& id) const override;
  Result<CycleCount, CommerceError> record_counts(
      const Uuid& id, std::vector<RecordCycleCountLine> counts) const override;
  Result<CycleCount, CommerceError> complete_cycle_count(const Uuid& id) const override;
  Result<CycleCount, CommerceError> cancel_cycle_count(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::warehouse
