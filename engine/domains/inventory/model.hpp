// Records and rules of stock keeping: inventory items and their creation
// check, per-location balances, the stock level summed over locations,
// adjustments with the movement they record, and reservations with their
// status. Quantities are exact decimals throughout; they are stored as their
// decimal text, which keeps the scale ("2.50" stays "2.50").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::inventory {

// Where stock lands when a caller names no location (seeded by the schema).
inline constexpr std::int32_t kDefaultLocationId = 1;
inline constexpr std::string_view kDefaultUnitOfMeasure = "EA";

// ---- Reservation status ----

enum class ReservationStatus : std::uint8_t { Pending, Confirmed, Allocated, Cancelled, Released, Expired };
inline constexpr std::size_t kReservationStatusCount = 6;

// "pending", "confirmed", "allocated", "cancelled", "released", "expired".
std::string_view reservation_status_text(ReservationStatus status);
// ASCII case ignored, no trimming; also "canceled". Nothing for other texts.
std::optional<ReservationStatus> parse_reservation_status(std::string_view text);
// Pending, confirmed and allocated reservations hold their quantity in the
// allocated quantity of their balance.
bool is_open_reservation_status(ReservationStatus status);

inline constexpr std::string_view kReservationStatusTypePath =
    "kestrune_core::models::inventory::ReservationStatus";

// ---- Movement kinds ----

enum class TransactionType : std::uint8_t {
  Receipt, Shipment, Adjustment, Transfer, Return, Allocation, Deallocation, CycleCount
};
inline constexpr std::size_t kTransactionTypeCount = 8;

// "receipt", "shipment", "adjustment", "transfer", "return", "allocation",
// "deallocation", "cycle_count".
std::string_view transaction_type_text(TransactionType type);
// ASCII case ignored, equal length; nothing for any other text.
std::optional<TransactionType> parse_transaction_type(std::string_view text);

inline constexpr std::string_view kTransactionTypeTypePath =
    "kestrune_core::models::inventory::TransactionType";

// ---- Items ----

struct InventoryItem {
  std::int64_t id = 0;
  std::string sku;
  std::string name;
  std::optional<std::string> description;
  std::string unit_of_measure;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
  bool operator==(const InventoryItem&) const = default;
};

struct CreateInventoryItem {
  std::string sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> unit_of_measure;  // absent: "EA"
  std::optional<Decimal> initial_quantity;     // absent: 0
  std::optional<Decimal> reorder_point;
  std::optional<Decimal> safety_stock;
  std::optional<std::int32_t> location_id;     // absent: location 1

  // The request check of callers that want one (storage does not run it):
  // InvalidInput with the first of sku "must be a valid SKU (alphanumeric,
  // hyphens, underscores)", name "cannot be empty", initial_quantity /
  // reorder_point / safety_stock "cannot be negative"; then ValidationError
  // "location_id must be positive", "unit_of_measure cannot be empty".
  Status<CommerceError> validate() const;
};

// ---- Balances and stock levels ----

struct InventoryBalance {
  std::int64_t id = 0;
  std::int64_t item_id = 0;
  std::int32_t location_id = kDefaultLocationId;
  Decimal quantity_on_hand;
  Decimal quantity_allocated;
  Decimal quantity_available;
  std::optional<Decimal> reorder_point;
  std::optional<Decimal> safety_stock;
  std::int32_t version = 1;
  std::optional<Instant> last_counted_at;
  Instant updated_at;
};

// One location's balance inside a stock level.
struct LocationStock {
  std::int32_t location_id = kDefaultLocationId;
  std::string location_name;
  Decimal quantity_on_hand;
  Decimal quantity_allocated;
  Decimal quantity_available;
};

struct StockLevel {
  std::int64_t item_id = 0;
  std::string sku;
  std::string name;
  std::vector<LocationStock> locations;  // by location id
  Decimal total_on_hand;
  Decimal total_allocated;
  Decimal total_available;
};

// ---- Adjustments ----

struct AdjustInventory {
  std::string sku;
  Decimal quantity;  // signed; zero is refused
  std::string reason;
  std::optional<std::int32_t> location_id;  // absent: location 1
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
};

struct InventoryTransaction {
  std::int64_t id = 0;
  std::int64_t item_id = 0;
  std::int32_t location_id = kDefaultLocationId;
  TransactionType transaction_type = TransactionType::Adjustment;
  Decimal quantity;  // signed
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> reason;
  std::optional<std::string> created_by;
  Instant created_at;
};

// ---- Reservations ----

struct ReserveInventory {
  std::string sku;
  std::optional<std::int32_t> location_id;  // absent: location 1
  Decimal quantity;                         // must be above zero
  std::string reference_type;
  std::string reference_id;
  // Lifetime from now; absent: never lapses. Zero and negative values give a
  // reservation that has already lapsed.
  std::optional<std::int64_t> expires_in_seconds;
};

struct InventoryReservation {
  Uuid id;
  std::int64_t item_id = 0;
  std::int32_t location_id = kDefaultLocationId;
  Decimal quantity;
  ReservationStatus status = ReservationStatus::Pending;
  std::string reference_type;
  std::string reference_id;
  std::optional<Instant> expires_at;
  Instant created_at;
};

// "<item_id>:<location_id>", the id a balance is named by in version conflicts.
std::string balance_key(std::int64_t item_id, std::int32_t location_id);
inline constexpr std::string_view kBalanceEntity = "inventory_balance";

}  // namespace kestrune::inventory
