// The return actions behind the Python Returns class that do more than one
// repository call: a request checked for its shape, stored and announced,
// and the two review decisions with their events. Events are published only
// after the storage work committed; a failure publishes nothing.
#pragma once

#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/returns/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::returns {

// InvalidInput for a nil order id, then no items ("order_id - cannot be
// nil", "items - cannot be empty"), then, at the first item with an issue,
// a nil order line id or a quantity below 1; then ReturnRepository's create.
// A new return publishes ReturnRequested; a replay of a stored key does not.
Result<Return, CommerceError> request_return(const ReturnRepository& returns, events::EventBus& bus,
                                             CreateReturn request);

// Approves (or rejects with `reason`) a requested return; publishes
// ReturnStatusChanged when the status moved, then ReturnApproved (or
// ReturnRejected).
Result<Return, CommerceError> approve_return(const ReturnRepository& returns, events::EventBus& bus, const Uuid& id);
Result<Return, CommerceError> reject_return(const ReturnRepository& returns, events::EventBus& bus, const Uuid& id,
                                            const std::string& reason);

}  // namespace kestrune::returns
