// Row readers of suppliers, purchase orders and their lines, and the steps
// every purchase-order operation shares on a connection it already holds:
// reading an order with its lines, reading a status, recomputing totals,
// writing a new order and merging a header update.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/procurement/purchase_order_model.hpp"
#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

// A row of "SELECT * FROM purchase_orders" (items left empty).
Result<PurchaseOrder, storage::SqliteAccessError> map_purchase_order_row(const storage::Statement& row);
// A row of "SELECT * FROM purchase_order_items".
Result<PurchaseOrderItem, storage::SqliteAccessError> map_purchase_order_item_row(const storage::Statement& row);
// A row of "SELECT * FROM suppliers".
Result<Supplier, storage::SqliteAccessError> map_supplier_row(const storage::Statement& row);

// The order's header; no row is the access layer's no-row failure.
Result<PurchaseOrder, storage::SqliteAccessError> select_purchase_order_row(storage::Connection& connection,
                                                                           const Uuid& id);
// The order's lines in the order SQLite returns them (no ORDER BY).
Result<std::vector<PurchaseOrderItem>, storage::SqliteAccessError> load_purchase_order_items(
    storage::Connection& connection, const Uuid& order_id);
// The order with its lines, or none.
Result<std::optional<PurchaseOrder>, storage::SqliteAccessError> load_purchase_order(storage::Connection& connection,
                                                                                    const Uuid& id);
// The order with its lines; a missing one is NotFound (boxed).
Result<PurchaseOrder, storage::SqliteAccessError> require_purchase_order(storage::Connection& connection,
                                                                        const Uuid& id);
// Every row of a started purchase_orders query, each with its lines (read
// for the whole page at once).
Result<std::vector<PurchaseOrder>, storage::SqliteAccessError> read_orders_with_items(
    storage::Connection& connection, storage::Statement& statement);

// The supplier, or none.
Result<std::optional<Supplier>, storage::SqliteAccessError> read_supplier_by_id(storage::Connection& connection,
                                                                               const Uuid& id);

// The order's stored status: NotFound (boxed) without a row; a text that is
// no status is the DatabaseError "Invalid purchase_order.status '<text>':
// Unknown purchase order status: <text>" (boxed).
Result<PurchaseOrderStatus, storage::SqliteAccessError> read_purchase_order_status(storage::Connection& connection,
                                                                                  const Uuid& id);

// subtotal = sum of line_total, total = subtotal + tax + shipping - discount,
// both written with updated_at; NotFound (boxed) without the order.
Status<storage::SqliteAccessError> recalculate_purchase_order_totals(storage::Connection& connection,
                                                                     const Uuid& order_id);

// line_total = quantity x unit_cost - discount + tax, exactly, in that
// order, absent amounts as 0; an overflow is a ValidationError (boxed) with
// the decimal type's text.
Result<Decimal, storage::SqliteAccessError> line_total_of(const CreatePurchaseOrderItem& item);

// The steps of a create inside the caller's transaction: the supplier (none
// is NotFound, boxed), the header, the lines and the totals. Gives the new id.
Result<Uuid, storage::SqliteAccessError> insert_purchase_order(storage::Connection& connection,
                                                              const CreatePurchaseOrder& input);

// The steps of an update inside the caller's transaction: the stored header
// (no row is the no-row failure), the given fields over it, the totals.
Status<storage::SqliteAccessError> update_purchase_order_header(storage::Connection& connection, const Uuid& id,
                                                                const UpdatePurchaseOrder& changes);

// A core error leaving a unit body.
inline storage::SqliteAccessError boxed(CommerceError error) {
  return storage::SqliteAccessError::boxed(std::move(error));
}
// A decimal result outside the decimal range, as a unit failure.
inline Result<Decimal, storage::SqliteAccessError> checked(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(boxed(CommerceError::validation_error(std::move(value).error())));
  return std::move(value).value();
}

// One plain "BEGIN IMMEDIATE" ... "COMMIT" on one pooled connection, rolled
// back on failure; no deferral and no retry.
template <typename F>
auto run_purchase_order_transaction(const storage::DbPool& pool, F&& body)
    -> Result<storage::detail::BodyValue<F>, CommerceError> {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto result = storage::run_immediate_transaction(*connection, std::forward<F>(body));
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

using storage::placeholders;

}  // namespace kestrune::procurement
