// The return request service and its one event: a new return announces
// itself once, with its line count; a refused request or a replay of a
// stored key announces nothing.
#include "tests/engine/returns/returns_test_support.hpp"

namespace kestrune::returns {
namespace {

// Each test sends requests through request_return with the fixture's repository and event bus,
// then reads the bus's event store to see what was announced. The snapshot is taken after the last
// call, so it covers both the accepted and the repeated or refused requests before it.
class ReturnRequestedEvents : public testing::ReturnStore {};

TEST_F(ReturnRequestedEvents, ANewReturnOfThreeLinesIsAnnouncedOnce) {
  orders::Order o = shipped_order({line("SKU-A", 2), line("SKU-B", 2), line("SKU-C", 2)});
  auto made = request_return(*returns_, bus_, request(o, {{0, 1}, {1, 2}, {2, 1}}, "three"));
  ASSERT_TRUE(made.ok()) << made.error();
  auto replay = request_return(*returns_, bus_, request(o, {{0, 1}, {1, 2}, {2, 1}}, "three"));
  ASSERT_TRUE(replay.ok()) << replay.error();
  EXPECT_EQ(replay->id, made->id);
  auto events = bus_.store().snapshot();
  ASSERT_EQ(events.size(), 1u);
  const auto* requested = events[0].get<events::ReturnRequested>();
  ASSERT_NE(requested, nullptr);
  EXPECT_EQ(requested->return_id, made->id);
  EXPECT_EQ(requested->order_id, o.id);
  EXPECT_EQ(requested->customer_id, made->customer_id);
  EXPECT_EQ(requested->reason, ReturnReason::Defective);
  // Lines are counted, not units: the request asks for 1 + 2 + 1 = 4 units on 3 lines.
  EXPECT_EQ(requested->item_count, 3u);
  EXPECT_EQ(requested->timestamp, made->created_at);
}

TEST_F(ReturnRequestedEvents, RefusedRequestsPublishNothing) {
  orders::Order o = shipped_order({line("SKU-A", 2)});
  // The first line would pass on its own, so this shows that one zero quantity turns down the
  // whole request.
  CreateReturn zero = request(o, {{0, 1}, {0, 0}});
  EXPECT_EQ(request_return(*returns_, bus_, zero).error().message(), "Invalid input: quantity - must be positive");
  // Three units are asked of a line that holds two.
  CreateReturn too_many = request(o, {{0, 3}});
  EXPECT_FALSE(request_return(*returns_, bus_, too_many).ok());
  orders::Order pending = create({line("SKU-B", 1)});
  EXPECT_FALSE(request_return(*returns_, bus_, request(pending, {{0, 1}})).ok());
  EXPECT_TRUE(bus_.store().snapshot().empty());
  EXPECT_EQ(rows("returns"), 0);
}

}  // namespace
}  // namespace kestrune::returns
