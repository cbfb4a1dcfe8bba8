// Completing a cycle count: the storage operation, then the completion event.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/warehouse/model.hpp"
#include "engine/domains/warehouse/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::warehouse {

// complete_cycle_count, then CycleCountCompleted: the line count, the lines
// with a present non-zero variance, the exact signed sum of the present
// variances, and completed_at (now when absent) as its time. A failed
// completion publishes nothing.
Result<CycleCount, CommerceError> complete_cycle_count(const WarehouseRepository& warehouse,
                                                       events::EventBus& bus, const Uuid& id);

}  // namespace kestrune::warehouse
