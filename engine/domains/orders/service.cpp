// Order actions with their events.
#include "engine/domains/orders/service.hpp"

namespace kestrune::orders {

namespace {

constexpr std::string_view kAutoTrackingPrefix = "AUTO-";

}  // namespace

// Compares the two versions field by field, so one call publishes anywhere from zero to four
// events. For an order that goes from pending to cancelled with nothing else changed,
// OrderStatusChanged goes out first and OrderCancelled second. Every event carries
// after.updated_at as its time, so `after` has to be the version that was stored.
void publish_order_change_events(events::EventBus& bus, const Order& before, const Order& after) {
  if (before.status != after.status) {
    bus.publish(events::OrderStatusChanged{after.id, before.status, after.status, after.updated_at});
    if (after.status == OrderStatus::Cancelled)
      bus.publish(events::OrderCancelled{after.id, after.notes, after.updated_at});
  }
  if (before.payment_status != after.payment_status) {
    bus.publish(events::OrderPaymentStatusChanged{after.id, before.payment_status, after.payment_status,
                                                  after.updated_at});
  }
  if (before.fulfillment_status != after.fulfillment_status) {
    bus.publish(events::OrderFulfillmentStatusChanged{after.id, before.fulfillment_status,
                                                      after.fulfillment_status, after.updated_at});
  }
}

Result<Order, CommerceError> create_order(const OrderRepository& orders, events::EventBus& bus,
                                          CreateOrder input) {
  KR_ASSIGN(Order order, orders.create(std::move(input)));
  bus.publish(events::OrderCreated{order.id, order.customer_id, order.total_amount,
                                   static_cast<std::uint64_t>(order.items.size()), order.created_at});
  return order;
}

Result<Order, CommerceError> apply_order_status(const OrderRepository& orders, events::EventBus& bus,
                                                const Uuid& id, OrderStatus status) {
  UpdateOrder changes;
  changes.status = status;
  // The order is read first because a tracking number it already has must stay: the generated one
  // is set just for an order that exists and has none.
  if (status == OrderStatus::Shipped) {
    KR_ASSIGN(std::optional<Order> current, orders.get(id));
    if (current && !current->tracking_number)
      changes.tracking_number = std::string(kAutoTrackingPrefix) + id.to_string();
  }
  if (status == OrderStatus::Refunded) changes.payment_status = PaymentStatus::Refunded;
  KR_ASSIGN(std::optional<Order> before, orders.get(id));
  KR_ASSIGN(Order after, orders.update(id, std::move(changes)));
  if (before) publish_order_change_events(bus, *before, after);
  return after;
}

Result<Order, CommerceError> ship_order(const OrderRepository& orders, events::EventBus& bus, const Uuid& id,
                                        std::optional<std::string> tracking_number) {
  KR_ASSIGN(std::optional<Order> current, orders.get(id));
  // A pending order takes two steps and a confirmed one takes one; any other status, or a missing
  // order, goes straight to the ship call below. A failing step returns at once and the order is
  // not shipped.
  if (current && current->status == OrderStatus::Pending) {
    KR_TRY(apply_order_status(orders, bus, id, OrderStatus::Confirmed));
    KR_TRY(apply_order_status(orders, bus, id, OrderStatus::Processing));
  } else if (current && current->status == OrderStatus::Confirmed) {
    KR_TRY(apply_order_status(orders, bus, id, OrderStatus::Processing));
  }
  // Read again rather than reusing `current`: the steps above have published their own status
  // changes. Compared with `current`, a pending order would be announced as going from pending to
  // its shipped status, on top of the events for confirmed and processing.
  KR_ASSIGN(std::optional<Order> before, orders.get(id));
  ShipOrder request;
  request.tracking_number = std::move(tracking_number);
  KR_ASSIGN(Order shipped, orders.ship(id, std::move(request)));
  if (before) publish_order_change_events(bus, *before, shipped);
  return shipped;
}

}  // namespace kestrune::orders
