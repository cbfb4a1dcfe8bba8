// The order book's vocabulary: the order and its lines, the postal address an
// order carries, the new-order request, the update and ship requests, the
// three status enumerations with their text forms, the status machine, the
// checks a new order must pass, the line total and the order number.
//
// Every order operation (creation, updates, shipping, listing, batches, the
// Python classes and the kernel's order commands) uses these definitions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::orders {

using kestrune::OrderStatus;
using kestrune::order_status_text;

// Field limits of the order's texts, in UTF-8 after trimming.
inline constexpr std::size_t kMaxItemNameLength = 255;
inline constexpr std::size_t kMaxAddressLineLength = 255;
inline constexpr std::size_t kMaxAddressCityLength = 255;
inline constexpr std::size_t kMaxAddressCountryLength = 64;
inline constexpr std::size_t kMaxAddressStateLength = 64;
// Line totals are rounded to this many places whatever the currency.
inline constexpr std::uint32_t kLineTotalScale = 2;

// Type paths named by the row mappers when a stored status does not parse.
inline constexpr std::string_view kOrderStatusTypePath = "kestrune_core::models::order::OrderStatus";
inline constexpr std::string_view kPaymentStatusTypePath = "kestrune_core::models::order::PaymentStatus";
inline constexpr std::string_view kFulfillmentStatusTypePath =
    "kestrune_core::models::order::FulfillmentStatus";

using kestrune::FulfillmentStatus;
using kestrune::PaymentStatus;
inline constexpr std::size_t kPaymentStatusCount = 7;
inline constexpr std::size_t kFulfillmentStatusCount = 5;

// Text forms, as stored, written to JSON and shown in messages.
std::string_view payment_status_text(PaymentStatus status);
std::string_view fulfillment_status_text(FulfillmentStatus status);

// Database parsers: ASCII case-insensitive, no trimming; a two-word value is
// also accepted without its underscore, and an order status "canceled" with
// one l. Nothing when the text matches no form.
std::optional<OrderStatus> parse_order_status(std::string_view text);
std::optional<PaymentStatus> parse_payment_status(std::string_view text);
std::optional<FulfillmentStatus> parse_fulfillment_status(std::string_view text);

// The status machine: a status may always stay as it is; otherwise pending ->
// confirmed | cancelled, confirmed -> processing | cancelled, processing ->
// partially_shipped | shipped | cancelled, partially_shipped -> shipped,
// shipped -> delivered, delivered -> refunded; cancelled and refunded are final.
bool can_transition_to(OrderStatus from, OrderStatus to);

struct Address {
  std::string line1;
  std::optional<std::string> line2;
  std::string city;
  std::optional<std::string> state;
  std::string postal_code;
  std::string country;
  bool operator==(const Address&) const = default;
};

struct OrderItem {
  Uuid id;
  Uuid order_id;
  Uuid product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 0;
  std::int32_t shipped_quantity = 0;
  Decimal unit_price;
  Decimal discount;
  Decimal tax_amount;
  Decimal total;
  bool operator==(const OrderItem&) const = default;
};

struct Order {
  Uuid id;
  std::string order_number;
  Uuid customer_id;
  OrderStatus status = OrderStatus::Pending;
  Instant order_date;
  Decimal total_amount;
  CurrencyCode currency;
  PaymentStatus payment_status = PaymentStatus::Pending;
  FulfillmentStatus fulfillment_status = FulfillmentStatus::Unfulfilled;
  std::optional<std::string> payment_method;
  std::optional<std::string> shipping_method;
  std::optional<std::string> tracking_number;
  std::optional<std::string> notes;
  std::optional<Address> shipping_address;
  std::optional<Address> billing_address;
  std::vector<OrderItem> items;
  std::int32_t version = 1;
  Instant created_at;
  Instant updated_at;
  bool operator==(const Order&) const = default;
};

struct CreateOrderItem {
  Uuid product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 0;
  Decimal unit_price;
  std::optional<Decimal> discount;
  std::optional<Decimal> tax_amount;
};

struct CreateOrder {
  Uuid customer_id;
  std::vector<CreateOrderItem> items;
  std::optional<CurrencyCode> currency;  // absent: USD
  std::optional<Address> shipping_address;
  std::optional<Address> billing_address;
  std::optional<std::string> notes;
  std::optional<std::string> payment_method;
  std::optional<std::string> shipping_method;
  // True: a stock-tracked line short of stock fails the creation; false: the
  // shortfall becomes a backorder.
  bool require_full_stock = false;
};

// A partial update; absent fields leave their columns as they are.
struct UpdateOrder {
  std::optional<OrderStatus> status;
  std::optional<PaymentStatus> payment_status;
  std::optional<FulfillmentStatus> fulfillment_status;
  std::optional<std::string> tracking_number;
  std::optional<std::string> notes;
  std::optional<Address> shipping_address;
  std::optional<Address> billing_address;
};

struct ShipmentLineInput {
  Uuid order_item_id;
  std::int32_t quantity = 0;
};

struct ShipOrder {
  std::optional<std::string> tracking_number;
  std::optional<std::vector<ShipmentLineInput>> lines;  // absent or empty: ship everything left
};

// The currency an order is written in when the request names none.
CurrencyCode default_order_currency();

// First failure in this order: nil customer, currency code, no items, each
// item (validate_order_item), each item's amounts against the currency's
// scale, the shipping address, the billing address.
Status<CommerceError> validate_create_order(const CreateOrder& order);
// Nil product or variant, SKU, name, quantity above zero, amounts not
// negative, discount not above quantity x unit price.
Status<CommerceError> validate_order_item(const CreateOrderItem& item);
// line1, city, postal code, country, then line2 and state when present;
// `prefix` names the address in messages ("order.shipping_address").
Status<CommerceError> validate_address(const Address& address, std::string_view prefix);

// quantity x unit_price - discount + tax_amount, exact, then rounded half to
// even to 2 places (a value with fewer places keeps its scale). Overflow
// fails with the decimal type's text as a ValidationError.
Result<Decimal, CommerceError> compute_line_total(std::int32_t quantity, const Decimal& unit_price,
                                                  const Decimal& discount, const Decimal& tax_amount);
// The exact sum of the lines' totals (absent discount and tax count as 0).
Result<Decimal, CommerceError> compute_order_total(const std::vector<CreateOrderItem>& items);

// "ORD-<unix seconds>-<microseconds, 6 digits>-<process counter, 8 upper hex>".
std::string generate_order_number();

// Compact JSON object with the keys line1, line2, city, state, postal_code,
// country in that order; absent line2 or state written as null.
std::string serialize_address_json(const Address& address);
// Reads such a text back (or the six fields as an array in that order; line2
// and state may be null or absent); the JSON reader's failure otherwise, for
// null too. Subscriptions store their addresses in this form as well.
Result<Address, json::JsonError> parse_address_json(std::string_view text);

}  // namespace kestrune::orders
