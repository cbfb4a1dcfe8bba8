// What a cart write sets: a change of the cart's lines, addresses or other
// contents leaves out the columns its indexes hold (SQLite would rewrite
// each of those indexes, even for an unchanged value), and a change of the
// customer, the email, the status or the expiry writes them, so that the
// lookups by those columns find the cart as it now is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/carts/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::carts {
namespace {

// Records the SQL the cart repository runs and checks the text of its cart UPDATE statements, then
// reads the cart back to see that the values arrived. SetUp makes two customers and one cart owned
// by the first, which the tests then change. One test proves that columns are left out of the
// statements, the other that a change to those columns reaches the lookups. The recorder is made
// before the database is opened and dropped after it is closed.
class CartRowWrites : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    DatabaseFile::SetUp();
    carts_ = std::make_unique<CartRepository>(pool_);
    ann_ = customer("ann");
    bob_ = customer("bob");
    CreateCart in;
    in.customer_id = ann_;
    auto made = carts_->create(in);
    // Stops here on failure, so that the id below is never read from a failed result.
    ASSERT_TRUE(made.ok()) << made.error();
    cart_ = made->id;
  }
  void TearDown() override {
    // The reverse of SetUp: the repository goes before the database under it, and the recorder
    // last.
    carts_.reset();
    DatabaseFile::TearDown();
    recorder_.reset();
  }

  Uuid customer(const std::string& name) {
    const Uuid id = Uuid::new_v4();
    // The check does not stop the helper, so the id is returned even when the insert failed.
    EXPECT_EQ(exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('" + id.to_string() + "', '" +
                   name + "@example.com', 'A', 'B')"),
              SQLITE_OK);
    return id;
  }
  static AddCartItem line(const char* sku, int quantity, const char* price) {
    AddCartItem item;
    item.sku = sku;
    item.name = sku;
    item.quantity = quantity;
    // The price must be valid decimal text, as the parse result is used unchecked.
    item.unit_price = Decimal::parse(price).value();
    return item;
  }
  static CartAddress address() {
    CartAddress a;
    a.first_name = "Ann";
    a.last_name = "Lee";
    a.line1 = "1 Main St";
    a.city = "Springfield";
    a.postal_code = "62701";
    a.country = "US";
    return a;
  }
  // The cart UPDATE statements `body` ran.
  template <typename Body>
  std::vector<std::string> cart_updates(Body body) {
    std::vector<std::string> out;
    // The step counts that come with each statement are not used here. rfind from position 0 tests
    // for a prefix, so only a statement that begins with exactly this text is collected.
    for (const auto& [sql, steps] : recorder_->during(body))
      if (sql.rfind("UPDATE carts SET", 0) == 0) out.push_back(sql);
    return out;
  }
  Cart stored() {
    auto c = carts_->get(cart_);
    // Tells a failed read from a cart that is not there. In both cases an empty Cart is returned,
    // so that the caller's checks fail without reading an empty optional.
    EXPECT_TRUE(c.ok() && c.value()) << (c.ok() ? "no cart" : c.error().message());
    return c.ok() && c.value() ? *c.value() : Cart{};
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<CartRepository> carts_;
  Uuid ann_, bob_, cart_;
};

TEST_F(CartRowWrites, ContentChangesLeaveTheIndexedColumnsOut) {
  const auto updates = cart_updates([&] {
    // A failed assertion leaves only this lambda; the statements recorded so far are still
    // returned and checked.
    ASSERT_TRUE(carts_->add_item(cart_, line("HOT", 2, "9.99")).ok());
    ASSERT_TRUE(carts_->set_shipping_address(cart_, address()).ok());
    ASSERT_TRUE(carts_->set_billing_address(cart_, address()).ok());
  });
  // With no statements the loop below would pass without checking anything.
  ASSERT_FALSE(updates.empty());
  for (const std::string& sql : updates) {
    // The search is for the name followed by " =", so it finds assignments and not a mere mention.
    // It also matches inside longer names: "payment_status =" would count as "status =".
    for (const char* column : {"customer_id =", "customer_email =", "status =", "expires_at ="}) {
      EXPECT_EQ(sql.find(column), std::string::npos) << column << " in " << sql;
    }
  }
  const Cart c = stored();
  // Two at 9.99 make 19.98, so the subtotal was written by a statement that left the indexed
  // columns out.
  EXPECT_EQ(c.subtotal.to_string(), "19.98");
  ASSERT_TRUE(c.shipping_address.has_value());
  EXPECT_EQ(c.shipping_address->city, "Springfield");
  EXPECT_EQ(c.customer_id, ann_);
  EXPECT_EQ(c.status, CartStatus::Active);
}

TEST_F(CartRowWrites, ChangesOfTheIndexedColumnsAreWrittenAndFoundByThem) {
  ASSERT_TRUE(carts_->add_item(cart_, line("HOT", 1, "5")).ok());
  // A cart without an expiry is measured against the present instead.
  const Instant expiry_before = stored().expires_at.value_or(Instant::now());
  ASSERT_TRUE(carts_->set_customer(cart_, bob_).ok());
  ASSERT_TRUE(carts_->set_email(cart_, "bob@example.com").ok());
  ASSERT_TRUE(carts_->extend_expiry(cart_, 100).ok());
  ASSERT_TRUE(carts_->set_shipping_address(cart_, address()).ok());
  ASSERT_TRUE(carts_->mark_ready_for_payment(cart_).ok());
  const Cart c = stored();
  EXPECT_EQ(c.customer_id, bob_);
  EXPECT_EQ(c.customer_email, "bob@example.com");
  EXPECT_EQ(c.status, CartStatus::ReadyForPayment);
  ASSERT_TRUE(c.expires_at.has_value());
  EXPECT_GT(*c.expires_at, expiry_before);
  // The lookups by those columns, each served by an index holding them.
  auto open = carts_->find_open_for_customer(bob_);
  ASSERT_TRUE(open.ok()) << open.error();
  ASSERT_TRUE(open.value().has_value());
  // A cart that is ready for payment still counts as open for its customer.
  EXPECT_EQ(open.value()->id, cart_);
  // The former owner must no longer find the cart; a stale customer_id would show up here.
  auto anns = carts_->find_open_for_customer(ann_);
  ASSERT_TRUE(anns.ok());
  EXPECT_FALSE(anns.value().has_value());
  CartFilter by_email;
  by_email.customer_email = "bob@example.com";
  EXPECT_EQ(carts_->count(by_email).value(), 1);
  CartFilter ready;
  ready.status = CartStatus::ReadyForPayment;
  EXPECT_EQ(carts_->count(ready).value(), 1);
  // Both conditions together must still find the one cart, after each column was changed by a
  // separate call.
  CartFilter bobs_ready;
  bobs_ready.customer_id = bob_;
  bobs_ready.status = CartStatus::ReadyForPayment;
  ASSERT_EQ(carts_->list(bobs_ready).value().size(), 1u);
}

}  // namespace
}  // namespace kestrune::carts
