// The payment steps of the checkout body: capturing the cart's grand total
// as a completed payment of its order, and requiring a settled x402 intent.
// Each refusal must leave the database as it was.
#include <gtest/gtest.h>

#include "engine/domains/carts/cart_store.hpp"
#include "engine/domains/carts/repository.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::carts {
namespace {

// Drives checkout_cart_in_tx with its two switches, capture and x402, and then reads the orders,
// payments, customers, outbox and cart rows with raw SQL. A test builds a guest cart, may add
// shipping, a discount code or an x402 intent, and then checks it out. Those additions go to the
// cart's row or to rows linked to it, and checkout gets just the cart id, so they must be in the
// database before it runs. The last test goes through CartRepository::complete instead, which
// takes no switches.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

class CartCheckoutPayment : public customers::testing::DatabaseFile {
 protected:
  // The repository is built from the inherited pool_, so the base SetUp has to run first.
  void SetUp() override {
    DatabaseFile::SetUp();
    carts_ = std::make_unique<CartRepository>(pool_);
  }

  // A guest cart of two lines at 12.50 (25.00 in all), ready for checkout.
  // A cart paid by x402 is a dollar cart: its usdc intent pays dollars only.
  Cart ready_cart(std::string_view currency = "EUR") {
    CreateCart create;
    create.customer_email = "guest@example.com";
    create.currency = CurrencyCode::parse(currency).value();
    auto cart = carts_->create(create);
    // EXPECT is used because ASSERT returns void from the enclosing function and would not compile
    // in a helper that returns a Cart.
    EXPECT_TRUE(cart.ok()) << cart.error();
    AddCartItem item;
    item.sku = "SKU-1";
    item.name = "Tee";
    item.quantity = 2;
    item.unit_price = dec("12.50");
    EXPECT_TRUE(carts_->add_item(cart->id, item).ok());
    CartAddress a{"Ann", "Lee", std::nullopt, "1 Main", std::nullopt, "Paris", std::nullopt, "75001", "FR",
                  std::nullopt, std::nullopt};
    EXPECT_TRUE(carts_->set_shipping_address(cart->id, a).ok());
    // Read back after the writes, since the cart returned by create predates the line and the
    // address.
    return *carts_->get(cart->id).value();
  }

  // An x402 intent in `status` paying the store's receiving address 25 usdc
  // on base as signed, recorded on the cart.
  std::string attach_intent(const Cart& cart, std::string_view status) {
    const std::string id = Uuid::new_v4().to_string();
    // The receiving address of the store and the payee of the intent below are the same '0xpayee';
    // change them together.
    EXPECT_EQ(exec("UPDATE x402_store_settings SET receiving_address = '0xpayee' WHERE id = 'default'"), SQLITE_OK);
    // The amount is in units of a millionth: 25000000 is 25 usdc, the 2 x 12.50 of ready_cart. A
    // cart with another total needs another amount here. The nonce rises with each intent, so two
    // intents in one test differ in it.
    EXPECT_EQ(exec("INSERT INTO x402_payment_intents (id, status, payer_address, payee_address, amount, "
                   "amount_decimal, asset, network, chain_id, token_address, created_at_unix, valid_until, nonce, "
                   "cart_id, created_at, updated_at) VALUES ('" + id + "', '" + std::string(status) +
                   "', '0xpayer', '0xpayee', 25000000, '25', 'usdc', 'base', 8453, "
                   "'0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913', 0, 4102444800, " + std::to_string(nonce_++) +
                   ", '" + cart.id.to_string() + "', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')"),
              SQLITE_OK);
    // The link is written both ways, cart_id on the intent and x402_intent_id on the cart. The
    // caller's Cart object is not refreshed, which does no harm because checkout is given the id
    // alone.
    EXPECT_EQ(exec("UPDATE carts SET x402_intent_id = '" + id + "' WHERE id = '" + cart.id.to_string() + "'"),
              SQLITE_OK);
    return id;
  }

  // The body in its own write unit, as the repository runs it.
  Result<CheckoutResult, CommerceError> checkout(const Uuid& cart_id, bool capture, bool x402) {
    // The lambda returns the result of the body unchanged, so a refusal reaches run_write_unit as
    // a failed result; the tests of refusals depend on none of its writes being kept.
    return storage::run_write_unit(pool_, [&](storage::Connection& c) {
      return checkout_cart_in_tx(c, cart_id, capture, x402);
    });
  }

  // Compares with zero rather than with counts taken earlier, so it fits just those tests where
  // nothing else has made an order, payment, customer or event. It also relies on ready_cart
  // itself leaving customers and kernel_outbox empty.
  void expect_nothing_written(const Cart& cart) {
    EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 0);
    EXPECT_EQ(text("SELECT status FROM carts WHERE id = '" + cart.id.to_string() + "'"), "active");
  }

  std::unique_ptr<CartRepository> carts_;
  // Never reset within a test, so it keeps rising even when the intents table is emptied between
  // cases.
  int nonce_ = 0;
};

TEST_F(CartCheckoutPayment, CaptureRecordsACompletedPaymentOfTheGrandTotalAndMarksTheOrderPaid) {
  Cart cart = ready_cart();
  auto r = checkout(cart.id, true, false);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->payment_id.has_value());
  const std::string payment = "'" + r->payment_id->to_string() + "'";
  EXPECT_EQ(text("SELECT order_id FROM payments WHERE id = " + payment), r->order_id.to_string());
  EXPECT_EQ(text("SELECT amount FROM payments WHERE id = " + payment), "25.00");
  EXPECT_EQ(text("SELECT currency FROM payments WHERE id = " + payment), "EUR");
  EXPECT_EQ(text("SELECT status FROM payments WHERE id = " + payment), "completed");
  EXPECT_NE(text("SELECT paid_at FROM payments WHERE id = " + payment), "<null>");
  // The cart was a guest's with an email alone, so the customer id comes from the checkout; order
  // and payment must name the same one. With a single order in the table the query needs no WHERE.
  EXPECT_EQ(text("SELECT customer_id FROM payments WHERE id = " + payment),
            text("SELECT customer_id FROM orders"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.created.v1'"), 1);
  EXPECT_EQ(text("SELECT status FROM orders"), "confirmed");
  EXPECT_EQ(text("SELECT payment_status FROM orders"), "paid");
  EXPECT_EQ(text("SELECT status FROM carts"), "completed");
  // The completed cart answers with its order and takes no second payment.
  auto again = checkout(cart.id, true, false);
  // A repeat is a success, not an error: the caller gets the first order's id back and the
  // payments count stays at 1.
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->order_id, r->order_id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 1);
}

TEST_F(CartCheckoutPayment, CaptureChargesTheGrandTotalWithShippingThatTheOrderLinesDoNotCarry) {
  Cart cart = ready_cart();
  ASSERT_TRUE(carts_->set_shipping(cart.id, "Express", std::nullopt, dec("5.00")).ok());
  auto r = checkout(cart.id, true, false);
  ASSERT_TRUE(r.ok()) << r.error();
  // The grand total is 2 x 12.50 + 5.00 shipping = 30.00, while the order's total_amount stays at
  // 25.00. The capture may therefore exceed total_amount by the shipping, and a cap on captures
  // must still let this one through.
  EXPECT_EQ(r->total_charged.to_string(), "30.00");
  EXPECT_EQ(text("SELECT total_amount FROM orders"), "25.00");
  EXPECT_EQ(text("SELECT amount FROM payments WHERE id = '" + r->payment_id->to_string() + "'"), "30.00");
  EXPECT_EQ(text("SELECT payment_status FROM orders"), "paid");
}

TEST_F(CartCheckoutPayment, CaptureAfterEarlierPaymentsOfTheOrderIsCapped) {
  Cart cart = ready_cart();
  // An order already made from the cart, with 10.00 of it paid.
  auto order_made = storage::run_write_unit(pool_, [&](storage::Connection& c)
                                                       -> Result<Unit, storage::SqliteAccessError> {
    orders::CreateOrder request;
    request.customer_id = Uuid::new_v4();
    orders::CreateOrderItem line;
    line.product_id = Uuid::new_v4();
    line.sku = "SKU-1";
    line.name = "Tee";
    line.quantity = 2;
    line.unit_price = dec("12.50");
    request.items.push_back(line);
    request.currency = CurrencyCode::parse("EUR").value();
    // The order is created under the cart's id, which ties it to the cart before checkout runs;
    // the refused checkout must leave this order in place.
    KR_ASSIGN(orders::Order order, orders::create_order_in_tx(c, cart.id, true, request));
    // Uses the id already given to the order request, so the order's customer has a row.
    KR_TRY(c.execute_batch("INSERT INTO customers (id, email, first_name, last_name, created_at, updated_at) "
                           "VALUES ('" + request.customer_id.to_string() + "', 'x@example.com', 'X', 'Y', "
                           "'2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')"));
    // The 10.00 is recorded in a payments row alone and nothing here updates the order, so that
    // row is what the cap has to take into account.
    KR_TRY(c.execute_batch("INSERT INTO payments (id, payment_number, order_id, status, payment_method, amount, "
                           "currency, created_at, updated_at) VALUES ('" + Uuid::new_v4().to_string() +
                           "', 'PAY-1', '" + order.id.to_string() + "', 'completed', 'other', '10.00', 'EUR', "
                           "'2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')"));
    return Unit{};
  });
  ASSERT_TRUE(order_made.ok()) << order_made.error();
  // Taken after the planted customer was added, so expect_nothing_written, which wants zero rows,
  // cannot be used in this test.
  const long long customers_before = value("SELECT COUNT(*) FROM customers");
  auto r = checkout(cart.id, true, false);
  ASSERT_FALSE(r.ok());
  // With 10.00 already paid, capturing the full 25.00 would bring the order to 35.00 against a
  // total of 25.00. The capture is refused outright, not reduced to the 15.00 still open.
  EXPECT_EQ(r.error().kind(), CommerceError::Kind::CaptureExceedsOrderTotal) << r.error();
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), customers_before);
  EXPECT_EQ(text("SELECT status FROM orders"), "pending");
  EXPECT_EQ(text("SELECT status FROM carts"), "active");
}

// The body records the use of the cart's discount code under its limits,
// whoever runs it: a used-up code fails the capture checkout before any
// payment, order or use is kept.
TEST_F(CartCheckoutPayment, ASingleUseCodeIsRecordedOnceAndRefusedAtTheNextCheckout) {
  pricing::SqlitePromotionRepository promotions(pool_);
  pricing::CreatePromotion promotion;
  promotion.name = "Tenth";
  promotion.trigger = pricing::PromotionTrigger::CouponCode;
  promotion.percentage_off = dec("0.1");
  auto created = promotions.create(promotion);
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE(promotions.activate(created->id).ok());
  pricing::CreateCoupon coupon;
  coupon.promotion_id = created->id;
  coupon.code = "ONCE";
  coupon.usage_limit = 1;
  ASSERT_TRUE(promotions.create_coupon(coupon).ok());
  Cart first = ready_cart();
  Cart second = ready_cart();
  // Both carts take the code before either checks out, and both succeed despite the limit of 1:
  // applying a code does not use it up, checking out does.
  for (const Cart& cart : {first, second}) ASSERT_TRUE(carts_->apply_discount(cart.id, "ONCE").ok());

  auto done = checkout(first.id, true, false);
  ASSERT_TRUE(done.ok()) << done.error();
  // 10% of 25.00 is 2.50, which leaves 22.50 to capture.
  EXPECT_EQ(done->total_charged.to_string(), "22.50");
  // In SQL, || gives NULL as soon as one part is NULL, so this one comparison also fails if the
  // order, the cart or the amount is missing from the use.
  EXPECT_EQ(text("SELECT order_id || ' ' || cart_id || ' ' || discount_amount FROM promotion_usage"),
            done->order_id.to_string() + " " + first.id.to_string() + " 2.50");
  EXPECT_EQ(text("SELECT customer_id FROM promotion_usage"), text("SELECT customer_id FROM orders"));
  EXPECT_EQ(value("SELECT usage_count FROM coupon_codes"), 1);

  auto refused = checkout(second.id, true, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Coupon not found or usage limit reached");
  // The counts of 1 from here on are the rows of the first checkout; the refused one must add
  // nothing to them.
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM promotion_usage"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.created.v1'"), 1);
  // The promotion has a usage count of its own beside the coupon's, and it too must stay at 1.
  EXPECT_EQ(value("SELECT usage_count FROM promotions"), 1);
  EXPECT_EQ(text("SELECT status FROM carts WHERE id = '" + second.id.to_string() + "'"), "active");
}

TEST_F(CartCheckoutPayment, X402RequiresASettledIntentOnTheCart) {
  Cart settled = ready_cart("USD");
  attach_intent(settled, "settled");
  auto r = checkout(settled.id, false, true);
  ASSERT_TRUE(r.ok()) << r.error();
  // Without capture a settled intent lets the cart complete, but no payment is recorded and the
  // order stays pending.
  EXPECT_FALSE(r->payment_id.has_value());
  EXPECT_EQ(text("SELECT status FROM carts"), "completed");
  EXPECT_EQ(text("SELECT payment_status FROM orders"), "pending");
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 0);
}

TEST_F(CartCheckoutPayment, X402RefusesAMissingOrUnsettledIntentBeforeAnyWrite) {
  struct Case {
    const char* status;  // nullptr: no intent recorded; "" : recorded id with no row
    std::string message;
  };
  // Messages are matched as substrings because some of them carry a random id. "CANCELED" is
  // expected back as "cancelled": the status is parsed regardless of case and spelling and printed
  // in one form, while "bogus" fails at the parsing itself.
  const Case cases[] = {
      {nullptr, "Validation error: Cart has no x402 payment intent"},
      {"", "not found"},
      {"sequenced", "is not settled (status: sequenced)"},
      {"CANCELED", "is not settled (status: cancelled)"},
      {"failed", "is not settled (status: failed)"},
      {"bogus", "Unknown x402 intent status: bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status ? c.status : "(none)");
    // Each case starts with no cart left over, which is what lets the UPDATE without a WHERE
    // further down touch this case's cart alone.
    ASSERT_EQ(exec("DELETE FROM cart_items; DELETE FROM carts; DELETE FROM x402_payment_intents"), SQLITE_OK);
    Cart cart = ready_cart();
    if (c.status && *c.status) {
      attach_intent(cart, c.status);
    } else if (c.status) {
      ASSERT_EQ(exec("UPDATE carts SET x402_intent_id = '" + Uuid::new_v4().to_string() + "'"), SQLITE_OK);
    }
    // One cart serves both rounds, which works because the first refusal leaves it active. The
    // refusal must not depend on whether a capture was asked for.
    for (bool capture : {false, true}) {
      auto r = checkout(cart.id, capture, true);
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().message().find(c.message), std::string::npos) << r.error().message();
      expect_nothing_written(cart);
    }
  }
}

TEST_F(CartCheckoutPayment, CaptureWithX402RecordsAStablecoinPaymentNamingTheIntent) {
  Cart cart = ready_cart("USD");
  const std::string intent = attach_intent(cart, "settled");
  auto r = checkout(cart.id, true, true);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->payment_id.has_value());
  EXPECT_EQ(text("SELECT payment_method FROM payments"), "stablecoin");
  // The payment's external_id is the intent's id, so the payment can be traced back to the intent
  // that settled it.
  EXPECT_EQ(text("SELECT external_id FROM payments"), intent);
  EXPECT_EQ(text("SELECT processor FROM payments"), "x402");
  EXPECT_EQ(text("SELECT payment_status FROM orders"), "paid");
}

TEST_F(CartCheckoutPayment, CompleteChecksTheIntentOnlyOfACartThatRecordsOne) {
  Cart plain = ready_cart();
  // complete is not told whether x402 applies; this cart records no intent, so none is required.
  auto done = carts_->complete(plain.id);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_FALSE(done->payment_id.has_value());
  EXPECT_EQ(text("SELECT payment_status FROM orders"), "pending");

  Cart by_x402 = ready_cart("USD");
  const std::string intent = attach_intent(by_x402, "batched");
  auto refused = carts_->complete(by_x402.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find("is not settled (status: batched)"), std::string::npos);
  // The one order is that of the plain cart, so the refused cart has added none.
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 1);
  // Settling the same intent in place is enough for a retry, since the refusal left the cart open.
  ASSERT_EQ(exec("UPDATE x402_payment_intents SET status = 'settled' WHERE id = '" + intent + "'"), SQLITE_OK);
  auto settled = carts_->complete(by_x402.id);
  ASSERT_TRUE(settled.ok()) << settled.error();
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), 2);
  // complete captures nothing, whether or not the cart records an intent.
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 0);
}

}  // namespace
}  // namespace kestrune::carts
