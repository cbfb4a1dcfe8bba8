// Order batches: item by item (each input its own transaction, failures
// recorded) and all or nothing (one transaction for the whole batch).
#include "engine/domains/orders/rows.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::orders {

namespace {

// Runs `body` inside "BEGIN IMMEDIATE" ... "COMMIT" on a connection already
// held, rolling back on failure. No deferral, no retry.
template <typename F>
auto in_transaction(Connection& connection, F&& body) {
  return storage::run_immediate_transaction(connection, std::forward<F>(body));
}

// One pair of the all-or-nothing update: the status machine and refund rule,
// the requested columns, the version; a cancellation frees the order's stock.
Result<Order, SqliteAccessError> update_one_in_batch(Connection& connection, const Uuid& order_id,
                                                     const UpdateOrder& changes) {
  const Instant now = Instant::now();
  const std::string id = order_id.to_string();
  std::int32_t version = 0;
  OrderStatus status;
  PaymentStatus payment;
  {
    KR_ASSIGN(storage::Statement select,
              connection.prepare_cached("SELECT version, status, payment_status FROM orders WHERE id = ?"));
    select.bind_text(1, id);
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return boxed(CommerceError::order_not_found(id));
    KR_ASSIGN(version, select.get_i32(0));
    KR_ASSIGN(std::string status_text, select.get_text(1));
    KR_ASSIGN(std::string payment_text, select.get_text(2));
    auto s = parse_order_status(status_text);
    if (!s) {
      return boxed(CommerceError::database("Invalid " + std::string(kOrderStatusTypePath) + " for order.status: '" +
                                           status_text + "' - Matching variant not found"));
    }
    auto p = parse_payment_status(payment_text);
    if (!p) {
      return boxed(CommerceError::database("Invalid " + std::string(kPaymentStatusTypePath) +
                                           " for order.payment_status: '" + payment_text +
                                           "' - Matching variant not found"));
    }
    status = *s;
    payment = *p;
  }
  std::string sql = "UPDATE orders SET updated_at = ?";
  std::vector<std::string> params{now.to_rfc3339()};
  auto assign = [&](const char* column, std::string value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  if (changes.status && *changes.status != status && !can_transition_to(status, *changes.status)) {
    if (*changes.status == OrderStatus::Cancelled)
      return boxed(CommerceError::order_cannot_be_cancelled(std::string(order_status_text(status))));
    return boxed(CommerceError::invalid_order_status_transition(std::string(order_status_text(status)),
                                                                std::string(order_status_text(*changes.status))));
  }
  if (changes.status == OrderStatus::Refunded) {
    const PaymentStatus effective = changes.payment_status.value_or(payment);
    if (effective != PaymentStatus::Paid && effective != PaymentStatus::PartiallyPaid &&
        effective != PaymentStatus::Refunded && effective != PaymentStatus::PartiallyRefunded)
      return boxed(CommerceError::order_cannot_be_refunded(std::string(payment_status_text(effective))));
  }
  if (changes.status) assign("status", std::string(order_status_text(*changes.status)));
  if (changes.payment_status) assign("payment_status", std::string(payment_status_text(*changes.payment_status)));
  if (changes.fulfillment_status)
    assign("fulfillment_status", std::string(fulfillment_status_text(*changes.fulfillment_status)));
  if (changes.tracking_number) assign("tracking_number", *changes.tracking_number);
  if (changes.notes) assign("notes", *changes.notes);
  if (changes.shipping_address) {
    auto valid = validate_address(*changes.shipping_address, "order.shipping_address");
    if (!valid.ok()) return boxed(std::move(valid).error());
    assign("shipping_address", serialize_address_json(*changes.shipping_address));
  }
  if (changes.billing_address) {
    auto valid = validate_address(*changes.billing_address, "order.billing_address");
    if (!valid.ok()) return boxed(std::move(valid).error());
    assign("billing_address", serialize_address_json(*changes.billing_address));
  }
  sql += ", version = version + 1 WHERE id = ? AND version = ?";
  params.push_back(id);
  {
    KR_ASSIGN(storage::Statement update, connection.prepare_cached(sql));
    bind_texts(update, params);
    update.bind_int(static_cast<int>(params.size() + 1), version);
    KR_ASSIGN(std::int64_t changed, update.execute());
    if (changed == 0) return boxed(CommerceError::version_conflict("order", id, version));
  }
  // A cancelled order must not keep stock allocated or backorders open.
  if (changes.status == OrderStatus::Cancelled) KR_TRY(release_order_stock(connection, order_id, now));
  return query_order_row(connection, kSelectOrderById, id);
}

}  // namespace

Result<BatchResult<Order>, CommerceError> SqliteOrderRepository::create_batch(std::vector<CreateOrder> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  BatchResult<Order> result;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto valid = validate_create_order(inputs[i]);
    if (!valid.ok()) {
      // A failed check is an item failure like any other; earlier orders
      // stay committed and so must be reported.
      result.add_failure(BatchItemError::from_error(i, std::nullopt, valid.error()));
      continue;
    }
    auto created = in_transaction(*connection, [&](Connection& c) {
      return create_order_in_tx(c, std::nullopt, false, inputs[i]);
    });
    if (created.ok()) {
      result.add_success(std::move(created).value());
    } else {
      result.add_failure(
          BatchItemError::from_error(i, std::nullopt, storage::map_sqlite_error(std::move(created).error())));
    }
  }
  return result;
}

Result<std::vector<Order>, CommerceError> SqliteOrderRepository::create_batch_atomic(
    std::vector<CreateOrder> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<Order>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(in_transaction(*connection, [&](Connection& c) -> Result<std::vector<Order>, SqliteAccessError> {
    std::vector<Order> orders;
    orders.reserve(inputs.size());
    for (const CreateOrder& input : inputs) {
      auto valid = validate_create_order(input);
      if (!valid.ok()) return boxed(std::move(valid).error());
      KR_ASSIGN(std::optional<Order> order, insert_order_rows(c, input, std::nullopt));
      orders.push_back(std::move(*order));
    }
    return orders;
  }));
}

Result<BatchResult<Order>, CommerceError> SqliteOrderRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateOrder>> items) const {
  return run_batch_items(
      std::move(items), [&](std::pair<Uuid, UpdateOrder>&& item) { return update(item.first, std::move(item.second)); },
      [](const std::pair<Uuid, UpdateOrder>& item) { return std::optional<std::string>(item.first.to_string()); });
}

Result<std::vector<Order>, CommerceError> SqliteOrderRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateOrder>> items) const {
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<Order>();
  std::vector<Order> orders;
  {
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    KR_ASSIGN(orders, mapped(in_transaction(*connection, [&](Connection& c)
                                                -> Result<std::vector<Order>, SqliteAccessError> {
                std::vector<Order> updated;
                for (const auto& [id, changes] : items) {
                  KR_ASSIGN(Order order, update_one_in_batch(c, id, changes));
                  updated.push_back(std::move(order));
                }
                return updated;
              })));
  }
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  std::vector<Uuid> ids;
  for (const Order& order : orders) ids.push_back(order.id);
  KR_ASSIGN(auto grouped, mapped(load_items_for_orders(*connection, ids)));
  for (Order& order : orders) {
    auto found = grouped.find(order.id);
    if (found != grouped.end()) order.items = found->second;  // an order given twice keeps its lines twice
  }
  return orders;
}

Result<BatchResult<Uuid>, CommerceError> SqliteOrderRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        KR_TRY(delete_order(id));
        return id;
      },
      [](const Uuid& id) { return std::optional<std::string>(id.to_string()); });
}

Status<CommerceError> SqliteOrderRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(in_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
    // Deleted orders must not keep stock allocated or backorders open.
    const Instant now = Instant::now();
    for (const Uuid& id : ids) KR_TRY(release_order_stock(c, id, now));
    std::vector<std::string> params;
    for (const Uuid& id : ids) params.push_back(id.to_string());
    for (const char* table_sql : {"DELETE FROM order_items WHERE order_id IN (", "DELETE FROM orders WHERE id IN ("}) {
      KR_ASSIGN(storage::Statement remove, c.prepare(std::string(table_sql) + placeholders(ids.size()) + ")"));
      bind_texts(remove, params);
      KR_TRY(remove.execute());
    }
    return Unit{};
  }));
}

}  // namespace kestrune::orders
