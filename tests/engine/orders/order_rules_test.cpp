// Order rules: the status machine, the status parsers, the new-order checks
// in their fixed order, the line total's rounding for every currency, the
// order number and the stored address form.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/domains/orders/model.hpp"

namespace kestrune::orders {
namespace {

// Exercises the order model's plain functions without a database: small builders make a valid
// line, order or address, a test spoils one field, and failure() turns the returned Status into
// text. The messages are compared whole, so they also show which check answered when several
// fields are bad at once. Some validation tests change one order or line in place, so an
// expectation there relies on the assignments above it. The status machine, the line totals and
// the scale check run over tables or full enumerations instead.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// The defaults make a line that passes validation, so a test names just the field it wants to
// break. The price is given as text, which keeps its decimals exact and its number of places as
// written.
CreateOrderItem item(std::string sku = "SKU-1", std::int32_t quantity = 1, std::string_view price = "9.99") {
  CreateOrderItem i;
  i.product_id = Uuid::new_v4();
  i.sku = std::move(sku);
  i.name = "Widget";
  i.quantity = quantity;
  i.unit_price = dec(price);
  return i;
}

CreateOrder order_with(std::vector<CreateOrderItem> items) {
  CreateOrder o;
  o.customer_id = Uuid::new_v4();
  o.items = std::move(items);
  return o;
}

// Folds both outcomes into one string, so a single comparison covers success and failure, and a
// mismatch prints the message that really came.
std::string failure(const Status<CommerceError>& s) { return s.ok() ? "<ok>" : s.error().message(); }

// Both optional parts, the second line and the state, are absent here, which validation accepts.
Address address() { return Address{"1 Main St", std::nullopt, "Springfield", std::nullopt, "12345", "US"}; }

TEST(OrderStatusMachine, AllowsExactlyTheListedMoves) {
  using S = OrderStatus;
  // Cancelled and Refunded never stand on the left, so nothing leaves them, and a partially
  // shipped order has no move to Cancelled.
  const std::set<std::pair<S, S>> allowed = {
      {S::Pending, S::Confirmed},         {S::Pending, S::Cancelled},   {S::Confirmed, S::Processing},
      {S::Confirmed, S::Cancelled},       {S::Processing, S::PartiallyShipped},
      {S::Processing, S::Shipped},        {S::Processing, S::Cancelled}, {S::PartiallyShipped, S::Shipped},
      {S::Shipped, S::Delivered},         {S::Delivered, S::Refunded}};
  // The casts rely on the eight statuses having the values 0 to 7 without gaps. A further status
  // would go untested until both loop bounds are raised.
  for (int f = 0; f < 8; ++f) {
    for (int t = 0; t < 8; ++t) {
      const S from = static_cast<S>(f), to = static_cast<S>(t);
      // Staying in the same status is allowed though the table leaves it out. All 64 pairs are
      // visited, so a move that is missing from the table must be refused: Shipped to Shipped
      // expects true, Shipped to Cancelled expects false.
      const bool expected = from == to || allowed.count({from, to}) == 1;
      EXPECT_EQ(can_transition_to(from, to), expected)
          << order_status_text(from) << " -> " << order_status_text(to);
    }
  }
}

TEST(OrderStatusParsing, CaseInsensitiveWithAliasesButNoTrimming) {
  // The spelling with one L is an alias in this parser alone; the payment parser below refuses the
  // same word.
  EXPECT_EQ(parse_order_status("CANCELED"), OrderStatus::Cancelled);
  EXPECT_EQ(parse_order_status("PartiallyShipped"), OrderStatus::PartiallyShipped);
  EXPECT_EQ(parse_order_status("PARTIALLY_SHIPPED"), OrderStatus::PartiallyShipped);
  EXPECT_EQ(parse_order_status("Shipped"), OrderStatus::Shipped);
  // Text that is not recognised gives an empty optional, never a default status. One leading space
  // or a hyphen is enough for that.
  EXPECT_EQ(parse_order_status(" shipped"), std::nullopt);
  EXPECT_EQ(parse_order_status("partially-shipped"), std::nullopt);
  EXPECT_EQ(parse_payment_status("partiallyrefunded"), PaymentStatus::PartiallyRefunded);
  EXPECT_EQ(parse_payment_status("partially-paid"), std::nullopt);
  EXPECT_EQ(parse_payment_status("canceled"), std::nullopt);
  EXPECT_EQ(parse_fulfillment_status("PartiallyFulfilled"), FulfillmentStatus::PartiallyFulfilled);
}

TEST(OrderValidation, ChecksRunInTheirFixedOrder) {
  // Two faults at once, a nil customer and a zero quantity. The customer message must win, so the
  // order's own id is checked before its lines.
  CreateOrder nil_customer = order_with({item("SKU-1", 0)});
  nil_customer.customer_id = Uuid();
  EXPECT_EQ(failure(validate_create_order(nil_customer)), "Invalid input: order.customer_id - cannot be nil");
  EXPECT_EQ(failure(validate_create_order(order_with({}))), "Validation error: Order must have at least one item");
  // The quantity check comes before any money-scale check.
  CreateOrder zero = order_with({item("SKU-1", 0, "1.001")});
  EXPECT_EQ(failure(validate_create_order(zero)), "Invalid input: order_item.quantity - must be greater than zero");
  CreateOrder jpy = order_with({item("SKU-1", 1, "100.50")});
  jpy.currency = CurrencyCode::parse("JPY").value();
  EXPECT_EQ(failure(validate_create_order(jpy)), "Amount 100.50 has more decimal places than JPY allows (maximum 0)");
  // Trailing zeros do not count against the currency: 100.00 is written with two places but is a
  // whole amount, so JPY takes it, while 100.50 above was refused.
  jpy.items[0].unit_price = dec("100.00");
  EXPECT_EQ(failure(validate_create_order(jpy)), "<ok>");
  CreateOrder blank_line2 = order_with({item()});
  blank_line2.shipping_address = address();
  // A blank optional line is not the same as an absent one: three spaces are refused as empty, and
  // the reset below makes the order valid again.
  blank_line2.shipping_address->line2 = "   ";
  EXPECT_EQ(failure(validate_create_order(blank_line2)), "Invalid input: order.shipping_address.line2 - cannot be empty");
  blank_line2.shipping_address->line2.reset();
  EXPECT_EQ(failure(validate_create_order(blank_line2)), "<ok>");
}

TEST(OrderValidation, DiscountMayEqualButNotExceedTheSubtotal) {
  CreateOrderItem i = item("SKU-1", 3, "9.99");
  // The subtotal is 3 x 9.99 = 29.97. A discount of exactly that leaves 0.00, and one cent more is
  // refused.
  i.discount = dec("29.97");
  EXPECT_EQ(failure(validate_order_item(i)), "<ok>");
  EXPECT_EQ(compute_line_total(3, dec("9.99"), dec("29.97"), Decimal()).value().to_string(), "0.00");
  i.discount = dec("29.98");
  EXPECT_EQ(failure(validate_order_item(i)), "Validation error: Order item discount cannot exceed subtotal");
  // A negative discount is reported with the wording used for prices.
  i.discount = dec("-1");
  EXPECT_EQ(failure(validate_order_item(i)), "Validation error: Price cannot be negative");
  CreateOrderItem nil_variant = item();
  // The variant may be absent, but once set it must not be nil, which is what a default Uuid is.
  nil_variant.variant_id = Uuid();
  EXPECT_EQ(failure(validate_order_item(nil_variant)), "Invalid input: order_item.variant_id - cannot be nil");
}

TEST(OrderLineTotal, RoundsHalfToEvenToTwoPlacesForEveryCurrency) {
  struct Case {
    std::int32_t quantity;
    const char* price;
    const char* discount;
    const char* tax;
    const char* total;
  };
  // A tie goes to the even neighbour: 1.005 gives 1.00, while 1.015 gives 1.02. The product is
  // rounded and not the price, since 0.335 rounded first would give 3 x 0.34 = 1.02. With discount
  // and tax, 20.00 - 1.00 + 0.125 = 19.125 gives 19.12.
  const Case cases[] = {
      {3, "0.335", "0", "0", "1.00"},        // 1.005 -> 1.00
      {3, "0.345", "0", "0", "1.04"},        // 1.035 -> 1.04
      {1, "1.015", "0", "0", "1.02"},
      {2, "10", "0", "0", "20"},             // fewer places keep their scale
      {1, "0.12345678", "0", "0", "0.12"},   // BTC-scale price still rounds to 2
      {2, "10.00", "1.00", "0.125", "19.12"},
      {1, "0.005", "0", "0", "0.00"},
  };
  for (const Case& c : cases) {
    auto total = compute_line_total(c.quantity, dec(c.price), dec(c.discount), dec(c.tax));
    ASSERT_TRUE(total.ok());
    // Compared as text, so the number of places counts too: "20" would not match "20.00".
    EXPECT_EQ(total.value().to_string(), c.total) << c.quantity << " x " << c.price;
  }
}

TEST(OrderLineTotal, ScaleCheckDiffersFromTheRoundingPerCurrency) {
  // The scale check follows the currency; the line total always has 2 places.
  struct Case {
    const char* currency;
    const char* price;
    bool scale_ok;
  };
  const Case cases[] = {{"USD", "0.335", false}, {"BTC", "0.12345678", true}, {"ETH", "0.123456789", false},
                        {"JPY", "100", true},    {"KRW", "1.5", false},       {"VND", "10.0", true},
                        {"EUR", "1.10", true}};
  for (const Case& c : cases) {
    // The same lines go through both paths. The total is computed even for a price that validation
    // refuses, so compute_order_total does not depend on the currency check. For BTC, 3 x
    // 0.12345678 = 0.37037034 is valid as a price, yet its total has two places.
    CreateOrder o = order_with({item("SKU-1", 3, c.price)});
    o.currency = CurrencyCode::parse(c.currency).value();
    EXPECT_EQ(validate_create_order(o).ok(), c.scale_ok) << c.currency << " " << c.price;
    auto total = compute_order_total(o.items).value();
    // At most two rather than exactly two, because inputs with fewer places keep them.
    EXPECT_LE(total.scale(), 2u) << c.currency;
  }
}

TEST(OrderNumber, HasItsFormAndNeverRepeatsInOneProcess) {
  // regex_match must cover the whole string, so extra text at either end fails as well, and the
  // last eight digits must be uppercase hex.
  const std::regex form("ORD-[0-9]{10}-[0-9]{6}-[0-9A-F]{8}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string n = generate_order_number();
    EXPECT_TRUE(std::regex_match(n, form)) << n;
    // insert() reports false for a value that is already in the set, so the first repeated number
    // fails here.
    EXPECT_TRUE(seen.insert(n).second) << n;
  }
}

TEST(OrderAddressJson, WritesEveryKeyInFieldOrder) {
  Address a = address();
  // The quotes inside the value must come out escaped. The absent second line is written as null
  // instead of being dropped, and the text comparison makes the key order part of the stored form.
  a.state = "IL \"north\"";
  EXPECT_EQ(serialize_address_json(a),
            "{\"line1\":\"1 Main St\",\"line2\":null,\"city\":\"Springfield\",\"state\":\"IL \\\"north\\\"\","
            "\"postal_code\":\"12345\",\"country\":\"US\"}");
}

}  // namespace
}  // namespace kestrune::orders
