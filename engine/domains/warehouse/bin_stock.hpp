// Bin rows and the three bin-stock writes that run inside a caller's write
// unit: a bin level change, its mirror in the warehouse-level balance, and
// the bin movement log. A bin is a sub-allocation of its warehouse's stock:
// every bin delta that changes the warehouse total is applied to the bin
// level and to the warehouse's inventory_balances row (location id =
// warehouse id) in one transaction, so for every (warehouse, sku) the bins'
// on-hand adds up to the balance's on-hand. Bin adjustments, bin moves and
// the returns restock all go through these; none of them begins, commits or
// rolls back, so a failure leaves the caller's unit to undo every write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/warehouse/bin_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::warehouse {

// The column list every bin query selects, in table order.
inline constexpr std::string_view kBinColumns =
    "id, warehouse_id, code, zone, aisle, rack, shelf, position, bin_type, is_active, capacity, created_at, "
    "updated_at";

// A warehouse_bins row selected with kBinColumns, read by name. An unknown
// bin type, a capacity or time that does not parse fails the row.
Result<WarehouseBin, storage::SqliteAccessError> map_warehouse_bin_row(const storage::Statement& row);
// A row of the level query (l.bin_id, b.warehouse_id, l.sku, the two
// quantities, l.updated_at); available is computed.
Result<BinStockLevel, storage::SqliteAccessError> map_bin_stock_level_row(const storage::Statement& row);

// The bin with that id on `connection`; no row is the no-row failure
// (NotFound once mapped). Neither the active flag nor the warehouse is
// checked: callers do.
Result<WarehouseBin, storage::SqliteAccessError> load_warehouse_bin(storage::Connection& connection,
                                                                   std::int32_t bin_id);

// The first row of `sql` (which selects kBinColumns and takes exactly the
// parameters given) mapped to a bin; no row is the no-row failure, which
// callers may read as "no bin".
Result<WarehouseBin, storage::SqliteAccessError> query_warehouse_bin_row(storage::Connection& connection,
                                                                        std::string_view sql,
                                                                        const storage::SqlParams& params);

// The movement with that id; no row is the no-row failure.
Result<BinMovement, storage::SqliteAccessError> load_bin_movement(storage::Connection& connection,
                                                                 const std::string& id);

// How a capacity refusal names the bin: bin adjustments and moves name it by
// its code, the returns restock by its id.
enum class BinNaming : std::uint8_t { Code, Id };

// The bin's level of `sku` moved by the two deltas (a missing level counts as
// zero and is created; a level at zero stays). InsufficientStock when
// on-hand, allocated or their difference would end below zero. A bin with a
// capacity refuses a change that raises on-hand above it, "Bin <code or id>
// capacity <c> exceeded: <on-hand> on hand after adjustment" (equal
// passes); a change that lowers or keeps on-hand is never refused for
// capacity, so an over-full bin (its capacity lowered later) can still be
// emptied. Gives the level after the change, updated at `now`.
Result<BinStockLevel, storage::SqliteAccessError> apply_bin_level_delta(
    storage::Connection& connection, const WarehouseBin& bin, const std::string& sku, const Decimal& on_hand_delta,
    const Decimal& allocated_delta, const std::string& now, BinNaming naming);

// The same deltas on the warehouse's balance of the sku's inventory item:
// the warehouse's inventory location (id = warehouse id, the warehouse's
// code and name, else "WH-<id>" / "Warehouse <id>") is created on first use,
// the balance inserted or updated with its version raised by one, and one
// 'adjustment' inventory transaction logged when the on-hand delta is not
// zero. ValidationError "Inventory item <sku> not found; create it before
// stocking bins" without an item; InsufficientStock when on-hand, allocated
// or available would end below zero.
Status<storage::SqliteAccessError> sync_bin_delta_to_inventory_balance(
    storage::Connection& connection, std::int32_t warehouse_id, const std::string& sku,
    const Decimal& on_hand_delta, const Decimal& allocated_delta, const std::string& reason,
    const std::optional<std::string>& reference_type, const std::optional<std::string>& reference_id,
    const std::string& now);

// Appends the movement with a new random id, created at `now`; gives the id.
Result<Uuid, storage::SqliteAccessError> insert_bin_movement(storage::Connection& connection,
                                                             const BinMovementEntry& movement,
                                                             const std::string& now);

}  // namespace kestrune::warehouse
