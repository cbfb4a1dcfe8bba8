// The lifecycle moves as callers outside storage run them: the repository's
// move, then, once its write unit has committed, the move's event on the bus.
// A refused move publishes nothing. The caller holds whatever lock orders its
// calls, so events reach the bus in call order.
#pragma once

#include <optional>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/fixed_assets/model.hpp"
#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::fixed_assets {

// draft -> in_service on `date`; FixedAssetPlacedInService.
Result<FixedAsset, CommerceError> place_asset_in_service(const FixedAssetRepository& assets, events::EventBus& bus,
                                                         const Uuid& id, const Date& date);
// -> disposed for `proceeds` on `date`; FixedAssetDisposed with the proceeds
// as given.
Result<FixedAsset, CommerceError> dispose_asset(const FixedAssetRepository& assets, events::EventBus& bus,
                                                const Uuid& id, const Date& date, const Decimal& proceeds,
                                                std::optional<std::string> notes);
// -> written_off on `date`; FixedAssetWrittenOff with the loss as a magnitude.
Result<FixedAsset, CommerceError> write_off_asset(const FixedAssetRepository& assets, events::EventBus& bus,
                                                  const Uuid& id, const Date& date,
                                                  std::optional<std::string> notes);

// The next `periods` scheduled entries posted, dated today (UTC);
// DepreciationPosted with `periods` as asked and the increase of the
// accumulated depreciation over a read made before the posting (zero when
// that read finds no asset: the posting then reports the missing asset).
Result<FixedAsset, CommerceError> post_asset_depreciation(const FixedAssetRepository& assets, events::EventBus& bus,
                                                          const Uuid& id, std::uint32_t periods);

}  // namespace kestrune::fixed_assets
