// Events of the inventory operations: what each publishes after its commit,
// the reorder alert's strict threshold, and silence on failure.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/domains/inventory/service.hpp"
#include "engine/events/event_bus.hpp"
#include "tests/engine/inventory/inventory_test_support.hpp"

namespace kestrune::inventory {
namespace {

using testing::dec;

// Runs inventory operations against a fresh database and a fresh bus, then checks which events
// reached the bus and what they carry. The first two tests read the bus's store: types() gives the
// sequence of event names, last() the newest event with its fields. The third drives a table of
// calls past a subscriber and compares what it drains with the growth of the store. Stock and
// reservations carry over between the calls of a test, so later quantities and event counts depend
// on the calls before them.
class InventoryEvents : public testing::InventoryDatabase {
 protected:
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }
  // The newest event; valid until the next call.
  const events::CommerceEvent& last() {
    // The snapshot is kept in a member because callers hold pointers into the returned event; a
    // local copy would be gone on return. A later call replaces seen_, so a pointer from an
    // earlier call must not be used after it. At least one event must have been published, as
    // back() needs a non-empty vector.
    seen_ = bus_.store().snapshot();
    return seen_.back();
  }
  AdjustInventory adjustment(const char* quantity) {
    AdjustInventory a;
    a.sku = "A-1";
    a.quantity = dec(quantity);
    a.reason = "count";
    return a;
  }
  events::EventBus bus_;
  std::vector<events::CommerceEvent> seen_;
};

TEST_F(InventoryEvents, CreateAndAdjustWithTheReorderAlert) {
  CreateInventoryItem request;
  request.sku = "A-1";
  request.name = "Widget";
  // 10 on hand with a reorder point of 8 puts the next two adjustments on either side of the
  // limit: -2 leaves 8, which is not below 8, and -1 then leaves 7, which is.
  request.initial_quantity = dec("10");
  request.reorder_point = dec("8");
  auto item = create_inventory_item(*repo_, bus_, request);
  ASSERT_TRUE(item.ok());
  // The null check also proves the event's type, and it has to be fatal because the pointer is
  // read below.
  const auto* created = last().get<events::InventoryItemCreated>();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->item_id, item->id);
  EXPECT_EQ(created->sku, "A-1");
  EXPECT_EQ(created->name, "Widget");

  // Available 8 equals the reorder point: no alert.
  ASSERT_TRUE(adjust_inventory(*repo_, bus_, adjustment("-2")).ok());
  EXPECT_EQ(types(), (std::vector<std::string>{"inventory_item_created", "inventory_adjusted"}));
  const auto* adjusted = last().get<events::InventoryAdjusted>();
  ASSERT_NE(adjusted, nullptr);
  EXPECT_EQ(adjusted->new_quantity, dec("8"));
  EXPECT_EQ(adjusted->quantity_change, dec("-2"));
  EXPECT_EQ(adjusted->location_id, 1);
  EXPECT_EQ(adjusted->reason, "count");

  // This one call adds two events, the adjustment and then the alert, which takes the count from 2
  // to 4 and makes the alert the newest.
  ASSERT_TRUE(adjust_inventory(*repo_, bus_, adjustment("-1")).ok());
  const auto* alert = last().get<events::LowStockAlert>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->current_quantity, dec("7"));
  EXPECT_EQ(alert->reorder_point, dec("8"));
  EXPECT_EQ(types().size(), 4u);

  // A refused adjustment publishes nothing.
  EXPECT_FALSE(adjust_inventory(*repo_, bus_, adjustment("-100")).ok());
  EXPECT_EQ(types().size(), 4u);
}

TEST_F(InventoryEvents, ReservationEventsCarryTheStoredQuantityAndSku) {
  // item() writes through the repository without the bus, so the store is still empty and the
  // reservation is its first event.
  item("A-1", "10");
  auto reserved = reserve_inventory(*repo_, bus_, request("A-1", "2.50"));
  ASSERT_TRUE(reserved.ok());
  const auto* r = last().get<events::InventoryReserved>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->reservation_id, reserved->id);
  EXPECT_TRUE(r->quantity.identical(dec("2.50")));
  EXPECT_EQ(r->reference_type, "order");
  EXPECT_EQ(r->reference_id, "o-1");

  // Confirming again succeeds and publishes again. If the second round published nothing, last()
  // would still return the first round's event and pass; the total of 4 below (one reserved, two
  // confirmed, one released) is what catches that.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(confirm_inventory_reservation(*repo_, bus_, reserved->id).ok());
    const auto* confirmed = last().get<events::InventoryReservationConfirmed>();
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->sku, "A-1");
    EXPECT_TRUE(confirmed->quantity.identical(dec("2.50")));
  }
  ASSERT_TRUE(release_inventory_reservation(*repo_, bus_, reserved->id).ok());
  ASSERT_NE(last().get<events::InventoryReservationReleased>(), nullptr);
  EXPECT_EQ(types().size(), 4u);

  // An expiry of -1 seconds makes a reservation that has already lapsed when created: reserving it
  // publishes the fifth event, confirming it fails and adds none.
  auto lapsed = reserve_inventory(*repo_, bus_, request("A-1", "1", -1));
  ASSERT_TRUE(lapsed.ok());
  EXPECT_FALSE(confirm_inventory_reservation(*repo_, bus_, lapsed->id).ok());
  EXPECT_EQ(types().size(), 5u);
  EXPECT_FALSE(reserve_inventory(*repo_, bus_, request("A-1", "100")).ok());
  EXPECT_EQ(types().size(), 5u);
}

// Success or the error of a call, whatever it returns.
template <typename T>
Status<CommerceError> outcome(Result<T, CommerceError> result) {
  // Drops the value, so that calls with different result types fit the one signature the case
  // table stores.
  if (!result.ok()) return Err(std::move(result).error());
  return Unit{};
}

// Every inventory operation as a subscriber on the bus sees it: a successful
// call publishes its own event once (then the low-stock alert where the
// available quantity ends strictly below the reorder point), a failed call
// publishes nothing.
TEST_F(InventoryEvents, EachOperationPublishesOnceAndAFailedOneNothing) {
  auto subscriber = bus_.subscribe();
  // Shared by the cases: a successful reserve fills it, and the confirm, release and check lambdas
  // capture it by reference, so they read it when they run and not when the table is built.
  std::optional<InventoryReservation> held;
  const auto create = [&](const char* sku, const char* on_hand, const char* reorder_point) {
    CreateInventoryItem request;
    request.sku = sku;
    request.name = std::string("Item ") + sku;
    request.initial_quantity = dec(on_hand);
    request.reorder_point = dec(reorder_point);
    return outcome(create_inventory_item(*repo_, bus_, request));
  };
  const auto adjust = [&](const char* sku, const char* quantity) {
    AdjustInventory a;
    a.sku = sku;
    a.quantity = dec(quantity);
    a.reason = "count";
    return adjust_inventory(*repo_, bus_, a);
  };
  const auto reserve = [&](const char* sku, const char* quantity, std::optional<std::int64_t> expires = {}) {
    auto made = reserve_inventory(*repo_, bus_, request(sku, quantity, expires));
    if (made.ok()) held = made.value();
    return outcome(std::move(made));
  };
  using Events = std::vector<events::CommerceEvent>;
  struct Case {
    const char* name;
    std::function<Status<CommerceError>()> action;
    std::vector<std::string> kinds;  // empty with `fails`: refused
    std::function<void(const Events&)> check = [](const Events&) {};
    bool fails = false;
  };
  // The cases run in this order on one stock, so moving one can change the results of those after
  // it. Available quantity of A-1 against the reorder point of 8: 10 created, 8, 7 (alert), 12,
  // 9.50 reserved, unchanged by both confirmations, 12 after the release, 7 (alert) after
  // reserving 5.
  const Case cases[] = {
      {"create", [&] { return create("A-1", "10", "8"); }, {"inventory_item_created"},
       [&](const Events& e) {
         // Read without a null check because the loop asserts the event kinds before it calls
         // check.
         const auto* c = e[0].get<events::InventoryItemCreated>();
         EXPECT_EQ(c->sku, "A-1");
         EXPECT_EQ(c->name, "Item A-1");
         EXPECT_EQ(c->item_id, value("SELECT id FROM inventory_items WHERE sku = 'A-1'"));
       }},
      {"adjust down to the reorder point", [&] { return adjust("A-1", "-2"); }, {"inventory_adjusted"},
       [&](const Events& e) {
         const auto* a = e[0].get<events::InventoryAdjusted>();
         EXPECT_EQ(a->sku, "A-1");
         EXPECT_EQ(a->location_id, 1);
         EXPECT_EQ(a->quantity_change, dec("-2"));
         EXPECT_EQ(a->new_quantity, dec("8"));
       }},
      {"adjust below the reorder point", [&] { return adjust("A-1", "-1"); },
       {"inventory_adjusted", "low_stock_alert"},
       [&](const Events& e) {
         const auto* low = e[1].get<events::LowStockAlert>();
         EXPECT_EQ(low->current_quantity, dec("7"));
         EXPECT_EQ(low->reorder_point, dec("8"));
         EXPECT_EQ(e[1].timestamp(), e[0].timestamp());
       }},
      {"adjust up", [&] { return adjust("A-1", "5"); }, {"inventory_adjusted"}},
      {"reserve above the reorder point", [&] { return reserve("A-1", "2.50"); }, {"inventory_reserved"},
       [&](const Events& e) {
         const auto* r = e[0].get<events::InventoryReserved>();
         EXPECT_EQ(r->reservation_id, held->id);
         EXPECT_EQ(r->sku, "A-1");
         EXPECT_TRUE(r->quantity.identical(dec("2.50")));
         EXPECT_EQ(r->reference_id, "o-1");
         EXPECT_EQ(r->timestamp, held->created_at);
       }},
      {"confirm", [&] { return confirm_inventory_reservation(*repo_, bus_, held->id); },
       {"inventory_reservation_confirmed"},
       [&](const Events& e) {
         const auto* c = e[0].get<events::InventoryReservationConfirmed>();
         EXPECT_EQ(c->reservation_id, held->id);
         EXPECT_EQ(c->sku, "A-1");
         EXPECT_TRUE(c->quantity.identical(dec("2.50")));
       }},
      {"confirm again", [&] { return confirm_inventory_reservation(*repo_, bus_, held->id); },
       {"inventory_reservation_confirmed"}},
      {"release", [&] { return release_inventory_reservation(*repo_, bus_, held->id); },
       {"inventory_reservation_released"}},
      {"reserve below the reorder point", [&] { return reserve("A-1", "5"); },
       {"inventory_reserved", "low_stock_alert"},
       [&](const Events& e) {
         const auto* low = e[1].get<events::LowStockAlert>();
         EXPECT_EQ(low->sku, "A-1");
         EXPECT_EQ(low->location_id, 1);
         // The alert reports what is available: 12 on hand less the 5 just reserved. On hand
         // itself is still 12, above the reorder point.
         EXPECT_EQ(low->current_quantity, dec("7"));
         EXPECT_EQ(e[1].timestamp(), held->created_at);
       }},
      // Refusals.
      {"create a duplicate SKU", [&] { return create("A-1", "1", "0"); }, {}, {}, true},
      {"adjust by zero", [&] { return adjust("A-1", "0"); }, {}, {}, true},
      {"adjust an unknown SKU", [&] { return adjust("NOPE", "1"); }, {}, {}, true},
      {"adjust below zero", [&] { return adjust("A-1", "-100"); }, {}, {}, true},
      {"reserve nothing", [&] { return reserve("A-1", "0"); }, {}, {}, true},
      {"reserve an unknown SKU", [&] { return reserve("NOPE", "1"); }, {}, {}, true},
      {"reserve too much", [&] { return reserve("A-1", "100"); }, {}, {}, true},
      {"confirm an unknown reservation",
       [&] { return confirm_inventory_reservation(*repo_, bus_, Uuid::new_v4()); }, {}, {}, true},
      {"release an unknown reservation",
       [&] { return release_inventory_reservation(*repo_, bus_, Uuid::new_v4()); }, {}, {}, true},
      {"confirm a lapsed reservation",
       [&] {
         // Reserved through the repository and not the bus, as a published reservation event would
         // break this case's expectation of silence.
         auto lapsed = repo_->reserve(request("A-1", "1", -1));
         EXPECT_TRUE(lapsed.ok());
         return confirm_inventory_reservation(*repo_, bus_, lapsed->id);
       },
       {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t stored_before = bus_.store().size();
    auto status = c.action();
    const Events seen = subscriber->drain();
    EXPECT_EQ(bus_.store().size() - stored_before, seen.size());
    EXPECT_EQ(status.ok(), !c.fails) << (status.ok() ? "" : status.error().message());
    std::vector<std::string> kinds;
    for (const events::CommerceEvent& e : seen) kinds.emplace_back(e.event_type());
    // Fatal on a mismatch, since the checks index e[0] and e[1] and later cases build on the stock
    // left by earlier ones.
    ASSERT_EQ(kinds, c.kinds);
    // The refused cases pass {} for check, which makes an empty std::function in place of the
    // default that does nothing; calling it would throw std::bad_function_call.
    if (!c.fails) c.check(seen);
  }
}

}  // namespace
}  // namespace kestrune::inventory
