// The checkout body run the way a caller with its own transaction runs it:
// on its connection, inside a savepoint, with a core error recovered from
// the access-layer failure and the savepoint rolled back leaving nothing.
#include <gtest/gtest.h>

#include "engine/domains/carts/cart_store.hpp"
#include "engine/domains/carts/repository.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::carts {
namespace {

// Runs the checkout body on a caller's connection and compares what it returns with the rows it
// leaves. Carts are built through the repository, then checkout_in_savepoint opens a write
// transaction, sets a savepoint and calls checkout_cart_in_tx inside it. The tests cover a success
// and its repeat, refusals that must leave no order or customer, and the two-step read of a cart
// row and its lines.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

class CartCheckoutBody : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    carts_ = std::make_unique<CartRepository>(pool_);
  }

  // Builds a guest cart, known by its email with no customer id, holding two at 12.50, so 25.00 in
  // all. Without the address it lacks one of the things checkout asks for.
  Cart ready_cart(bool with_address = true) {
    CreateCart create;
    create.customer_email = "guest@example.com";
    create.currency = CurrencyCode::parse("EUR").value();
    auto cart = carts_->create(create);
    EXPECT_TRUE(cart.ok()) << cart.error();
    AddCartItem item;
    item.sku = "SKU-1";
    item.name = "Tee";
    item.quantity = 2;
    item.unit_price = dec("12.50");
    EXPECT_TRUE(carts_->add_item(cart->id, item).ok());
    if (with_address) {
      CartAddress a{"Ann", "Lee", std::nullopt, "1 Main", std::nullopt, "Paris", std::nullopt, "75001", "FR",
                    std::nullopt, std::nullopt};
      EXPECT_TRUE(carts_->set_shipping_address(cart->id, a).ok());
    }
    // Read again because the cart returned by create predates the line and the address.
    return *carts_->get(cart->id).value();
  }

  // Runs the body inside "SAVEPOINT" of an open write transaction, rolling
  // the savepoint back on failure, and commits the transaction.
  Result<CheckoutResult, CommerceError> checkout_in_savepoint(const Uuid& cart_id) {
    // Carries the checkout's error out of the lambda, which itself reports success so that the
    // outer transaction is committed and not rolled back.
    std::optional<CommerceError> rejected;
    auto r = storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<std::optional<CheckoutResult>,
                                                                             storage::SqliteAccessError> {
      KR_TRY(c.execute_batch("SAVEPOINT checkout_apply"));
      auto done = checkout_cart_in_tx(c, cart_id, false, false);
      if (!done.ok()) {
        // ROLLBACK TO undoes the changes but keeps the savepoint open in SQLite; the RELEASE after
        // it is what removes it.
        KR_TRY(c.execute_batch("ROLLBACK TO SAVEPOINT checkout_apply; RELEASE SAVEPOINT checkout_apply"));
        rejected = storage::map_sqlite_error(std::move(done).error());
        // An empty optional is returned only here, right after rejected is set.
        return std::optional<CheckoutResult>();
      }
      KR_TRY(c.execute_batch("RELEASE SAVEPOINT checkout_apply"));
      return std::optional<CheckoutResult>(std::move(done).value());
    });
    // First the failure of the write unit itself, then the refusal by the checkout. Past both, the
    // optional is known to hold a result, so it can be dereferenced.
    if (!r.ok()) return Err(std::move(r).error());
    if (rejected) return Err(*rejected);
    return *r.value();
  }

  std::unique_ptr<CartRepository> carts_;
};

TEST_F(CartCheckoutBody, CreatesConfirmsAndCompletesInsideTheCallersTransaction) {
  Cart cart = ready_cart();
  auto r = checkout_in_savepoint(cart.id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->total_charged.to_string(), "25.00");
  EXPECT_EQ(r->currency.to_string(), "EUR");
  EXPECT_FALSE(r->payment_id.has_value());
  EXPECT_EQ(text("SELECT status FROM orders WHERE cart_id = '" + cart.id.to_string() + "'"), "confirmed");
  EXPECT_EQ(text("SELECT payment_status FROM orders"), "pending");
  EXPECT_EQ(text("SELECT status FROM carts"), "completed");
  EXPECT_EQ(text("SELECT order_number FROM carts"), r->order_number);
  // The order's payment status is pending while the cart's column stays NULL, which the helper
  // shows as "<null>".
  EXPECT_EQ(text("SELECT payment_status FROM carts"), "<null>");
  // The checkout made a customer row for the guest's email.
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers WHERE email = 'guest@example.com'"), 1);
  // A second run answers with the recorded order and writes nothing new.
  auto again = checkout_in_savepoint(cart.id);
  // The cart is completed by now, so a repeat succeeds with the same order id and is not refused.
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->order_id, r->order_id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 1);
}

TEST_F(CartCheckoutBody, AFailureComesBackAsTheCoreErrorAndTheSavepointLeavesNothing) {
  Cart cart = ready_cart(false);
  auto r = checkout_in_savepoint(cart.id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "Validation error: Cart is not ready for checkout - ensure items, customer info, and shipping address "
            "are set");
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 0);
  // The guest's customer row must be absent as well, not just the order.
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), 0);
  EXPECT_EQ(text("SELECT status FROM carts"), "active");

  auto missing = checkout_in_savepoint(Uuid::new_v4());
  ASSERT_FALSE(missing.ok());
  // An unknown cart id also comes through the error mapping, as the core's not-found error.
  EXPECT_EQ(missing.error(), CommerceError::not_found());
}

TEST_F(CartCheckoutBody, AnInvalidGuestEmailFailsBeforeAnyWrite) {
  Cart cart = ready_cart();
  // Set by SQL once the cart is otherwise complete, so the email is the only thing wrong with it.
  ASSERT_EQ(exec("UPDATE carts SET customer_email = 'not-an-email'"), SQLITE_OK);
  auto r = checkout_in_savepoint(cart.id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), 0);
}

TEST_F(CartCheckoutBody, ACartRowIsReadWithoutItsLinesAndTheLinesLoadApart) {
  Cart cart = ready_cart();
  storage::PooledConnection connection = storage::get_pooled_connection(pool_).value();
  auto row = query_cart_by_id(*connection, cart.id.to_string());
  ASSERT_TRUE(row.ok());
  EXPECT_TRUE(row->items.empty());
  // The total is already there with no lines loaded, so it comes from the cart's own row and is
  // not summed from the lines.
  EXPECT_EQ(row->grand_total.to_string(), "25.00");
  // The cart is moved in and comes back with its lines, so row must not be used after this.
  auto full = load_cart_items(*connection, std::move(row).value());
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full->items.size(), 1u);
  EXPECT_EQ(full->items[0].total.to_string(), "25.00");
  auto none = query_cart_by_id(*connection, Uuid::new_v4().to_string());
  ASSERT_FALSE(none.ok());
  // At this layer a missing cart is an error of kind NoRow, where the repository's get gives an
  // optional.
  EXPECT_EQ(none.error().kind(), storage::SqliteAccessError::Kind::NoRow);
  // The conversion keeps only the place: the names Ann and Lee do not appear in the order's
  // address.
  EXPECT_EQ(into_address(*full->shipping_address),
            (orders::Address{"1 Main", std::nullopt, "Paris", std::nullopt, "75001", "FR"}));
}

}  // namespace
}  // namespace kestrune::carts
