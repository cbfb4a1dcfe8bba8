// The webhook body.
#include "engine/events/webhook_payload.hpp"

#include "engine/events/event_store.hpp"

namespace kestrune::events {

// Joins a fixed JSON frame and the event's own serialized text in one pre-reserved string; id,
// type and timestamp go in unescaped, so each must already be valid inside JSON quotes.
std::string write_webhook_payload(const Uuid& payload_id, const CommerceEvent& event) {
  std::string out;
  out.reserve(kEventJsonReserveBytes * 2);
  out.append("{\"id\":\"");
  out.append(payload_id.to_string());
  out.append("\",\"event_type\":\"");
  out.append(event.event_type());
  out.append("\",\"timestamp\":\"");
  out.append(event.timestamp().to_rfc3339_z());
  out.append("\",\"data\":");
  event.serialize(out);
  out.push_back('}');
  return out;
}

}  // namespace kestrune::events
