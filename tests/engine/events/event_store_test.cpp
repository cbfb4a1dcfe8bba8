// The in-memory event store: sequence numbers, eviction, reads and aggregates;
// and the bus's broadcast to subscribers.
#include <gtest/gtest.h>

#include "engine/events/event_bus.hpp"
#include "engine/events/event_store.hpp"

namespace kestrune::events {
namespace {

// Checks the in-memory store on its own and then behind an EventBus. Appended events get
// consecutive sequence numbers, which keep counting after old events are evicted, so a reader can
// resume from the last number it saw. The bus writes to its store and also queues copies for
// subscribers, and the two fill up independently of each other.
CommerceEvent adjusted(std::int64_t item) {
  return InventoryAdjusted{item, "SKU-" + std::to_string(item), 1, Decimal::from_i64(-2), Decimal::from_i64(5), "count",
                           Instant::now()};
}

TEST(EventStore, SequencesStartAtOneAndSurviveEviction) {
  InMemoryEventStore store(10000);
  EXPECT_EQ(store.latest_sequence(), 0u);
  EXPECT_EQ(*store.append(adjusted(1)), 1u);
  EXPECT_EQ(store.latest_sequence(), 1u);
  // With event 1 already stored, this makes 10001 appends against a capacity of 10000, so exactly
  // one event, sequence 1, is evicted.
  for (int i = 2; i <= 10001; ++i) ASSERT_TRUE(store.append(adjusted(i)).ok());
  EXPECT_EQ(store.size(), 10000u);
  auto first = store.events_since(0, 10);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->size(), 10u);
  // Reading after 0 starts at 2 because 1 is gone, and a limit of 10 then ends at 11.
  EXPECT_EQ(first->front().first, 2u);
  EXPECT_EQ(first->back().first, 11u);
  EXPECT_EQ(first->front().second.get<InventoryAdjusted>()->item_id, 2);
  EXPECT_TRUE(store.events_since(5, 0)->empty());
  EXPECT_TRUE(store.events_since(store.latest_sequence(), 100)->empty());
  // The starting sequence is exclusive: after 10000 there is just 10001, and after the latest
  // there is nothing.
  EXPECT_EQ(store.events_since(10000, 100)->size(), 1u);
}

TEST(EventStore, RecordsAreFiledByAggregate) {
  InMemoryEventStore store;
  const Uuid order = Uuid::new_v4();
  const Instant t = Instant::now();
  ASSERT_TRUE(store.append(OrderCreated{order, Uuid::new_v4(), Decimal::from_i64(1), 1, t}).ok());
  ASSERT_TRUE(store.append(adjusted(42)).ok());
  ASSERT_TRUE(store.append(LowStockAlert{"42", 1, Decimal::from_i64(1), Decimal::from_i64(5), t}).ok());
  ASSERT_TRUE(store.append(OrderCancelled{order, std::nullopt, t}).ok());
  ASSERT_TRUE(store
                  .append(FxRevaluationPosted{*Date::from_ymd(2025, 3, 31), *CurrencyCode::parse("EUR"),
                                              Decimal::from_i64(0), std::nullopt, t})
                  .ok());
  const auto records = store.records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1].aggregate_type, "inventory");
  EXPECT_EQ(records[1].aggregate_id, "42");
  EXPECT_EQ(records[1].event_type, "inventory_adjusted");
  EXPECT_NE(records[2].aggregate_type, records[1].aggregate_type);  // SKU "42" is not item 42
  EXPECT_EQ(records[2].aggregate_id, "42");
  EXPECT_EQ(records[4].aggregate_type, "fx_revaluation");
  EXPECT_EQ(records[4].aggregate_id, "2025-03-31");
  // rfind with position 0 can match at the start alone, so this is a prefix test that also fixes
  // the key order.
  EXPECT_EQ(records[0].payload.rfind("{\"type\":\"order_created\",\"order_id\":\"" + order.to_string(), 0), 0u);

  auto of_order = store.events_for_aggregate("order", order.to_string());
  ASSERT_TRUE(of_order.ok());
  ASSERT_EQ(of_order->size(), 2u);
  EXPECT_EQ((*of_order)[0].event_type(), "order_created");
  EXPECT_EQ((*of_order)[1].event_type(), "order_cancelled");
  EXPECT_EQ(store.events_for_aggregate("inventory", "42")->size(), 1u);
  EXPECT_TRUE(store.events_for_aggregate("order", "42")->empty());
}

TEST(EventBus, SubscribersReceiveCopiesAndLagWhenFull) {
  EventBus bus(5);
  auto sub = bus.subscribe();
  bus.publish(adjusted(1));
  bus.publish(adjusted(2));
  auto got = sub->drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].get<InventoryAdjusted>()->item_id, 2);
  EXPECT_EQ(bus.store().size(), 2u);
  for (std::size_t i = 0; i < kBusCapacity + 3; ++i) bus.publish(adjusted(static_cast<std::int64_t>(i)));
  // The drain above emptied the queue, so kBusCapacity + 3 further events overflow it by exactly
  // 3.
  EXPECT_EQ(sub->lagged(), 3u);
  EXPECT_EQ(sub->drain().size(), kBusCapacity);
  EXPECT_EQ(bus.store().size(), 5u);
  sub.reset();
  bus.publish(adjusted(9));  // a released subscription is dropped quietly
  // Sequences count all publishes, whatever was evicted: 2 + (kBusCapacity + 3) + 1.
  EXPECT_EQ(bus.store().latest_sequence(), kBusCapacity + 6);
}

}  // namespace
}  // namespace kestrune::events
