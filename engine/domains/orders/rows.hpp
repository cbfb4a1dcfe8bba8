// Stored orders and order lines back into records. Every reader of orders
// (lookups, updates, shipping, listing, batches, the kernel's order commands)
// maps rows here, so a malformed stored value reads the same everywhere:
// "Database error: Conversion error from type Text at index: 0, Invalid ...".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/domains/orders/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::orders {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

inline constexpr std::string_view kSelectOrderById = "SELECT * FROM orders WHERE id = ?";
inline constexpr std::string_view kSelectOrderByNumber = "SELECT * FROM orders WHERE order_number = ?";
// The twelve line columns, in the order every line query selects them.
inline constexpr std::string_view kOrderItemColumns =
    "id, order_id, product_id, variant_id, sku, name, quantity, shipped_quantity, unit_price, "
    "discount, tax_amount, total";
// Order ids per IN list when lines are loaded for many orders.
inline constexpr std::size_t kItemLoadChunk = 500;

// Where the columns of an order row stand in a "SELECT *" result; found once
// per statement.
struct OrderColumns {
  int shipping_address, billing_address, id, order_number, customer_id, status, order_date,
      total_amount, currency, payment_status, fulfillment_status, payment_method, shipping_method,
      tracking_number, notes, version, created_at, updated_at;
  static Result<OrderColumns, SqliteAccessError> resolve(const Statement& statement);
};

// The order of the current row, lines empty. Columns are read in a fixed
// order and the first malformed one is reported.
Result<Order, SqliteAccessError> map_order_row(const Statement& row, const OrderColumns& columns);
// A line selected with kOrderItemColumns (by position). A variant text that
// is not a UUID reads as no variant.
Result<OrderItem, SqliteAccessError> map_order_item_row(const Statement& row);

// Row-parse texts of the three status columns.
Result<OrderStatus, SqliteAccessError> parse_order_status_column(std::string_view value);
Result<PaymentStatus, SqliteAccessError> parse_payment_status_column(std::string_view value);
Result<FulfillmentStatus, SqliteAccessError> parse_fulfillment_status_column(std::string_view value);

// NULL or the empty text: no address; otherwise the JSON address or the
// "Invalid JSON for <record>.<column>: '<first 50 bytes>...' - <reason>" failure.
Result<std::optional<Address>, SqliteAccessError> parse_optional_address_json(
    const std::optional<std::string_view>& value, std::string_view record, std::string_view column);

// The order of the first row of `sql` (one text parameter), lines empty; the
// no-row failure when there is none.
Result<Order, SqliteAccessError> query_order_row(Connection& connection, std::string_view sql,
                                                 std::string_view param);
// The order's lines in storage order.
Result<std::vector<OrderItem>, SqliteAccessError> load_order_items(Connection& connection,
                                                                   const Uuid& order_id);
// Lines of many orders, grouped by order id; one query per 500 ids.
Result<std::unordered_map<Uuid, std::vector<OrderItem>>, SqliteAccessError> load_items_for_orders(
    Connection& connection, const std::vector<Uuid>& order_ids);
// Gives every order its lines from `grouped` (an empty list when it has none).
void attach_items(std::vector<Order>& orders, std::unordered_map<Uuid, std::vector<OrderItem>>& grouped);

// The order and its lines, none when no row has the id.
Result<std::optional<Order>, SqliteAccessError> find_order(Connection& connection, const Uuid& id);

}  // namespace kestrune::orders
