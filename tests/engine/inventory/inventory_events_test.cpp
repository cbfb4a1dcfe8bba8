// Events of the inventory operations: what each publishes after its commit,
// the reorder alert's strict threshold, and silence on failure.
#include <gtest/gtest.h>

#include <vector>

#include "engine/domains/inventory/service.hpp"
#include "engine/events/event_bus.hpp"
#include "tests/engine/inventory/inventory_test_support.hpp"

namespace kestrune::inventory {
namespace {

using testing::dec;

class InventoryEvents : public testing::InventoryDatabase {
 protected:
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }
  // The newest event; valid until the next call.
  const events::CommerceEvent& last() {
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
  request.initial_quantity = dec("10");
  request.reorder_point = dec("8");
  auto item = create_inventory_item(*repo_, bus_, request);
  ASSERT_TRUE(item.ok());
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
  item("A-1", "10");
  auto reserved = reserve_inventory(*repo_, bus_, request("A-1", "2.50"));
  ASSERT_TRUE(reserved.ok());
  const auto* r = last().get<events::InventoryReserved>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->reservation_id, reserved->id);
  EXPECT_TRUE(r->quantity.identical(dec("2.50")));
  EXPECT_EQ(r->reference_type, "order");
  EXPECT_EQ(r->reference_id, "o-1");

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

  auto lapsed = reserve_inventory(*repo_, bus_, request("A-1", "1", -1));
  ASSERT_TRUE(lapsed.ok());
  EXPECT_FALSE(confirm_inventory_reservation(*repo_, bus_, lapsed->id).ok());
  EXPECT_EQ(types().size(), 5u);
  EXPECT_FALSE(reserve_inventory(*repo_, bus_, request("A-1", "100")).ok());
  EXPECT_EQ(types().size(), 5u);
}

}  // namespace
}  // namespace kestrune::inventory
