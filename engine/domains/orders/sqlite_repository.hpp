// The SQLite order repository and the in-transaction steps its operations
// share (also run by checkout and the kernel's order commands inside their
// own transactions). Every step here runs on the caller's connection inside
// an open write transaction and neither commits nor rolls back; a
// CommerceError it raises travels boxed in the access-layer failure and comes
// out unchanged through map_sqlite_error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/domains/orders/repository.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::orders {

using storage::Connection;
using storage::SqliteAccessError;

inline constexpr std::string_view kOrderReferenceType = "order";
inline constexpr std::string_view kAutoBackorderNote = "Auto backorder: insufficient stock";

// ---- Creation ----
// Writes the order, its lines, reservations and backorders. The request must
// have been validated. Cart mode (`cart_checkout`) inserts with the cart id
// and, when the cart already has an order, returns that order and writes
// nothing; it needs a cart id ("cart_id is required for cart checkout").
Result<Order, SqliteAccessError> create_order_in_tx(Connection& connection, const std::optional<Uuid>& cart_id,
                                                    bool cart_checkout, const CreateOrder& request);
// The order row and its lines, without stock: the new order, or none when
// `cart_id` is given and the cart already has an order (nothing written).
Result<std::optional<Order>, SqliteAccessError> insert_order_rows(Connection& connection,
                                                                  const CreateOrder& request,
                                                                  const std::optional<Uuid>& cart_id);
// The order made from the cart, with its lines, or none.
Result<std::optional<Order>, SqliteAccessError> find_order_by_cart_id(Connection& connection,
                                                                      const Uuid& cart_id);

// ---- Stock held by an order ----
// Every reservation id of the order, oldest first, whatever its status.
Result<std::vector<Uuid>, SqliteAccessError> list_order_reservation_ids(Connection& connection,
                                                                        std::string_view order_id);
// Marks every backorder of the order cancelled and releases their reserved
// allocations. Moves no stock and writes no outbox row.
Status<SqliteAccessError> cancel_order_backorders(Connection& connection, const Uuid& order_id);
// Releases every reservation of the order (each with its outbox row; lapsed
// ones are expired instead) and cancels its backorders: what a cancelled or
// deleted order gives back. The ids of the release rows written are added
// to `event_ids` when it is given.
Status<SqliteAccessError> release_order_stock(Connection& connection, const Uuid& order_id,
                                              const Instant& now, std::vector<Uuid>* event_ids = nullptr);

// ---- Shipping ----
enum class ShipmentSelectionKind : std::uint8_t { None, AllRemaining, Lines };

struct ShipmentSelection {
  ShipmentSelectionKind kind = ShipmentSelectionKind::None;
  std::vector<ShipmentLineInput> lines;  // Lines only, not empty
};

struct ShipmentPlanLine {
  std::string order_item_id;  // as stored
  std::string sku;
  std::int32_t quantity = 0;  // shipped now; may be zero
};

struct ShipmentPlan {
  OrderStatus derived_status = OrderStatus::Shipped;
  std::vector<ShipmentPlanLine> lines;
};

// Reads the order's lines and plans what ships now. Explicit lines: the
// first non-positive quantity fails; lines of one item are merged; the items
// are checked in ascending id order (unknown item, more than remains).
Result<ShipmentPlan, SqliteAccessError> plan_order_shipment(Connection& connection, const Uuid& order_id,
                                                            const ShipmentSelection& selection);
// Settles the order's reservations for a planned shipment: first a sweep
// expires any open reservation whose expiry has passed (released, cancelled
// and expired ones are passed over), then the open ones are confirmed (all
// remaining) or confirmed or split per SKU up to the shipped quantities.
// Gives the id of a reservation that lapsed, which ends the settling. The
// ids of the confirmation rows written are added to `event_ids` when given.
Result<std::optional<Uuid>, SqliteAccessError> consume_order_reservations_for_shipment(
    Connection& connection, const Uuid& order_id, ShipmentSelectionKind kind,
    const std::vector<ShipmentPlanLine>& plan, const Instant& now, std::vector<Uuid>* event_ids = nullptr);
// Adds each planned quantity to its line's shipped_quantity.
Status<SqliteAccessError> add_shipped_quantities(Connection& connection, const std::vector<ShipmentPlanLine>& plan);

// ---- Updates ----
// The stored state an update starts from.
struct OrderState {
  std::int32_t version = 0;
  OrderStatus status = OrderStatus::Pending;
  PaymentStatus payment_status = PaymentStatus::Pending;
};

// The addresses of an update, as the JSON texts they are stored as.
struct AddressTexts {
  std::optional<std::string> shipping;
  std::optional<std::string> billing;
};

// Version, status and payment status of the order; OrderNotFound, or
// DatabaseError for a status text that does not parse.
Result<OrderState, SqliteAccessError> read_order_state(Connection& connection, const std::string& id);
// The status machine: a refused move to cancelled is OrderCannotBeCancelled,
// any other InvalidOrderStatusTransition; the same status always passes.
Status<SqliteAccessError> check_transition(const OrderState& state, OrderStatus target);
// A requested refund needs a paid, partially paid or refunded payment status
// (the requested one when given, else the stored one).
Status<SqliteAccessError> check_refund(const OrderState& state, const UpdateOrder& changes);
// "UPDATE orders SET updated_at = ?, <requested columns>, version = version + 1
// WHERE id = ? AND version = ?" in the fixed column order; VersionConflict
// when the row moved.
Status<SqliteAccessError> write_order_update(Connection& connection, const std::string& id,
                                             const OrderState& state, const std::string& now,
                                             std::optional<OrderStatus> status, const UpdateOrder& changes,
                                             const AddressTexts& addresses);

// ---- Lines ----
// Sets the order's total to the sum of its line totals, raising the version.
Status<SqliteAccessError> recompute_order_total(Connection& connection, const Uuid& order_id);

class SqliteOrderRepository final : public OrderRepository {
 public:
  explicit SqliteOrderRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Order, CommerceError> create(CreateOrder input) const override;
  Result<Order, CommerceError> create_for_cart(const Uuid& cart_id, CreateOrder input) const override;
  Result<std::optional<Order>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Order>, CommerceError> get_by_number(const std::string& number) const override;
  Result<Order, CommerceError> update(const Uuid& id, UpdateOrder changes) const override;
  Result<Order, CommerceError> ship(const Uuid& id, ShipOrder request) const override;
  Result<std::vector<Order>, CommerceError> list(OrderFilter filter) const override;
  Result<std::int64_t, CommerceError> count(OrderFilter filter) const override;
  Status<CommerceError> delete_order(const Uuid& id) const override;
  Result<OrderItem, CommerceError> add_item(const Uuid& order_id, CreateOrderItem item) const override;
  Status<CommerceError> remove_item(const Uuid& order_id, const Uuid& item_id) const override;

  Result<BatchResult<Order>, CommerceError> create_batch(std::vector<CreateOrder> inputs) const override;
  Result<std::vector<Order>, CommerceError> create_batch_atomic(std::vector<CreateOrder> inputs) const override;
  Result<BatchResult<Order>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateOrder>> items) const override;
  Result<std::vector<Order>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateOrder>> items) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Order>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  // The shared update body, entered by update and ship.
  Result<Order, CommerceError> run_update(const Uuid& id, const UpdateOrder& changes,
                                          const ShipmentSelection& selection) const;

  storage::DbPool pool_;
};

}  // namespace kestrune::orders
