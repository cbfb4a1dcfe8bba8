// The order actions behind the Python class and the events they publish.
#include "engine/domains/orders/service.hpp"
#include "engine/events/event_bus.hpp"
#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

class OrderEvents : public testing::OrderStore {
 protected:
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const events::CommerceEvent& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }
  events::EventBus bus_;
};

TEST_F(OrderEvents, ShippingAPendingOrderWalksItUpAndPublishesEachStep) {
  auto created = create_order(*orders_, bus_, request({line("SKU-A", 2, "3.00")}));
  ASSERT_TRUE(created.ok());
  auto shipped = ship_order(*orders_, bus_, created->id, std::nullopt);
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  EXPECT_EQ(shipped->status, OrderStatus::Shipped);
  EXPECT_EQ(types(), (std::vector<std::string>{"order_created", "order_status_changed", "order_status_changed",
                                               "order_status_changed"}));
  auto snapshot = bus_.store().snapshot();
  const auto* made = snapshot[0].get<events::OrderCreated>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->total_amount.to_string(), "6.00");
  EXPECT_EQ(made->item_count, 1u);
  const auto* last = snapshot[3].get<events::OrderStatusChanged>();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->from_status, OrderStatus::Processing);
  EXPECT_EQ(last->to_status, OrderStatus::Shipped);
}

TEST_F(OrderEvents, StatusActionsStampTrackingAndRefunds) {
  Order o = create({line("SKU-A", 1)});
  UpdateOrder notes;
  notes.notes = "customer asked";
  ASSERT_TRUE(orders_->update(o.id, notes).ok());
  auto cancelled = apply_order_status(*orders_, bus_, o.id, OrderStatus::Cancelled);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(types(), (std::vector<std::string>{"order_status_changed", "order_cancelled"}));
  EXPECT_EQ(bus_.store().snapshot()[1].get<events::OrderCancelled>()->reason, "customer asked");

  Order p = processing(create({line("SKU-B", 1)}));
  auto shipped = apply_order_status(*orders_, bus_, p.id, OrderStatus::Shipped);
  ASSERT_TRUE(shipped.ok());
  EXPECT_EQ(shipped->tracking_number, "AUTO-" + p.id.to_string());
  apply_order_status(*orders_, bus_, p.id, OrderStatus::Delivered);
  UpdateOrder paid;
  paid.payment_status = PaymentStatus::Paid;
  ASSERT_TRUE(orders_->update(p.id, paid).ok());
  auto refunded = apply_order_status(*orders_, bus_, p.id, OrderStatus::Refunded);
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  EXPECT_EQ(refunded->payment_status, PaymentStatus::Refunded);
  auto all = types();
  EXPECT_EQ(all.back(), "order_payment_status_changed");

  // A failed action publishes nothing.
  const std::size_t before = bus_.store().snapshot().size();
  EXPECT_FALSE(apply_order_status(*orders_, bus_, Uuid::new_v4(), OrderStatus::Confirmed).ok());
  EXPECT_EQ(bus_.store().snapshot().size(), before);
}

}  // namespace
}  // namespace kestrune::orders
