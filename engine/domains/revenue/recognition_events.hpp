// The revenue steps that publish events, for callers that hold an event bus
// (the Python class). Each publishes only after the storage work it reports
// has committed; a failure publishes nothing that did not happen.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/revenue/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::revenue {

// update_contract, then RevenueContractCompleted when the contract was not
// completed before and is now.
Result<RevenueContract, CommerceError> update_contract_publishing(const RevenueRecognitionRepository& repository,
                                                                  events::EventBus& bus, const Uuid& id,
                                                                  UpdateRevenueContract input);

// recognize, then RevenueRecognized for the newly recognised amount (when
// positive) and RevenueContractCompleted when this call completed the
// obligation's contract: its status is read by id before and after.
Result<RevenueSchedule, CommerceError> recognize_publishing(const RevenueRecognitionRepository& repository,
                                                            events::EventBus& bus, const Uuid& obligation_id,
                                                            const Date& through);

}  // namespace kestrune::revenue
