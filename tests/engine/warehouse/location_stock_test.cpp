// Location stock: adjustments, moves between locations, the stock query and
// the movement ledger with its list and count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/warehouse/warehouse_test_support.hpp"

namespace kestrune::warehouse {
namespace {

using testing::dec;

// The tests change stock through the repository's adjustments and moves, then check both sides of
// the result: the quantity at the location and the row in the movement ledger. The two must change
// together, so refused or failed operations are followed by checks that neither was touched. The
// raw handle sets up states the tests need beyond the repository calls, such as reserved stock,
// unreadable values or a ledger that refuses inserts. Locations 1 and 2 belong to warehouse 1 and
// location 3 to warehouse 2, which the filter cases rely on.
class LocationStockTest : public testing::WarehouseDatabase {
 protected:
  AdjustLocationStock adjustment(std::int32_t location, const char* quantity) {
    AdjustLocationStock a;
    a.location_id = location;
    a.sku = "S";
    a.quantity = dec(quantity);
    a.reason = "count";
    return a;
  }
  MoveLocationStock move(std::int32_t from, std::int32_t to, const char* quantity) {
    MoveLocationStock m;
    m.from_location_id = from;
    m.to_location_id = to;
    m.sku = "S";
    m.quantity = dec(quantity);
    return m;
  }
  std::string on_hand(std::int32_t location) {
    auto rows = repo_->query_location_stock(LocationStockQuery{location, std::nullopt, std::string("S")});
    if (!rows.ok() || rows->empty()) return "<none>";
    return rows->front().quantity_on_hand.to_string();
  }
};

TEST_F(LocationStockTest, AdjustmentsNeverGoBelowZero) {
  // An adjustment of zero is accepted where no row exists and creates one, which the later cases
  // at location 1 build on.
  auto created = repo_->adjust_location_stock(adjustment(1, "0"));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(on_hand(1), "0");
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "5.5")).ok());
  // Exactly down to zero is still allowed: 0 + 5.5 - 5.5 = 0.
  auto emptied = repo_->adjust_location_stock(adjustment(1, "-5.5"));
  ASSERT_TRUE(emptied.ok());
  EXPECT_TRUE(emptied->quantity_on_hand.is_zero());

  // The message depends on whether a row exists: location 1 has one, now at zero, while location 2
  // has none and a negative quantity may not start one.
  struct Case {
    std::int32_t location;
    const char* quantity;
    const char* message;
  } refusals[] = {
      {1, "-0.1", "Validation error: Adjustment would result in negative inventory"},
      {2, "-1", "Validation error: Cannot create negative inventory"},
  };
  for (const Case& c : refusals) {
    auto refused = repo_->adjust_location_stock(adjustment(c.location, c.quantity));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), c.message);
  }
  // The three accepted adjustments (0, 5.5 and -5.5) each left a movement, the zero one included,
  // and the two refusals left none.
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'adjustment' "
                  "AND lot_id IS NULL AND from_location_id IS NULL"),
            3);
  // The accepted adjustments share one stock row, and the refusal at location 2 created none.
  EXPECT_EQ(value("SELECT COUNT(*) FROM location_inventory WHERE lot_id = ''"), 1);
}

TEST_F(LocationStockTest, MovesSpendOnlyTheAvailableQuantity) {
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "10")).ok());
  // What can be moved is on hand less reserved, here 10 - 3 = 7. The two moves that follow sit
  // just above that limit and exactly on it.
  raw_->exec("UPDATE location_inventory SET quantity_reserved = '3' WHERE location_id = 1");
  auto too_much = repo_->move_stock(move(1, 2, "7.01"));
  ASSERT_FALSE(too_much.ok());
  EXPECT_EQ(too_much.error().message(),
            "Validation error: Insufficient available quantity. Requested: 7.01, Available: 7");
  auto moved = repo_->move_stock(move(1, 2, "7"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->movement_type, MovementType::Transfer);
  // The source keeps its 3 reserved units, and the destination, which had no row, starts at 7.
  EXPECT_EQ((on_hand(1) + "/" + on_hand(2)), "3/7");

  // Location 3 has no stock row, which is reported as not found and not as an insufficient
  // quantity.
  auto missing = repo_->move_stock(move(3, 1, "1"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  // Location 2 holds 7 at this point, so it is the sign of the quantity that is refused, not a
  // lack of stock.
  for (const char* q : {"0", "-1"}) {
    auto refused = repo_->move_stock(move(2, 1, q));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Validation error: Move quantity must be positive");
  }
  // An unknown destination fails at commit and leaves the source as it was.
  auto nowhere = repo_->move_stock(move(2, 99, "1"));
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(on_hand(2), "7");
  // Of all the moves tried, only the one of 7 reached the ledger.
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'transfer'"), 1);
}

TEST_F(LocationStockTest, MovementListAndCountAgree) {
  // Three movements result: an adjustment of S at location 1, a transfer from 1 to 3, and an
  // adjustment of T at location 2.
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "10")).ok());
  ASSERT_TRUE(repo_->move_stock(move(1, 3, "4")).ok());
  AdjustLocationStock other = adjustment(2, "1");
  other.sku = "T";
  ASSERT_TRUE(repo_->adjust_location_stock(other).ok());

  // A warehouse or location matches a movement by either end. The transfer therefore counts for
  // warehouse 2 and location 3 through its destination, and for warehouse 1 through its source,
  // which makes all three match there.
  struct Case {
    const char* label;
    MovementFilter filter;
    std::size_t expected;
  } cases[] = {
      {"all", {}, 3},
      {"warehouse 2 by destination", {.warehouse_id = 2}, 1},
      {"warehouse 1", {.warehouse_id = 1}, 3},
      {"location 3", {.location_id = 3}, 1},
      {"sku T", {.sku = std::string("T")}, 1},
      {"transfers", {.movement_type = MovementType::Transfer}, 1},
      {"future", {.from_date = Instant::now().plus_seconds(60)}, 0},
  };
  for (const Case& c : cases) {
    auto listed = repo_->list_movements(c.filter);
    auto counted = repo_->count_movements(c.filter);
    ASSERT_TRUE(listed.ok() && counted.ok()) << c.label;
    EXPECT_EQ(listed->size(), c.expected) << c.label;
    EXPECT_EQ(counted.value(), static_cast<std::int64_t>(c.expected)) << c.label;
  }

  // Reading the type ignores this difference in case, so the list still succeeds.
  raw_->exec("UPDATE inventory_movements SET movement_type = 'Transfer' WHERE movement_type = 'transfer'");
  auto mixed_case = repo_->list_movements(MovementFilter{});
  ASSERT_TRUE(mixed_case.ok());
  // A single row with an unknown type fails the whole list; it is not silently left out.
  raw_->exec("UPDATE inventory_movements SET movement_type = 'teleport' WHERE sku = 'T'");
  auto unreadable = repo_->list_movements(MovementFilter{});
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::warehouse::MovementType for inventory_movement.movement_type: "
            "'teleport' - Validation error: Invalid movement type: teleport");
}

TEST_F(LocationStockTest, StockQueryPagesDifferentlyForInStockOnly) {
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "0")).ok());
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(2, "2")).ok());
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(3, "3")).ok());
  // Without in_stock_only the row holding zero is listed too.
  auto all = repo_->query_location_stock(LocationStockQuery{});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 3u);
  // Two of the three rows have stock, and with an offset of 1 a single row comes back.
  LocationStockQuery stocked;
  stocked.in_stock_only = true;
  stocked.offset = 1;
  auto in_stock = repo_->query_location_stock(stocked);
  ASSERT_TRUE(in_stock.ok());
  ASSERT_EQ(in_stock->size(), 1u);
  // Locations 1 and 2 both count, although location 1 holds zero: this query keeps empty rows
  // unless told otherwise.
  LocationStockQuery by_warehouse;
  by_warehouse.warehouse_id = 1;
  auto warehouse_rows = repo_->query_location_stock(by_warehouse);
  ASSERT_TRUE(warehouse_rows.ok());
  EXPECT_EQ(warehouse_rows->size(), 2u);

  auto sku_rows = repo_->get_sku_stock_in_warehouse(1, "S");
  ASSERT_TRUE(sku_rows.ok());
  ASSERT_EQ(sku_rows->size(), 1u);  // the empty location 1 is left out
  EXPECT_EQ(sku_rows->front().location_id, 2);
  // This lookup drops rows without stock, so location 1 gives an empty list and not an error,
  // unlike the general query above, which shows its row.
  auto at_location = repo_->get_location_stock(1);
  ASSERT_TRUE(at_location.ok());
  EXPECT_TRUE(at_location->empty());
}

TEST_F(LocationStockTest, AnAdjustmentWhoseMovementFailsLeavesTheStockAsItWas) {
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "4")).ok());
  // The trigger blocks only the ledger and leaves the stock table writable. A stock change can
  // then be undone only if it shares a transaction with its movement.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER refuse_movements BEFORE INSERT ON inventory_movements "
                       "BEGIN SELECT RAISE(ABORT, 'ledger closed'); END"),
            SQLITE_OK);
  // 4 - 3 = 1 would be a valid level, so the refusal can only come from the ledger.
  auto changed = repo_->adjust_location_stock(adjustment(1, "-3"));
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().message(), "Validation error: ledger closed");
  // The same for a location without a row: the insert has to be undone as well, not just an
  // update.
  auto created = repo_->adjust_location_stock(adjustment(2, "6"));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(on_hand(1), "4");
  EXPECT_EQ(on_hand(2), "<none>");
  // The one movement is that of the first adjustment, made before the trigger existed.
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_movements"), 1);
}

TEST_F(LocationStockTest, ARowThatCannotBeReadIsReportedNotTakenForMissing) {
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "5")).ok());
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(2, "1")).ok());
  // A quantity stored as a blob is no text: the read fails, and neither an
  // insert over the existing row nor a fresh row may follow.
  raw_->exec("UPDATE location_inventory SET quantity_on_hand = X'35' WHERE location_id = 2");
  const std::string unreadable = "Database error: Invalid column type Blob at index: 0, name: quantity_on_hand";
  auto adjusted = repo_->adjust_location_stock(adjustment(2, "1"));
  ASSERT_FALSE(adjusted.ok());
  EXPECT_EQ(adjusted.error().message(), unreadable);
  // Here the unreadable row is the destination. The source is fine and has enough stock, but it
  // must not lose the 2 units, so it is checked to be still at 5.
  auto moved = repo_->move_stock(move(1, 2, "2"));
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().message(), unreadable);
  // The other way round, with the unreadable row as the source.
  auto from_blob = repo_->move_stock(move(2, 1, "1"));
  ASSERT_FALSE(from_blob.ok());
  EXPECT_EQ(from_blob.error().message(), unreadable);
  EXPECT_EQ(on_hand(1), "5");
  EXPECT_EQ(value("SELECT COUNT(*) FROM location_inventory"), 2);
  // Both movements come from the initial adjustments; none of the three failed calls added one.
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_movements"), 2);

  // Only the destination's on-hand quantity is read: its reserved quantity
  // plays no part in a move.
  raw_->exec("UPDATE location_inventory SET quantity_on_hand = '1', quantity_reserved = 'n/a' WHERE location_id = 2");
  ASSERT_TRUE(repo_->move_stock(move(1, 2, "2")).ok());
  // 1 + 2 = 3. The raw handle reads the one column, so the check does not depend on the repository
  // coping with the reserved text.
  EXPECT_EQ(raw_->text("SELECT quantity_on_hand FROM location_inventory WHERE location_id = 2"), "3");
}

TEST_F(LocationStockTest, AMoveWaitingOnAnotherWriterLandsOnce) {
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "10")).ok());
  // Tells the main thread that the lock is held; without it the move could finish before there was
  // anything to wait for.
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    storage::testing::RawDb other(path_);
    // IMMEDIATE takes SQLite's write lock at once, without needing a write first.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The move meets the lock and has to wait for the commit instead of failing as busy.
  auto moved = repo_->move_stock(move(1, 3, "4"));
  // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
  // thread that is still joinable ends the process.
  holder.join();
  ASSERT_TRUE(moved.ok()) << moved.error();
  // 10 - 4 = 6 and 0 + 4 = 4; a move applied twice would show 2/8.
  EXPECT_EQ(on_hand(1) + "/" + on_hand(3), "6/4");
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'transfer'"), 1);
}

TEST_F(LocationStockTest, MovementCountNarrowsByLotAndDatesLikeTheList) {
  const Uuid lot = Uuid::new_v4();
  // Both adjustments are of S at location 1 and differ only in the lot, so only the lot filter or
  // the dates can separate them.
  AdjustLocationStock of_lot = adjustment(1, "3");
  of_lot.lot_id = lot;
  ASSERT_TRUE(repo_->adjust_location_stock(of_lot).ok());
  ASSERT_TRUE(repo_->adjust_location_stock(adjustment(1, "2")).ok());
  // Only the movement without a lot is moved back to 2020. The other keeps its current time, so an
  // upper bound at the start of 2021 selects exactly one.
  raw_->exec("UPDATE inventory_movements SET created_at = '2020-01-01T00:00:00+00:00' WHERE lot_id IS NULL");
  // The last case combines two filters that both movements satisfy, and location 2, which has no
  // movements, must give a count of zero and not a failure.
  struct Case {
    const char* label;
    MovementFilter filter;
    std::int64_t expected;
  } cases[] = {
      {"lot", {.lot_id = lot}, 1},
      {"until 2021", {.to_date = Instant::from_unix_millis(1609459200000)}, 1},
      {"location 2", {.location_id = 2}, 0},
      {"sku and warehouse", {.warehouse_id = 1, .sku = std::string("S")}, 2},
  };
  for (const Case& c : cases) {
    auto listed = repo_->list_movements(c.filter);
    auto counted = repo_->count_movements(c.filter);
    ASSERT_TRUE(listed.ok() && counted.ok()) << c.label;
    EXPECT_EQ(static_cast<std::int64_t>(listed->size()), c.expected) << c.label;
    EXPECT_EQ(counted.value(), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace kestrune::warehouse
