// Reading orders back from their JSON form: the order a governed order
// command leaves in its stored receipt, and the address JSON of the order
// columns. Both forms are accepted for every record: an object with one
// member per field (members in document order, unknown names skipped, a
// field given twice refused) or an array of the fields in declaration order.
// Status values are their exact lower-case texts, or an object with that text
// as its single key and null as its value.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/orders/model.hpp"

namespace kestrune::orders {

// Null gives no order; an object or array an order; anything else fails
// with "invalid type: <found>, expected struct Order".
Result<std::optional<Order>, json::JsonError> order_from_json(const json::Value& value);
// The `items` member: an array of order-item forms, in array order.
Result<std::vector<OrderItem>, json::JsonError> order_items_from_json(const json::Value& value);

Result<OrderStatus, json::JsonError> order_status_from_json(const json::Value& value);
Result<PaymentStatus, json::JsonError> payment_status_from_json(const json::Value& value);
Result<FulfillmentStatus, json::JsonError> fulfillment_status_from_json(const json::Value& value);

// Null gives no address; else the six fields as an object or array
// ("struct Address with 6 elements"); line2 and state may be null or absent.
Result<std::optional<Address>, json::JsonError> address_from_json(const json::Value& value);

}  // namespace kestrune::orders
