// The order actions behind the Python Orders class that do more than one
// repository call: creation with its event, the status actions (each step a
// write unit of its own) and shipping, which first walks a pending or
// confirmed order up to processing. Events are published after each step has
// committed; a step that fails publishes nothing and keeps what earlier
// steps did.
#pragma once

#include <optional>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/orders/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::orders {

// OrderRepository::create, then OrderCreated with the stored total.
Result<Order, CommerceError> create_order(const OrderRepository& orders, events::EventBus& bus,
                                          CreateOrder input);

// Moves the order to `status`: shipped ships everything left and stamps
// "AUTO-<order id>" as tracking number when the order has none; refunded also
// sets the payment status refunded. Publishes the change events.
Result<Order, CommerceError> apply_order_status(const OrderRepository& orders, events::EventBus& bus,
                                                const Uuid& id, OrderStatus status);

// Confirms and processes a pending order first (each its own step), then
// ships every remaining quantity with the given tracking number.
Result<Order, CommerceError> ship_order(const OrderRepository& orders, events::EventBus& bus, const Uuid& id,
                                        std::optional<std::string> tracking_number);

// OrderStatusChanged (and OrderCancelled when the order is now cancelled),
// OrderPaymentStatusChanged and OrderFulfillmentStatusChanged for whatever
// differs between the two versions of one order.
void publish_order_change_events(events::EventBus& bus, const Order& before, const Order& after);

}  // namespace kestrune::orders
