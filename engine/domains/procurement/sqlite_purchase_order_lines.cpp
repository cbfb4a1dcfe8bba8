// SQLite purchase orders: single lines added, replaced and removed after the
// order was created, each with the order's totals in the same transaction,
// and the lines of an order (what payables matches bills against).
#include <utility>

#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/purchase_order_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::Statement;

// Seventeen plain marks bound by position, so the value list in add_item must keep exactly this
// column order.
constexpr std::string_view kInsertLine =
    "INSERT INTO purchase_order_items (id, purchase_order_id, product_id, sku, name,\n"
    "    supplier_sku, quantity_ordered, quantity_received, unit_of_measure, unit_cost,\n"
    "    line_total, tax_amount, discount_amount, expected_date, notes, created_at, updated_at)\n"
    "    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Product, unit of measure and received quantity are not in the list, so replacing a line leaves
// them as stored, whatever the input holds. The optional fields are written without COALESCE: an
// absent supplier SKU, date or note clears the stored one.
constexpr std::string_view kUpdateLine =
    "UPDATE purchase_order_items SET sku = ?, name = ?, supplier_sku = ?,\n"
    "    quantity_ordered = ?, unit_cost = ?, line_total = ?, tax_amount = ?,\n"
    "    discount_amount = ?, expected_date = ?, notes = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectLine = "SELECT * FROM purchase_order_items WHERE id = ?";
constexpr std::string_view kSelectLineOrder = "SELECT purchase_order_id FROM purchase_order_items WHERE id = ?";

// Decimals travel as text, which keeps them exact where a floating-point column value would not.
SqlParam decimal_param(const Decimal& value) { return SqlParam(value.to_string()); }
SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return SqlParam(value->to_rfc3339());
  return SqlParam(nullptr);
}

// Reads a line back after its write, inside the same transaction, so that the caller gets the
// stored row and not an echo of the input.
Result<PurchaseOrderItem, SqliteAccessError> select_purchase_order_item_row(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelectLine));
  select.bind_text(1, id.to_string());
  return storage::single_row<PurchaseOrderItem>(select, map_purchase_order_item_row);
}

// The order a line belongs to; NotFound (the no-row failure) without the line.
Result<Uuid, SqliteAccessError> order_of_line(Connection& c, const Uuid& item_id) {
  std::string order_text;
  {
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectLineOrder));
    select.bind_text(1, item_id.to_string());
    KR_ASSIGN(bool found, select.step());
    if (!found) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(order_text, select.get_text(0));
  }
  // A stored order id that is no UUID is reported with its record and column, unlike a missing
  // line, which is the no-row failure above.
  auto order_id = storage::parse_uuid_field(order_text, "purchase_order_item", "purchase_order_id");
  if (!order_id.ok()) return Err(boxed(std::move(order_id).error()));
  return order_id.value();
}

}  // namespace

Result<PurchaseOrderItem, CommerceError> SqlitePurchaseOrderRepository::add_item(const Uuid& order_id,
                                                                                 CreatePurchaseOrderItem item) const {
  // Insert, totals and read-back share one transaction: if the totals cannot be recomputed, the
  // new line is not kept either.
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<PurchaseOrderItem, SqliteAccessError> {
    const Uuid id = Uuid::new_v4();
    const std::string now = Instant::now().to_rfc3339();
    // Worked out before the insert, so an amount that cannot be computed ends the operation with
    // nothing written.
    KR_ASSIGN(Decimal line_total, line_total_of(item));
    // A new line starts with "0" received, and absent tax and discount are stored as zero, not
    // null, so later sums find a number. Both timestamps take the same instant.
    KR_TRY(storage::run_statement(
        c, kInsertLine,
        {id.to_string(), order_id.to_string(), storage::optional_uuid_param(item.product_id), item.sku, item.name,
         storage::optional_text_param(item.supplier_sku), decimal_param(item.quantity), std::string("0"),
         storage::optional_text_param(item.unit_of_measure), decimal_param(item.unit_cost),
         decimal_param(line_total), decimal_param(item.tax_amount.value_or(Decimal())),
         decimal_param(item.discount_amount.value_or(Decimal())), optional_instant_param(item.expected_date),
         storage::optional_text_param(item.notes), now, now}));
    // Has to come after the insert, since the order's totals must include the new line.
    KR_TRY(recalculate_purchase_order_totals(c, order_id));
    return select_purchase_order_item_row(c, id);
  });
}

Result<PurchaseOrderItem, CommerceError> SqlitePurchaseOrderRepository::update_item(
    const Uuid& item_id, CreatePurchaseOrderItem item) const {
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<PurchaseOrderItem, SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(Decimal line_total, line_total_of(item));
    // The caller passes only the line id, so the order whose totals change is looked up here. It
    // also catches an unknown line: the UPDATE alone would match no row and not count as an error.
    KR_ASSIGN(Uuid order_id, order_of_line(c, item_id));
    KR_TRY(storage::run_statement(
        c, kUpdateLine,
        {item.sku, item.name, storage::optional_text_param(item.supplier_sku), decimal_param(item.quantity),
         decimal_param(item.unit_cost), decimal_param(line_total),
         decimal_param(item.tax_amount.value_or(Decimal())),
         decimal_param(item.discount_amount.value_or(Decimal())), optional_instant_param(item.expected_date),
         storage::optional_text_param(item.notes), now, item_id.to_string()}));
    // The old amounts are already overwritten at this point, so the totals come from the order's
    // lines as they now stand.
    KR_TRY(recalculate_purchase_order_totals(c, order_id));
    return select_purchase_order_item_row(c, item_id);
  });
}

Status<CommerceError> SqlitePurchaseOrderRepository::delete_item(const Uuid& item_id) const {
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // Must run before the delete: afterwards no row is left that tells which order the line
    // belonged to.
    KR_ASSIGN(Uuid order_id, order_of_line(c, item_id));
    KR_TRY(storage::run_statement(c, "DELETE FROM purchase_order_items WHERE id = ?", {item_id.to_string()}));
    // The status of the recomputation is the result of the whole body, so its failure also brings
    // the deleted line back.
    return recalculate_purchase_order_totals(c, order_id);
  });
}

Result<std::vector<PurchaseOrderItem>, CommerceError> SqlitePurchaseOrderRepository::get_items(
    const Uuid& order_id) const {
  // A single read on a pooled connection, with no transaction and no write lock.
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return load_purchase_order_items(c, order_id); });
}

}  // namespace kestrune::procurement
