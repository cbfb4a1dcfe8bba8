/*
 * Turns the current row of a SQLite statement into one cost accounting record, with a separate
 * function for each record kind. Each function fills a local struct column by column through
 * KR_ASSIGN, so the first column that cannot be read ends the function with that error and no
 * half-filled record gets out. Columns are found by index, which ties each function to the
 * matching column list in the header. The functions keep no state and do not step the statement;
 * query helpers such as storage::select_rows take them as callbacks and collect the records.
 */
#include "engine/domains/cost_accounting/rows.hpp"

#include <optional>
#include <string>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::cost_accounting {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

}  // namespace

Result<ItemCost, SqliteAccessError> read_item_cost_row(const Statement& row) {
  // A label handed to the storage helpers together with the column name. It takes no part in
  // finding the value, which goes by index alone, so a wrong index would read another column under
  // this name.
  constexpr std::string_view r = "item_cost";
  ItemCost c;
  KR_ASSIGN(c.id, storage::uuid_at(row, 0, r, "id"));
  KR_ASSIGN(c.sku, row.get_text(1));
  // The stored text becomes an enum through parse_cost_method, so the texts that cost_method_text
  // writes have to stay ones that this parser accepts.
  KR_ASSIGN(c.cost_method, storage::enum_at(row, 2, kCostMethodTypePath, r, "cost_method", parse_cost_method));
  KR_ASSIGN(c.standard_cost, storage::decimal_at(row, 3, r, "standard_cost"));
  KR_ASSIGN(c.average_cost, storage::decimal_at(row, 4, r, "average_cost"));
  KR_ASSIGN(c.last_cost, storage::decimal_at(row, 5, r, "last_cost"));
  KR_ASSIGN(c.material_cost, storage::decimal_at(row, 6, r, "material_cost"));
  KR_ASSIGN(c.labor_cost, storage::decimal_at(row, 7, r, "labor_cost"));
  KR_ASSIGN(c.overhead_cost, storage::decimal_at(row, 8, r, "overhead_cost"));
  KR_ASSIGN(c.currency, storage::row_get_currency_code_by_index(row, 9));
  KR_ASSIGN(c.effective_date, storage::instant_at(row, 10, r, "effective_date"));
  KR_ASSIGN(c.created_at, storage::instant_at(row, 11, r, "created_at"));
  KR_ASSIGN(c.updated_at, storage::instant_at(row, 12, r, "updated_at"));
  return c;
}

// Expects the twelve columns of kCostLayerColumns, indexes 0 to 11.
Result<CostLayer, SqliteAccessError> read_cost_layer_row(const Statement& row) {
  constexpr std::string_view r = "cost_layer";
  CostLayer l;
  KR_ASSIGN(l.id, storage::uuid_at(row, 0, r, "id"));
  KR_ASSIGN(l.sku, row.get_text(1));
  KR_ASSIGN(l.layer_date, storage::instant_at(row, 2, r, "layer_date"));
  KR_ASSIGN(l.quantity, storage::decimal_at(row, 3, r, "quantity"));
  KR_ASSIGN(l.remaining_quantity, storage::decimal_at(row, 4, r, "remaining_quantity"));
  KR_ASSIGN(l.unit_cost, storage::decimal_at(row, 5, r, "unit_cost"));
  // Taken as stored, not recomputed from quantity and unit_cost, so a mismatch between the columns
  // passes through unnoticed here.
  KR_ASSIGN(l.total_cost, storage::decimal_at(row, 6, r, "total_cost"));
  KR_ASSIGN(l.source_type,
            storage::enum_at(row, 7, kCostLayerSourceTypePath, r, "source_type", parse_cost_layer_source));
  // This column and the next two go through the optional readers, so a layer without a source id,
  // lot or location still yields a record.
  KR_ASSIGN(l.source_id, storage::optional_uuid_at(row, 8, r, "source_id"));
  KR_ASSIGN(l.lot_id, storage::optional_uuid_at(row, 9, r, "lot_id"));
  KR_ASSIGN(l.location_id, storage::row_get_optional_i32_by_index(row, 10));
  KR_ASSIGN(l.created_at, storage::instant_at(row, 11, r, "created_at"));
  return l;
}

Result<CostTransaction, SqliteAccessError> read_cost_transaction_row(const Statement& row) {
  constexpr std::string_view r = "cost_transaction";
  CostTransaction t;
  KR_ASSIGN(t.id, storage::uuid_at(row, 0, r, "id"));
  KR_ASSIGN(t.sku, row.get_text(1));
  KR_ASSIGN(t.transaction_type,
            storage::enum_at(row, 2, kCostTransactionTypeTypePath, r, "transaction_type", parse_cost_transaction_type));
  KR_ASSIGN(t.quantity, storage::decimal_at(row, 3, r, "quantity"));
  KR_ASSIGN(t.unit_cost, storage::decimal_at(row, 4, r, "unit_cost"));
  KR_ASSIGN(t.total_cost, storage::decimal_at(row, 5, r, "total_cost"));
  // The layer, the reference pair and the notes are optional. The pair is read as two independent
  // columns, so nothing here makes sure that a type comes with an id.
  KR_ASSIGN(t.layer_id, storage::optional_uuid_at(row, 6, r, "layer_id"));
  KR_ASSIGN(t.reference_type, row.get_optional_text(7));
  KR_ASSIGN(t.reference_id, storage::optional_uuid_at(row, 8, r, "reference_id"));
  KR_ASSIGN(t.notes, row.get_optional_text(9));
  KR_ASSIGN(t.created_at, storage::instant_at(row, 10, r, "created_at"));
  return t;
}

// Expects the fourteen columns of kCostVarianceColumns, indexes 0 to 13; record_variance writes
// the same columns in the same order.
Result<CostVariance, SqliteAccessError> read_cost_variance_row(const Statement& row) {
  constexpr std::string_view r = "cost_variance";
  CostVariance v;
  KR_ASSIGN(v.id, storage::uuid_at(row, 0, r, "id"));
  KR_ASSIGN(v.sku, row.get_text(1));
  KR_ASSIGN(v.variance_type,
            storage::enum_at(row, 2, kVarianceTypeTypePath, r, "variance_type", parse_variance_type));
  KR_ASSIGN(v.variance_date, storage::instant_at(row, 3, r, "variance_date"));
  KR_ASSIGN(v.standard_cost, storage::decimal_at(row, 4, r, "standard_cost"));
  KR_ASSIGN(v.actual_cost, storage::decimal_at(row, 5, r, "actual_cost"));
  KR_ASSIGN(v.variance_amount, storage::decimal_at(row, 6, r, "variance_amount"));
  // Holds a percentage and not a ratio: record_variance multiplies by 100, so 2.5 over a standard
  // cost of 10 is stored as 25.
  KR_ASSIGN(v.variance_percent, storage::decimal_at(row, 7, r, "variance_percent"));
  KR_ASSIGN(v.quantity, storage::decimal_at(row, 8, r, "quantity"));
  KR_ASSIGN(v.total_variance, storage::decimal_at(row, 9, r, "total_variance"));
  KR_ASSIGN(v.reference_type, row.get_optional_text(10));
  KR_ASSIGN(v.reference_id, storage::optional_uuid_at(row, 11, r, "reference_id"));
  KR_ASSIGN(v.notes, row.get_optional_text(12));
  KR_ASSIGN(v.created_at, storage::instant_at(row, 13, r, "created_at"));
  return v;
}

Result<CostAdjustment, SqliteAccessError> read_cost_adjustment_row(const Statement& row) {
  constexpr std::string_view r = "cost_adjustment";
  CostAdjustment a;
  KR_ASSIGN(a.id, storage::uuid_at(row, 0, r, "id"));
  KR_ASSIGN(a.adjustment_number, row.get_text(1));
  // The sku sits at index 2 in this record, since adjustment_number comes before it; the other
  // readers find it at 1.
  KR_ASSIGN(a.sku, row.get_text(2));
  KR_ASSIGN(a.adjustment_type,
            storage::enum_at(row, 3, kCostAdjustmentTypeTypePath, r, "adjustment_type", parse_cost_adjustment_type));
  KR_ASSIGN(a.previous_cost, storage::decimal_at(row, 4, r, "previous_cost"));
  KR_ASSIGN(a.new_cost, storage::decimal_at(row, 5, r, "new_cost"));
  KR_ASSIGN(a.adjustment_amount, storage::decimal_at(row, 6, r, "adjustment_amount"));
  KR_ASSIGN(a.reason, row.get_text(7));
  // Approver and approval time are optional because create_adjustment inserts neither;
  // approve_adjustment fills both in one UPDATE.
  KR_ASSIGN(a.approved_by, row.get_optional_text(8));
  KR_ASSIGN(a.approved_at, storage::optional_instant_at(row, 9, r, "approved_at"));
  // move_adjustment judges transitions on this value, so each status text written by an UPDATE has
  // to parse back here.
  KR_ASSIGN(a.status,
            storage::enum_at(row, 10, kCostAdjustmentStatusTypePath, r, "status", parse_cost_adjustment_status));
  KR_ASSIGN(a.created_by, row.get_optional_text(11));
  KR_ASSIGN(a.created_at, storage::instant_at(row, 12, r, "created_at"));
  return a;
}

Result<CostRollup, SqliteAccessError> read_cost_rollup_row(const Statement& row) {
  constexpr std::string_view r = "cost_rollup";
  CostRollup u;
  KR_ASSIGN(u.id, storage::uuid_at(row, 0, r, "id"));
  KR_ASSIGN(u.sku, row.get_text(1));
  KR_ASSIGN(u.bom_id, storage::optional_uuid_at(row, 2, r, "bom_id"));
  KR_ASSIGN(u.rollup_date, storage::instant_at(row, 3, r, "rollup_date"));
  KR_ASSIGN(u.material_cost, storage::decimal_at(row, 4, r, "material_cost"));
  KR_ASSIGN(u.labor_cost, storage::decimal_at(row, 5, r, "labor_cost"));
  KR_ASSIGN(u.overhead_cost, storage::decimal_at(row, 6, r, "overhead_cost"));
  // The total, the previous cost and the change come straight from their columns; no sum or
  // difference is worked out or checked while reading.
  KR_ASSIGN(u.total_cost, storage::decimal_at(row, 7, r, "total_cost"));
  KR_ASSIGN(u.previous_cost, storage::decimal_at(row, 8, r, "previous_cost"));
  KR_ASSIGN(u.cost_change, storage::decimal_at(row, 9, r, "cost_change"));
  KR_ASSIGN(u.created_at, storage::instant_at(row, 10, r, "created_at"));
  return u;
}

}  // namespace kestrune::cost_accounting
