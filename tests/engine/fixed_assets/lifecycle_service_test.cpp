// The lifecycle moves publish their event once the move has committed, with
// the values the stored asset carries, and nothing when the move is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/domains/fixed_assets/lifecycle_service.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::AssetStore;
using testing::day;
using testing::dec;

// Gives the asset store an event bus. A test passes *repo_ and bus_ to the free lifecycle
// functions, then reads back what reached the bus's store. GoogleTest builds a new fixture for
// each test, so the log starts empty and a test can compare it as a whole.
class LifecycleService : public AssetStore {
 protected:
  // Lists the event type names in the order they were stored, so a comparison catches an extra, a
  // missing and a misplaced event alike.
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }
  // Needs at least one stored event, since back() on an empty snapshot is undefined. If the newest
  // event is of another type, the check fails and a default E is returned, so the test goes on to
  // its other checks without dereferencing null.
  template <typename E>
  E last() const {
    // The named copy must outlive e, which points into it; the event itself is copied out on
    // return.
    const auto all = bus_.store().snapshot();
    const E* e = all.back().template get<E>();
    EXPECT_NE(e, nullptr);
    return e ? *e : E{};
  }

  events::EventBus bus_;
};

TEST_F(LifecycleService, EachMovePublishesItsEventFromTheStoredAsset) {
  const FixedAsset draft = make();
  auto placed = place_asset_in_service(*repo_, bus_, draft.id, day("2024-03-01"));
  ASSERT_TRUE(placed.ok()) << placed.error();
  const auto p = last<events::FixedAssetPlacedInService>();
  EXPECT_EQ(p.asset_id, draft.id);
  EXPECT_EQ(p.asset_number, draft.asset_number);
  EXPECT_EQ(p.in_service_date, day("2024-03-01"));
  EXPECT_EQ(p.acquisition_cost.to_string(), "1000.00");

  // With 250.00 depreciated, the cost of 1000.00 leaves a book value of 750.00. Proceeds of 500.00
  // then give 500.00 - 750.00 = -250.00.
  set_column(draft, "accumulated_depreciation", "'250.00'");
  auto sold = dispose_asset(*repo_, bus_, draft.id, day("2024-09-30"), dec("500.00"), "sold");
  ASSERT_TRUE(sold.ok()) << sold.error();
  const auto d = last<events::FixedAssetDisposed>();
  EXPECT_EQ(d.disposal_date, day("2024-09-30"));
  EXPECT_EQ(d.proceeds.to_string(), "500.00");
  EXPECT_EQ(d.gain_loss.to_string(), "-250.00");

  const FixedAsset other = in_service();
  set_column(other, "accumulated_depreciation", "'200.00'");
  // A write-off brings no proceeds, so the whole book value is lost: 1000.00 - 200.00 = 800.00.
  // The disposal record holds it as a negative gain, the event as a positive loss.
  auto gone = write_off_asset(*repo_, bus_, other.id, day("2024-10-31"), std::nullopt);
  ASSERT_TRUE(gone.ok()) << gone.error();
  ASSERT_TRUE(gone->disposal.has_value());
  EXPECT_EQ(gone->disposal->gain_loss.to_string(), "-800.00");
  const auto w = last<events::FixedAssetWrittenOff>();
  EXPECT_EQ(w.asset_id, other.id);
  EXPECT_EQ(w.write_off_date, day("2024-10-31"));
  EXPECT_EQ(w.loss.to_string(), "800.00");

  // The full list also shows that in_service() puts no event of its own on this bus.
  EXPECT_EQ(types(), (std::vector<std::string>{"fixed_asset_placed_in_service", "fixed_asset_disposed",
                                               "fixed_asset_written_off"}));
}

TEST_F(LifecycleService, ARefusedMovePublishesNothing) {
  const FixedAsset draft = make();
  // A draft can be neither disposed of nor written off; it has to be in service first.
  EXPECT_FALSE(dispose_asset(*repo_, bus_, draft.id, day("2024-09-30"), dec("1.00"), std::nullopt).ok());
  EXPECT_FALSE(write_off_asset(*repo_, bus_, draft.id, day("2024-09-30"), std::nullopt).ok());
  const FixedAsset live = in_service();
  EXPECT_FALSE(place_asset_in_service(*repo_, bus_, live.id, day("2024-03-01")).ok());
  // This asset is in service, so the negative proceeds are what refuse the move.
  EXPECT_FALSE(dispose_asset(*repo_, bus_, live.id, day("2024-09-30"), dec("-1"), std::nullopt).ok());
  EXPECT_FALSE(place_asset_in_service(*repo_, bus_, Uuid::new_v4(), day("2024-03-01")).ok());
  EXPECT_EQ(bus_.store().size(), 0u);
}

// The event carries the periods as asked and the increase over the read made
// before the posting, not the asset's whole accumulated depreciation.
TEST_F(LifecycleService, DepreciationPostedCarriesThePeriodsAskedAndTheIncrease) {
  const FixedAsset draft = make();
  ASSERT_TRUE(repo_->generate_schedule(draft.id).ok());
  ASSERT_TRUE(place_asset_in_service(*repo_, bus_, draft.id, day("2024-01-31")).ok());
  auto first = post_asset_depreciation(*repo_, bus_, draft.id, 1);
  ASSERT_TRUE(first.ok()) << first.error();
  auto rest = post_asset_depreciation(*repo_, bus_, draft.id, 1200);
  ASSERT_TRUE(rest.ok()) << rest.error();
  const auto e = last<events::DepreciationPosted>();
  EXPECT_EQ(e.asset_id, draft.id);
  EXPECT_EQ(e.periods, 1200u);
  EXPECT_EQ(e.accumulated_depreciation, rest->accumulated_depreciation);
  // If the first posting left 100 accumulated and the second 1000, the amount would be 900.
  EXPECT_EQ(e.amount, rest->accumulated_depreciation.checked_sub(first->accumulated_depreciation).value());
  EXPECT_TRUE(e.amount.is_positive());

  // Refused postings publish nothing.
  const auto before = bus_.store().size();
  EXPECT_FALSE(post_asset_depreciation(*repo_, bus_, Uuid::new_v4(), 1).ok());
  // This asset exists but was never placed in service, unlike the unknown id before it.
  EXPECT_FALSE(post_asset_depreciation(*repo_, bus_, make().id, 1).ok());
  EXPECT_EQ(bus_.store().size(), before);
  EXPECT_EQ(types(), (std::vector<std::string>{"fixed_asset_placed_in_service", "depreciation_posted",
                                               "depreciation_posted"}));
}

}  // namespace
}  // namespace kestrune::fixed_assets
