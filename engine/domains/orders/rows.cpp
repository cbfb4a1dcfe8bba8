// Row mapping of orders and order lines.
#include "engine/domains/orders/rows.hpp"

#include "engine/core/json.hpp"
#include "engine/domains/orders/json_forms.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"

namespace kestrune::orders {

namespace {

// Turns rows of orders and order_items into Order and OrderItem values and holds the queries that
// load them. Order rows are read through column indexes resolved by name, item rows by fixed
// position. An order row maps to an Order without lines, which are added afterwards: find_order
// does so for a single order, while load_items_for_orders followed by attach_items serves many. A
// failed read or parse stops the load, except that an unreadable variant id is dropped.
constexpr std::string_view kRecord = "order";
constexpr std::string_view kItemRecord = "order_item";

}  // namespace

// Does the lookup by name once, so that a caller reading many rows can reuse the indexes for each.
// They hold only for statements with the same column layout as the one given.
Result<OrderColumns, SqliteAccessError> OrderColumns::resolve(const Statement& statement) {
  OrderColumns c{};
  KR_TRY(storage::resolve_columns(
      statement, {{"id", &c.id}, {"order_number", &c.order_number}, {"customer_id", &c.customer_id},
                  {"status", &c.status}, {"order_date", &c.order_date}, {"total_amount", &c.total_amount},
                  {"currency", &c.currency}, {"payment_status", &c.payment_status},
                  {"fulfillment_status", &c.fulfillment_status}, {"payment_method", &c.payment_method},
                  {"shipping_method", &c.shipping_method}, {"tracking_number", &c.tracking_number},
                  {"notes", &c.notes}, {"shipping_address", &c.shipping_address},
                  {"billing_address", &c.billing_address}, {"created_at", &c.created_at},
                  {"updated_at", &c.updated_at}, {"version", &c.version}}));
  return c;
}

// Text that matches no known status is an error naming the column and the value, not a fallback to
// some default. The two parsers below treat their columns the same way.
Result<OrderStatus, SqliteAccessError> parse_order_status_column(std::string_view value) {
  if (auto s = parse_order_status(value)) return *s;
  return Err(storage::no_matching_variant(kOrderStatusTypePath, "order", "status", value));
}

Result<PaymentStatus, SqliteAccessError> parse_payment_status_column(std::string_view value) {
  if (auto s = parse_payment_status(value)) return *s;
  return Err(storage::no_matching_variant(kPaymentStatusTypePath, "order", "payment_status", value));
}

Result<FulfillmentStatus, SqliteAccessError> parse_fulfillment_status_column(std::string_view value) {
  if (auto s = parse_fulfillment_status(value)) return *s;
  return Err(storage::no_matching_variant(kFulfillmentStatusTypePath, "order", "fulfillment_status", value));
}

// Null and empty text both mean that there is no address. Other text must parse as an address, or
// the whole row fails.
Result<std::optional<Address>, SqliteAccessError> parse_optional_address_json(
    const std::optional<std::string_view>& value, std::string_view record, std::string_view column) {
  if (!value || value->empty()) return std::optional<Address>();
  // Rewraps the JSON error as a row failure that names the record and column, so a bad billing
  // address can be told from a bad shipping address.
  auto fail = [&](const json::JsonError& error) {
    return storage::row_parse_failure(storage::json_row_parse_message(*value, record, column, error.message()));
  };
  auto address = parse_address_json(*value);
  if (!address.ok()) return Err(fail(address.error()));
  return std::optional<Address>(std::move(address).value());
}

// The text views point into the current row and are parsed before the function returns, while
// plain strings are copied, so the Order stays usable after the statement moves on. Addresses are
// read first, so their errors are reported ahead of those in other columns. The items are left
// empty.
Result<Order, SqliteAccessError> map_order_row(const Statement& row, const OrderColumns& c) {
  Order order;
  KR_ASSIGN(auto shipping, row.get_optional_text_view(c.shipping_address));
  KR_ASSIGN(order.shipping_address, parse_optional_address_json(shipping, kRecord, "shipping_address"));
  KR_ASSIGN(auto billing, row.get_optional_text_view(c.billing_address));
  KR_ASSIGN(order.billing_address, parse_optional_address_json(billing, kRecord, "billing_address"));
  KR_ASSIGN(std::string_view id, row.get_text_view(c.id));
  KR_ASSIGN(order.id, storage::parse_uuid_sql(id, kRecord, "id"));
  KR_ASSIGN(order.order_number, row.get_text(c.order_number));
  KR_ASSIGN(std::string_view customer, row.get_text_view(c.customer_id));
  KR_ASSIGN(order.customer_id, storage::parse_uuid_sql(customer, kRecord, "customer_id"));
  KR_ASSIGN(std::string_view status, row.get_text_view(c.status));
  KR_ASSIGN(order.status, parse_order_status_column(status));
  KR_ASSIGN(std::string_view order_date, row.get_text_view(c.order_date));
  KR_ASSIGN(order.order_date, storage::parse_datetime_sql(order_date, kRecord, "order_date"));
  KR_ASSIGN(std::string_view total, row.get_text_view(c.total_amount));
  KR_ASSIGN(order.total_amount, storage::parse_decimal_sql(total, kRecord, "total_amount"));
  KR_ASSIGN(order.currency, storage::row_get_currency_code_by_index(row, c.currency));
  KR_ASSIGN(std::string_view payment, row.get_text_view(c.payment_status));
  KR_ASSIGN(order.payment_status, parse_payment_status_column(payment));
  KR_ASSIGN(std::string_view fulfillment, row.get_text_view(c.fulfillment_status));
  KR_ASSIGN(order.fulfillment_status, parse_fulfillment_status_column(fulfillment));
  KR_ASSIGN(order.payment_method, row.get_optional_text(c.payment_method));
  KR_ASSIGN(order.shipping_method, row.get_optional_text(c.shipping_method));
  KR_ASSIGN(order.tracking_number, row.get_optional_text(c.tracking_number));
  KR_ASSIGN(order.notes, row.get_optional_text(c.notes));
  // A null version reads as 1, so the order still has a number for version checks.
  KR_ASSIGN(std::optional<std::int32_t> version, row.get_optional_i32(c.version));
  order.version = version.value_or(1);
  KR_ASSIGN(std::string_view created, row.get_text_view(c.created_at));
  KR_ASSIGN(order.created_at, storage::parse_datetime_sql(created, kRecord, "created_at"));
  KR_ASSIGN(std::string_view updated, row.get_text_view(c.updated_at));
  KR_ASSIGN(order.updated_at, storage::parse_datetime_sql(updated, kRecord, "updated_at"));
  return order;
}

// Reads columns 0 to 11 by position, so the query must select kOrderItemColumns in exactly that
// order. Changing that list means changing the indexes here too; a swap of two text columns such
// as sku and name would raise no error.
Result<OrderItem, SqliteAccessError> map_order_item_row(const Statement& row) {
  OrderItem item;
  KR_ASSIGN(std::string_view id, row.get_text_view(0));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id, kItemRecord, "id"));
  KR_ASSIGN(std::string_view order_id, row.get_text_view(1));
  KR_ASSIGN(item.order_id, storage::parse_uuid_sql(order_id, kItemRecord, "order_id"));
  KR_ASSIGN(std::string_view product_id, row.get_text_view(2));
  KR_ASSIGN(item.product_id, storage::parse_uuid_sql(product_id, kItemRecord, "product_id"));
  // The variant is the one id that may be bad without failing the row: null or unparsable text
  // leaves variant_id unset.
  KR_ASSIGN(std::optional<std::string_view> variant, row.get_optional_text_view(3));
  if (variant) {
    auto parsed = Uuid::parse(*variant);
    if (parsed.ok()) item.variant_id = parsed.value();
  }
  KR_ASSIGN(item.sku, row.get_text(4));
  KR_ASSIGN(item.name, row.get_text(5));
  KR_ASSIGN(item.quantity, row.get_i32(6));
  KR_ASSIGN(item.shipped_quantity, row.get_i32(7));
  KR_ASSIGN(std::string_view unit_price, row.get_text_view(8));
  KR_ASSIGN(item.unit_price, storage::parse_decimal_sql(unit_price, kItemRecord, "unit_price"));
  KR_ASSIGN(std::string_view discount, row.get_text_view(9));
  KR_ASSIGN(item.discount, storage::parse_decimal_sql(discount, kItemRecord, "discount"));
  KR_ASSIGN(std::string_view tax, row.get_text_view(10));
  KR_ASSIGN(item.tax_amount, storage::parse_decimal_sql(tax, kItemRecord, "tax_amount"));
  KR_ASSIGN(std::string_view total, row.get_text_view(11));
  KR_ASSIGN(item.total, storage::parse_decimal_sql(total, kItemRecord, "total"));
  return item;
}

// Expects SQL with a single text parameter and maps just the first row. The result has no lines,
// and a missing row comes back as the no-row error, which find_order relies on.
Result<Order, SqliteAccessError> query_order_row(Connection& connection, std::string_view sql,
                                                 std::string_view param) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  KR_ASSIGN(bool has_row, storage::query_with_one_text_param(select, param));
  if (!has_row) return Err(SqliteAccessError::no_row());
  // Resolved after the step, while the statement stands on the row that is mapped next.
  KR_ASSIGN(OrderColumns columns, OrderColumns::resolve(select));
  return map_order_row(select, columns);
}

Result<std::vector<OrderItem>, SqliteAccessError> load_order_items(Connection& connection,
                                                                   const Uuid& order_id) {
  // Built once and then reused, so each call hands the statement cache the same text. There is no
  // ORDER BY, so callers can't count on a sequence of lines.
  static const std::string sql =
      "SELECT " + std::string(kOrderItemColumns) + " FROM order_items WHERE order_id = ?";
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, order_id.to_string());
  std::vector<OrderItem> items;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(OrderItem item, map_order_item_row(select));
    items.push_back(std::move(item));
  }
  return items;
}

// Groups the lines of many orders with one query per chunk of ids. An order without lines gets no
// entry, and an empty id list runs no query. The ids should be distinct: one repeated in two
// chunks would have its lines added twice.
Result<std::unordered_map<Uuid, std::vector<OrderItem>>, SqliteAccessError> load_items_for_orders(
    Connection& connection, const std::vector<Uuid>& order_ids) {
  std::unordered_map<Uuid, std::vector<OrderItem>> grouped;
  grouped.reserve(order_ids.size());
  for (std::size_t start = 0; start < order_ids.size(); start += kItemLoadChunk) {
    // The last chunk may be shorter, so the placeholder count is worked out per chunk and must
    // equal the number of ids bound below.
    const std::size_t end = std::min(order_ids.size(), start + kItemLoadChunk);
    std::string sql = "SELECT " + std::string(kOrderItemColumns) + " FROM order_items WHERE order_id IN (";
    sql += storage::placeholders(end - start);
    sql += ")";
    KR_ASSIGN(Statement select, connection.prepare(sql));
    for (std::size_t i = start; i < end; ++i)
      select.bind_text(static_cast<int>(i - start + 1), order_ids[i].to_string());
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(OrderItem item, map_order_item_row(select));
      // The key is copied out first so that the map lookup does not depend on an item that is
      // being moved.
      Uuid key = item.order_id;
      grouped[key].push_back(std::move(item));
    }
  }
  return grouped;
}

// Moves the lists out instead of copying them, so grouped can be used only once. Orders with no
// entry keep the items they had, which is an empty list when they come fresh from map_order_row.
void attach_items(std::vector<Order>& orders, std::unordered_map<Uuid, std::vector<OrderItem>>& grouped) {
  for (Order& order : orders) {
    auto found = grouped.find(order.id);
    if (found != grouped.end()) order.items = std::move(found->second);
  }
}

Result<std::optional<Order>, SqliteAccessError> find_order(Connection& connection, const Uuid& id) {
  auto order = query_order_row(connection, kSelectOrderById, id.to_string());
  if (!order.ok()) {
    // A missing order is a normal answer here, so the no-row error becomes an empty optional.
    // Other errors are passed on unchanged.
    if (order.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Order>();
    return Err(std::move(order).error());
  }
  // If loading the lines fails, the call fails as a whole; an order is not returned with its lines
  // missing.
  KR_ASSIGN(order.value().items, load_order_items(connection, id));
  return std::optional<Order>(std::move(order).value());
}

}  // namespace kestrune::orders
