// BinRepository: the storage interface of warehouse bins (the bins, their
// stock levels, adjustments mirrored into the warehouse's inventory balance,
// moves between bins and reconciliation), and its SQLite implementation,
// which holds nothing but the pool handle. Every operation takes its own
// pooled connection and returns its value or a CommerceError; none publishes
// an event or writes an outbox row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/warehouse/bin_model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::warehouse {

// The largest page a bin list returns.
inline constexpr std::uint32_t kMaxBinPage = 1000;

class BinRepository {
 public:
  virtual ~BinRepository() = default;

  // The code trimmed of Unicode white space, "Bin code cannot be empty";
  // "Bin capacity must be positive" for a capacity of zero or below;
  // "Warehouse <id> not found" (all ValidationError); a code already used in
  // the warehouse is a Conflict. The new bin is active.
  virtual Result<WarehouseBin, CommerceError> create(CreateWarehouseBin request) const = 0;
  // The bin, or none; neither the active flag nor the warehouse is checked.
  virtual Result<std::optional<WarehouseBin>, CommerceError> get(std::int32_t id) const = 0;
  // The bin with exactly that code (as stored, not trimmed) in the warehouse.
  virtual Result<std::optional<WarehouseBin>, CommerceError> get_by_code(std::int32_t warehouse_id,
                                                                         const std::string& code) const = 0;
  // Writes the given fields and always updated_at; "Bin capacity must be
  // positive" before any work; NotFound without a row.
  virtual Result<WarehouseBin, CommerceError> update(std::int32_t id, UpdateWarehouseBin request) const = 0;
  // By warehouse id, then code. Without a limit every match (the offset
  // ignored); a limit is capped at 1000.
  virtual Result<std::vector<WarehouseBin>, CommerceError> list(WarehouseBinFilter filter) const = 0;
  // The bins list would find without paging.
  virtual Result<std::int64_t, CommerceError> count(WarehouseBinFilter filter) const = 0;
  // One write unit: NotFound without a row; NotPermitted "Bin <id> still
  // holds stock; move or adjust it out first" while a level is not zero;
  // else the bin goes with its levels (its movements stay, their bin
  // references cleared).
  virtual Status<CommerceError> delete_bin(std::int32_t id) const = 0;
  // The bin's levels by SKU; an unknown bin gives none.
  virtual Result<std::vector<BinStockLevel>, CommerceError> get_bin_stock(std::int32_t bin_id) const = 0;
  // The SKU's levels in every bin of the warehouse (inactive bins and zero
  // levels included) by bin id.
  virtual Result<std::vector<BinStockLevel>, CommerceError> get_bins_for_sku(std::int32_t warehouse_id,
                                                                             const std::string& sku) const = 0;
  // "Adjustment quantity cannot be zero" before any work; then one write
  // unit: NotFound for an unknown bin, "Bin <code> is inactive", the level
  // changed (within availability and, when it rises, capacity), the same
  // change on the warehouse's balance with an 'adjustment' inventory
  // transaction, and one "adjustment" movement. Gives the level after it.
  virtual Result<BinStockLevel, CommerceError> adjust_bin_level(AdjustBinLevel request) const = 0;
  // "Move quantity must be positive", "Source and destination bins must
  // differ" before any work; then one write unit: NotFound for an unknown
  // bin, "Bins belong to different warehouses; use a transfer order",
  // "Destination bin <code> is inactive", InsufficientStock (available 0
  // without a source level), the two levels changed and one "transfer"
  // movement, which is returned. The warehouse balance is not touched.
  virtual Result<BinMovement, CommerceError> move_between_bins(MoveBinStock request) const = 0;
  // The bins' on hand of the SKU in the warehouse against its inventory
  // balance there (0 for a side without rows); writes nothing.
  virtual Result<BinReconciliation, CommerceError> reconcile(std::int32_t warehouse_id,
                                                             const std::string& sku) const = 0;
};

class SqliteBinRepository final : public BinRepository {
 public:
  explicit SqliteBinRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<WarehouseBin, CommerceError> create(CreateWarehouseBin request) const override;
  Result<std::optional<WarehouseBin>, CommerceError> get(std::int32_t id) const override;
  Result<std::optional<WarehouseBin>, CommerceError> get_by_code(std::int32_t warehouse_id,
                                                                 const std::string& code) const override;
  Result<WarehouseBin, CommerceError> update(std::int32_t id, UpdateWarehouseBin request) const override;
  Result<std::vector<WarehouseBin>, CommerceError> list(WarehouseBinFilter filter) const override;
  Result<std::int64_t, CommerceError> count(WarehouseBinFilter filter) const override;
  Status<CommerceError> delete_bin(std::int32_t id) const override;
  Result<std::vector<BinStockLevel>, CommerceError> get_bin_stock(std::int32_t bin_id) const override;
  Result<std::vector<BinStockLevel>, CommerceError> get_bins_for_sku(std::int32_t warehouse_id,
                                                                     const std::string& sku) const override;
  Result<BinStockLevel, CommerceError> adjust_bin_level(AdjustBinLevel request) const override;
  Result<BinMovement, CommerceError> move_between_bins(MoveBinStock request) const override;
  Result<BinReconciliation, CommerceError> reconcile(std::int32_t warehouse_id, const std::string& sku) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::warehouse
