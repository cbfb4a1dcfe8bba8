// The body of every webhook request: {"id","event_type","timestamp","data"},
// compact, with "data" the event's JSON text exactly as the store keeps it.
#pragma once

#include <string>

#include "engine/core/uuid.hpp"
#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

std::string write_webhook_payload(const Uuid& payload_id, const CommerceEvent& event);

}  // namespace kestrune::events
