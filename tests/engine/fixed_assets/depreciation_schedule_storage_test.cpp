// Generating and reading stored depreciation schedules.
#include <gtest/gtest.h>

#include <string>

#include "engine/domains/fixed_assets/rows.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::AssetStore;
using testing::dec;
using testing::new_asset;

// Follows a schedule into the database and back: generate_schedule replaces an asset's rows,
// get_schedule rebuilds the schedule from them, and select_scheduled_entries picks the next rows
// to post. The helpers go around the repository with plain SQL, to count rows and to reach states
// such as posted entries without running a posting. A refused generation has to leave the earlier
// rows as they were, so the tests compare row counts before and after.
class ScheduleStore : public AssetStore {
 protected:
  // `where` is pasted in after AND, so the default 1=1 keeps the statement valid and counts all
  // rows of the asset.
  long long rows(const FixedAsset& a, const char* where = "1=1") const {
    return value("SELECT COUNT(*) FROM fixed_asset_depreciation_entries WHERE asset_id = '" + a.id.to_string() +
                 "' AND " + where);
  }
  // Marks periods 1 to `periods` as posted in the entry table only; the asset's accumulated amount
  // and status stay as they were.
  void post_first(const FixedAsset& a, int periods) const {
    ASSERT_EQ(exec("UPDATE fixed_asset_depreciation_entries SET status = 'posted' WHERE asset_id = '" +
                   a.id.to_string() + "' AND period <= " + std::to_string(periods)),
              0);
  }
  // An unexpected success comes back as "<ok>", which matches no expected message and so fails the
  // comparison with readable text.
  std::string schedule_error(const FixedAsset& a) const {
    auto s = repo_->generate_schedule(a.id);
    return s.ok() ? "<ok>" : s.error().message();
  }
};

TEST_F(ScheduleStore, GenerationStoresEveryEntryAndReturnsTheBase) {
  const FixedAsset a = make(new_asset("1000.00", "100.00", 3));
  auto s = repo_->generate_schedule(a.id);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->asset_id, a.id);
  EXPECT_EQ(s->method, DepreciationMethod::straight_line());
  // The base is cost less salvage value, 1000.00 - 100.00.
  EXPECT_EQ(s->total_depreciation.to_string(), "900.00");
  ASSERT_EQ(s->entries.size(), 3u);
  // The rows are joined into one text in period order, so a single comparison covers the order,
  // the scale and the status as stored.
  EXPECT_EQ(text("SELECT group_concat(period || ':' || amount || ':' || accumulated || ':' || book_value || ':' || "
                 "status, ' ') FROM (SELECT * FROM fixed_asset_depreciation_entries ORDER BY period)"),
            "1:300.00:300.00:700.00:scheduled 2:300.00:600.00:400.00:scheduled 3:300.00:900.00:100.00:scheduled");
  auto read = repo_->get_schedule(a.id);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  // Reading back gives the same schedule that generation returned, with its method and total.
  EXPECT_EQ(**read, *s);
}

TEST_F(ScheduleStore, RegenerationReplacesEntriesUntilOneIsPosted) {
  const FixedAsset a = make(new_asset("1200", "0", 12));
  ASSERT_TRUE(repo_->generate_schedule(a.id).ok());
  // Generating again without a change must still leave 12 rows and not 24.
  auto again = repo_->generate_schedule(a.id);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(rows(a), 12);
  // A shorter life after an update gives a shorter schedule, not leftovers.
  UpdateFixedAsset shorter;
  shorter.useful_life_months = 6;
  ASSERT_TRUE(repo_->update(a.id, shorter).ok());
  ASSERT_TRUE(repo_->generate_schedule(a.id).ok());
  EXPECT_EQ(rows(a), 6);
  // One posted row is enough to block a new schedule; the five that are still scheduled are not
  // replaced either.
  post_first(a, 1);
  EXPECT_EQ(schedule_error(a), "Conflict: cannot regenerate a schedule with posted depreciation entries");
  EXPECT_EQ(rows(a, "status = 'posted'"), 1);
  EXPECT_EQ(rows(a), 6);
}

TEST_F(ScheduleStore, RefusedGenerationKeepsTheOldSchedule) {
  const FixedAsset a = make(new_asset("1000", "0", 12));
  ASSERT_TRUE(repo_->generate_schedule(a.id).ok());
  const char* refused = "Validation error: cannot generate a time-based depreciation schedule for this asset";
  // Written straight into the column: units of production over 12 months has no time-based
  // schedule, and the 12 old rows must survive the refusal.
  set_column(a, "depreciation_method", "'{\"method\":\"units_of_production\"}'");
  EXPECT_EQ(schedule_error(a), refused);
  EXPECT_EQ(rows(a), 12);
  // Back to a method that works, so that the next refusal can come only from the salvage value.
  set_column(a, "depreciation_method", "'{\"method\":\"straight_line\"}'");
  UpdateFixedAsset raise;
  // The update accepts a salvage value above the cost of 1000; it is the schedule that refuses it.
  raise.salvage_value = dec("1500");
  ASSERT_TRUE(repo_->update(a.id, raise).ok());
  EXPECT_EQ(schedule_error(a), refused);
  EXPECT_EQ(rows(a), 12);
  // A life above the accepted maximum that reached the table some other way
  // is refused rather than written out month by month.
  set_column(a, "salvage_value", "'0'");
  set_column(a, "useful_life_months", "4000000000");
  EXPECT_EQ(schedule_error(a), refused);
  EXPECT_EQ(rows(a), 12);
}

TEST_F(ScheduleStore, UnitsOfProductionOverOneMonthIsOneEntry) {
  // With a life of one month, the single entry takes the whole base, 500.00 - 20.00 = 480.00.
  const FixedAsset a = make(new_asset("500.00", "20.00", 1, DepreciationMethod::units_of_production()));
  auto s = repo_->generate_schedule(a.id);
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_EQ(s->entries.size(), 1u);
  EXPECT_EQ(s->entries[0].amount.to_string(), "480.00");
}

TEST_F(ScheduleStore, UnknownOrUnscheduledAssets) {
  FixedAsset unknown;
  unknown.id = Uuid::new_v4();
  EXPECT_EQ(schedule_error(unknown), "Record not found");
  // Reading does not tell an unknown asset from one without a schedule: both succeed with an empty
  // result, while generating for an unknown asset is an error.
  auto none = repo_->get_schedule(Uuid::new_v4());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  const FixedAsset a = make();
  auto unscheduled = repo_->get_schedule(a.id);
  ASSERT_TRUE(unscheduled.ok());
  EXPECT_FALSE(unscheduled->has_value());
}

TEST_F(ScheduleStore, ReadingShowsPostedEntriesAndSumsEveryAmount) {
  const FixedAsset a = make(new_asset("1000", "0", 12, DepreciationMethod::declining_balance(dec("0.1"))));
  auto generated = repo_->generate_schedule(a.id);
  ASSERT_TRUE(generated.ok()) << generated.error();
  post_first(a, 2);
  auto read = repo_->get_schedule(a.id);
  ASSERT_TRUE(read.ok() && read->has_value());
  const DepreciationSchedule& s = **read;
  ASSERT_EQ(s.entries.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(s.entries[i].period, i + 1);
    EXPECT_EQ(s.entries[i].status, i < 2 ? DepreciationEntryStatus::Posted : DepreciationEntryStatus::Scheduled);
  }
  // The total covers posted and scheduled rows alike, so posting two periods does not lower it.
  EXPECT_EQ(s.total_depreciation, dec("1000"));
  EXPECT_EQ(s.method, DepreciationMethod::declining_balance(dec("0.1")));
}

TEST_F(ScheduleStore, AnEntryThatDoesNotReadFailsTheRead) {
  const FixedAsset a = make();
  ASSERT_TRUE(repo_->generate_schedule(a.id).ok());
  // A single bad status among the rows is enough: the read fails as a whole and does not leave the
  // row out.
  ASSERT_EQ(exec("UPDATE fixed_asset_depreciation_entries SET status = 'done' WHERE period = 2"), 0);
  auto read = repo_->get_schedule(a.id);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().message().find("Invalid kestrune_core::models::fixed_asset::DepreciationEntryStatus for "
                                        "depreciation_entry.status: 'done' - Matching variant not found"),
            std::string::npos)
      << read.error().message();
}

TEST_F(ScheduleStore, ScheduledEntriesAreSelectedLowestFirstInsideAWriteUnit) {
  const FixedAsset a = make(new_asset("1200", "0", 12));
  ASSERT_TRUE(repo_->generate_schedule(a.id).ok());
  post_first(a, 2);
  const std::string id = a.id.to_string();
  // With periods 1 and 2 posted, a limit of 3 picks periods 3, 4 and 5. The selection takes the
  // connection of the write unit and does not open one itself.
  auto picked = storage::run_write_unit(pool_, [&](storage::Connection& c) {
    return select_scheduled_entries(c, id, 3);
  });
  ASSERT_TRUE(picked.ok()) << picked.error();
  ASSERT_EQ(picked->size(), 3u);
  EXPECT_EQ((*picked)[0].period, 3u);
  EXPECT_EQ((*picked)[2].period, 5u);
  auto loaded = storage::run_write_unit(pool_, [&](storage::Connection& c) { return load_fixed_asset(c, id); });
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->id, a.id);
}

}  // namespace
}  // namespace kestrune::fixed_assets
