// The event record's type names and the bounded store behind the bus.
#include <gtest/gtest.h>

#include "engine/events/event_bus.hpp"

namespace kestrune::events {
namespace {

TEST(CommerceEventTest, TypeNamesAndTimestamps) {
  const Instant t = Instant::from_unix_seconds(1700000000);
  const Uuid id = Uuid::new_v4();
  // Each record converts to the common CommerceEvent, so one loop can check them all. They share
  // the timestamp t, which shows that timestamp() reads the field of whichever record is held.
  const std::pair<CommerceEvent, const char*> cases[] = {
      {ProductCreated{id, "n", "s", t}, "product_created"},
      {CustomerCreated{id, "a@b.c", t}, "customer_created"},
      {CustomObjectTypeCreated{id, "h", t}, "custom_object_type_created"},
      {CustomObjectTypeUpdated{id, "h", {"fields"}, t}, "custom_object_type_updated"},
      {CustomObjectTypeDeleted{id, "h", t}, "custom_object_type_deleted"},
      {CustomObjectCreated{id, "h", std::nullopt, std::nullopt, t}, "custom_object_created"},
      {CustomObjectUpdated{id, "h", {"values"}, t}, "custom_object_updated"},
      {CustomObjectDeleted{id, "h", t}, "custom_object_deleted"},
  };
  for (const auto& [event, name] : cases) {
    EXPECT_EQ(event.event_type(), name);
    EXPECT_EQ(event.timestamp(), t);
  }
  // get<T>() returns a pointer that is null when another record type is held, so callers must test
  // it before use.
  EXPECT_EQ(cases[0].first.get<CustomerCreated>(), nullptr);
  ASSERT_NE(cases[0].first.get<ProductCreated>(), nullptr);
  EXPECT_EQ(cases[0].first.get<ProductCreated>()->slug, "s");
}

TEST(EventBusTest, StoreKeepsTheNewestUpToItsCapacity) {
  // Five events go into three places. The names run from "0" to "4", so "0" and "1" are dropped
  // and "2", "3", "4" remain.
  EventBus bus(3);
  for (int i = 0; i < 5; ++i)
    bus.publish(ProductCreated{Uuid::new_v4(), std::to_string(i), "s", Instant::from_unix_seconds(i)});
  // The snapshot runs from oldest to newest, which is why front() is "2" and back() is "4".
  const std::vector<CommerceEvent> kept = bus.store().snapshot();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front().get<ProductCreated>()->name, "2");
  EXPECT_EQ(kept.back().get<ProductCreated>()->name, "4");
  EXPECT_EQ(EventBus().store().capacity(), kEventStoreCapacity);
}

}  // namespace
}  // namespace kestrune::events
