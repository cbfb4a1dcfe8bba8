// Records of warehouse bins: the bin itself, the stock of one SKU in one bin,
// the bin movement log, and the requests of the bin storage. A bin is a
// sub-allocation of its warehouse's stock (see bin_stock.hpp); quantities are
// exact decimals kept with their scale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::warehouse {

// The role of a bin, in declaration order.
enum class BinType : std::uint8_t { Pick, Bulk, Receiving, Staging, Quarantine, Returns };
inline constexpr std::array<std::string_view, 6> kBinTypeTexts = {"pick",    "bulk",       "receiving",
                                                                  "staging", "quarantine", "returns"};
inline constexpr std::string_view kBinTypeTypePath = "kestrune_core::models::warehouse::BinType";
// The stored, lower-case text.
std::string_view bin_type_text(BinType type);
// One of the six texts, ASCII case ignored; nothing for any other text.
std::optional<BinType> parse_bin_type(std::string_view text);

enum class BinMovementType : std::uint8_t { Transfer, Adjustment, ReturnDisposition };
inline constexpr std::array<std::string_view, 3> kBinMovementTypeTexts = {"transfer", "adjustment",
                                                                          "return_disposition"};
inline constexpr std::string_view kBinMovementTypeTypePath = "kestrune_core::models::warehouse::BinMovementType";
// "transfer", "adjustment", "return_disposition".
std::string_view bin_movement_type_text(BinMovementType type);
// One of the three texts, ASCII case ignored; nothing for any other text.
std::optional<BinMovementType> parse_bin_movement_type(std::string_view text);

// One row of warehouse_bins.
struct WarehouseBin {
  std::int32_t id = 0;
  std::int32_t warehouse_id = 0;
  std::string code;  // unique within the warehouse, stored trimmed
  std::optional<std::string> zone;  // free address parts, never checked
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> shelf;
  std::optional<std::string> position;
  BinType bin_type = BinType::Pick;
  bool is_active = true;  // an inactive bin refuses adjustments and incoming moves
  std::optional<Decimal> capacity;  // per SKU level; none is unlimited
  Instant created_at;
  Instant updated_at;
};

// The stock of one SKU in one bin.
struct BinStockLevel {
  std::int32_t bin_id = 0;
  std::int32_t warehouse_id = 0;  // the bin's, not stored with the level
  std::string sku;
  Decimal quantity_on_hand;
  Decimal quantity_allocated;
  Decimal quantity_available;  // on hand minus allocated, computed
  Instant updated_at;
};

// What a bin movement records; the log adds its id and time (BinMovement).
struct BinMovementEntry {
  BinMovementType movement_type = BinMovementType::Adjustment;
  std::optional<std::int32_t> from_bin_id;  // stock left this bin
  std::optional<std::int32_t> to_bin_id;    // stock entered this bin
  std::string sku;
  Decimal quantity;  // the positive amount moved
  std::optional<std::string> reason;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> performed_by;
};

// One row of the append-only bin movement log.
struct BinMovement {
  Uuid id;
  BinMovementType movement_type = BinMovementType::Adjustment;
  std::optional<std::int32_t> from_bin_id;
  std::optional<std::int32_t> to_bin_id;
  std::string sku;
  Decimal quantity;
  std::optional<std::string> reason;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> performed_by;
  Instant created_at;
};

// A new bin is always active.
struct CreateWarehouseBin {
  std::int32_t warehouse_id = 0;
  std::string code;
  std::optional<std::string> zone;
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> shelf;
  std::optional<std::string> position;
  BinType bin_type = BinType::Pick;
  std::optional<Decimal> capacity;
};

// An absent field keeps the stored value; code and warehouse never change.
struct UpdateWarehouseBin {
  std::optional<std::string> zone;
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> shelf;
  std::optional<std::string> position;
  std::optional<BinType> bin_type;
  std::optional<bool> is_active;
  // Absent keeps the capacity; a present empty value clears it.
  std::optional<std::optional<Decimal>> capacity;
};

// Absent fields set no condition; count ignores limit and offset.
struct WarehouseBinFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<BinType> bin_type;
  std::optional<std::string> zone;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;  // only honoured with a limit
};

// A signed change of one SKU's on-hand quantity in one bin.
struct AdjustBinLevel {
  std::int32_t bin_id = 0;
  std::string sku;  // used as given
  Decimal quantity;  // never zero
  std::string reason;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> performed_by;  // on the movement only
};

// Stock moved between two bins of one warehouse.
struct MoveBinStock {
  std::int32_t from_bin_id = 0;
  std::int32_t to_bin_id = 0;
  std::string sku;
  Decimal quantity;  // above zero
  std::optional<std::string> reason;
  std::optional<std::string> performed_by;
};

// The bins' side of a (warehouse, SKU) against the inventory balance's.
struct BinReconciliation {
  std::int32_t warehouse_id = 0;
  std::string sku;
  Decimal bins_on_hand;
  Decimal balance_on_hand;
  Decimal difference;  // balance minus bins
};

}  // namespace kestrune::warehouse
