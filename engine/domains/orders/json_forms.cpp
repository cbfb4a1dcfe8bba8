// Readers of the JSON forms of orders, order items, their statuses and the
// order address.
#include "engine/domains/orders/json_forms.hpp"

#include <array>
#include <span>
#include <string>

#include "engine/core/json_decode.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::orders {

namespace {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::RecordShape;
using json::Value;

// Members in document order, a repeated member refused, no positions.
const Decoder& decoder() {
  // Built on the first call and then shared by the readers below, so an order, its items and its
  // addresses are decoded under the same rules.
  static const Decoder dec(json::DecodeSource::Buffered);
  return dec;
}

// A name's position is its enum value: read_status returns the index and order_status_from_json
// casts it, so the names must follow the enumerators of OrderStatus. "shipped" sits at 4 and
// becomes static_cast<OrderStatus>(4); a name inserted in the middle shifts each one after it.
constexpr std::array<std::string_view, kOrderStatusCount> kOrderStatusNames = {
    "pending", "confirmed", "processing", "partially_shipped", "shipped", "delivered", "cancelled",
    "refunded"};
constexpr std::array<std::string_view, kPaymentStatusCount> kPaymentStatusNames = {
    "pending", "authorized", "paid", "partially_paid", "refunded", "partially_refunded", "failed"};
// Positions belong to one table: "shipped" is 3 here but 4 among the order statuses, so a reader
// must pass the table of its own enum.
constexpr std::array<std::string_view, kFulfillmentStatusCount> kFulfillmentStatusNames = {
    "unfulfilled", "partially_fulfilled", "fulfilled", "shipped", "delivered"};

// A record as an object or an array; an array longer than the field list is
// read up to the last field and then refused as too long.
Status<JsonError> read_record(const Value& v, const RecordShape& shape, std::span<const Field> fields) {
  const Decoder& dec = decoder();
  if (v.is_array() && v.as_array().size() > fields.size()) {
    const json::Array& all = v.as_array();
    // Only the leading elements are copied, so a bad value among them is reported before the
    // length is. With the 6 address fields and an array of 8, elements 0 to 5 are decoded first,
    // and only if they pass does the error give the length 8.
    Value head(json::Array(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(fields.size())));
    // This decode already stores into the caller's targets even though the record is refused
    // below; callers therefore return on failure and drop the filled record.
    KR_TRY(json::decode_struct(dec, head, shape, fields));
    return Err(dec.invalid_length(all.size(), "fewer elements in array", v));
  }
  return json::decode_struct(dec, v, shape, fields);
}

Result<std::size_t, JsonError> read_status(const Value& v, std::span<const std::string_view> names) {
  const Decoder& dec = decoder();
  auto index_of = [&](const std::string& name) -> Result<std::size_t, JsonError> {
    // The comparison is exact, so "Paid" is refused here although parse_payment_status accepts it.
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) return k;
    return Err(dec.error_after(v, json::unknown_variant_message(name, names)));
  };
  if (v.is_string()) return index_of(v.as_string());
  if (!v.is_object())
    return Err(dec.error_after(v, "invalid type: " + json::describe(v) + ", expected " +
                                      std::string(json::kExpectEnum)));
  const json::Object& members = v.as_object();
  // Checked before members[0] is touched, so an empty object fails here instead of being indexed.
  if (members.size() != 1)
    return Err(dec.error_after(v, "invalid value: map, expected " + std::string(json::kExpectSingleKeyMap)));
  // The key is resolved before its value is looked at: {"bogus": 1} fails as an unknown variant,
  // while {"paid": 1} fails on the value. {"paid": null} gives 2, the same as the plain string.
  KR_ASSIGN(std::size_t index, index_of(members[0].key));
  if (!members[0].value.is_null())
    return Err(dec.error_after(v, "invalid type: " + json::describe(members[0].value) + ", expected " +
                                      std::string(json::kExpectUnit)));
  return index;
}

Result<Uuid, JsonError> read_uuid(const Value& v) { return json::read_uuid(decoder(), v); }
Result<Instant, JsonError> read_instant(const Value& v) { return json::read_instant(decoder(), v); }
Result<Decimal, JsonError> read_decimal(const Value& v) { return json::read_decimal(decoder(), v); }

Result<CurrencyCode, JsonError> read_currency(const Value& v) {
  const Decoder& dec = decoder();
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectString));
  auto parsed = CurrencyCode::parse(v.as_string());
  if (!parsed.ok()) return Err(dec.error_after(v, parsed.error().message()));
  return parsed.value();
}

// Field readers that store into `out`.
template <typename T, typename Read>
std::function<Status<JsonError>(const Value&)> into(T& out, Read read) {
  // `out` is captured by reference, so a Field must not outlive the record it fills; each field
  // table here is a local declared after its targets and used before the function returns.
  return [&out, read](const Value& v) -> Status<JsonError> {
    // `out` is assigned only after a successful read, so a failed field keeps its earlier value.
    // The target may also be an optional of the type read, as with order.notes.
    auto r = read(v);
    if (!r.ok()) return Err(std::move(r).error());
    out = std::move(r).value();
    return Unit{};
  };
}

Result<std::string, JsonError> read_string(const Value& v) { return json::read_text(decoder(), v); }
Result<std::int32_t, JsonError> read_i32(const Value& v) { return json::read_i32(decoder(), v); }

Result<OrderItem, JsonError> read_order_item(const Value& v) {
  const Decoder& dec = decoder();
  if (!v.is_object() && !v.is_array()) return Err(dec.invalid_type(v, "struct OrderItem"));
  OrderItem item;
  std::optional<Uuid> variant;
  // The order is part of the format, because the array form is matched by position: element 3 is
  // variant_id and element 11 is total. Amounts are stored as read; total is not recomputed from
  // quantity and price.
  const Field fields[] = {
      {"id", Presence::Required, into(item.id, read_uuid)},
      {"order_id", Presence::Required, into(item.order_id, read_uuid)},
      {"product_id", Presence::Required, into(item.product_id, read_uuid)},
      {"variant_id", Presence::Optional, into(variant, read_uuid)},
      {"sku", Presence::Required, into(item.sku, read_string)},
      {"name", Presence::Required, into(item.name, read_string)},
      {"quantity", Presence::Required, into(item.quantity, read_i32)},
      {"shipped_quantity", Presence::Defaulted, into(item.shipped_quantity, read_i32)},
      {"unit_price", Presence::Required, into(item.unit_price, read_decimal)},
      {"discount", Presence::Required, into(item.discount, read_decimal)},
      {"tax_amount", Presence::Required, into(item.tax_amount, read_decimal)},
      {"total", Presence::Required, into(item.total, read_decimal)},
  };
  KR_TRY(read_record(v, RecordShape{.expecting = "struct OrderItem"}, fields));
  item.variant_id = variant;
  return item;
}

}  // namespace

Result<OrderStatus, JsonError> order_status_from_json(const Value& value) {
  KR_ASSIGN(std::size_t index, read_status(value, kOrderStatusNames));
  return static_cast<OrderStatus>(index);
}

Result<PaymentStatus, JsonError> payment_status_from_json(const Value& value) {
  KR_ASSIGN(std::size_t index, read_status(value, kPaymentStatusNames));
  return static_cast<PaymentStatus>(index);
}

Result<FulfillmentStatus, JsonError> fulfillment_status_from_json(const Value& value) {
  KR_ASSIGN(std::size_t index, read_status(value, kFulfillmentStatusNames));
  return static_cast<FulfillmentStatus>(index);
}

Result<std::optional<Address>, JsonError> address_from_json(const Value& value) {
  // Null is a success with an empty optional, so a caller that needs an address must test the
  // optional as well as the result.
  if (value.is_null()) return std::optional<Address>();
  Address address;
  std::optional<std::string> line2, state;
  // The array form follows this order, the same in which serialize_address_json writes its keys.
  // An array leaves out line2 or state by holding null at element 1 or 3, while an object can
  // simply omit the key.
  const Field fields[] = {
      {"line1", Presence::Required, into(address.line1, read_string)},
      {"line2", Presence::Optional, into(line2, read_string)},
      {"city", Presence::Required, into(address.city, read_string)},
      {"state", Presence::Optional, into(state, read_string)},
      {"postal_code", Presence::Required, into(address.postal_code, read_string)},
      {"country", Presence::Required, into(address.country, read_string)},
  };
  KR_TRY(read_record(value, RecordShape{.expecting = "struct Address"}, fields));
  address.line2 = std::move(line2);
  address.state = std::move(state);
  return std::optional<Address>(std::move(address));
}

Result<Address, JsonError> parse_address_json(std::string_view text) {
  KR_ASSIGN(Value value, json::parse(text));
  KR_ASSIGN(std::optional<Address> address, address_from_json(value));
  // address_from_json accepts null because an order's address is optional; this function promises
  // an address, so null becomes a failure.
  if (!address) return Err(JsonError("invalid type: null, expected struct Address"));
  return std::move(*address);
}

Result<std::vector<OrderItem>, JsonError> order_items_from_json(const Value& value) {
  std::vector<OrderItem> items;
  // The list is returned only when sequence succeeds, so a failure gives an error and not a
  // shortened list.
  KR_TRY(decoder().sequence(value, [&](const Value& element) -> Status<JsonError> {
    KR_ASSIGN(OrderItem item, read_order_item(element));
    items.push_back(std::move(item));
    return Unit{};
  }));
  return items;
}

Result<std::optional<Order>, JsonError> order_from_json(const Value& value) {
  if (value.is_null()) return std::optional<Order>();
  const Decoder& dec = decoder();
  if (!value.is_object() && !value.is_array()) return Err(dec.invalid_type(value, "struct Order"));
  Order order;
  // Position matters to the array form here too: items is element 15 of 19. total_amount is stored
  // as read and is not compared with the items.
  const Field fields[] = {
      {"id", Presence::Required, into(order.id, read_uuid)},
      {"order_number", Presence::Required, into(order.order_number, read_string)},
      {"customer_id", Presence::Required, into(order.customer_id, read_uuid)},
      {"status", Presence::Required, into(order.status, order_status_from_json)},
      {"order_date", Presence::Required, into(order.order_date, read_instant)},
      {"total_amount", Presence::Required, into(order.total_amount, read_decimal)},
      {"currency", Presence::Required, into(order.currency, read_currency)},
      {"payment_status", Presence::Required, into(order.payment_status, payment_status_from_json)},
      {"fulfillment_status", Presence::Required,
       into(order.fulfillment_status, fulfillment_status_from_json)},
      {"payment_method", Presence::Optional, into(order.payment_method, read_string)},
      {"shipping_method", Presence::Optional, into(order.shipping_method, read_string)},
      {"tracking_number", Presence::Optional, into(order.tracking_number, read_string)},
      {"notes", Presence::Optional, into(order.notes, read_string)},
      {"shipping_address", Presence::Optional, into(order.shipping_address, address_from_json)},
      {"billing_address", Presence::Optional, into(order.billing_address, address_from_json)},
      {"items", Presence::Required, into(order.items, order_items_from_json)},
      {"version", Presence::Required, into(order.version, read_i32)},
      {"created_at", Presence::Required, into(order.created_at, read_instant)},
      {"updated_at", Presence::Required, into(order.updated_at, read_instant)},
  };
  KR_TRY(read_record(value, RecordShape{.expecting = "struct Order"}, fields));
  return std::optional<Order>(std::move(order));
}

}  // namespace kestrune::orders
