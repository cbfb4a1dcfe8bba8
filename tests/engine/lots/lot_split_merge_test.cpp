// Lot split and merge in the engine: the new lots and the sources as stored,
// both directions of the journal, and the refusals (stock held by
// reservations or quarantine, repeated ids, non-positive splits) leaving the
// database as it was.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/engine/lots/lot_test_support.hpp"

namespace kestrune::lots {
namespace {

using testing::dec;

// Tests use journal() and read() after an operation, because the Lot objects they hold keep the
// values from before it.
class LotSplitMerge : public testing::LotDatabase {
 protected:
  // The journal of a lot, oldest first, as "type quantity reference_type reference_id reason".
  std::vector<std::string> journal(const Lot& lot) {
    std::vector<std::string> rows;
    // Rows arrive newest first and at most 100 of them, so a longer journal would lose its oldest
    // rows here.
    auto read = repo_->get_transactions(lot.id, 100);
    // ASSERT_TRUE can't be used, since it returns without a value and this function returns a
    // vector.
    EXPECT_TRUE(read.ok()) << read.error();
    // Walks backwards to get oldest first, so back() is the latest row and a new lot's first row
    // is at the front.
    for (auto it = read->rbegin(); it != read->rend(); ++it) {
      rows.push_back(std::string(lot_transaction_type_text(it->transaction_type)) + " " +
                     it->quantity.to_string() + " " + it->reference_type + " " + it->reference_id.to_string() +
                     " " + it->reason.value_or("-"));
    }
    return rows;
  }
  // The outer value() unwraps the result and the inner one the optional, so the lot must still
  // exist.
  Lot read(const Lot& lot) { return repo_->get(lot.id).value().value(); }
};

TEST_F(LotSplitMerge, SplitCopiesTheSourceAndJournalsBothSides) {
  CreateLot input;
  input.sku = "S";
  input.lot_number = "LOT-A";
  input.quantity = dec("10");
  input.supplier_id = Uuid::new_v4();
  input.cost_per_unit = dec("2.50");
  input.expiration_date = Instant::from_unix_seconds(1900000000);
  // An array, because the default is an empty object and a copy that fell back to it would go
  // unnoticed.
  input.attributes = json::Value(json::Array{json::Value("x")});
  const Lot source = repo_->create(input).value();
  // Leaves 10 - 3 = 7 free, enough for the split of 4, and gives the source a hold that must not
  // follow the new lot.
  ASSERT_TRUE(repo_->reserve({source.id, dec("3"), "order", Uuid::new_v4(), {}}).ok());

  auto split = repo_->split({source.id, dec("4"), {}, {}});
  ASSERT_TRUE(split.ok()) << split.error();
  const Lot& fresh = split.value();
  // Without a given number the new lot takes the source's number plus "-SPLIT".
  EXPECT_EQ(fresh.lot_number, "LOT-A-SPLIT");
  EXPECT_EQ(fresh.quantity_produced.to_string(), "4");
  EXPECT_EQ(fresh.quantity_remaining.to_string(), "4");
  EXPECT_TRUE(fresh.quantity_reserved.is_zero() && fresh.quantity_quarantined.is_zero());
  EXPECT_EQ(fresh.notes, std::nullopt);
  EXPECT_EQ(fresh.sku, "S");
  EXPECT_EQ(fresh.supplier_id, input.supplier_id);
  EXPECT_EQ(fresh.cost_per_unit->to_string(), "2.50");
  EXPECT_EQ(fresh.expiration_date, input.expiration_date);
  EXPECT_TRUE(fresh.attributes.is_array());

  const Lot after = read(source);
  EXPECT_EQ(after.quantity_remaining.to_string(), "6");
  // The reservation stays with the source: 6 remain, 3 of them reserved.
  EXPECT_EQ(after.quantity_reserved.to_string(), "3");
  // Splitting doesn't reduce what the source produced, so adding quantity_produced over both lots
  // gives 14 for 10 units of stock.
  EXPECT_EQ(after.quantity_produced.to_string(), "10");
  // The two journals point at each other: the source's row names the new lot and the new lot's row
  // names the source. The final "-" is journal()'s mark for a missing reason.
  EXPECT_EQ(journal(source).back(), "split -4 lot_split " + fresh.id.to_string() + " -");
  EXPECT_EQ(journal(fresh), std::vector<std::string>{"received 4 lot_split " + source.id.to_string() +
                                                     " Split from lot LOT-A"});
}

TEST_F(LotSplitMerge, SplitReasonGoesToTheNotesAndTheSourceRow) {
  const Lot source = make("LOT-A", "10");
  // Splits off the entire stock, which is allowed because nothing is held.
  auto split = repo_->split({source.id, dec("10"), std::string("B-7"), std::string("damaged pallet")});
  ASSERT_TRUE(split.ok()) << split.error();
  EXPECT_EQ(split->lot_number, "B-7");
  EXPECT_EQ(split->notes, "Split from LOT-A: damaged pallet");
  EXPECT_EQ(read(source).quantity_remaining.to_string(), "0");
  // An emptied source stays active after a split, whereas a merge marks its sources consumed.
  EXPECT_EQ(read(source).status, LotStatus::Active);
  // The text before the reason contains the new lot's id, so the ending alone is compared.
  EXPECT_TRUE(journal(source).back().ends_with(" damaged pallet"));
}

// The reserved and quarantined texts are written into a lot of 10 before the split is tried.
struct SplitRefusal {
  const char* quantity;
  const char* reserved;
  const char* quarantined;
  const char* message;
};

class LotSplitRefusals : public LotSplitMerge, public ::testing::WithParamInterface<SplitRefusal> {};

// Only the free part of a lot can leave it: a split of held stock would
// leave reservations and quarantine covering stock that has gone.
TEST_P(LotSplitRefusals, LeaveEverythingAsItWas) {
  const SplitRefusal& c = GetParam();
  const Lot source = make("LOT-A", "10");
  set(source, "quantity_reserved", c.reserved);
  set(source, "quantity_quarantined", c.quarantined);
  const std::string before = snapshot();
  auto refused = repo_->split({source.id, dec(c.quantity), {}, {}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), c.message);
  EXPECT_EQ(snapshot(), before);
}

// The free stock in the first four cases is 10, 7, 5 and 0, each less than the quantity asked for.
// In the third, 6 of 10 fails because 10 - 3 - 2 = 5. The last two have ample stock and are
// refused for their sign, with a message of their own.
INSTANTIATE_TEST_SUITE_P(
    Lots, LotSplitRefusals,
    ::testing::Values(SplitRefusal{"11", "0", "0", "Validation error: Insufficient quantity to split"},
                      SplitRefusal{"8", "3", "0", "Validation error: Insufficient quantity to split"},
                      SplitRefusal{"6", "3", "2", "Validation error: Insufficient quantity to split"},
                      SplitRefusal{"1", "0", "10", "Validation error: Insufficient quantity to split"},
                      SplitRefusal{"0", "0", "0", "Validation error: Split quantity must be positive"},
                      SplitRefusal{"-2", "0", "0", "Validation error: Split quantity must be positive"}));

TEST_F(LotSplitMerge, SplitOfUnknownLotAndRepeatedNumber) {
  EXPECT_EQ(repo_->split({Uuid::new_v4(), dec("1"), {}, {}}).error().message(), "Validation error: Lot not found");
  const Lot source = make("LOT-A", "10");
  ASSERT_TRUE(repo_->split({source.id, dec("1"), {}, {}}).ok());
  const std::string before = snapshot();
  // The default number is LOT-A-SPLIT again, so a second split of the same lot needs a number of
  // its own.
  auto again = repo_->split({source.id, dec("1"), {}, {}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Conflict: UNIQUE constraint failed: lots.lot_number");
  // The source must still hold 9 from the first split; the failed insert may not cost it another
  // 1.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotSplitMerge, MergeClosesTheSourcesIntoOneNewLot) {
  CreateLot first;
  first.sku = "S";
  first.lot_number = "M-1";
  first.quantity = dec("5");
  // This lot has a cost, a best-before date and a supplier, and M-2 has none of them, so the
  // checks below show how a merge treats values missing on one side.
  first.cost_per_unit = dec("1.10");
  first.best_before_date = Instant::from_unix_seconds(1800000000);
  first.supplier_id = Uuid::new_v4();
  const Lot a = repo_->create(first).value();
  const Lot b = make("M-2", "7", "S");

  auto merged = repo_->merge({{a.id, b.id}, {}, std::string("rework")});
  ASSERT_TRUE(merged.ok()) << merged.error();
  const Lot& m = merged.value();
  // The number is generated because the input leaves it empty.
  EXPECT_TRUE(std::regex_match(m.lot_number, std::regex("MERGED-[0-9]{14}"))) << m.lot_number;
  EXPECT_EQ(m.status, LotStatus::Active);
  // The new lot's quantities are the sum of the sources: 5 + 7 = 12.
  EXPECT_EQ(m.quantity_produced.to_string(), "12");
  EXPECT_EQ(m.quantity_remaining.to_string(), "12");
  // A source without a cost is left out, not counted as zero; otherwise 5 x 1.10 spread over 12
  // would give about 0.46.
  EXPECT_EQ(m.cost_per_unit->to_string(), "1.10");
  EXPECT_EQ(m.best_before_date, first.best_before_date);
  // The production date is that of M-1, the lot created first.
  EXPECT_EQ(m.production_date, a.production_date);
  // The supplier is not carried over when the sources differ in it.
  EXPECT_EQ(m.supplier_id, std::nullopt);
  EXPECT_TRUE(m.attributes.is_object());
  EXPECT_EQ(m.notes, "Merged lots: rework");
  // The loop uses copies from before the merge, so quantity_remaining is still 5 and 7 and gives
  // the expected "-5" and "-7".
  for (const Lot& source : {a, b}) {
    const Lot closed = read(source);
    EXPECT_EQ(closed.status, LotStatus::Consumed);
    EXPECT_EQ(stored(source, "quantity_remaining"), "0");
    EXPECT_EQ(journal(source).back(), "merged -" + source.quantity_remaining.to_string() + " lot_merge " +
                                          m.id.to_string() + " Merged into lot " + m.lot_number);
  }
  // The new lot has one journal row, which names the first source in the list. The other source is
  // found through its own "merged" row.
  EXPECT_EQ(journal(m), std::vector<std::string>{"received 12 lot_merge " + a.id.to_string() + " Created from merge"});
}

TEST_F(LotSplitMerge, MergeRefusals) {
  const Lot a = make("M-1", "5", "S");
  const Lot b = make("M-2", "7", "S");
  const Lot other = make("O-1", "1", "T");
  const Lot held = make("H-1", "4", "S");
  // Reserving 1 of 4 is enough to bar the lot: a merge takes whole lots, so the 3 free units don't
  // help.
  ASSERT_TRUE(repo_->reserve({held.id, dec("1"), "order", Uuid::new_v4(), {}}).ok());
  const Lot quarantined = make("Q-1", "4", "S");
  ASSERT_TRUE(repo_->quarantine(quarantined.id, "mould").ok());
  const Uuid unknown = Uuid::new_v4();
  struct Case {
    std::vector<Uuid> ids;
    std::string message;
  };
  // The repeated pair has two entries and so passes the minimum count; without its own check the
  // same 5 units would be added twice. The three-id case shows that repeats need not be adjacent,
  // and the last that a held lot is found in first place too.
  const std::vector<Case> cases = {
      {{a.id}, "Validation error: Need at least 2 lots to merge"},
      {{a.id, a.id}, "Validation error: Lot " + a.id.to_string() + " listed more than once"},
      {{a.id, b.id, a.id}, "Validation error: Lot " + a.id.to_string() + " listed more than once"},
      {{a.id, unknown}, "Validation error: Lot " + unknown.to_string() + " not found"},
      {{a.id, other.id}, "Validation error: Cannot merge lots with different SKUs"},
      {{a.id, held.id}, "Validation error: Lot H-1 has reserved or quarantined quantity"},
      {{quarantined.id, b.id}, "Validation error: Lot Q-1 has reserved or quarantined quantity"},
  };
  // Taken once before the loop, so the comparison at the end covers the refusals together.
  const std::string before = snapshot();
  for (const Case& c : cases) {
    auto refused = repo_->merge({c.ids, {}, {}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kestrune::lots
