// The cart checkout's x402 path: a settled intent pays the cart only when it
// was made for that cart and for exactly its grand total; any other intent
// is refused before the checkout writes anything.
#include <gtest/gtest.h>

#include "engine/domains/carts/cart_store.hpp"
#include "engine/domains/carts/repository.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/x402/x402_test_support.hpp"

namespace kestrune::x402 {
namespace {

// Takes value() without looking for a parse error, so pass only literals that are known to parse.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Builds a cart and an intent, ties them together with direct SQL, then runs the checkout in one
// write unit. The pieces are separate so that a test can record on a cart an intent that does not
// fit it.
class X402CartCheckout : public testing::X402Database {
 protected:
  void SetUp() override {
    // The base goes first: the repository below is built on its pool_, and the settings update
    // needs its database.
    X402Database::SetUp();
    carts_ = std::make_unique<carts::CartRepository>(pool_);
    // The intents below pay "0xpayee" (intent_input).
    ASSERT_EQ(exec("UPDATE x402_store_settings SET receiving_address = '0xpayee' WHERE id = 'default'"), SQLITE_OK);
  }
  void TearDown() override {
    // The repository is released before the base tears down, in the reverse order of SetUp.
    carts_.reset();
    X402Database::TearDown();
  }

  // A guest cart of two lines at 12.50: 25.00 in all.
  carts::Cart ready_cart() {
    carts::CreateCart create;
    create.customer_email = "guest@example.com";
    auto cart = carts_->create(create);
    EXPECT_TRUE(cart.ok()) << cart.error();
    carts::AddCartItem item;
    item.sku = "SKU-1";
    item.name = "Tee";
    item.quantity = 2;
    item.unit_price = dec("12.50");
    item.requires_shipping = false;
    EXPECT_TRUE(carts_->add_item(cart->id, item).ok());
    // Read again after add_item, since the cart returned by create predates the item and its
    // total: 2 x 12.50 = 25.00.
    return *carts_->get(cart->id).value();
  }

  // A settled intent made through the repository, recorded on `cart`.
  void pay_with(const carts::Cart& cart, std::optional<Uuid> intent_cart, std::uint64_t amount) {
    // The counter gives each intent in a test its own payer: 0xpayer0, then 0xpayer1.
    CreateX402PaymentIntent input = intent_input("0xpayer" + std::to_string(n_++), amount);
    input.cart_id = intent_cart;
    const X402PaymentIntent intent = create(input);
    set(intent, "status", "'settled'");
    // Written by SQL whatever cart the intent names, which is how the mismatch cases get past this
    // step. A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_EQ(exec("UPDATE carts SET x402_intent_id = '" + intent.id.to_string() + "' WHERE id = '" +
                   cart.id.to_string() + "'"),
              SQLITE_OK);
  }

  Result<carts::CheckoutResult, CommerceError> checkout(const Uuid& cart_id) {
    return storage::run_write_unit(pool_, [&](storage::Connection& c) {
      return carts::checkout_cart_in_tx(c, cart_id, false, true);
    });
  }

  std::unique_ptr<carts::CartRepository> carts_;
  int n_ = 0;
};

TEST_F(X402CartCheckout, AnIntentForThisCartAndItsTotalCompletesIt) {
  const carts::Cart cart = ready_cart();
  ASSERT_EQ(cart.grand_total.to_string(), "25.00");
  pay_with(cart, cart.id, 25000000);  // 25 usdc, "25" against 25.00
  auto r = checkout(cart.id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text("SELECT status FROM carts"), "completed");
}

// One way for an intent not to fit. The amount is in millionths of a usdc, so 24990000 is 24.99.
// When no_cart is set it overrides other_cart.
struct MismatchCase {
  const char* name;
  bool other_cart;
  bool no_cart;
  std::uint64_t amount;
  const char* message_part;
};

class X402CartMismatch : public X402CartCheckout, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(X402CartMismatch, RefusedBeforeAnyWrite) {
  const MismatchCase& c = GetParam();
  const carts::Cart cart = ready_cart();
  const carts::Cart other = ready_cart();
  std::optional<Uuid> intent_cart = c.other_cart ? other.id : cart.id;
  if (c.no_cart) intent_cart.reset();
  pay_with(cart, intent_cart, c.amount);
  auto r = checkout(cart.id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << r.error().message();
  // These counts cover whole tables, so they also rely on the cart and intent setup adding no
  // order, customer or outbox row.
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 0);
  // Two carts exist here, so the status is read by id.
  EXPECT_EQ(text("SELECT status FROM carts WHERE id = '" + cart.id.to_string() + "'"), "active");
}

// The first two cases pay the right total for the wrong cart or for none; the last two name the
// right cart but pay 0.01 too little or ten times too much. Each name becomes part of a test name,
// so keep it unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, X402CartMismatch,
                         ::testing::Values(MismatchCase{"other_cart", true, false, 25000000, "was not made for cart"},
                                           MismatchCase{"no_cart", false, true, 25000000, "was not made for cart"},
                                           MismatchCase{"less", false, false, 24990000,
                                                        "pays 24.99, not the cart's grand total 25.00"},
                                           MismatchCase{"more", false, false, 250000000, "pays 250"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::x402
