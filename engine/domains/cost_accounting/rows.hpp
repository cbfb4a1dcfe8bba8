// Row readers of cost accounting, each on a SELECT of the table's columns in
// table order (the column lists below), read by position.
#pragma once

#include <string_view>

#include "engine/core/result.hpp"
#include "engine/domains/cost_accounting/model.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::cost_accounting {

// List and reader have to change together. A column added after last_cost, at index 5, would move
// material_cost from 6 to 7 and shift all that follow, and two decimal columns that trade places
// would still read without an error.
inline constexpr std::string_view kItemCostColumns =
    "id, sku, cost_method, standard_cost, average_cost, last_cost, material_cost, labor_cost, overhead_cost, "
    "currency, effective_date, created_at, updated_at";
inline constexpr std::string_view kCostLayerColumns =
    "id, sku, layer_date, quantity, remaining_quantity, unit_cost, total_cost, source_type, source_id, lot_id, "
    "location_id, created_at";
inline constexpr std::string_view kCostTransactionColumns =
    "id, sku, transaction_type, quantity, unit_cost, total_cost, layer_id, reference_type, reference_id, notes, "
    "created_at";
// The INSERT in record_variance spells out these names itself, so a new column has to be added
// there as well as here and in the reader.
inline constexpr std::string_view kCostVarianceColumns =
    "id, sku, variance_type, variance_date, standard_cost, actual_cost, variance_amount, variance_percent, "
    "quantity, total_variance, reference_type, reference_id, notes, created_at";
// create_adjustment inserts a subset of these columns, leaving out approved_by and approved_at.
inline constexpr std::string_view kCostAdjustmentColumns =
    "id, adjustment_number, sku, adjustment_type, previous_cost, new_cost, adjustment_amount, reason, "
    "approved_by, approved_at, status, created_by, created_at";
inline constexpr std::string_view kCostRollupColumns =
    "id, sku, bom_id, rollup_date, material_cost, labor_cost, overhead_cost, total_cost, previous_cost, "
    "cost_change, created_at";

// The readers share one shape, a const Statement in and a Result out, which lets them be passed by
// name to select_rows, query_rows and query_optional_row.
Result<ItemCost, storage::SqliteAccessError> read_item_cost_row(const storage::Statement& row);
Result<CostLayer, storage::SqliteAccessError> read_cost_layer_row(const storage::Statement& row);
Result<CostTransaction, storage::SqliteAccessError> read_cost_transaction_row(const storage::Statement& row);
Result<CostVariance, storage::SqliteAccessError> read_cost_variance_row(const storage::Statement& row);
Result<CostAdjustment, storage::SqliteAccessError> read_cost_adjustment_row(const storage::Statement& row);
Result<CostRollup, storage::SqliteAccessError> read_cost_rollup_row(const storage::Statement& row);

}  // namespace kestrune::cost_accounting
