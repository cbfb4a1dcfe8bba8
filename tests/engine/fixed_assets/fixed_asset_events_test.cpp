// The lifecycle and posting events: fields taken from the asset, and their
// JSON text in field order.
#include <gtest/gtest.h>

#include <string>

#include "engine/domains/fixed_assets/events.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::day;
using testing::dec;

// Compares fixed-asset events with their exact JSON text, so field order, quoting and digits all
// count. The assets are built in memory: sample() gives a plain one and with_disposal() adds a
// recorded disposal, and each test hands one of them to an event builder together with kNow. That
// fixed instant keeps the timestamp text the same on every run.
const Instant kNow = *Instant::parse_rfc3339("2025-01-02T03:04:05Z");

FixedAsset sample() {
  FixedAsset a;
  a.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
  a.asset_number = "FA-1";
  a.acquisition_cost = dec("1000.00");
  return a;
}

// The recorded date, 2024-06-30, differs from the 2024-07-01 that the tests pass in, so the output
// shows which of the two dates was used.
FixedAsset with_disposal(const char* gain_loss) {
  FixedAsset a = sample();
  a.disposal = AssetDisposal{day("2024-06-30"), dec("0"), dec("800.00"), dec(gain_loss), std::nullopt};
  return a;
}

TEST(FixedAssetEvents, PlacedInServiceTakesTheAssetsDateElseTheDateUsed) {
  FixedAsset a = sample();
  a.in_service_date = day("2024-03-15");
  EXPECT_EQ(placed_in_service_event(a, day("2024-04-01"), kNow).to_json(),
            "{\"type\":\"fixed_asset_placed_in_service\",\"asset_id\":\"00000000-0000-4000-8000-000000000001\","
            "\"asset_number\":\"FA-1\",\"in_service_date\":\"2024-03-15\",\"acquisition_cost\":\"1000.00\","
            "\"timestamp\":\"2025-01-02T03:04:05Z\"}");
  // With no date on the asset, the argument 2024-04-01 is the fallback.
  a.in_service_date.reset();
  const auto e = placed_in_service_event(a, day("2024-04-01"), kNow);
  EXPECT_NE(e.to_json().find("\"in_service_date\":\"2024-04-01\""), std::string::npos);
}

TEST(FixedAssetEvents, DisposedCarriesTheProceedsGivenAndTheRecordedGainOrLoss) {
  // The date and the signed gain or loss come from the recorded disposal, while the proceeds of
  // 500.00 come from the argument.
  EXPECT_EQ(disposed_event(with_disposal("-300.00"), day("2024-07-01"), dec("500.00"), kNow).to_json(),
            "{\"type\":\"fixed_asset_disposed\",\"asset_id\":\"00000000-0000-4000-8000-000000000001\","
            "\"asset_number\":\"FA-1\",\"disposal_date\":\"2024-06-30\",\"proceeds\":\"500.00\","
            "\"gain_loss\":\"-300.00\",\"timestamp\":\"2025-01-02T03:04:05Z\"}");
  // An asset without a disposal still gives an event: the date argument is used and gain_loss is
  // "0".
  const std::string none = disposed_event(sample(), day("2024-07-01"), dec("5"), kNow).to_json();
  EXPECT_NE(none.find("\"disposal_date\":\"2024-07-01\",\"proceeds\":\"5\",\"gain_loss\":\"0\""), std::string::npos)
      << none;
}

TEST(FixedAssetEvents, WrittenOffCarriesTheLossAsAPositiveAmount) {
  // The recorded -800.00 comes out as 800.00 because the field is already called a loss.
  EXPECT_EQ(written_off_event(with_disposal("-800.00"), day("2024-07-01"), kNow).to_json(),
            "{\"type\":\"fixed_asset_written_off\",\"asset_id\":\"00000000-0000-4000-8000-000000000001\","
            "\"asset_number\":\"FA-1\",\"write_off_date\":\"2024-06-30\",\"loss\":\"800.00\","
            "\"timestamp\":\"2025-01-02T03:04:05Z\"}");
}

TEST(FixedAssetEvents, DepreciationPostedCarriesThePeriodsAskedAndTheIncrease) {
  FixedAsset a = sample();
  a.accumulated_depreciation = dec("900.00");
  // The third argument is the accumulated total before posting, so the amount is 900.00 - 600.00 =
  // 300.00. The builder returns a result that can fail, hence the check before it is dereferenced.
  auto e = depreciation_posted_event(a, 12, dec("600.00"), kNow);
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->to_json(),
            "{\"type\":\"depreciation_posted\",\"asset_id\":\"00000000-0000-4000-8000-000000000001\","
            "\"asset_number\":\"FA-1\",\"periods\":12,\"amount\":\"300.00\",\"accumulated_depreciation\":\"900.00\","
            "\"timestamp\":\"2025-01-02T03:04:05Z\"}");
  // Parsing the text and writing it again must give the same text, which shows that no field is
  // lost or reordered on the way.
  auto back = events::parse_commerce_event_json(e->to_json());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->to_json(), e->to_json());
}

}  // namespace
}  // namespace kestrune::fixed_assets
