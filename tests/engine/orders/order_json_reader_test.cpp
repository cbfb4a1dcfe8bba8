// The JSON form of an order in command receipts: both record forms, the
// optional and defaulted members, the status forms and every error text.
#include <gtest/gtest.h>

#include "engine/core/json.hpp"
#include "engine/domains/orders/json_forms.hpp"

namespace kestrune::orders {
namespace {

// Builds JSON texts around one valid order, parses them and hands the value to order_from_json,
// then compares the fields read or the exact error text. kItem and order_text give the valid base,
// and a case adds, replaces or removes a member so that the outcome can be traced to it. read()
// keeps the whole result, while failure() reduces it to a message. Decimals appear both as strings
// and as numbers, so both forms are covered.
constexpr const char* kItem =
    R"({"id":"6f1c9a7e-1111-4a2b-9c3d-000000000001","order_id":"6f1c9a7e-1111-4a2b-9c3d-000000000002",)"
    R"("product_id":"6f1c9a7e-1111-4a2b-9c3d-000000000003","sku":"SKU-1","name":"Widget","quantity":2,)"
    R"("unit_price":"9.99","discount":"0","tax_amount":0,"total":19.98})";

// The arguments are raw JSON: extra_members must start with a comma, and a status string needs its
// own quotes. An empty items text leaves the member out altogether, whereas "null" writes it with
// a null value, and the two give different errors.
std::string order_text(const std::string& extra_members, const std::string& items = std::string("[") + kItem + "]",
                       const std::string& status = "\"pending\"") {
  return R"({"id":"6f1c9a7e-1111-4a2b-9c3d-000000000002","order_number":"ORD-1","customer_id":)"
         R"("6f1c9a7e-1111-4a2b-9c3d-000000000004","status":)" + status +
         R"(,"order_date":"2026-01-02T03:04:05+01:00","total_amount":"19.98","currency":"usd",)"
         R"("payment_status":"paid","fulfillment_status":{"unfulfilled":null})" +
         (items.empty() ? std::string() : R"(,"items":)" + items) + R"(,"version":3,"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z")" +
         extra_members + "}";
}

// `text` with the first occurrence of `part` taken out.
std::string without(std::string text, const std::string& part) {
  // The part must occur in the text: otherwise find returns npos and erase throws, so a misspelled
  // part stops the test instead of leaving the text unchanged.
  text.erase(text.find(part), part.size());
  return text;
}

// Text that does not parse is a mistake in the test, not a reader error, so it is reported here
// with the text itself.
Result<std::optional<Order>, json::JsonError> read(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return order_from_json(value.value());
}

std::string failure(const std::string& text) {
  auto r = read(text);
  // The marker makes an unexpected success show up as a plain text mismatch.
  return r.ok() ? "<ok>" : r.error().message();
}

TEST(OrderJsonReader, ReadsTheObjectFormWithOptionalMembersAbsentOrNull) {
  // cart_id is not a member the reader knows, and it is skipped without an error.
  auto plain = read(order_text(R"(,"cart_id":"x")"));
  ASSERT_TRUE(plain.ok()) << plain.error().message();
  // The first star opens the Result, the second the optional order inside it.
  const Order& o = **plain;
  EXPECT_EQ(o.status, OrderStatus::Pending);
  EXPECT_EQ(o.payment_status, PaymentStatus::Paid);
  EXPECT_EQ(o.fulfillment_status, FulfillmentStatus::Unfulfilled);
  EXPECT_EQ(o.currency.to_string(), "USD");
  // The text says 03:04:05 at +01:00, which is 02:04:05 in UTC.
  EXPECT_EQ(o.order_date.to_rfc3339(), "2026-01-02T02:04:05+00:00");
  EXPECT_EQ(o.version, 3);
  EXPECT_FALSE(o.notes);
  EXPECT_FALSE(o.shipping_address);
  ASSERT_EQ(o.items.size(), 1u);
  // kItem has no shipped_quantity, so this is the default and not a value that was read.
  EXPECT_EQ(o.items[0].shipped_quantity, 0);
  EXPECT_EQ(o.items[0].total.to_string(), "19.98");
  EXPECT_FALSE(o.items[0].variant_id);

  auto nulls = read(order_text(R"(,"payment_method":null,"shipping_method":null,"tracking_number":null,)"
                               R"("notes":null,"shipping_address":null,"billing_address":null)"));
  ASSERT_TRUE(nulls.ok()) << nulls.error().message();
  EXPECT_FALSE((*nulls)->tracking_number);

  // An address may also come as an array, read by position: the city is the third element, and
  // null stands for an absent optional part.
  auto with_address = read(order_text(
      R"(,"shipping_address":["1 Main St",null,"Springfield",null,"12345","US"],"notes":"n")"));
  ASSERT_TRUE(with_address.ok()) << with_address.error().message();
  EXPECT_EQ((*with_address)->shipping_address->city, "Springfield");
  EXPECT_EQ((*with_address)->notes, "n");

  // A status may be a map with one key and a null value. The empty items list is accepted here,
  // although creating an order without lines is refused.
  auto shipped = read(order_text("", "[]", R"({"shipped":null})"));
  ASSERT_TRUE(shipped.ok()) << shipped.error().message();
  EXPECT_EQ((*shipped)->status, OrderStatus::Shipped);
  EXPECT_TRUE((*shipped)->items.empty());
}

TEST(OrderJsonReader, NullIsNoOrder) {
  // A default Value is JSON null. It reads successfully as no order, which callers must tell apart
  // from an error.
  auto r = order_from_json(json::Value());
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value());
}

TEST(OrderJsonReader, ReportsEachFaultWithItsText) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string items_without_discount = without(std::string("[") + kItem + "]", R"("discount":"0",)");
  // The oversized version is 2147483647 + 1, one past the largest i32. Its case takes out the base
  // version 3 first, as the member would otherwise appear twice and could fail as a duplicate
  // instead. Status names are case-sensitive, so "Pending" is refused.
  const Case cases[] = {
      {R"("ORD-1")", "invalid type: string \"ORD-1\", expected struct Order"},
      {R"({"version":1})", "missing field `id`"},
      {order_text("", ""), "missing field `items`"},
      {order_text("", "null"), "invalid type: null, expected a sequence"},
      {order_text("", "[1]"), "invalid type: integer `1`, expected struct OrderItem"},
      {order_text("", items_without_discount), "missing field `discount`"},
      {order_text("", "[]", R"("Pending")"),
       "unknown variant `Pending`, expected one of `pending`, `confirmed`, `processing`, `partially_shipped`, "
       "`shipped`, `delivered`, `cancelled`, `refunded`"},
      {order_text("", "[]", "{}"), "invalid value: map, expected map with a single key"},
      {order_text("", "[]", R"({"shipped":1})"), "invalid type: integer `1`, expected unit"},
      {order_text("", "[]", "7"), "invalid type: integer `7`, expected string or map"},
      {order_text(R"(,"status":"pending")", "[]"), "duplicate field `status`"},
      {without(order_text(R"(,"version":2147483648)", "[]"), R"(,"version":3)"),
       "invalid value: integer `2147483648`, expected i32"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text;
}

TEST(OrderJsonReader, ArrayFormLengths) {
  // The array form has no names, so the members must be pushed in the exact order the reader
  // expects; the object is used just as a source of valid values.
  auto object = json::parse(order_text("", "[]")).value();
  json::Value array = json::Value::array();
  for (std::string_view name : {"id", "order_number", "customer_id", "status", "order_date", "total_amount", "currency",
                                "payment_status", "fulfillment_status"})
    array.push_back(*object.find(name));
  // The six optional members still take up their places as nulls: 9 + 6 + 4 gives the 19 elements
  // required.
  for (int i = 0; i < 6; ++i) array.push_back(json::Value());
  for (std::string_view name : {"items", "version", "created_at", "updated_at"}) array.push_back(*object.find(name));
  auto whole = order_from_json(array);
  ASSERT_TRUE(whole.ok()) << whole.error().message();
  EXPECT_EQ((*whole)->version, 3);

  // Shortened as a copy, since the array must keep its 19 elements for the long case below, which
  // reports 20.
  json::Value short_array = array;
  short_array.as_array().pop_back();
  EXPECT_EQ(order_from_json(short_array).error().message(), "invalid length 18, expected struct Order with 19 elements");
  json::Value long_array = array;
  long_array.push_back(json::Value());
  EXPECT_EQ(order_from_json(long_array).error().message(), "invalid length 20, expected fewer elements in array");
}

}  // namespace
}  // namespace kestrune::orders
