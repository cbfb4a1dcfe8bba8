// What an order's creation and cancellation read inside their write units:
// the same work however many orders of the SKU and of the customer (and
// holds of the SKU that have not lapsed) are open, and however many backorder
// allocations are reserved in the shop. Counted in SQLite's steps per
// statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/backorders/repository.hpp"
#include "tests/engine/orders/orders_test_support.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::orders {
namespace {

constexpr long long kSlackSteps = 20;
constexpr int kOpenOrders = 300;

class OrderCost : public testing::OrderStore {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    OrderStore::SetUp();
    backorders_ = std::make_unique<backorders::SqliteBackorderRepository>(pool_);
    stock("HOT", "1000000");
    stock("COLD", "0");
  }
  void TearDown() override {
    backorders_.reset();
    OrderStore::TearDown();
    recorder_.reset();
  }

  // An open order of one unit each of HOT (reserved) and COLD (backordered,
  // with one unit of incoming stock allocated to the backorder).
  Order open_order() {
    Order o = create({line("HOT", 1), line("COLD", 1)});
    backorders::AllocateBackorder allocation;
    allocation.backorder_id =
        Uuid::parse(text("SELECT id FROM backorders WHERE order_id = '" + o.id.to_string() + "'")).value();
    allocation.quantity = testing::dec("1");
    auto allocated = backorders_->allocate(allocation);
    EXPECT_TRUE(allocated.ok()) << allocated.error();
    return o;
  }

  // A sale that falls through: the order is made and then cancelled, which
  // releases its reservation and its backorder's allocation.
  void order_then_cancel() {
    Order o = open_order();
    update_status(o, OrderStatus::Cancelled);
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  std::unique_ptr<backorders::SqliteBackorderRepository> backorders_;
};

TEST_F(OrderCost, CreatingAndCancellingAnOrderReadNoneOfTheOtherOpenOrders) {
  order_then_cancel();  // every statement prepared once
  const auto few = recorder_->during([&] { order_then_cancel(); });
  // Beside the open orders, carts' holds of HOT that lapse next year: the
  // sweep of lapsed holds before each line reads none of them.
  for (int i = 0; i < kOpenOrders; ++i) {
    open_order();
    auto hold = inventory_->reserve(
        inventory::ReserveInventory{"HOT", std::nullopt, testing::dec("1"), "cart", "c", 366 * 86400});
    ASSERT_TRUE(hold.ok()) << hold.error();
  }
  ASSERT_EQ(count("inventory_reservations", "status = 'pending'"), 2 * kOpenOrders);
  ASSERT_EQ(count("backorder_allocations", "status = 'reserved'"), kOpenOrders);
  const auto many = recorder_->during([&] { order_then_cancel(); });
  storage::testing::expect_no_growth(few, many, kSlackSteps);
  // Those of the three sales that fell through, and no other.
  EXPECT_EQ(count("backorder_allocations", "status = 'released'"), 3);
  EXPECT_EQ(count("backorder_allocations", "status = 'reserved'"), kOpenOrders);
}

}  // namespace
}  // namespace kestrune::orders
