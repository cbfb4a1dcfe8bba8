// Lot locations in the engine: transfers between location rows with their
// journal row, the refusals leaving every row as it was, and the reads.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/engine/lots/lot_test_support.hpp"

namespace kestrune::lots {
namespace {

using testing::dec;

// Transfers parts of a lot between numbered locations and compares the location rows, the journal
// and the lot's own row afterwards. A test begins with make(), which puts the whole quantity at
// one location and leaves one journal row; move() then transfers and quantities() reads the
// result. For refused transfers a snapshot taken before and after stands in for checking tables
// one by one.
class LotLocations : public testing::LotDatabase {
 protected:
  // Keyed by location, so the order in which rows are read does not matter. Amounts stay text,
  // which makes an emptied row visible as "0".
  std::map<std::int32_t, std::string> quantities(const Lot& lot) {
    std::map<std::int32_t, std::string> out;
    auto rows = repo_->get_locations(lot.id);
    EXPECT_TRUE(rows.ok()) << rows.error();
    for (const LotLocation& l : rows.value()) {
      EXPECT_EQ(l.lot_id, lot.id);
      out[l.location_id] = l.quantity.to_string();
    }
    return out;
  }
  // Reason and performer are fixed; the first test looks for both in the returned journal row.
  Result<LotTransaction, CommerceError> move(const Lot& lot, std::int32_t from, std::int32_t to, const char* quantity) {
    return repo_->transfer({lot.id, from, to, dec(quantity), std::string("restock"), std::string("ann")});
  }
};

TEST_F(LotLocations, TransferMovesBetweenRowsAndJournalsOnce) {
  const Lot lot = make("L", "10", "S", 3);
  // Joining updated_at into the text means that even a mere touch of the lot row would show up.
  const std::string lot_before = raw_->text("SELECT quantity_remaining || status || updated_at FROM lots");
  auto moved = move(lot, 3, 8, "10");
  ASSERT_TRUE(moved.ok()) << moved.error();
  // Moving everything out leaves the source row in place at zero; it is not deleted.
  EXPECT_EQ(quantities(lot), (std::map<std::int32_t, std::string>{{3, "0"}, {8, "10"}}));
  EXPECT_EQ(moved->transaction_type, LotTransactionType::Transferred);
  EXPECT_EQ(moved->quantity.to_string(), "10");
  EXPECT_EQ(moved->reference_type, "transfer");
  // A transfer refers back to the lot itself.
  EXPECT_EQ(moved->reference_id, lot.id);
  EXPECT_EQ(moved->from_location_id, 3);
  EXPECT_EQ(moved->to_location_id, 8);
  EXPECT_EQ(moved->reason, "restock");
  EXPECT_EQ(moved->performed_by, "ann");
  // One row from make() and one for the transfer: a single row names both locations, instead of
  // one row for each side.
  EXPECT_EQ(journal_rows(lot), 2);
  // The lot's own quantities are a separate record.
  EXPECT_EQ(raw_->text("SELECT quantity_remaining || status || updated_at FROM lots"), lot_before);
}

TEST_F(LotLocations, TransfersIntoOneDestinationAddUp) {
  const Lot lot = make("L", "10", "S", 1);
  ASSERT_TRUE(move(lot, 1, 2, "4").ok());
  // Finds a row already at location 2 and must add to it: 4 + 6 = 10, where overwriting would
  // leave 6.
  ASSERT_TRUE(move(lot, 1, 2, "6").ok());
  EXPECT_EQ(quantities(lot), (std::map<std::int32_t, std::string>{{1, "0"}, {2, "10"}}));
  EXPECT_EQ(repo_->get_quantity_at_location(lot.id, 1).value(), dec("0"));
  // An emptied location reads as zero, but one that never held the lot reads as no value.
  EXPECT_EQ(repo_->get_quantity_at_location(lot.id, 9).value(), std::nullopt);
}

TEST_F(LotLocations, TransferOntoTheSameLocationKeepsTheQuantity) {
  const Lot lot = make("L", "10", "S", 1);
  // Source and destination are one row, so the sum must be 10 - 4 + 4 = 10. Working out both sides
  // from the first reading and writing the destination last would give 14. The move is still
  // journaled.
  ASSERT_TRUE(move(lot, 1, 1, "4").ok());
  EXPECT_EQ(quantities(lot), (std::map<std::int32_t, std::string>{{1, "10"}}));
  EXPECT_EQ(journal_rows(lot), 2);
}

TEST_F(LotLocations, RefusedTransfersChangeNothing) {
  const Lot lot = make("L", "10", "S", 3);
  const Uuid unknown = Uuid::new_v4();
  struct Case {
    Uuid lot_id;
    std::int32_t from;
    const char* quantity;
    std::string message;
  };
  // In turn: zero, negative, a location without a row, a lot that does not exist, and more than is
  // there. The unknown lot gets the same message as the missing location, not a "not found" error.
  const Case cases[] = {
      {lot.id, 3, "0", "Validation error: Transfer quantity must be positive"},
      {lot.id, 3, "-1", "Validation error: Transfer quantity must be positive"},
      {lot.id, 4, "1", "Validation error: Lot " + lot.id.to_string() + " has no quantity at source location 4"},
      {unknown, 3, "1", "Validation error: Lot " + unknown.to_string() + " has no quantity at source location 3"},
      {lot.id, 3, "10.5",
       "Validation error: Insufficient quantity at source location 3: requested 10.5, available 10"},
  };
  // Taken once and compared after all the cases, so a write by any of them fails the test.
  const std::string before = snapshot();
  for (const Case& c : cases) {
    auto refused = repo_->transfer({c.lot_id, c.from, 5, dec(c.quantity), {}, {}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotLocations, ABadStoredQuantityFailsTheReadsAndTheTransfer) {
  const Lot lot = make("L", "10", "S", 3);
  ASSERT_EQ(raw_->exec("UPDATE lot_locations SET quantity = 'lots'"), SQLITE_OK);
  const std::string expected = "Database error: Invalid decimal for lot_location.quantity: 'lots'";
  EXPECT_EQ(repo_->get_quantity_at_location(lot.id, 3).error().message().rfind(expected, 0), 0u);
  // This read has to contain the text, while the other two must begin with it.
  EXPECT_NE(repo_->get_locations(lot.id).error().message().find("Invalid decimal for lot_location.quantity: 'lots'"),
            std::string::npos);
  EXPECT_EQ(move(lot, 3, 4, "1").error().message().rfind(expected, 0), 0u);
  // The bad row belongs to another lot, so this read never meets it and returns an empty list.
  EXPECT_TRUE(repo_->get_locations(Uuid::new_v4()).value().empty());
}

}  // namespace
}  // namespace kestrune::lots
