// Lifecycle and posting events of fixed assets.
#include "engine/domains/fixed_assets/events.hpp"

namespace kestrune::fixed_assets {

// Builds event values from an asset as it stands after a lifecycle move or a posting, without
// changing it or publishing anything. Details recorded on the asset win over the arguments, which
// serve as fallbacks for missing dates. The caller supplies the timestamp, and only the posting
// event can fail, because it alone does checked arithmetic.
events::CommerceEvent placed_in_service_event(const FixedAsset& asset, const Date& date_used, const Instant& now) {
  return events::FixedAssetPlacedInService{asset.id, asset.asset_number, asset.in_service_date.value_or(date_used),
                                           asset.acquisition_cost, now};
}

events::CommerceEvent disposed_event(const FixedAsset& asset, const Date& date_used, const Decimal& proceeds,
                                     const Instant& now) {
  const Date when = asset.disposal ? asset.disposal->disposal_date : date_used;
  // Without a disposal record the gain or loss is reported as zero; it is not worked out from the
  // proceeds.
  const Decimal gain_loss = asset.disposal ? asset.disposal->gain_loss : Decimal();
  return events::FixedAssetDisposed{asset.id, asset.asset_number, when, proceeds, gain_loss, now};
}

events::CommerceEvent written_off_event(const FixedAsset& asset, const Date& date_used, const Instant& now) {
  const Date when = asset.disposal ? asset.disposal->disposal_date : date_used;
  // Gain or loss is stored signed, so a write-off recorded as -400 is announced as a loss of 400.
  const Decimal loss = asset.disposal ? asset.disposal->gain_loss.abs() : Decimal();
  return events::FixedAssetWrittenOff{asset.id, asset.asset_number, when, loss, now};
}

Result<events::CommerceEvent, CommerceError> depreciation_posted_event(const FixedAsset& asset,
                                                                       std::uint32_t periods_asked,
                                                                       const Decimal& accumulated_before,
                                                                       const Instant& now) {
  // The asset must be the one returned by the posting: 300 before and 500 after gives an amount of
  // 200, whatever number of periods was asked for.
  auto amount = asset.accumulated_depreciation.checked_sub(accumulated_before);
  if (!amount.ok()) return Err(CommerceError::internal(std::move(amount).error()));
  return events::CommerceEvent(events::DepreciationPosted{asset.id, asset.asset_number, periods_asked,
                                                          std::move(amount).value(), asset.accumulated_depreciation,
                                                          now});
}

}  // namespace kestrune::fixed_assets
