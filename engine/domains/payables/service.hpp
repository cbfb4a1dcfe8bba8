// The three-way match of a bill: its lines against the purchase order's
// lines and everything received on that order, published as a variance
// event when a line disagrees.
#pragma once

#include <optional>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/payables/model.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/domains/procurement/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::payables {

// Reads the bill (NotFound when absent), its lines, the order's lines and
// every receipt whose reference is the order, cancelled ones skipped; a bill
// without an order needs no match. A variance publishes
// ThreeWayMatchVarianceDetected on `events`; nothing is stored.
Result<ThreeWayMatchResult, CommerceError> three_way_match(const AccountsPayableRepository& bills,
                                                           const procurement::PurchaseOrderRepository& orders,
                                                           const procurement::ReceivingRepository& receiving,
                                                           events::EventBus& events, const Uuid& bill_id,
                                                           const Decimal& tolerance);

}  // namespace kestrune::payables
