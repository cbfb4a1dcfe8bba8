// Placing in service, disposal and write-off in storage.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::AssetStore;
using testing::day;
using testing::dec;
using testing::new_asset;

// Moves stored fixed assets between draft, in service, disposed and written off, and checks what
// the repository returns as well as what the database row holds. A test creates a row with make or
// in_service, may adjust it with set_column, then calls place_in_service, dispose or write_off.
// Reading single columns back shows the stored text, including its number of decimals. Refused
// moves are checked by their exact error message. The last test runs several disposals at once,
// each thread with its own repository over the shared pool.
class AssetLifecycle : public AssetStore {
 protected:
  // An in-service asset costing 1000.00 with 250.00 depreciated.
  FixedAsset depreciated() {
    FixedAsset a = in_service();
    // The value is SQL text, hence the inner quotes. It changes the row and not the object read
    // before it, so tests use the returned asset for its id and read amounts from the store.
    set_column(a, "accumulated_depreciation", "'250.00'");
    return a;
  }
};

TEST_F(AssetLifecycle, PlacingADraftInServiceOnceOnly) {
  const FixedAsset a = make();
  auto placed = repo_->place_in_service(a.id, day("2024-03-15"));
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_EQ(placed->status, FixedAssetStatus::InService);
  EXPECT_EQ(placed->in_service_date, day("2024-03-15"));
  // The second call carries another date, so the column check below would show it if the refused
  // move had still written something.
  EXPECT_EQ(error_of(repo_->place_in_service(a.id, day("2024-04-01"))),
            "Conflict: fixed asset cannot transition from in_service to in_service");
  EXPECT_EQ(column(a, "in_service_date"), "2024-03-15");
  // A date before the acquisition is taken as given.
  const FixedAsset b = make();
  EXPECT_EQ(repo_->place_in_service(b.id, day("2000-01-01"))->in_service_date, day("2000-01-01"));
}

TEST_F(AssetLifecycle, DisposalRecordsBookValueAndGainOrLoss) {
  // Each row gives proceeds, book value and gain or loss. Book value is 1000.00 - 250.00 = 750.00,
  // and the gain is proceeds minus that: 700.5 - 750.00 = -49.50.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"800", "750.00", "50.00"}, {"700.5", "750.00", "-49.50"}, {"0", "750.00", "-750.00"}};
  for (auto [proceeds, book_value, gain_loss] : cases) {
    // Each case needs a fresh asset, because a disposed one cannot be disposed of again.
    const FixedAsset a = depreciated();
    auto d = repo_->dispose(a.id, day("2024-06-30"), dec(proceeds), std::string("sold"));
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->status, FixedAssetStatus::Disposed) << proceeds;  // zero proceeds: still disposed
    ASSERT_TRUE(d->disposal.has_value());
    EXPECT_EQ(d->disposal->disposal_date, day("2024-06-30"));
    // Proceeds are stored with the decimals they were given, so 700.5 stays "700.5", while the
    // computed amounts have two.
    EXPECT_EQ(column(a, "disposal_proceeds"), proceeds);
    EXPECT_EQ(column(a, "disposal_book_value"), book_value);
    EXPECT_EQ(column(a, "disposal_gain_loss"), gain_loss);
    EXPECT_EQ(d->disposal->notes, std::optional<std::string>("sold"));
    EXPECT_EQ(d->accumulated_depreciation.to_string(), "250.00");
  }
}

TEST_F(AssetLifecycle, WriteOffRecordsZeroProceedsAndTheWholeBookValueAsLoss) {
  const FixedAsset a = depreciated();
  auto w = repo_->write_off(a.id, day("2024-06-30"), std::nullopt);
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(w->status, FixedAssetStatus::WrittenOff);
  // A write-off takes no proceeds argument and stores a plain "0". The loss follows as 0 - 750.00
  // = -750.00.
  EXPECT_EQ(column(a, "disposal_proceeds"), "0");
  EXPECT_EQ(column(a, "disposal_book_value"), "750.00");
  EXPECT_EQ(column(a, "disposal_gain_loss"), "-750.00");
  // Absent notes are stored as NULL, which the column helper shows as "<null>".
  EXPECT_EQ(column(a, "disposal_notes"), "<null>");
}

TEST_F(AssetLifecycle, RefusedMovesLeaveTheAssetAsItWas) {
  const FixedAsset draft = make();
  EXPECT_EQ(error_of(repo_->dispose(draft.id, day("2024-06-30"), dec("1"), std::nullopt)),
            "Conflict: fixed asset cannot transition from draft to disposed");
  EXPECT_EQ(error_of(repo_->write_off(draft.id, day("2024-06-30"), std::nullopt)),
            "Conflict: fixed asset cannot transition from draft to written_off");
  const FixedAsset sold = in_service();
  // The first disposal uses values that the later attempts do not repeat, so the column checks
  // further down can tell whether a refused call overwrote them.
  ASSERT_TRUE(repo_->dispose(sold.id, day("2024-06-30"), dec("10"), std::nullopt).ok());
  EXPECT_EQ(error_of(repo_->dispose(sold.id, day("2024-07-01"), dec("20"), std::nullopt)),
            "Conflict: fixed asset cannot transition from disposed to disposed");
  EXPECT_EQ(error_of(repo_->write_off(sold.id, day("2024-07-01"), std::nullopt)),
            "Conflict: fixed asset cannot transition from disposed to written_off");
  EXPECT_EQ(error_of(repo_->place_in_service(sold.id, day("2024-07-01"))),
            "Conflict: fixed asset cannot transition from disposed to in_service");
  EXPECT_EQ(column(sold, "disposal_date"), "2024-06-30");
  EXPECT_EQ(column(sold, "disposal_proceeds"), "10");
  // Written off is an end state too: such an asset cannot be disposed of afterwards.
  const FixedAsset gone = in_service();
  ASSERT_TRUE(repo_->write_off(gone.id, day("2024-06-30"), std::nullopt).ok());
  EXPECT_EQ(error_of(repo_->dispose(gone.id, day("2024-07-01"), dec("5"), std::nullopt)),
            "Conflict: fixed asset cannot transition from written_off to disposed");
}

TEST_F(AssetLifecycle, AFullyDepreciatedAssetCanBeDisposedOfAtItsSalvageValue) {
  const FixedAsset a = in_service();
  // Status and amount are set directly in the row, which reaches this state without posting any
  // depreciation. The book value becomes 1000.00 - 900.00 = 100.00, equal to the salvage value, so
  // proceeds of 100.00 give neither gain nor loss.
  set_column(a, "status", "'fully_depreciated'");
  set_column(a, "accumulated_depreciation", "'900.00'");
  auto d = repo_->dispose(a.id, day("2025-01-01"), dec("100.00"), std::nullopt);
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->disposal->book_value_at_disposal, a.salvage_value);
  EXPECT_TRUE(d->disposal->gain_loss.is_zero());
}

TEST_F(AssetLifecycle, NegativeProceedsAreRefusedBeforeTheAssetIsLookedFor) {
  // The id is random and has no row, yet the error is about the proceeds and not a missing record,
  // which fixes the order of the two checks.
  EXPECT_EQ(error_of(repo_->dispose(Uuid::new_v4(), day("2024-06-30"), dec("-0.01"), std::nullopt)),
            "Validation error: proceeds must be non-negative");
  const FixedAsset a = in_service();
  EXPECT_EQ(error_of(repo_->dispose(a.id, day("2024-06-30"), dec("-1"), std::nullopt)),
            "Validation error: proceeds must be non-negative");
  EXPECT_EQ(column(a, "status"), "in_service");
}

TEST_F(AssetLifecycle, UnknownIdsAreNotFound) {
  const Uuid id = Uuid::new_v4();
  EXPECT_EQ(error_of(repo_->place_in_service(id, day("2024-01-01"))), "Record not found");
  // Zero proceeds pass the check for negative amounts, so this call gets as far as the lookup.
  EXPECT_EQ(error_of(repo_->dispose(id, day("2024-01-01"), dec("0"), std::nullopt)), "Record not found");
  EXPECT_EQ(error_of(repo_->write_off(id, day("2024-01-01"), std::nullopt)), "Record not found");
}

TEST_F(AssetLifecycle, DisposalKeepsTheScheduleAndTheAccumulatedDepreciation) {
  const FixedAsset a = depreciated();
  ASSERT_TRUE(repo_->generate_schedule(a.id).ok());
  ASSERT_TRUE(repo_->dispose(a.id, day("2024-06-30"), dec("1"), std::nullopt).ok());
  // Disposal neither deletes nor cancels planned entries: the three of this schedule must still be
  // marked scheduled.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fixed_asset_depreciation_entries WHERE asset_id = '" + a.id.to_string() +
                  "' AND status = 'scheduled'"),
            3);
  EXPECT_EQ(column(a, "accumulated_depreciation"), "250.00");
}

}  // namespace
}  // namespace kestrune::fixed_assets

namespace kestrune::fixed_assets {
namespace {

// The status check and the write share one transaction, so of several
// callers disposing of one asset at once exactly one records its disposal.
TEST_F(AssetLifecycle, ConcurrentDisposalsOfOneAssetRecordExactlyOne) {
  constexpr int kCallers = 4;
  const FixedAsset a = in_service();
  // Sized up front so that each thread writes only its own element; nothing reallocates and no
  // lock is needed.
  std::vector<std::string> outcomes(kCallers);
  {
    // The jthread destructors join at the end of this block, so all outcomes are written before
    // they are read below.
    std::vector<std::jthread> callers;
    for (int i = 0; i < kCallers; ++i) {
      // The index is captured by value because the loop changes it while threads are running.
      callers.emplace_back([&, i] {
        SqliteFixedAssetRepository repo(pool_);
        // Proceeds differ per caller, from 1 to 4, so the stored amount tells which one won.
        auto r = repo.dispose(a.id, day("2024-06-30"), Decimal::from_i64(i + 1), std::nullopt);
        outcomes[i] = r.ok() ? "<ok>" : r.error().message();
      });
    }
  }
  int won = -1;
  for (int i = 0; i < kCallers; ++i) {
    if (outcomes[i] == "<ok>") {
      EXPECT_EQ(won, -1) << "two disposals recorded";
      won = i;
    } else {
      // A losing caller must see the finished disposal and get the ordinary conflict, not a
      // database locking error.
      EXPECT_EQ(outcomes[i], "Conflict: fixed asset cannot transition from disposed to disposed");
    }
  }
  ASSERT_NE(won, -1);
  // The row must hold the winner's amount: if the caller with index 2 won, the proceeds read "3".
  EXPECT_EQ(column(a, "disposal_proceeds"), std::to_string(won + 1));
}

}  // namespace
}  // namespace kestrune::fixed_assets
