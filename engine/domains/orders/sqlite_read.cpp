// Order reads: single lookups, the filtered list with keyset paging, the
// count and the batch read. All read outside any transaction.
#include <string>
#include <vector>

#include "engine/domains/orders/rows.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::orders {

namespace {

using storage::get_pooled_connection;
using storage::map_sqlite_error;
using storage::PooledConnection;

// The filter's conditions shared by list and count, in their fixed order.
void append_filter(const OrderFilter& filter, storage::StatementBuilder& q) {
  // Each field that is set adds one condition and its value, and an unset one adds nothing, so an
  // empty filter leaves only WHERE 1=1 and matches every order.
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(order_status_text(*filter.status)));
  if (filter.payment_status) q.equal("payment_status", std::string(payment_status_text(*filter.payment_status)));
  if (filter.fulfillment_status) q.equal("fulfillment_status", std::string(fulfillment_status_text(*filter.fulfillment_status)));
  if (filter.from_date) q.at_least("order_date", filter.from_date->to_rfc3339());
  if (filter.to_date) q.at_most("order_date", filter.to_date->to_rfc3339());
}

// The orders of a started query, lines empty.
Result<std::vector<Order>, SqliteAccessError> collect_order_rows(storage::Statement& select) {
  std::vector<Order> orders;
  std::optional<OrderColumns> columns;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    // Column positions are looked up once, on the first row, and reused for the rest. An empty
    // result never looks them up.
    if (!columns) {
      KR_ASSIGN(OrderColumns resolved, OrderColumns::resolve(select));
      columns = resolved;
    }
    KR_ASSIGN(Order order, map_order_row(select, *columns));
    orders.push_back(std::move(order));
  }
  return orders;
}

// Loads the lines of all the given orders with one call and then hands them out, instead of
// running one query per order.
Result<std::vector<Order>, SqliteAccessError> with_items(Connection& connection, std::vector<Order> orders) {
  std::vector<Uuid> ids;
  ids.reserve(orders.size());
  for (const Order& order : orders) ids.push_back(order.id);
  KR_ASSIGN(auto grouped, load_items_for_orders(connection, ids));
  attach_items(orders, grouped);
  return orders;
}

// A missing order is a success with an empty optional. query_order_row reports it as NoRow, which
// is caught here, while other failures pass through map_sqlite_error and reach the caller as
// errors.
Result<std::optional<Order>, CommerceError> get_one(const storage::DbPool& pool, std::string_view sql,
                                                    std::string_view param) {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool));
  auto order = query_order_row(*connection, sql, param);
  if (!order.ok()) {
    if (order.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Order>();
    return Err(map_sqlite_error(std::move(order).error()));
  }
  // The lines are looked up by the id in the row just read, because param may be an order number.
  KR_ASSIGN(order.value().items, mapped(load_order_items(*connection, order.value().id)));
  return std::optional<Order>(std::move(order).value());
}

}  // namespace

std::unique_ptr<OrderRepository> make_sqlite_order_repository(storage::DbPool pool) {
  return std::make_unique<SqliteOrderRepository>(std::move(pool));
}

Result<std::optional<Order>, CommerceError> SqliteOrderRepository::get(const Uuid& id) const {
  return get_one(pool_, kSelectOrderById, id.to_string());
}

Result<std::optional<Order>, CommerceError> SqliteOrderRepository::get_by_number(
    const std::string& number) const {
  return get_one(pool_, kSelectOrderByNumber, number);
}

Result<std::vector<Order>, CommerceError> SqliteOrderRepository::list(OrderFilter filter) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  storage::StatementBuilder q("SELECT * FROM orders WHERE 1=1");
  append_filter(filter, q);
  if (filter.cursor) {
    // Keeps only orders that come after the cursor in the sort order below. With a cursor at date
    // D and id 5, an order dated before D passes, and so does id 4 on D, but ids 5 and 6 on D do
    // not. The date is given twice because it fills two placeholders. Both comparisons must stay
    // in step with the DESC directions of the ORDER BY.
    q.where("(order_date < ? OR (order_date = ? AND id < ?))",
            {filter.cursor->order_date, filter.cursor->order_date, filter.cursor->id});
  }
  // The id settles ties between equal dates. Without it, orders sharing a date could be repeated
  // or skipped between pages.
  q.append(" ORDER BY order_date DESC, id DESC");
  // A cursor already marks where the page starts, so a given offset is ignored with it; applying
  // both would skip further orders.
  q.page(filter.limit, filter.cursor ? std::nullopt : filter.offset);
  KR_ASSIGN(storage::Statement select, mapped(connection->prepare_cached(q.sql())));
  storage::bind_params(select, q.params());
  KR_ASSIGN(std::vector<Order> orders, mapped(collect_order_rows(select)));
  return mapped(with_items(*connection, std::move(orders)));
}

// Applies the same conditions as list but ignores cursor, limit and offset. With 120 matching
// orders it gives 120, even if list returns them in pages of 50.
Result<std::int64_t, CommerceError> SqliteOrderRepository::count(OrderFilter filter) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  storage::StatementBuilder q("SELECT COUNT(*) FROM orders WHERE 1=1");
  append_filter(filter, q);
  KR_ASSIGN(storage::Statement select, mapped(connection->prepare_cached(q.sql())));
  storage::bind_params(select, q.params());
  KR_ASSIGN(bool has_row, mapped(select.step()));
  // COUNT(*) without GROUP BY yields one row even when nothing matches, so a count of zero is
  // returned as a value and does not end here.
  if (!has_row) return Err(CommerceError::not_found());
  return mapped(select.get_i64(0));
}

// The rows come back in whatever order SQLite yields them, not in the order of ids. An id without
// an order is simply absent from the result, and an id given twice yields its order once, so
// callers must match by id and not by position.
Result<std::vector<Order>, CommerceError> SqliteOrderRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  // Returns before a connection is taken from the pool and before an IN list with nothing in it is
  // built.
  if (ids.empty()) return std::vector<Order>();
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  std::string sql = "SELECT * FROM orders WHERE id IN (";
  sql += placeholders(ids.size()) + ")";
  // The text changes with the number of ids, so this statement goes through prepare and not
  // through the statement cache used by list and count.
  KR_ASSIGN(storage::Statement select, mapped(connection->prepare(sql)));
  // SQLite numbers its parameters from 1, the vector from 0.
  for (std::size_t i = 0; i < ids.size(); ++i) select.bind_text(static_cast<int>(i + 1), ids[i].to_string());
  KR_ASSIGN(std::vector<Order> orders, mapped(collect_order_rows(select)));
  return mapped(with_items(*connection, std::move(orders)));
}

}  // namespace kestrune::orders
