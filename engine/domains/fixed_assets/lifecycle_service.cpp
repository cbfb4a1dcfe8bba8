// Lifecycle moves with their events (see lifecycle_service.hpp).
#include "engine/domains/fixed_assets/lifecycle_service.hpp"

#include <utility>

#include "engine/domains/fixed_assets/events.hpp"

namespace kestrune::fixed_assets {

// Runs a repository operation on an asset and then announces the result on the event bus. A
// repository error returns before the publish line, so events describe only changes that
// succeeded. Each event is built from the asset the repository returned, which is also what the
// caller receives.
Result<FixedAsset, CommerceError> place_asset_in_service(const FixedAssetRepository& assets, events::EventBus& bus,
                                                         const Uuid& id, const Date& date) {
  KR_ASSIGN(FixedAsset asset, assets.place_in_service(id, date));
  bus.publish(placed_in_service_event(asset, date, Instant::now()));
  return asset;
}

Result<FixedAsset, CommerceError> dispose_asset(const FixedAssetRepository& assets, events::EventBus& bus,
                                                const Uuid& id, const Date& date, const Decimal& proceeds,
                                                std::optional<std::string> notes) {
  KR_ASSIGN(FixedAsset asset, assets.dispose(id, date, proceeds, std::move(notes)));
  // The proceeds come from the argument, while the date and the gain or loss come from the
  // returned asset's disposal when it has one.
  bus.publish(disposed_event(asset, date, proceeds, Instant::now()));
  return asset;
}

Result<FixedAsset, CommerceError> write_off_asset(const FixedAssetRepository& assets, events::EventBus& bus,
                                                  const Uuid& id, const Date& date,
                                                  std::optional<std::string> notes) {
  KR_ASSIGN(FixedAsset asset, assets.write_off(id, date, std::move(notes)));
  bus.publish(written_off_event(asset, date, Instant::now()));
  return asset;
}

Result<FixedAsset, CommerceError> post_asset_depreciation(const FixedAssetRepository& assets, events::EventBus& bus,
                                                          const Uuid& id, std::uint32_t periods) {
  // This read must come before the posting, since the returned asset holds only the new total.
  // Another posting of the same asset between the two calls would be counted in this event's
  // amount, so callers need to serialize them.
  KR_ASSIGN(std::optional<FixedAsset> before, assets.get(id));
  const Decimal accumulated_before = before ? before->accumulated_depreciation : Decimal::zero();
  KR_ASSIGN(FixedAsset asset, assets.post_depreciation(id, periods, std::nullopt));
  // The posting is committed: an event that cannot be built is not a failure
  // of the call.
  auto event = depreciation_posted_event(asset, periods, accumulated_before, Instant::now());
  if (event.ok()) bus.publish(std::move(event).value());
  return asset;
}

}  // namespace kestrune::fixed_assets
