// What a checkout reads inside its write unit: the same work however many
// orders of the SKU and of the customer are open and however many discounts
// the customer has used before, the checks of a per-customer limit and of a
// first-order condition included. Counted in SQLite's steps per statement
// (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/carts/repository.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/domains/orders/repository.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::carts {
namespace {

constexpr long long kSlackSteps = 20;
constexpr int kPastOrders = 300;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

class CheckoutCost : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    DatabaseFile::SetUp();
    carts_ = std::make_unique<CartRepository>(pool_);
    orders_ = orders::make_sqlite_order_repository(pool_);
    customers::SqliteCustomerRepository customers(pool_);
    auto c = customers.create(customers::CreateCustomer{"ann@example.com", "Ann", "Lee"});
    ASSERT_TRUE(c.ok()) << c.error();
    customer_ = c->id;
    inventory::SqliteInventoryRepository inventory(pool_);
    inventory::CreateInventoryItem hot;
    hot.sku = "HOT";
    hot.name = "Best seller";
    hot.initial_quantity = dec("1000000");
    ASSERT_TRUE(inventory.create_item(hot).ok());
    coupon("LIMITED", [](pricing::CreatePromotion& p) { p.per_customer_limit = 1000000; });
    coupon("WELCOME", [](pricing::CreatePromotion&) {});
    ASSERT_EQ(exec("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, "
                   "is_required) SELECT lower(hex(randomblob(16))), promotion_id, 'first_order', 'equals', 'true', "
                   "1 FROM coupon_codes WHERE code = 'WELCOME'"),
              SQLITE_OK);
    coupon("EARLIER", [](pricing::CreatePromotion&) {});
  }
  void TearDown() override {
    carts_.reset();
    orders_.reset();
    DatabaseFile::TearDown();
    recorder_.reset();
  }

  // An active coupon-code promotion of 10% off with `code`.
  template <typename Terms>
  void coupon(const std::string& code, Terms terms) {
    pricing::SqlitePromotionRepository promotions(pool_);
    pricing::CreatePromotion promotion;
    promotion.name = "Promo " + code;
    promotion.trigger = pricing::PromotionTrigger::CouponCode;
    promotion.percentage_off = dec("0.1");
    terms(promotion);
    auto created = promotions.create(promotion);
    EXPECT_TRUE(created.ok()) << created.error();
    EXPECT_TRUE(promotions.activate(created->id).ok());
    pricing::CreateCoupon c;
    c.promotion_id = created->id;
    c.code = code;
    EXPECT_TRUE(promotions.create_coupon(c).ok());
  }

  // Ann checks out one unit of HOT with `code` on her cart.
  void checkout(const std::string& code) {
    CreateCart create;
    create.customer_id = customer_;
    auto cart = carts_->create(create);
    ASSERT_TRUE(cart.ok()) << cart.error();
    AddCartItem item;
    item.sku = "HOT";
    item.name = "Best seller";
    item.quantity = 1;
    item.unit_price = dec("20.00");
    ASSERT_TRUE(carts_->add_item(cart->id, item).ok());
    CartAddress a{"Ann", "Lee", std::nullopt, "1 Main", std::nullopt, "Paris", std::nullopt, "75001", "FR",
                  std::nullopt, std::nullopt};
    ASSERT_TRUE(carts_->set_shipping_address(cart->id, a).ok());
    auto applied = carts_->apply_discount(cart->id, code);
    // The first-order code no longer applies once Ann has ordered; the
    // check is read all the same.
    if (code != "WELCOME") ASSERT_TRUE(applied.ok()) << applied.error();
    auto done = carts_->complete(cart->id);
    ASSERT_TRUE(done.ok()) << done.error();
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<CartRepository> carts_;
  std::unique_ptr<orders::OrderRepository> orders_;
  Uuid customer_;
};

TEST_F(CheckoutCost, ACheckoutReadsNoneOfTheCustomersEarlierOrdersOrDiscounts) {
  const std::string codes[] = {"LIMITED", "WELCOME"};
  storage::testing::StepsBySql few[2], many[2];
  for (int i = 0; i < 2; ++i) {
    checkout(codes[i]);  // every statement prepared once
    few[i] = recorder_->during([&] { checkout(codes[i]); });
  }
  // Ann's earlier orders of HOT, each with another discount used, still open.
  for (int i = 0; i < kPastOrders; ++i) {
    orders::CreateOrderItem line;
    line.product_id = Uuid::new_v4();
    line.sku = "HOT";
    line.name = "Best seller";
    line.quantity = 1;
    line.unit_price = dec("20.00");
    orders::CreateOrder order;
    order.customer_id = customer_;
    order.items = {line};
    ASSERT_TRUE(orders_->create(order).ok());
  }
  ASSERT_EQ(exec("INSERT INTO promotion_usage (id, promotion_id, customer_id, order_id, discount_amount, currency) "
                 "SELECT lower(hex(randomblob(16))), (SELECT promotion_id FROM coupon_codes WHERE code = 'EARLIER'), "
                 "customer_id, id, '2.00', 'USD' FROM orders"),
            SQLITE_OK);
  for (int i = 0; i < 2; ++i) many[i] = recorder_->during([&] { checkout(codes[i]); });
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(codes[i]);
    storage::testing::expect_no_growth(few[i], many[i], kSlackSteps);
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM promotion_usage WHERE promotion_id = (SELECT promotion_id FROM "
                  "coupon_codes WHERE code = 'LIMITED')"),
            3);
}

}  // namespace
}  // namespace kestrune::carts
