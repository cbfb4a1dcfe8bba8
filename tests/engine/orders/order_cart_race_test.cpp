// Two checkouts of one cart at once, each through its own pool (as two
// Commerce objects on one file would): exactly one order with its lines,
// reservations, backorders and outbox rows, and both callers get that order.
#include <chrono>
#include <latch>
#include <thread>

#include "engine/storage/open_database.hpp"
#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

class CartOrderRace : public testing::OrderStore {};

TEST_F(CartOrderRace, TwoCheckoutsOfOneCartMakeOneOrder) {
  stock("SKU-A", "100");
  stock("SKU-C", "0");  // every order backorders its C line
  auto other_pool = storage::open_database(storage::default_database_config(path_));
  ASSERT_TRUE(other_pool.ok()) << other_pool.error();
  std::unique_ptr<OrderRepository> other = make_sqlite_order_repository(other_pool.value());
  OrderRepository* sides[2] = {orders_.get(), other.get()};

  constexpr int kRounds = 6;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Uuid cart = Uuid::new_v4();
    ASSERT_EQ(exec("INSERT INTO carts (id) VALUES ('" + cart.to_string() + "')"), SQLITE_OK);
    // Every other round the write lock is held while both start, so that
    // both find no order yet and meet at the cart's unique index instead.
    const bool held = round % 2 == 0;
    if (held) ASSERT_EQ(exec("BEGIN IMMEDIATE"), SQLITE_OK);

    std::latch start(2);
    std::optional<Result<Order, CommerceError>> results[2];
    {
      std::jthread threads[2];
      for (int side = 0; side < 2; ++side) {
        threads[side] = std::jthread([&, side] {
          CreateOrder r = request({line("SKU-A", 2), line("SKU-C", 2)});
          r.notes = "side " + std::to_string(side);
          start.arrive_and_wait();
          results[side].emplace(sides[side]->create_for_cart(cart, r));
        });
      }
      if (held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(exec("COMMIT"), SQLITE_OK);
      }
    }

    ASSERT_TRUE(results[0]->ok()) << results[0]->error();
    ASSERT_TRUE(results[1]->ok()) << results[1]->error();
    const Order& a = results[0]->value();
    const Order& b = results[1]->value();
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.order_number, b.order_number);
    EXPECT_EQ(a.notes, b.notes);  // the loser's own request left no trace
    ASSERT_EQ(a.items.size(), 2u);
    ASSERT_EQ(b.items.size(), 2u);
    EXPECT_EQ(a.items[0].id, b.items[0].id);
    EXPECT_EQ(a.items[1].id, b.items[1].id);

    const std::string id = "'" + a.id.to_string() + "'";
    EXPECT_EQ(count("orders", "cart_id = '" + cart.to_string() + "'"), 1);
    EXPECT_EQ(count("orders"), round);
    EXPECT_EQ(count("order_items", "order_id = " + id), 2);
    EXPECT_EQ(count("order_items"), 2 * round);
    EXPECT_EQ(count("inventory_reservations", "reference_id = " + id), 1);
    EXPECT_EQ(count("inventory_reservations"), round);
    EXPECT_EQ(count("backorders", "order_id = " + id), 1);
    EXPECT_EQ(count("backorders"), round);
    EXPECT_EQ(outbox("inventory.reservation_created.v1"), round);
    EXPECT_EQ(allocated("SKU-A"), std::to_string(2 * round));
  }
}

}  // namespace
}  // namespace kestrune::orders
