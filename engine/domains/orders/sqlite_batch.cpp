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
// the addresses, the requested columns and the version; no shipment. A
// cancellation frees the order's stock as a single cancellation does.
Result<Order, SqliteAccessError> update_one_in_batch(Connection& connection, const Uuid& order_id,
                                                     const UpdateOrder& changes) {
  const Instant now = Instant::now();
  const std::string id = order_id.to_string();
  // Read inside the transaction, so the checks and the write work from one state, including what
  // earlier pairs of the same batch changed.
  KR_ASSIGN(OrderState state, read_order_state(connection, id));
  if (changes.status) KR_TRY(check_transition(state, *changes.status));
  KR_TRY(check_refund(state, changes));
  AddressTexts addresses;
  if (changes.shipping_address) {
    auto valid = validate_address(*changes.shipping_address, "order.shipping_address");
    if (!valid.ok()) return boxed(std::move(valid).error());
    addresses.shipping = serialize_address_json(*changes.shipping_address);
  }
  if (changes.billing_address) {
    auto valid = validate_address(*changes.billing_address, "order.billing_address");
    if (!valid.ok()) return boxed(std::move(valid).error());
    addresses.billing = serialize_address_json(*changes.billing_address);
  }
  KR_TRY(write_order_update(connection, id, state, now.to_rfc3339(), changes.status, changes, addresses));
  // An update without a status compares unequal to Cancelled, so stock is released just for a
  // requested cancellation. It happens in the same transaction as the status write: both are kept
  // or neither is.
  if (changes.status == OrderStatus::Cancelled) KR_TRY(release_order_stock(connection, order_id, now));
  return query_order_row(connection, kSelectOrderById, id);
}

}  // namespace

// One connection serves the whole batch, but each order commits by itself. The call as a whole
// fails just for a refused batch size or when no connection can be had; after that, each input
// ends up as a success or a failure. With three inputs and the second invalid, the first and third
// are still created and the failure is recorded with index 1.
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
    // No cart id and no cart checkout: the same path as a single create, including reservations
    // and backorders.
    auto created = in_transaction(*connection, [&](Connection& c) {
      return create_order_in_tx(c, std::nullopt, false, inputs[i]);
    });
    if (created.ok()) {
      result.add_success(std::move(created).value());
    } else {
      // Recorded without an id, since a failed creation leaves no order to name; the index is what
      // ties the failure to its input.
      result.add_failure(
          BatchItemError::from_error(i, std::nullopt, storage::map_sqlite_error(std::move(created).error())));
    }
  }
  return result;
}

Result<std::vector<Order>, CommerceError> SqliteOrderRepository::create_batch_atomic(
    std::vector<CreateOrder> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  // An empty batch succeeds without taking a connection or opening a transaction.
  if (inputs.empty()) return std::vector<Order>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(in_transaction(*connection, [&](Connection& c) -> Result<std::vector<Order>, SqliteAccessError> {
    std::vector<Order> orders;
    orders.reserve(inputs.size());
    for (const CreateOrder& input : inputs) {
      // Checked inside the loop, so inputs before the bad one may already be inserted; returning
      // the error rolls them back too.
      auto valid = validate_create_order(input);
      if (!valid.ok()) return boxed(std::move(valid).error());
      KR_ASSIGN(std::optional<Order> order, insert_order_rows(c, input, std::nullopt));
      // The optional holds an order here: without a cart id the plain INSERT is used, which adds
      // its row or fails, while the empty result belongs to the cart insert.
      orders.push_back(std::move(*order));
    }
    return orders;
  }));
}

Result<BatchResult<Order>, CommerceError> SqliteOrderRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateOrder>> items) const {
  // The first function moves out just the changes and leaves the id in the pair; the second gives
  // the order id as text, to identify the item.
  return run_batch_items(
      std::move(items), [&](std::pair<Uuid, UpdateOrder>&& item) { return update(item.first, std::move(item.second)); },
      [](const std::pair<Uuid, UpdateOrder>& item) { return std::optional<std::string>(item.first.to_string()); });
}

// Works in two phases: all updates in one transaction, then the lines of all updated orders in a
// grouped load after the commit. The inner block ends the use of the first connection before the
// second is requested, so one call does not hold two connections of the pool at a time.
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
                // Pairs are applied in the given order. If one order appears twice, the second
                // pair is checked against the status the first one set, and the result has two
                // entries, each showing the order as it stood after its own pair.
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
        // Deletion yields no value of its own, so the id is returned as the item's success.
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
    // Stock is released for all ids before anything is deleted, while the order rows and lines
    // still exist; a failure for one id undoes the releases before it.
    for (const Uuid& id : ids) KR_TRY(release_order_stock(c, id, now));
    std::vector<std::string> params;
    for (const Uuid& id : ids) params.push_back(id.to_string());
    // Lines go before their orders, so no line is left pointing at a deleted order at any moment.
    // An id without a row matches nothing in either statement and is no error there.
    for (const char* table_sql : {"DELETE FROM order_items WHERE order_id IN (", "DELETE FROM orders WHERE id IN ("}) {
      // Not taken from the statement cache, because the text changes with the number of ids. There
      // is one placeholder per id, so bind_texts fills exactly positions 1 to ids.size().
      KR_ASSIGN(storage::Statement remove, c.prepare(std::string(table_sql) + placeholders(ids.size()) + ")"));
      bind_texts(remove, params);
      KR_TRY(remove.execute());
    }
    return Unit{};
  }));
}

}  // namespace kestrune::orders
