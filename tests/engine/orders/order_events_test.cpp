// The order actions behind the Python class and the events they publish.
#include <functional>

#include "engine/domains/orders/service.hpp"
#include "engine/events/event_bus.hpp"
#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

// Calls create_order, apply_order_status and ship_order with the repository and a bus, then
// compares what reached the bus with the changes each call made. Orders are brought to their
// starting state through the repository alone, which is not given bus_, so that preparation adds
// no events to the expected lists. The first two tests read the bus's stored history, while the
// last also listens as a subscriber and drains it after each action.
class OrderEvents : public testing::OrderStore {
 protected:
  // Lists the type of each event stored since the test began, in stored order. The list is
  // cumulative, so a test with several actions sees the earlier events too.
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
  // The order is still pending, so shipping it takes three changes: to confirmed, to processing
  // and to shipped. With the creation that makes the four events expected below.
  auto shipped = ship_order(*orders_, bus_, created->id, std::nullopt);
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  EXPECT_EQ(shipped->status, OrderStatus::Shipped);
  EXPECT_EQ(types(), (std::vector<std::string>{"order_created", "order_status_changed", "order_status_changed",
                                               "order_status_changed"}));
  auto snapshot = bus_.store().snapshot();
  const auto* made = snapshot[0].get<events::OrderCreated>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->total_amount.to_string(), "6.00");
  // item_count counts lines, not units: this order has one line of quantity 2.
  EXPECT_EQ(made->item_count, 1u);
  const auto* last = snapshot[3].get<events::OrderStatusChanged>();
  ASSERT_NE(last, nullptr);
  // The last step starts from processing, which shows that the walk does not jump from pending
  // straight to shipped.
  EXPECT_EQ(last->from_status, OrderStatus::Processing);
  EXPECT_EQ(last->to_status, OrderStatus::Shipped);
}

TEST_F(OrderEvents, StatusActionsStampTrackingAndRefunds) {
  Order o = create({line("SKU-A", 1)});
  UpdateOrder notes;
  notes.notes = "customer asked";
  // This goes past the bus, so it adds no event, but the stored notes become the reason carried by
  // the cancellation event.
  ASSERT_TRUE(orders_->update(o.id, notes).ok());
  auto cancelled = apply_order_status(*orders_, bus_, o.id, OrderStatus::Cancelled);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(types(), (std::vector<std::string>{"order_status_changed", "order_cancelled"}));
  EXPECT_EQ(bus_.store().snapshot()[1].get<events::OrderCancelled>()->reason, "customer asked");

  Order p = processing(create({line("SKU-B", 1)}));
  auto shipped = apply_order_status(*orders_, bus_, p.id, OrderStatus::Shipped);
  ASSERT_TRUE(shipped.ok());
  // No tracking number was given, so the status action fills one in from the order's id.
  EXPECT_EQ(shipped->tracking_number, "AUTO-" + p.id.to_string());
  ASSERT_TRUE(apply_order_status(*orders_, bus_, p.id, OrderStatus::Delivered).ok());
  UpdateOrder paid;
  // The refund publishes a payment event only if the payment status really changes, so the order
  // is first marked as paid.
  paid.payment_status = PaymentStatus::Paid;
  ASSERT_TRUE(orders_->update(p.id, paid).ok());
  auto refunded = apply_order_status(*orders_, bus_, p.id, OrderStatus::Refunded);
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  EXPECT_EQ(refunded->payment_status, PaymentStatus::Refunded);
  auto all = types();
  // The payment event comes after the status change of the same refund, hence back().
  EXPECT_EQ(all.back(), "order_payment_status_changed");

  // A failed action publishes nothing.
  const std::size_t before = bus_.store().snapshot().size();
  // The id belongs to no order, so the action fails before there is a change to publish.
  EXPECT_FALSE(apply_order_status(*orders_, bus_, Uuid::new_v4(), OrderStatus::Confirmed).ok());
  EXPECT_EQ(bus_.store().snapshot().size(), before);
}

// Every order action as a subscriber on the bus sees it: a successful call
// publishes the changes it made (each once, in order, on the order's id with
// its stored timestamp), a call that changes nothing publishes nothing, and
// a failed call publishes nothing.
TEST_F(OrderEvents, EachActionPublishesItsChangesOnceAndAFailedOneNothing) {
  // Subscribed before the first case runs, so that the subscriber sees the same events as the
  // store.
  auto subscriber = bus_.subscribe();
  // Takes a new order through processing and shipped to delivered, then sets its payment status.
  // The steps go through the repository and leave the subscriber's queue empty for the action
  // under test.
  const auto delivered_and_paid = [&](PaymentStatus payment) {
    Order o = processing(create({line("SKU-A", 1)}));
    update_status(o, OrderStatus::Shipped);
    update_status(o, OrderStatus::Delivered);
    UpdateOrder paid;
    paid.payment_status = payment;
    // EXPECT is used because gtest's ASSERT macros return without a value, which a lambda
    // returning an id cannot do.
    EXPECT_TRUE(orders_->update(o.id, paid).ok());
    return o.id;
  };
  const auto with_notes = [&](const char* notes) {
    CreateOrder r = request({line("SKU-A", 1)});
    r.notes = notes;
    return orders_->create(r).value().id;
  };
  using Action = std::function<Result<Order, CommerceError>()>;
  // One call and what it must publish. A refusal sets fails and leaves kinds empty.
  struct Case {
    const char* name;
    Action action;
    std::vector<std::string> kinds;  // what a successful call publishes
    bool fails = false;
  };
  const std::string changed = "order_status_changed";
  // The lambdas run inside the loop below, not here. A case's preparation thus falls between the
  // count taken before the action and the drain after it, and an event published by the
  // preparation would break the case.
  const Case cases[] = {
      {"create", [&] { return create_order(*orders_, bus_, request({line("A", 3, "9.95"), line("B", 3)})); },
       {"order_created"}},
      {"confirm", [&] { return apply_order_status(*orders_, bus_, create({line("A", 1)}).id, OrderStatus::Confirmed); },
       {changed}},
      {"same status",
       [&] { return apply_order_status(*orders_, bus_, create({line("A", 1)}).id, OrderStatus::Pending); }, {}},
      {"cancel with notes", [&] { return apply_order_status(*orders_, bus_, with_notes("call first"),
                                                            OrderStatus::Cancelled); },
       {changed, "order_cancelled"}},
      {"cancel a cancelled order",
       [&] {
         // The order is cancelled through the repository first, so the action finds it already in
         // the wanted status and has nothing to publish.
         const Uuid id = create({line("A", 1)}).id;
         EXPECT_TRUE(orders_->update(id, UpdateOrder{.status = OrderStatus::Cancelled}).ok());
         return apply_order_status(*orders_, bus_, id, OrderStatus::Cancelled);
       },
       {}},
      {"shipped status", [&] { return apply_order_status(*orders_, bus_, processing(create({line("A", 1)})).id,
                                                         OrderStatus::Shipped); },
       {changed}},
      {"refund", [&] { return apply_order_status(*orders_, bus_, delivered_and_paid(PaymentStatus::Paid),
                                                 OrderStatus::Refunded); },
       {changed, "order_payment_status_changed"}},
      {"refund of a refunded payment",
       [&] { return apply_order_status(*orders_, bus_, delivered_and_paid(PaymentStatus::Refunded),
                                       OrderStatus::Refunded); },
       {changed}},
      {"ship from processing",
       [&] { return ship_order(*orders_, bus_, processing(create({line("A", 1)})).id, std::string("T-1")); },
       {changed}},
      {"ship from pending", [&] { return ship_order(*orders_, bus_, create({line("A", 1)}).id, std::nullopt); },
       {changed, changed, changed}},
      // Refusals.
      {"create without lines", [&] { return create_order(*orders_, bus_, request({})); }, {}, true},
      {"create with a bad line", [&] { return create_order(*orders_, bus_, request({line("A", 0)})); }, {}, true},
      {"status of an unknown order",
       [&] { return apply_order_status(*orders_, bus_, Uuid::new_v4(), OrderStatus::Confirmed); }, {}, true},
      {"skipped transition",
       [&] { return apply_order_status(*orders_, bus_, create({line("A", 1)}).id, OrderStatus::Delivered); }, {},
       true},
      {"cancel a delivered order",
       [&] { return apply_order_status(*orders_, bus_, delivered_and_paid(PaymentStatus::Paid),
                                       OrderStatus::Cancelled); },
       {}, true},
      {"ship a delivered order",
       [&] { return ship_order(*orders_, bus_, delivered_and_paid(PaymentStatus::Paid), std::nullopt); }, {}, true},
      {"ship an unknown order", [&] { return ship_order(*orders_, bus_, Uuid::new_v4(), std::nullopt); }, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t stored_before = bus_.store().size();
    auto result = c.action();
    const std::vector<events::CommerceEvent> seen = subscriber->drain();
    // The store and the subscriber must agree on the number of events: shipping from pending, for
    // instance, adds three to the store and delivers three.
    EXPECT_EQ(bus_.store().size() - stored_before, seen.size());
    if (c.fails) {
      EXPECT_FALSE(result.ok());
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<std::string> kinds;
    for (const events::CommerceEvent& e : seen) kinds.emplace_back(e.event_type());
    EXPECT_EQ(kinds, c.kinds);
    if (seen.empty()) continue;
    // The call's own change carries the order as stored after it.
    const events::CommerceEvent& last = seen.back();
    // A creation is stamped with created_at and other changes with updated_at. Only the last event
    // is compared, since in a walk of several steps the returned order holds the time of the last
    // one.
    EXPECT_EQ(last.timestamp(), kinds == std::vector<std::string>{"order_created"} ? result->created_at
                                                                                    : result->updated_at);
    for (const events::CommerceEvent& e : seen) {
      if (const auto* s = e.get<events::OrderStatusChanged>()) EXPECT_EQ(s->order_id, result->id);
    }
    const auto* first_change = seen.front().get<events::OrderStatusChanged>();
    // In the walk from pending the first change leads to an intermediate status, so the target is
    // compared with the final status only when there is a single event.
    if (first_change && seen.size() == 1) EXPECT_EQ(first_change->to_status, result->status);
    if (const auto* made = last.get<events::OrderCreated>()) {
      EXPECT_EQ(made->order_id, result->id);
      EXPECT_EQ(made->customer_id, customer_);
      // Two lines, A and B, although they add up to six units.
      EXPECT_EQ(made->item_count, 2u);
      EXPECT_TRUE(made->total_amount.identical(result->total_amount));
    }
    if (const auto* cancelled = last.get<events::OrderCancelled>()) {
      // Of the cases above, only the one with notes produces this event, so the reason can be a
      // fixed text.
      EXPECT_EQ(cancelled->reason, "call first");
      // The status change and the cancellation describe one stored update and must share its
      // timestamp.
      EXPECT_EQ(seen.front().timestamp(), cancelled->timestamp);
    }
    if (const auto* paid = last.get<events::OrderPaymentStatusChanged>()) {
      // Just the refund of a paid order gets here; refunding a payment already marked refunded
      // leaves out the payment event.
      EXPECT_EQ(paid->from_status, PaymentStatus::Paid);
      EXPECT_EQ(paid->to_status, PaymentStatus::Refunded);
    }
  }
  EXPECT_EQ(subscriber->lagged(), 0u);
}

}  // namespace
}  // namespace kestrune::orders
