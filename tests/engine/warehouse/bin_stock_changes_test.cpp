// Bin stock changes: adjustments with every row they mirror into the
// warehouse's stock, refusals that leave every table as it was, the capacity
// rule, moves between bins, reconciliation, and changes that wait out another
// writer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "tests/engine/warehouse/bin_test_support.hpp"

namespace kestrune::warehouse {
namespace {

using testing::dec;

// Drives the bin repository through adjustments, moves and reconciliation, then reads the tables
// back by SQL to see what was really stored. An adjustment has to change the bin level, the
// warehouse balance, the transaction log and the movement log together, while a move touches only
// levels and movements. The row helpers flatten a record into one text, so a single comparison
// covers its columns. Refusals are checked by comparing a snapshot of the stored state taken
// before and after the call.
class BinStockChanges : public testing::BinDatabase {
 protected:
  // The whole stored movement as one text.
  std::string movement_row(const std::string& where) const {
    // In SQL, joining a NULL with || makes the whole text NULL, hence the COALESCE around each
    // optional column. The condition should match one row: "1=1" will do only while a single
    // movement exists.
    return text("SELECT movement_type || '|' || COALESCE(from_bin_id, '-') || '|' || COALESCE(to_bin_id, '-') || '|' "
                "|| sku || '|' || quantity || '|' || COALESCE(reason, '-') || '|' || COALESCE(reference_type, '-') || "
                "'|' || COALESCE(reference_id, '-') || '|' || COALESCE(performed_by, '-') FROM inventory_bin_movements "
                "WHERE " + where);
  }
  // The highest id is the newest transaction, so this must be read right after the change it is
  // meant to show.
  std::string last_transaction() const {
    return text("SELECT transaction_type || '|' || location_id || '|' || quantity || '|' || "
                "COALESCE(reference_type, '-') || '|' || COALESCE(reference_id, '-') || '|' || reason || '|' || "
                "COALESCE(created_by, 'NULL') FROM inventory_transactions ORDER BY id DESC LIMIT 1");
  }
  // A failed call is recorded as a test failure and a default value is returned, so the calling
  // test carries on instead of reading a value that is not there.
  BinReconciliation reconciled(std::int32_t warehouse_id, const std::string& sku = "S") const {
    auto r = bins_->reconcile(warehouse_id, sku);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : BinReconciliation{};
  }
  // Reads as bins, balance, difference: bins of 12.5 against a balance of 20 give "12.5/20/7.5".
  static std::string sides(const BinReconciliation& r) {
    return r.bins_on_hand.to_string() + "/" + r.balance_on_hand.to_string() + "/" + r.difference.to_string();
  }
};

// The sign of the quantity picks the side of the movement: a rise names the bin as destination, a
// fall names it as source. The movement stores the size without its sign, while the transaction
// keeps the sign.
TEST_F(BinStockChanges, AnAdjustmentWritesTheLevelTheBalanceATransactionAndAMovement) {
  const std::int32_t b = bin(3, "B-01");
  // Warehouse 3 has no inventory location yet, so the location row found further down can only
  // come from the adjustment.
  ASSERT_EQ(rows("inventory_locations WHERE id = 3"), 0);
  AdjustBinLevel in = adjustment(b, "10");
  in.reference_type = "count";
  in.reference_id = "C-7";
  in.performed_by = "ann";
  auto added = bins_->adjust_bin_level(in);
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added->bin_id, b);
  EXPECT_EQ(added->warehouse_id, 3);
  EXPECT_EQ(added->sku, "S");
  EXPECT_EQ(added->quantity_on_hand.to_string() + "/" + added->quantity_allocated.to_string() + "/" +
                added->quantity_available.to_string(),
            "10/0/10");
  EXPECT_EQ(level(b), "10/0");
  // The warehouse's inventory location carries the warehouse's code and name.
  EXPECT_EQ(text("SELECT code || '|' || name FROM inventory_locations WHERE id = 3"), "MAIN|Main hall");
  // The last part of the balance text goes up by one with each adjustment of the SKU in that
  // warehouse: 1 here, 2 after the removal.
  EXPECT_EQ(balance(3), "10/0/10/1");
  EXPECT_EQ(last_transaction(), "adjustment|3|10|count|C-7|cycle count|NULL");
  EXPECT_EQ(movement_row("1=1"), "adjustment|-|" + std::to_string(b) + "|S|10|cycle count|count|C-7|ann");
  // One moment for every row of the unit.
  EXPECT_EQ(value("SELECT COUNT(DISTINCT t) FROM (SELECT updated_at AS t FROM inventory_bin_levels "
                  "UNION ALL SELECT updated_at FROM inventory_balances UNION ALL SELECT created_at "
                  "FROM inventory_transactions UNION ALL SELECT created_at FROM inventory_bin_movements)"),
            1);
  // The level returned must carry the stored time, not one taken separately for the answer.
  EXPECT_EQ(added->updated_at.to_rfc3339(), text("SELECT updated_at FROM inventory_bin_levels"));

  // This adjustment gives no reference and no performer, which show as "-" in the rows below.
  auto removed = bins_->adjust_bin_level(adjustment(b, "-4"));
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(removed->quantity_available.to_string(), "6");
  EXPECT_EQ(level(b), "6/0");
  EXPECT_EQ(balance(3), "6/0/6/2");
  EXPECT_EQ(last_transaction(), "adjustment|3|-4|-|-|cycle count|NULL");
  // The removal of 4 is stored as '4' with the bin on the source side, where the transaction above
  // has -4.
  EXPECT_EQ(movement_row("quantity = '4'"), "adjustment|" + std::to_string(b) + "|-|S|4|cycle count|-|-|-");
  EXPECT_EQ(rows("inventory_bin_movements"), 2);
  EXPECT_EQ(rows("inventory_transactions"), 2);
}

TEST_F(BinStockChanges, BalancesKeepTheScaleAndOneRowPerWarehouse) {
  const std::int32_t a = bin(3, "A");
  const std::int32_t b = bin(3, "B");
  const std::int32_t east = bin(4, "A");
  stock(a, "10.50");
  stock(b, "1");
  stock(east, "2");
  // The two decimals of "10.50" survive storage, and the sum 10.50 + 1 in the balance keeps them
  // as 11.50.
  EXPECT_EQ(level(a), "10.50/0");
  EXPECT_EQ(balance(3), "11.50/0/11.50/2");
  EXPECT_EQ(balance(4), "2/0/2/1");
  EXPECT_EQ(text("SELECT code FROM inventory_locations WHERE id = 4"), "EAST");
  // A bin allocation shows in available, in the bin and in the balance.
  exec("UPDATE inventory_bin_levels SET quantity_allocated = '0.50' WHERE bin_id = " + std::to_string(a));
  // Level and balance are separate rows, so writing past the repository means setting the
  // allocation in both: 11.50 - 0.50 leaves 11.00 available.
  exec("UPDATE inventory_balances SET quantity_allocated = '0.50', quantity_available = '11.00' WHERE location_id = 3");
  auto more = bins_->adjust_bin_level(adjustment(a, "1"));
  ASSERT_TRUE(more.ok()) << more.error();
  // The bin has 10.50 + 1 - 0.50 = 11.00 available.
  EXPECT_EQ(more->quantity_available.to_string(), "11.00");
  // The balance rises from 11.50 to 12.50 and the allocation of 0.50 is carried over, so 12.00 is
  // available. The hand-made update did not touch the counter, which goes from 2 to 3.
  EXPECT_EQ(balance(3), "12.50/0.50/12.00/3");
}

TEST_F(BinStockChanges, WarehouseOneMirrorsIntoTheDefaultLocationAsItIs) {
  ASSERT_EQ(exec("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'First')"), SQLITE_OK);
  const std::int32_t b = bin(1, "B");
  stock(b, "3");
  // The location with id 1 keeps its own code and name; W1 and First are not copied over it,
  // unlike the location made for warehouse 3.
  EXPECT_EQ(text("SELECT code || '|' || name FROM inventory_locations WHERE id = 1"), "DEFAULT|Default Warehouse");
  EXPECT_EQ(balance(1), "3/0/3/1");
}

TEST_F(BinStockChanges, RefusedAdjustmentsLeaveEveryTableAsItWas) {
  const std::int32_t b = bin(3, "B-01");
  const std::int32_t held = bin(3, "B-HELD");
  const std::int32_t full = bin(3, "B-CAP", "100");
  const std::int32_t off = bin(3, "B-OFF");
  stock(b, "10");
  stock(held, "10");
  stock(full, "95");
  // With 8 of 10 allocated only 2 are free, so taking 5 is refused although 10 are on hand.
  exec("UPDATE inventory_bin_levels SET quantity_allocated = '8' WHERE bin_id = " + std::to_string(held));
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE id = " + std::to_string(off));
  const std::int32_t east = bin(4, "E-1");
  // Location 40 takes the code EAST, which the mirrored location of warehouse 4 would need.
  ASSERT_EQ(exec("INSERT INTO inventory_locations (id, name, code) VALUES (40, 'Shadow', 'EAST')"), SQLITE_OK);

  struct Case {
    std::int32_t bin;
    const char* quantity;
    const char* sku;
    const char* message;
  } cases[] = {
      {b, "0", "S", "Validation error: Adjustment quantity cannot be zero"},
      {9999, "1", "S", "Record not found"},
      {off, "1", "S", "Validation error: Bin B-OFF is inactive"},
      {b, "-15", "S", "Insufficient stock for SKU S: requested 15, available 10"},
      {held, "-5", "S", "Insufficient stock for SKU S: requested 5, available 2"},
      // Adjustments name the bin by its code.
      {full, "10", "S", "Validation error: Bin B-CAP capacity 100 exceeded: 105 on hand after adjustment"},
      // The bin level is written before the balance step refuses.
      {b, "1", "NOPE", "Validation error: Inventory item NOPE not found; create it before stocking bins"},
      // Warehouse 4's code is taken by another location: the location insert
      // is ignored and the balance's location is missing at commit.
      {east, "1", "S", "Validation error: FOREIGN KEY constraint failed"},
  };
  // The cases share one database. That works because each is refused and must leave nothing behind
  // for the next one.
  for (const Case& c : cases) {
    const std::string before = footprint();
    auto refused = bins_->adjust_bin_level(adjustment(c.bin, c.quantity, c.sku));
    ASSERT_FALSE(refused.ok()) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
    // Matters most for the cases that fail late, after some rows were already written: the whole
    // unit has to be rolled back.
    EXPECT_EQ(footprint(), before) << c.message;
  }

  // A balance below the bins' total refuses a removal the bin could cover.
  exec("UPDATE inventory_balances SET quantity_on_hand = '3', quantity_available = '3' WHERE location_id = 3");
  // A new snapshot is needed because the balance was just changed by hand.
  const std::string before = footprint();
  // The bin has 10 and could give 5, but the balance has only 3, and the stricter of the two
  // decides.
  auto drift = bins_->adjust_bin_level(adjustment(b, "-5"));
  ASSERT_FALSE(drift.ok());
  EXPECT_EQ(drift.error().message(), "Insufficient stock for SKU S: requested 5, available 3");
  EXPECT_EQ(footprint(), before);

  // Quantities are stored as text, so a column can hold something that is no number. It has to end
  // in an error, not count as zero.
  exec("UPDATE inventory_balances SET quantity_on_hand = 'x' WHERE location_id = 3");
  auto unreadable = bins_->adjust_bin_level(adjustment(b, "1"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_NE(unreadable.error().message().find("Invalid decimal for inventory_balance.quantity_on_hand: 'x'"),
            std::string::npos)
      << unreadable.error().message();
  // The adjustment by 1 did not stay in the bin: the level is still 10, not 11.
  EXPECT_EQ(level(b), "10/0");
}

// Capacity is compared with the new on-hand quantity only when that quantity grows. Reaching the
// capacity is allowed, going past it is not.
TEST_F(BinStockChanges, CapacityHoldsOnlyAgainstARise) {
  const std::int32_t b = bin(3, "B-CAP", "100");
  stock(b, "95");
  stock(b, "5");  // exactly the capacity
  stock(b, "60", "T");  // each SKU's level has the capacity to itself
  EXPECT_EQ(level(b), "100/0");
  EXPECT_EQ(level(b, "T"), "60/0");

  // The capacity lowered below what the bin holds: the bin can still be
  // emptied, step by step, but nothing can be added while it is over.
  exec("UPDATE warehouse_bins SET capacity = '50' WHERE id = " + std::to_string(b));
  // 100 - 10 = 90 is still above the new capacity of 50, yet it passes because the level falls.
  auto lowered = bins_->adjust_bin_level(adjustment(b, "-10"));
  ASSERT_TRUE(lowered.ok()) << lowered.error();
  EXPECT_EQ(level(b), "90/0");
  // Only SKU S counts here: 95 + 5 - 10 = 90 after three adjustments. The 60 of T belong to
  // another balance.
  EXPECT_EQ(balance(3), "90/0/90/3");
  // Even a single unit is refused: 90 + 1 = 91 against 50.
  auto over = bins_->adjust_bin_level(adjustment(b, "1"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "Validation error: Bin B-CAP capacity 50 exceeded: 91 on hand after adjustment");

  // A move out of the over-full bin is a fall too.
  const std::int32_t spare = bin(3, "B-SPARE");
  // The source goes from 90 to 60, still over 50. The destination was made without a capacity, so
  // nothing limits it.
  auto moved = bins_->move_between_bins(move(b, spare, "30"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(level(b), "60/0");
}

TEST_F(BinStockChanges, MovesShiftStockBetweenBinsAndNothingElse) {
  const std::int32_t from = bin(3, "A");
  const std::int32_t to = bin(3, "B");
  stock(from, "10");
  stock(to, "1", "T");
  exec("UPDATE inventory_bin_levels SET quantity_allocated = '2' WHERE bin_id = " + std::to_string(from));
  // Both bins are in warehouse 3, so its total cannot change. Balance and transaction count are
  // noted here to show that the move leaves them alone.
  const std::string balance_before = balance(3);
  const long long transactions = rows("inventory_transactions");

  auto moved = bins_->move_between_bins(move(from, to, "3"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  // Only the on-hand part moves: 10 - 3 = 7, with the 2 allocated still in the source bin.
  EXPECT_EQ(level(from), "7/2");
  EXPECT_EQ(level(to), "3/0");  // a new level for S in the destination
  EXPECT_EQ(level(to, "T"), "1/0");
  EXPECT_EQ(balance(3), balance_before);
  EXPECT_EQ(rows("inventory_transactions"), transactions);

  // The movement returned is the row stored.
  EXPECT_EQ(moved->movement_type, BinMovementType::Transfer);
  EXPECT_EQ(moved->from_bin_id, from);
  EXPECT_EQ(moved->to_bin_id, to);
  EXPECT_EQ(moved->quantity.to_string(), "3");
  EXPECT_EQ(moved->reason, "replenish");
  EXPECT_EQ(moved->performed_by, "picker");
  EXPECT_FALSE(moved->reference_type.has_value());
  EXPECT_FALSE(moved->reference_id.has_value());
  const std::string where = "id = '" + moved->id.to_string() + "'";
  // A transfer fills both bin columns, where an adjustment fills just one.
  EXPECT_EQ(movement_row(where),
            "transfer|" + std::to_string(from) + "|" + std::to_string(to) + "|S|3|replenish|-|-|picker");
  // The returned movement, its stored row and the destination level must all show the same moment.
  EXPECT_EQ(moved->created_at.to_rfc3339(), text("SELECT created_at FROM inventory_bin_movements WHERE " + where));
  EXPECT_EQ(text("SELECT updated_at FROM inventory_bin_levels WHERE bin_id = " + std::to_string(to) + " AND sku = 'S'"),
            moved->created_at.to_rfc3339());

  // The whole free quantity may go; the allocated part stays behind.
  ASSERT_TRUE(bins_->move_between_bins(move(from, to, "5")).ok());
  // Of the 7 on hand 5 were free, so exactly the 2 allocated ones remain.
  EXPECT_EQ(level(from), "2/2");
}

TEST_F(BinStockChanges, RefusedMovesLeaveEveryTableAsItWas) {
  const std::int32_t a = bin(3, "A");
  const std::int32_t b = bin(3, "B");
  const std::int32_t off = bin(3, "OFF");
  const std::int32_t small = bin(3, "SMALL", "5");
  const std::int32_t empty = bin(3, "EMPTY");
  const std::int32_t east = bin(4, "E");
  stock(a, "10");
  stock(small, "5");
  // Leaves 10 - 4 = 6 free in bin A, the limit that the request for 7 runs into.
  exec("UPDATE inventory_bin_levels SET quantity_allocated = '4' WHERE bin_id = " + std::to_string(a));
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE id = " + std::to_string(off));

  // A case that breaks two rules also fixes the order of the checks: moving 0 from a bin to itself
  // must complain about the quantity, not about the equal bins.
  struct Case {
    std::int32_t from;
    std::int32_t to;
    const char* quantity;
    std::string message;
  } cases[] = {
      {a, a, "0", "Validation error: Move quantity must be positive"},
      {a, b, "-1", "Validation error: Move quantity must be positive"},
      {a, a, "1", "Validation error: Source and destination bins must differ"},
      {9999, b, "1", "Record not found"},
      {a, 9999, "1", "Record not found"},
      {a, east, "1", "Validation error: Bins belong to different warehouses; use a transfer order"},
      {a, off, "1", "Validation error: Destination bin OFF is inactive"},
      {empty, b, "3", "Insufficient stock for SKU S: requested 3, available 0"},
      {a, b, "7", "Insufficient stock for SKU S: requested 7, available 6"},
      // Moves name the bin by its code.
      {a, small, "1", "Validation error: Bin SMALL capacity 5 exceeded: 6 on hand after adjustment"},
  };
  for (const Case& c : cases) {
    const std::string before = footprint();
    auto refused = bins_->move_between_bins(move(c.from, c.to, c.quantity));
    ASSERT_FALSE(refused.ok()) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
    EXPECT_EQ(footprint(), before) << c.message;
  }

  // Stock may leave an inactive bin.
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE id = " + std::to_string(a));
  // Takes exactly the 6 free units, which also shows that the limit itself is allowed.
  auto out_of_inactive = bins_->move_between_bins(move(a, b, "6"));
  ASSERT_TRUE(out_of_inactive.ok()) << out_of_inactive.error();
  EXPECT_EQ(level(a), "4/4");
}

TEST_F(BinStockChanges, ReconcileComparesBinsWithTheBalanceAndMovesKeepIt) {
  // With neither bins nor a balance for the SKU, both sides count as zero and the call still
  // succeeds.
  EXPECT_EQ(sides(reconciled(3)), "0/0/0");

  const std::int32_t a = bin(3, "A");
  const std::int32_t b = bin(3, "B");
  const std::int32_t c = bin(3, "C");
  stock(a, "10");
  stock(b, "2.5");
  stock(c, "1", "T");
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE id = " + std::to_string(b));  // still counted
  const BinReconciliation start = reconciled(3);
  EXPECT_EQ(start.warehouse_id, 3);
  EXPECT_EQ(start.sku, "S");
  // 10 + 2.5 on both sides. The difference keeps the scale of its operands and so prints as 0.0
  // rather than 0.
  EXPECT_EQ(sides(start), "12.5/12.5/0.0");

  // Bin A goes 10, 6, 8.5, 9.5, 9 while the others take up the rest, so the sum stays 12.5 after
  // each step. The second move empties the inactive bin B.
  for (const auto& [from, to, quantity] :
       {std::tuple{a, c, "4"}, std::tuple{b, a, "2.5"}, std::tuple{c, a, "1"}, std::tuple{a, c, "0.5"}}) {
    auto moved = bins_->move_between_bins(move(from, to, quantity));
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(sides(reconciled(3)), sides(start));
  }
  // Bin C also received units of S, but its one unit of T is summed apart from them.
  EXPECT_EQ(sides(reconciled(3, "T")), "1/1/0");
  EXPECT_EQ(sides(reconciled(4)), "0/0/0");

  // Drift shows as the balance minus the bins.
  exec("UPDATE inventory_balances SET quantity_on_hand = '20' WHERE location_id = 3 AND item_id = "
       "(SELECT id FROM inventory_items WHERE sku = 'S')");
  // 20 in the balance less 12.5 in the bins is 7.5, so a positive difference means that the bins
  // hold too little.
  EXPECT_EQ(sides(reconciled(3)), "12.5/20/7.5");
  // Bin levels of a SKU without an inventory item.
  exec("INSERT INTO inventory_bin_levels (bin_id, sku, quantity_on_hand, updated_at) VALUES (" + std::to_string(a) +
       ", 'GHOST', '3', '2026-01-01T00:00:00+00:00')");
  // Without an inventory item there is no balance to read; it counts as zero, and 0 - 3 gives -3.
  EXPECT_EQ(sides(reconciled(3, "GHOST")), "3/0/-3");

  exec("UPDATE inventory_bin_levels SET quantity_on_hand = 'many' WHERE sku = 'GHOST'");
  // One level that cannot be read fails the whole reconciliation instead of being left out of the
  // sum.
  auto unreadable = bins_->reconcile(3, "GHOST");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_NE(unreadable.error().message().find("Invalid decimal for inventory_bin_level.quantity_on_hand: 'many'"),
            std::string::npos);
}

// Another connection holds the write lock for a while; the change waits for
// it (or retries) and lands exactly once.
TEST_F(BinStockChanges, ChangesWaitOutAnotherWriterAndLandOnce) {
  const std::int32_t a = bin(3, "A");
  const std::int32_t b = bin(3, "B");
  stock(a, "5");
  // A second connection to the same file, since the lock has to be held by someone other than the
  // repository.
  storage::testing::RawDb other(path_);
  // The lock is taken on the calling thread, before the new thread starts, so it is surely held
  // when the change begins. The thread only waits 200 ms and commits.
  auto hold = [&] {
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    return std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      other.exec("COMMIT");
    });
  };

  std::thread release = hold();
  auto adjusted = bins_->adjust_bin_level(adjustment(a, "2"));
  // Join before any ASSERT: a failing one returns from the test, and destroying a thread that is
  // still joinable ends the whole program.
  release.join();
  ASSERT_TRUE(adjusted.ok()) << adjusted.error();
  EXPECT_EQ(level(a), "7/0");
  EXPECT_EQ(balance(3), "7/0/7/2");
  // One transaction from the initial stock and one from the adjustment. A retry that wrote twice
  // would make it three.
  EXPECT_EQ(rows("inventory_transactions"), 2);

  // Assigning to the same variable is allowed only because the first thread has been joined.
  release = hold();
  auto moved = bins_->move_between_bins(move(a, b, "3"));
  release.join();
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(level(a), "4/0");
  EXPECT_EQ(level(b), "3/0");
  // Initial stock, adjustment and move leave one movement each.
  EXPECT_EQ(rows("inventory_bin_movements"), 3);
}

}  // namespace
}  // namespace kestrune::warehouse
