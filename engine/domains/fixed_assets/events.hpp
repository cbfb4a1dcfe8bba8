// The events of the asset lifecycle and of depreciation posting, built from
// the asset a storage operation returned. They are published by the caller
// after the storage transaction has committed; building them reads nothing.
#pragma once

#include <cstdint>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/fixed_assets/model.hpp"
#include "engine/events/commerce_event.hpp"

namespace kestrune::fixed_assets {

// in_service_date: the asset's, or `date_used` when it carries none.
events::CommerceEvent placed_in_service_event(const FixedAsset& asset, const Date& date_used, const Instant& now);
// disposal_date and gain_loss from the asset's disposal (the date used and
// zero when it carries none); proceeds as given to the call.
events::CommerceEvent disposed_event(const FixedAsset& asset, const Date& date_used, const Decimal& proceeds,
                                     const Instant& now);
// loss: the magnitude of the disposal's gain or loss (zero without one).
events::CommerceEvent written_off_event(const FixedAsset& asset, const Date& date_used, const Instant& now);
// periods as asked (not as posted); amount: the asset's accumulated
// depreciation minus `accumulated_before`, exact.
Result<events::CommerceEvent, CommerceError> depreciation_posted_event(const FixedAsset& asset,
                                                                       std::uint32_t periods_asked,
                                                                       const Decimal& accumulated_before,
                                                                       const Instant& now);

}  // namespace kestrune::fixed_assets
