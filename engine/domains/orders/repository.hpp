// OrderRepository: the storage interface of orders and their lines, and its
// SQLite implementation (which holds nothing but the pool handle). Writes run
// in the retrying write unit unless said otherwise; every failure rolls the
// unit back, so a failed call leaves nothing of itself behind. None of these
// operations publishes an event: the orders service does that after commit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/orders/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::orders {

// Where the previous page ended: that order's stored order_date text and id text.
struct OrderCursor {
  std::string order_date;
  std::string id;
};

struct OrderFilter {
  std::optional<Uuid> customer_id;
  std::optional<OrderStatus> status;
  std::optional<PaymentStatus> payment_status;
  std::optional<FulfillmentStatus> fulfillment_status;
  std::optional<Instant> from_date;
  std::optional<Instant> to_date;
  std::optional<OrderCursor> cursor;  // when given, the offset is ignored
  std::optional<std::uint32_t> limit;  // list only: 500 by default, at most 1000
  std::optional<std::uint32_t> offset;
};

class OrderRepository {
 public:
  virtual ~OrderRepository() = default;

  // Validates, then in one write unit writes the order, its lines, a pending
  // reservation at location 1 for each stock-tracked line that has stock and
  // a backorder for every shortfall. Returns the order as written.
  virtual Result<Order, CommerceError> create(CreateOrder input) const = 0;
  // The cart's order when it has one (the request is then not looked at),
  // else a new order tied to the cart.
  virtual Result<Order, CommerceError> create_for_cart(const Uuid& cart_id, CreateOrder input) const = 0;
  virtual Result<std::optional<Order>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, case-sensitive number.
  virtual Result<std::optional<Order>, CommerceError> get_by_number(const std::string& number) const = 0;
  // Status machine, refund rule and version check; cancelling releases the
  // order's reservations and cancels its backorders; shipped ships every
  // remaining quantity. One "orders.updated.v1" outbox row per update.
  virtual Result<Order, CommerceError> update(const Uuid& id, UpdateOrder changes) const = 0;
  // Ships the given lines, or everything left; confirms or splits the
  // order's reservations and derives partially_shipped or shipped.
  virtual Result<Order, CommerceError> ship(const Uuid& id, ShipOrder request) const = 0;
  // Newest order_date first (then id), lines included.
  virtual Result<std::vector<Order>, CommerceError> list(OrderFilter filter) const = 0;
  // Orders matching the filter; cursor, limit and offset are ignored.
  virtual Result<std::int64_t, CommerceError> count(OrderFilter filter) const = 0;
  // Removes the order and its lines; its reservations are released and its
  // backorders cancelled in the same unit. An unknown id changes nothing.
  virtual Status<CommerceError> delete_order(const Uuid& id) const = 0;
  virtual Result<OrderItem, CommerceError> add_item(const Uuid& order_id, CreateOrderItem item) const = 0;
  virtual Status<CommerceError> remove_item(const Uuid& order_id, const Uuid& item_id) const = 0;

  // ---- Batches (at most kMaxBatchSize inputs; more fail before any work) ----
  virtual Result<BatchResult<Order>, CommerceError> create_batch(std::vector<CreateOrder> inputs) const = 0;
  // One transaction; no stock is reserved and no backorder written.
  virtual Result<std::vector<Order>, CommerceError> create_batch_atomic(
      std::vector<CreateOrder> inputs) const = 0;
  virtual Result<BatchResult<Order>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateOrder>> items) const = 0;
  // One transaction; statuses are written without shipping, but a
  // cancellation still frees the order's stock and backorders.
  virtual Result<std::vector<Order>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateOrder>> items) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The orders found, each once, in no fixed order.
  virtual Result<std::vector<Order>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

std::unique_ptr<OrderRepository> make_sqlite_order_repository(storage::DbPool pool);

}  // namespace kestrune::orders
