// CostAccountingRepository: the storage interface of cost accounting, and
// its SQLite implementation, which holds nothing but the pool handle. Every
// operation returns its value or a CommerceError and publishes nothing.
//
// Single-statement writes run in autocommit mode without the busy retry
// (a busy database is waited for by the connection's busy time-out only).
// update_average_cost is one retrying write unit; a consumption of layers
// and applying an adjustment are each one "BEGIN IMMEDIATE" transaction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/cost_accounting/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::cost_accounting {

class CostAccountingRepository {
 public:
  virtual ~CostAccountingRepository() = default;

  // ---- Item costs ----
  // Exact, case-sensitive SKU; none without a record.
  virtual Result<std::optional<ItemCost>, CommerceError> get_item_cost(const std::string& sku) const = 0;
  // Creates (average, zeros, USD; average = last = standard) or changes the
  // given fields, the effective date and updated_at; read back.
  virtual Result<ItemCost, CommerceError> set_item_cost(SetItemCost input) const = 0;
  // By SKU; the SKU text is matched as contained, wildcards literal.
  virtual Result<std::vector<ItemCost>, CommerceError> list_item_costs(ItemCostFilter filter) const = 0;
  // Creates the record at `unit_cost` when the SKU has none, then, in one
  // write unit, folds the receipt into the moving average over the on-hand
  // quantity (unrounded) and records the last cost.
  virtual Result<ItemCost, CommerceError> update_average_cost(const std::string& sku, const Decimal& quantity,
                                                              const Decimal& unit_cost) const = 0;
  // NotFound when the SKU has no record.
  virtual Result<ItemCost, CommerceError> set_last_cost(const std::string& sku, const Decimal& cost) const = 0;

  // ---- Layers and transactions ----
  virtual Result<CostLayer, CommerceError> create_cost_layer(CreateCostLayer input) const = 0;
  virtual Result<std::optional<CostLayer>, CommerceError> get_cost_layer(const Uuid& id) const = 0;
  // Oldest first; with remaining_only the limit counts layers with stock.
  virtual Result<std::vector<CostLayer>, CommerceError> list_cost_layers(CostLayerFilter filter) const = 0;
  // One issue transaction per consumed slice, in consumption order; a
  // shortfall is a ValidationError "Insufficient remaining cost layers for
  // sku <sku> (short by <q>)" and changes nothing.
  virtual Result<std::vector<CostTransaction>, CommerceError> consume_fifo(ConsumeCostLayers input) const = 0;
  virtual Result<std::vector<CostTransaction>, CommerceError> consume_lifo(ConsumeCostLayers input) const = 0;
  // Every layer of the SKU, consumed ones included; 0 without layers.
  virtual Result<Decimal, CommerceError> get_remaining_layer_quantity(const std::string& sku) const = 0;
  virtual Result<CostTransaction, CommerceError> record_cost_transaction(RecordCostTransaction input) const = 0;
  // Newest first.
  virtual Result<std::vector<CostTransaction>, CommerceError> list_cost_transactions(
      CostTransactionFilter filter) const = 0;

  // ---- Variances and adjustments ----
  virtual Result<CostVariance, CommerceError> record_variance(RecordCostVariance input) const = 0;
  // Newest first; every row unless a limit is given.
  virtual Result<std::vector<CostVariance>, CommerceError> list_variances(CostVarianceFilter filter) const = 0;
  // Both ends included; 0 without variances.
  virtual Result<Decimal, CommerceError> get_total_variance(const Instant& from, const Instant& to) const = 0;
  // Pending, numbered "CADJ-<%Y%m%d%H%M>-<4 hex>", previous cost the SKU's
  // standard cost (0 without a record).
  virtual Result<CostAdjustment, CommerceError> create_adjustment(CreateCostAdjustment input) const = 0;
  virtual Result<std::optional<CostAdjustment>, CommerceError> get_adjustment(const Uuid& id) const = 0;
  virtual Result<std::vector<CostAdjustment>, CommerceError> list_adjustments(CostAdjustmentFilter filter) const = 0;
  // Only a pending adjustment; `approved_by` is the caller's label.
  virtual Result<CostAdjustment, CommerceError> approve_adjustment(const Uuid& id,
                                                                   const std::string& approved_by) const = 0;
  // Only an approved one: the standard cost and the status change together.
  virtual Result<CostAdjustment, CommerceError> apply_adjustment(const Uuid& id) const = 0;
  // Only a pending or approved one.
  virtual Result<CostAdjustment, CommerceError> reject_adjustment(const Uuid& id) const = 0;

  // ---- Roll-ups and valuation ----
  virtual Result<CostRollup, CommerceError> roll_up_cost(const std::string& sku,
                                                         const std::optional<Uuid>& bom_id) const = 0;
  virtual Result<std::optional<CostRollup>, CommerceError> get_latest_rollup(const std::string& sku) const = 0;
  virtual Result<InventoryValuation, CommerceError> get_inventory_valuation(CostMethod cost_method) const = 0;
  virtual Result<std::optional<SkuCostSummary>, CommerceError> get_sku_cost_summary(
      const std::string& sku) const = 0;
  // The total value of the valuation by average.
  virtual Result<Decimal, CommerceError> get_total_inventory_value() const = 0;
};

class SqliteCostAccountingRepository final : public CostAccountingRepository {
 public:
  explicit SqliteCostAccountingRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<std::optional<ItemCost>, CommerceError> get_item_cost(const std::string& sku) const override;
  Result<ItemCost, CommerceError> set_item_cost(SetItemCost input) const override;
  Result<std::vector<ItemCost>, CommerceError> list_item_costs(ItemCostFilter filter) const override;
  Result<ItemCost, CommerceError> update_average_cost(const std::string& sku, const Decimal& quantity,
                                                      const Decimal& unit_cost) const override;
  Result<ItemCost, CommerceError> set_last_cost(const std::string& sku, const Decimal& cost) const override;

  Result<CostLayer, CommerceError> create_cost_layer(CreateCostLayer input) const override;
  Result<std::optional<CostLayer>, CommerceError> get_cost_layer(const Uuid& id) const override;
  Result<std::vector<CostLayer>, CommerceError> list_cost_layers(CostLayerFilter filter) const override;
  Result<std::vector<CostTransaction>, CommerceError> consume_fifo(ConsumeCostLayers input) const override;
  Result<std::vector<CostTransaction>, CommerceError> consume_lifo(ConsumeCostLayers input) const override;
  Result<Decimal, CommerceError> get_remaining_layer_quantity(const std::string& sku) const override;
  Result<CostTransaction, CommerceError> record_cost_transaction(RecordCostTransaction input) const override;
  Result<std::vector<CostTransaction>, CommerceError> list_cost_transactions(
      CostTransactionFilter filter) const override;

  Result<CostVariance, CommerceError> record_variance(RecordCostVariance input) const override;
  Result<std::vector<CostVariance>, CommerceError> list_variances(CostVarianceFilter filter) const override;
  Result<Decimal, CommerceError> get_total_variance(const Instant& from, const Instant& to) const override;
  Result<CostAdjustment, CommerceError> create_adjustment(CreateCostAdjustment input) const override;
  Result<std::optional<CostAdjustment>, CommerceError> get_adjustment(const Uuid& id) const override;
  Result<std::vector<CostAdjustment>, CommerceError> list_adjustments(CostAdjustmentFilter filter) const override;
  Result<CostAdjustment, CommerceError> approve_adjustment(const Uuid& id,
                                                           const std::string& approved_by) const override;
  Result<CostAdjustment, CommerceError> apply_adjustment(const Uuid& id) const override;
  Result<CostAdjustment, CommerceError> reject_adjustment(const Uuid& id) const override;

  Result<CostRollup, CommerceError> roll_up_cost(const std::string& sku,
                                                 const std::optional<Uuid>& bom_id) const override;
  Result<std::optional<CostRollup>, CommerceError> get_latest_rollup(const std::string& sku) const override;
  Result<InventoryValuation, CommerceError> get_inventory_valuation(CostMethod cost_method) const override;
  Result<std::optional<SkuCostSummary>, CommerceError> get_sku_cost_summary(const std::string& sku) const override;
  Result<Decimal, CommerceError> get_total_inventory_value() const override;

 private:
  Result<std::vector<CostTransaction>, CommerceError> consume(ConsumeCostLayers input, bool newest_first) const;

  storage::DbPool pool_;
};

}  // namespace kestrune::cost_accounting
