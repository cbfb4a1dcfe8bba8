// Cost accounting: per SKU one cost master (standard, moving-average and
// last cost, and the material, labor and overhead parts), cost layers that
// issues consume oldest or newest first, the cost transactions they leave,
// cost variances, adjustments of the standard cost, roll-ups from bills of
// materials, and the valuation of the stock on hand.
//
// Amounts are exact decimals kept with the scale their arithmetic gives;
// nothing is rounded to a money scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::cost_accounting {

enum class CostMethod : std::uint8_t { Average, Fifo, Lifo, Standard, Specific };
enum class CostLayerSource : std::uint8_t { Purchase, Production, Transfer, Adjustment, OpeningBalance };
enum class CostTransactionType : std::uint8_t { Receipt, Issue, Adjustment, Transfer, Revaluation };
enum class VarianceType : std::uint8_t { Purchase, Material, Labor, Overhead, Efficiency, Volume };
enum class CostAdjustmentType : std::uint8_t { StandardCostUpdate, Revaluation, WriteOff, Correction };
enum class CostAdjustmentStatus : std::uint8_t { Pending, Approved, Applied, Rejected };

// Type paths named by the row-conversion messages of the enumeration columns.
inline constexpr std::string_view kCostMethodTypePath = "kestrune_core::models::cost_accounting::CostMethod";
inline constexpr std::string_view kCostLayerSourceTypePath =
    "kestrune_core::models::cost_accounting::CostLayerSource";
inline constexpr std::string_view kCostTransactionTypeTypePath =
    "kestrune_core::models::cost_accounting::CostTransactionType";
inline constexpr std::string_view kVarianceTypeTypePath = "kestrune_core::models::cost_accounting::VarianceType";
inline constexpr std::string_view kCostAdjustmentTypeTypePath =
    "kestrune_core::models::cost_accounting::CostAdjustmentType";
inline constexpr std::string_view kCostAdjustmentStatusTypePath =
    "kestrune_core::models::cost_accounting::CostAdjustmentStatus";

// The stored text forms ("average", "opening_balance", "write_off", ...).
std::string_view cost_method_text(CostMethod value);
std::string_view cost_layer_source_text(CostLayerSource value);
std::string_view cost_transaction_type_text(CostTransactionType value);
std::string_view variance_type_text(VarianceType value);
std::string_view cost_adjustment_type_text(CostAdjustmentType value);
std::string_view cost_adjustment_status_text(CostAdjustmentStatus value);

// Stored texts read back: ASCII case ignored, plus the aliases "avg", "std",
// "opening", "standardcostupdate" and "writeoff". The failure reason is
// "Matching variant not found".
Result<CostMethod, std::string> parse_cost_method(std::string_view text);
Result<CostLayerSource, std::string> parse_cost_layer_source(std::string_view text);
Result<CostTransactionType, std::string> parse_cost_transaction_type(std::string_view text);
Result<VarianceType, std::string> parse_variance_type(std::string_view text);
Result<CostAdjustmentType, std::string> parse_cost_adjustment_type(std::string_view text);
Result<CostAdjustmentStatus, std::string> parse_cost_adjustment_status(std::string_view text);

struct ItemCost {
  Uuid id;
  std::string sku;
  CostMethod cost_method = CostMethod::Average;
  Decimal standard_cost;
  Decimal average_cost;
  Decimal last_cost;
  Decimal material_cost;
  Decimal labor_cost;
  Decimal overhead_cost;
  CurrencyCode currency;
  Instant effective_date;
  Instant created_at;
  Instant updated_at;
};

// Absent fields: the defaults on creation, unchanged on update.
struct SetItemCost {
  std::string sku;
  std::optional<CostMethod> cost_method;
  std::optional<Decimal> standard_cost;
  std::optional<Decimal> material_cost;
  std::optional<Decimal> labor_cost;
  std::optional<Decimal> overhead_cost;
  std::optional<CurrencyCode> currency;
};

struct ItemCostFilter {
  std::optional<std::string> sku;  // contained in the SKU, wildcards literal
  std::optional<CostMethod> cost_method;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CostLayer {
  Uuid id;
  std::string sku;
  Instant layer_date;
  Decimal quantity;
  Decimal remaining_quantity;
  Decimal unit_cost;
  Decimal total_cost;
  CostLayerSource source_type = CostLayerSource::Purchase;
  std::optional<Uuid> source_id;
  std::optional<Uuid> lot_id;
  std::optional<std::int32_t> location_id;
  Instant created_at;
};

struct CostTransaction {
  Uuid id;
  std::string sku;
  CostTransactionType transaction_type = CostTransactionType::Receipt;
  Decimal quantity;
  Decimal unit_cost;
  Decimal total_cost;
  std::optional<Uuid> layer_id;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
  Instant created_at;
};

struct CreateCostLayer {
  std::string sku;
  Decimal quantity;
  Decimal unit_cost;
  CostLayerSource source_type = CostLayerSource::Purchase;
  std::optional<Uuid> source_id;
  std::optional<Uuid> lot_id;
  std::optional<std::int32_t> location_id;
};

struct CostLayerFilter {
  std::optional<std::string> sku;
  std::optional<CostLayerSource> source_type;
  std::optional<bool> remaining_only;
  std::optional<std::uint32_t> limit;  // no default, no maximum
};

struct ConsumeCostLayers {
  std::string sku;
  Decimal quantity;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
};

struct RecordCostTransaction {
  std::string sku;
  CostTransactionType transaction_type = CostTransactionType::Receipt;
  Decimal quantity;
  Decimal unit_cost;
  std::optional<Uuid> layer_id;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
};

struct CostTransactionFilter {
  std::optional<std::string> sku;
  std::optional<CostTransactionType> transaction_type;
  std::optional<std::uint32_t> limit;
};

struct CostVariance {
  Uuid id;
  std::string sku;
  VarianceType variance_type = VarianceType::Purchase;
  Instant variance_date;
  Decimal standard_cost;
  Decimal actual_cost;
  Decimal variance_amount;
  Decimal variance_percent;
  Decimal quantity;
  Decimal total_variance;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
  Instant created_at;
};

struct RecordCostVariance {
  std::string sku;
  VarianceType variance_type = VarianceType::Purchase;
  Decimal standard_cost;
  Decimal actual_cost;
  Decimal quantity;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
};

struct CostVarianceFilter {
  std::optional<std::string> sku;
  std::optional<VarianceType> variance_type;
  std::optional<std::uint32_t> limit;
};

struct CostAdjustment {
  Uuid id;
  std::string adjustment_number;
  std::string sku;
  CostAdjustmentType adjustment_type = CostAdjustmentType::StandardCostUpdate;
  Decimal previous_cost;
  Decimal new_cost;
  Decimal adjustment_amount;
  std::string reason;
  std::optional<std::string> approved_by;  // the host's label, not checked
  std::optional<Instant> approved_at;
  CostAdjustmentStatus status = CostAdjustmentStatus::Pending;
  std::optional<std::string> created_by;
  Instant created_at;
};

struct CreateCostAdjustment {
  std::string sku;
  CostAdjustmentType adjustment_type = CostAdjustmentType::StandardCostUpdate;
  Decimal new_cost;
  std::string reason;
  std::optional<std::string> created_by;
};

struct CostAdjustmentFilter {
  std::optional<std::string> sku;
  std::optional<CostAdjustmentStatus> status;
  std::optional<std::uint32_t> limit;
};

struct CostRollup {
  Uuid id;
  std::string sku;
  std::optional<Uuid> bom_id;
  Instant rollup_date;
  Decimal material_cost;
  Decimal labor_cost;
  Decimal overhead_cost;
  Decimal total_cost;
  Decimal previous_cost;
  Decimal cost_change;
  Instant created_at;
};

struct InventoryValuation {
  CostMethod cost_method = CostMethod::Average;
  Decimal total_quantity;
  Decimal total_value;
  Decimal average_unit_cost;
  Instant as_of;
};

struct SkuCostSummary {
  std::string sku;
  Decimal quantity_on_hand;
  Decimal standard_cost;
  Decimal average_cost;
  Decimal total_value;
  Decimal ytd_variance;
};

// The unit cost a valuation by `method` takes from an item's costs: FIFO and
// LIFO are valued at the average cost, "specific" at the last cost.
const Decimal& valuation_unit_cost(CostMethod method, const Decimal& standard, const Decimal& average,
                                   const Decimal& last);

}  // namespace kestrune::cost_accounting
