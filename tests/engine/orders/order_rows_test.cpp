// Reading stored orders back: lenient status texts, NULL versions, lower-case
// currencies, and the texts that report a malformed stored value.
#include <gtest/gtest.h>

#include "engine/domains/orders/rows.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::orders {
namespace {

// Plants one order row with raw SQL, alters its columns and reads it back through the row
// functions, checking either the fields or the error text. Writing past the repository lets a test
// store values that normal creation would not produce. Changes made with set() add up within a
// test, so a bad column has to be repaired before an error from a later one can show.
constexpr const char* kOrderId = "6f1c9a7e-1111-4a2b-9c3d-00000000000a";

class OrderRows : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    // The planted order names a customer that has no row, which the foreign key check would
    // refuse.
    ASSERT_EQ(exec("PRAGMA foreign_keys = OFF"), SQLITE_OK);
    // The values are unusual on purpose: a capitalised one-L spelling of the status, a date with a
    // space and no offset, and a lower-case currency.
    ASSERT_EQ(exec(std::string("INSERT INTO orders (id, order_number, customer_id, status, order_date, total_amount, "
                               "currency, payment_status, fulfillment_status, created_at, updated_at) VALUES ('") +
                   kOrderId + "', 'ORD-1', '6f1c9a7e-1111-4a2b-9c3d-00000000000b', 'CANCELED', "
                   "'2026-01-02 03:04:05', '12.50', 'eur', 'paid', 'unfulfilled', "
                   "'2026-01-02T03:04:05+00:00', '2026-01-02T03:04:05.250+00:00')"),
              SQLITE_OK);
  }

  // The message of reading the order back, or "<ok>".
  std::string read_failure() {
    // Reads the order row first and its items second, stopping at the first failure, so an item
    // error appears only when the order itself is readable.
    auto connection = storage::get_pooled_connection(pool_);
    auto order = query_order_row(**connection, kSelectOrderById, kOrderId);
    if (!order.ok()) return storage::map_sqlite_error(std::move(order).error()).message();
    auto items = load_order_items(**connection, order->id);
    if (!items.ok()) return storage::map_sqlite_error(std::move(items).error()).message();
    return "<ok>";
  }

  // Reads through find_order, which brings the items along. On failure it records the error and
  // returns an empty Order, so the caller's field checks still run.
  Order read() {
    auto connection = storage::get_pooled_connection(pool_);
    auto order = find_order(**connection, Uuid::parse(kOrderId).value());
    EXPECT_TRUE(order.ok());
    return order.ok() && order.value() ? *order.value() : Order{};
  }

  // The assignment goes into the statement as it stands, so callers write the SQL quotes
  // themselves and can set several columns at once.
  void set(const std::string& assignment) {
    ASSERT_EQ(exec("UPDATE orders SET " + assignment + " WHERE id = '" + kOrderId + "'"), SQLITE_OK);
  }
};

TEST_F(OrderRows, ReadsLenientStoredForms) {
  Order o = read();
  EXPECT_EQ(o.status, OrderStatus::Cancelled);
  EXPECT_EQ(o.currency.to_string(), "EUR");
  EXPECT_EQ(o.order_date.to_rfc3339(), "2026-01-02T03:04:05+00:00");
  // The fraction of a second survives the reading, while order_date, stored without one, is
  // printed without one.
  EXPECT_EQ(o.updated_at.to_rfc3339(), "2026-01-02T03:04:05.250+00:00");
  EXPECT_TRUE(o.items.empty());
  set("shipping_address = ''");
  EXPECT_FALSE(read().shipping_address);
}

TEST_F(OrderRows, ReportsTheFirstMalformedColumnInReadOrder) {
  // The index is 0 for each column tested here, so the column can be told only from the name later
  // in the message.
  const std::string prefix = "Database error: Conversion error from type Text at index: 0, ";
  set("customer_id = 'nope', status = 'lost'");
  // Both columns are bad, and the customer id is reported because it is read first. Comparing
  // rfind at position 0 with 0 tests for a prefix, leaving the parser's own wording after the dash
  // unchecked.
  EXPECT_EQ(read_failure().rfind(prefix + "Invalid UUID for order.customer_id: 'nope' - ", 0), 0u) << read_failure();
  set("customer_id = '6f1c9a7e-1111-4a2b-9c3d-00000000000b'");
  // The status 'lost' is still there from the first change and shows now that the customer id is
  // good again.
  EXPECT_EQ(read_failure(), prefix +
                                "Invalid kestrune_core::models::order::OrderStatus for order.status: 'lost' - "
                                "Matching variant not found");
  set("status = 'pending', payment_status = 'partially-paid'");
  EXPECT_EQ(read_failure(), prefix +
                                "Invalid kestrune_core::models::order::PaymentStatus for order.payment_status: "
                                "'partially-paid' - Matching variant not found");
  set("payment_status = 'paid', shipping_address = 'null'");
  // The text is valid JSON but not an address. The dots follow the quoted text even when nothing
  // was cut off.
  EXPECT_EQ(read_failure().rfind(prefix + "Invalid JSON for order.shipping_address: 'null...' - ", 0), 0u)
      << read_failure();
  set("shipping_address = '   '");
  EXPECT_EQ(read_failure().rfind(prefix + "Invalid JSON for order.shipping_address: '   ...' - ", 0), 0u)
      << read_failure();
}

TEST_F(OrderRows, QuotesAtMostFiftyBytesOfBadAddressJsonOnACharacterBoundary) {
  // 49 ASCII bytes, then a two-byte character across the 50-byte cut.
  const std::string text = std::string(49, 'x') + "\xC3\xA9" + std::string(9, 'y');
  set("billing_address = '" + text + "'");
  // The text is 60 bytes long and the two-byte character fills bytes 50 and 51. Cutting at 50
  // would leave half of it, so the quote stops after 49.
  EXPECT_NE(read_failure().find("order.billing_address: '" + std::string(49, 'x') + "...' - "), std::string::npos)
      << read_failure();
}

TEST_F(OrderRows, ItemsWithBadVariantReadWithoutVariantAndBadTotalsFail) {
  const std::string insert =
      std::string("INSERT INTO order_items (id, order_id, product_id, variant_id, sku, name, quantity, unit_price, "
                  "total) VALUES ('6f1c9a7e-1111-4a2b-9c3d-00000000000c', '") +
      kOrderId + "', '6f1c9a7e-1111-4a2b-9c3d-00000000000d', 'not-a-uuid', 'SKU-1', 'Widget', 2, '1.50', '3.00')";
  ASSERT_EQ(exec(insert), SQLITE_OK);
  Order o = read();
  ASSERT_EQ(o.items.size(), 1u);
  // A malformed variant id is dropped without an error, unlike a malformed customer id, which
  // makes the whole read fail.
  EXPECT_FALSE(o.items[0].variant_id);
  // The insert leaves discount out, and it reads as zero.
  EXPECT_EQ(o.items[0].discount.to_string(), "0");
  // The order row is still good, so the failure now comes from the second step of read_failure(),
  // the loading of the items.
  ASSERT_EQ(exec("UPDATE order_items SET total = 'x'"), SQLITE_OK);
  EXPECT_EQ(read_failure().rfind("Database error: Conversion error from type Text at index: 0, Invalid decimal for "
                                 "order_item.total: 'x' - ",
                                 0),
            0u)
      << read_failure();
}

}  // namespace
}  // namespace kestrune::orders
