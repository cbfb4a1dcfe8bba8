// Bins inside warehouses and the three bin-stock writes that other areas run
// inside their own write units: a bin level change, its mirror in the
// warehouse-level balance, and the bin movement ledger. A bin is a
// sub-allocation of its warehouse's stock: every bin delta is applied to the
// bin level and to the warehouse's inventory_balances row (location id =
// warehouse id) in one transaction, so for every (warehouse, sku) the bins'
// on-hand adds up to the balance's on-hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::warehouse {

enum class BinType : std::uint8_t { Pick, Bulk, Receiving, Staging, Quarantine, Returns };
inline constexpr std::array<std::string_view, 6> kBinTypeTexts = {"pick",    "bulk",       "receiving",
                                                                  "staging", "quarantine", "returns"};
inline constexpr std::string_view kBinTypeTypePath = "kestrune_core::models::warehouse::BinType";
std::string_view bin_type_text(BinType type);
// ASCII case ignored; nothing for any other text.
std::optional<BinType> parse_bin_type(std::string_view text);

enum class BinMovementType : std::uint8_t { Transfer, Adjustment, ReturnDisposition };
// "transfer", "adjustment", "return_disposition".
std::string_view bin_movement_type_text(BinMovementType type);

// One row of warehouse_bins.
struct WarehouseBin {
  std::int32_t id = 0;
  std::int32_t warehouse_id = 0;
  std::string code;
  std::optional<std::string> zone;
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> shelf;
  std::optional<std::string> position;
  BinType bin_type = BinType::Pick;
  bool is_active = true;
  std::optional<Decimal> capacity;
  Instant created_at;
  Instant updated_at;
};

// The column list every bin query selects, in table order.
inline constexpr std::string_view kBinColumns =
    "id, warehouse_id, code, zone, aisle, rack, shelf, position, bin_type, is_active, capacity, created_at, "
    "updated_at";

// The bin with that id on `connection`; no row is the no-row failure
// (NotFound once mapped).
Result<WarehouseBin, storage::SqliteAccessError> load_warehouse_bin(storage::Connection& connection,
                                                                   std::int32_t bin_id);

// The first row of `sql` (which selects kBinColumns) with `params` bound,
// mapped to a bin; no row is the no-row failure, which callers may read as
// "no bin".
Result<WarehouseBin, storage::SqliteAccessError> query_warehouse_bin_row(storage::Connection& connection,
                                                                        std::string_view sql,
                                                                        const storage::SqlParams& params);

// The bin's level of `sku` moved by the two deltas (a missing level counts as
// zero and is created). InsufficientStock when on-hand, allocated or their
// difference would end below zero; ValidationError "Bin <id> capacity <c>
// exceeded: <on-hand> on hand after adjustment" above a capacity (equal
// passes).
Status<storage::SqliteAccessError> apply_bin_level_delta(storage::Connection& connection, const WarehouseBin& bin,
                                                         const std::string& sku, const Decimal& on_hand_delta,
                                                         const Decimal& allocated_delta, const std::string& now);

// The same deltas on the warehouse's balance of the sku's inventory item
// (the warehouse's inventory location created on first use), and one
// 'adjustment' stock transaction when the on-hand delta is not zero.
// ValidationError "Inventory item <sku> not found; create it before stocking
// bins" without an item; InsufficientStock when on-hand, allocated or
// available would end below zero.
Status<storage::SqliteAccessError> sync_bin_delta_to_inventory_balance(
    storage::Connection& connection, std::int32_t warehouse_id, const std::string& sku,
    const Decimal& on_hand_delta, const Decimal& allocated_delta, const std::string& reason,
    const std::string& reference_type, const std::string& reference_id, const std::string& now);

struct BinMovement {
  BinMovementType movement_type = BinMovementType::Adjustment;
  std::optional<std::int32_t> from_bin_id;
  std::optional<std::int32_t> to_bin_id;
  std::string sku;
  Decimal quantity;
  std::optional<std::string> reason;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> performed_by;
};

// Appends the movement (a new random id, created_at `now`); gives its id.
Result<Uuid, storage::SqliteAccessError> insert_bin_movement(storage::Connection& connection,
                                                             const BinMovement& movement, const std::string& now);

}  // namespace kestrune::warehouse
