// Where stock of a SKU lies and where it can be picked: the stock of one
// location, of a SKU across a warehouse, the pickable locations of a SKU and
// the location row reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/warehouse/warehouse_test_support.hpp"

namespace kestrune::warehouse {
namespace {

// Tests the read side of location stock: rows are planted with plain SQL through raw_ and read
// back through three repository calls, one by location and two by SKU within a warehouse. The
// fixture's helpers write the rows, and lay_out_sku_s combines them so that one set of data tells
// the three reads apart. The later tests plant odd or unreadable column texts to fix which ones
// the readers accept and with what message the others fail.
constexpr const char* kLotA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
// lot_id holds either an empty text for no lot or a UUID like these two; other text such as abc
// fails the read.
constexpr const char* kLotB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";

class PickLocations : public testing::WarehouseDatabase {
 protected:
  // ASSERT in a void helper ends the helper, not the test that called it.
  void exec(const std::string& sql) { ASSERT_EQ(raw_->exec(sql), SQLITE_OK) << sql; }
  void location(int id, const std::string& code, int active = 1, int pickable = 1) {
    exec("INSERT INTO locations (id, warehouse_id, code, is_active, is_pickable) VALUES (" + std::to_string(id) +
         ", 1, '" + code + "', " + std::to_string(active) + ", " + std::to_string(pickable) + ")");
  }
  // Quantities are passed as text so that forms such as 0.000 reach the insert as written.
  void stock(int location_id, const std::string& sku, const std::string& on_hand, const std::string& lot = "",
             const std::string& reserved = "0") {
    exec("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand, quantity_reserved) VALUES (" +
         std::to_string(location_id) + ", '" + sku + "', '" + lot + "', '" + on_hand + "', '" + reserved + "')");
  }
  // Warehouse 1, by code: A (2) and B (1) pickable, C (4) inactive, D (5) not
  // pickable, E (6) reserved beyond its stock, F (7) with empty lot rows;
  // warehouse 2 holds the SKU at its own location A (3).
  void lay_out_sku_s() {
    location(4, "C", 0, 1);
    location(5, "D", 1, 0);
    location(6, "E");
    location(7, "F");
    stock(2, "S", "5");
    stock(2, "s", "8");  // another SKU: matching is case-sensitive
    stock(1, "S", "2", kLotA);
    // 4.50 less 4.49 leaves 0.01, so this lot still counts as pickable.
    stock(1, "S", "4.50", kLotB, "4.49");
    stock(4, "S", "7");
    stock(5, "S", "1");
    stock(6, "S", "2", "", "3");
    stock(7, "S", "5");
    // Two spellings of zero, so that a reader comparing the text with 0 would be caught by the
    // second.
    stock(7, "S", "0", kLotA);
    stock(7, "S", "0.000", kLotB);
    stock(3, "S", "9");
  }
  static std::vector<std::int32_t> ids(const std::vector<WarehouseLocation>& locations) {
    std::vector<std::int32_t> out;
    for (const auto& l : locations) out.push_back(l.id);
    return out;
  }
  static std::vector<std::int32_t> ids(const std::vector<LocationStock>& rows) {
    std::vector<std::int32_t> out;
    for (const auto& r : rows) out.push_back(r.location_id);
    return out;
  }
};

TEST_F(PickLocations, EachReadKeepsItsOwnRows) {
  lay_out_sku_s();
  using Ids = std::vector<std::int32_t>;

  // Two lots at B give B twice; C, D and E hold stock but cannot be picked.
  auto pick = repo_->get_pick_locations_for_sku(1, "S");
  ASSERT_TRUE(pick.ok()) << pick.error();
  // Sorted by code, not id: A, B, B, F are 2, 1, 1, 7. E drops out because 2 less 3 is below zero,
  // and F appears once because its two empty lots give no row.
  EXPECT_EQ(ids(*pick), (Ids{2, 1, 1, 7}));
  const WarehouseLocation& a = pick->front();
  EXPECT_EQ(a.code, "A");
  EXPECT_EQ(a.warehouse_id, 1);
  EXPECT_EQ(a.location_type, LocationType::Bulk);
  EXPECT_TRUE(a.is_pickable && a.is_receivable && a.is_active);
  EXPECT_FALSE(a.zone || a.max_weight_kg || a.current_volume_m3);

  // Every location holding stock, active and pickable or not; the empty lots
  // of F are left out.
  auto in_warehouse = repo_->get_sku_stock_in_warehouse(1, "S");
  ASSERT_TRUE(in_warehouse.ok()) << in_warehouse.error();
  EXPECT_EQ(ids(*in_warehouse), (Ids{2, 1, 1, 4, 5, 6, 7}));

  auto over_reserved = repo_->get_location_stock(6);
  ASSERT_TRUE(over_reserved.ok()) << over_reserved.error();
  ASSERT_EQ(over_reserved->size(), 1u);
  // Available is on hand less reserved, 2 - 3, and is reported below zero rather than raised to 0.
  EXPECT_EQ(over_reserved->front().quantity_available.to_string(), "-1");

  auto mixed = repo_->get_location_stock(7);
  ASSERT_TRUE(mixed.ok()) << mixed.error();
  ASSERT_EQ(mixed->size(), 1u);
  // The empty lot text reads as no lot.
  EXPECT_FALSE(mixed->front().lot_id);
  EXPECT_EQ(mixed->front().quantity_available.to_string(), "5");

  struct Empty {
    const char* label;
    std::int32_t warehouse;
    const char* sku;
  } empties[] = {{"unknown sku", 1, "NOPE"}, {"unknown warehouse", 99, "S"}, {"lower-case sku elsewhere", 2, "s"}};
  // Each lookup finds nothing for a different reason; the last asks warehouse 2 for s, which lies
  // in warehouse 1.
  for (const Empty& e : empties) {
    auto none = repo_->get_pick_locations_for_sku(e.warehouse, e.sku);
    ASSERT_TRUE(none.ok()) << e.label;
    EXPECT_TRUE(none->empty()) << e.label;
  }
  EXPECT_TRUE(repo_->get_location_stock(99).value().empty());
}

TEST_F(PickLocations, LocationRowsReadLeniently) {
  exec("UPDATE locations SET location_type = 'PICK', zone = 'Z', max_weight_kg = '12.50' WHERE id = 2");
  exec("UPDATE locations SET location_type = 'crossdock', is_receivable = 2 WHERE id = 1");
  stock(2, "S", "1");
  stock(1, "S", "1");
  auto pick = repo_->get_pick_locations_for_sku(1, "S");
  ASSERT_TRUE(pick.ok()) << pick.error();
  ASSERT_EQ(pick->size(), 2u);
  EXPECT_EQ((*pick)[0].location_type, LocationType::Pick);
  EXPECT_EQ((*pick)[0].zone, "Z");
  EXPECT_EQ((*pick)[0].max_weight_kg->to_string(), "12.50");
  EXPECT_EQ((*pick)[1].location_type, LocationType::CrossDock);
  EXPECT_FALSE((*pick)[1].is_receivable);  // only 1 is true

  // The stock row's update trigger stamps its own form, which reads back.
  exec("UPDATE location_inventory SET quantity_on_hand = '3' WHERE location_id = 2");
  const std::string stamped = raw_->text("SELECT updated_at FROM location_inventory WHERE location_id = 2");
  EXPECT_EQ(stamped.back(), 'Z') << stamped;
  auto restamped = repo_->get_location_stock(2);
  ASSERT_TRUE(restamped.ok()) << restamped.error();
  EXPECT_EQ(restamped->front().quantity_on_hand.to_string(), "3");

  // SQLite enforces foreign keys per connection, so the raw handle turns them on for the delete to
  // cascade into the stock.
  exec("PRAGMA foreign_keys = ON; DELETE FROM locations WHERE id = 1");
  EXPECT_EQ(value("SELECT COUNT(*) FROM location_inventory WHERE location_id = 1"), 0);
}

TEST_F(PickLocations, UnreadableValuesFailTheWholeRead) {
  stock(2, "S", "1");
  struct Case {
    const char* label;
    const char* breakage;
    bool pick_read;  // else the stock of location 2
    // The start of the expected error; texts ending in a dash leave the parser's detail open.
    const char* message;
  } cases[] = {
      {"location type", "UPDATE locations SET location_type = 'dock' WHERE id = 2", true,
       "Database error: Conversion error from type Text at index: 0, Invalid "
       "kestrune_core::models::warehouse::LocationType for location.location_type: 'dock' - Matching variant not "
       "found"},
      {"on hand in the pick read", "UPDATE location_inventory SET quantity_on_hand = 'lots'", true,
       "Database error: Invalid decimal for location_inventory.quantity_on_hand: 'lots' - "},
      {"reserved in the pick read", "UPDATE location_inventory SET quantity_reserved = 'x'", true,
       "Database error: Invalid decimal for location_inventory.quantity_reserved: 'x' - "},
      {"lot id", "UPDATE location_inventory SET lot_id = 'abc'", false,
       "Database error: Conversion error from type Text at index: 0, Invalid UUID for location_inventory.lot_id: "
       "'abc' - "},
  };
  for (const Case& c : cases) {
    exec(c.breakage);
    // Kept when the read unexpectedly succeeds, so the prefix check below fails and prints it.
    std::string message = "<read succeeded>";
    if (c.pick_read) {
      auto read = repo_->get_pick_locations_for_sku(1, "S");
      if (!read.ok()) message = read.error().message();
    } else {
      // The rows of a location's stock carry lot_id, so that case is read here.
      auto read = repo_->get_location_stock(2);
      if (!read.ok()) message = read.error().message();
    }
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.label << ": " << message;
    // Undoes the breakage, since the cases share one database and a leftover bad value would fail
    // the next read with the wrong message.
    exec("UPDATE locations SET location_type = 'bulk'; DELETE FROM location_inventory");
    stock(2, "S", "1");
  }
}

}  // namespace
}  // namespace kestrune::warehouse
