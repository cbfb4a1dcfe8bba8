// InventoryRepository: the storage interface of inventory items, balances,
// adjustments and reservations, and its SQLite implementation (which holds
// nothing but the pool handle). Every operation returns its value or a
// CommerceError; none publishes an event. The in-transaction reservation
// routines that other areas call inside their own write units are in
// reservations.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/domains/inventory/reservations.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::inventory {

class InventoryRepository {
 public:
  virtual ~InventoryRepository() = default;

  // One write unit: DuplicateSku when the SKU exists; inserts the item
  // (unit "EA" when none, active), its balance at the request's location
  // (1 when none) with on-hand and available = initial quantity (0 when
  // none), and a 'receipt' movement "Initial stock" when that quantity is
  // above zero. Does not run CreateInventoryItem::validate.
  virtual Result<InventoryItem, CommerceError> create_item(CreateInventoryItem request) const = 0;
  // Absent for an unknown SKU; otherwise the balances per location with
  // their names and the exact totals over all of them.
  virtual Result<std::optional<StockLevel>, CommerceError> get_stock(const std::string& sku) const = 0;
  virtual Result<std::optional<InventoryBalance>, CommerceError> get_balance_at_location(
      std::int64_t item_id, std::int32_t location_id) const = 0;
  virtual Result<std::optional<InventoryReservation>, CommerceError> get_reservation(
      const Uuid& id) const = 0;
  virtual Result<std::optional<InventoryItem>, CommerceError> get_item(std::int64_t id) const = 0;
  virtual Result<std::optional<InventoryItem>, CommerceError> get_item_by_sku(
      const std::string& sku) const = 0;

  // ValidationError "Adjustment quantity cannot be zero" before any storage
  // work; then one write unit: the balance row is created with zeros when
  // missing; on-hand += quantity, available = on-hand - allocated; a negative
  // result gives InsufficientStock(sku, |quantity|, old on-hand or old
  // available); the balance moves under its version; one movement of type
  // 'receipt' (quantity above zero) or 'adjustment' is written and returned.
  // Every not-found failure is InventoryItemNotFound(sku).
  virtual Result<InventoryTransaction, CommerceError> adjust(AdjustInventory request) const = 0;

  // reserve_inventory_in_tx in one write unit. Not-found failures become
  // InventoryItemNotFound(sku). A version conflict on a balance or a locked
  // database reruns the whole unit under the busy-retry limits.
  virtual Result<InventoryReservation, CommerceError> reserve(ReserveInventory request) const = 0;
  // confirm_inventory_reservation_in_tx in one write unit; a lapsed
  // reservation commits its expiry and fails with ReservationExpired(id).
  // Reruns as reserve does.
  virtual Status<CommerceError> confirm_reservation(const Uuid& id) const = 0;
  // release_inventory_reservation_in_tx in one write unit; a lapsed
  // reservation is expired and the call succeeds. Reruns as reserve does.
  virtual Status<CommerceError> release_reservation(const Uuid& id) const = 0;
};

class SqliteInventoryRepository final : public InventoryRepository {
 public:
  explicit SqliteInventoryRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<InventoryItem, CommerceError> create_item(CreateInventoryItem request) const override;
  Result<std::optional<StockLevel>, CommerceError> get_stock(const std::string& sku) const override;
  Result<std::optional<InventoryBalance>, CommerceError> get_balance_at_location(
      std::int64_t item_id, std::int32_t location_id) const override;
  Result<std::optional<InventoryReservation>, CommerceError> get_reservation(
      const Uuid& id) const override;
  Result<std::optional<InventoryItem>, CommerceError> get_item(std::int64_t id) const override;
  Result<std::optional<InventoryItem>, CommerceError> get_item_by_sku(
      const std::string& sku) const override;
  Result<InventoryTransaction, CommerceError> adjust(AdjustInventory request) const override;
  Result<InventoryReservation, CommerceError> reserve(ReserveInventory request) const override;
  Status<CommerceError> confirm_reservation(const Uuid& id) const override;
  Status<CommerceError> release_reservation(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::inventory
