// Names and the shared timestamp accessor of CommerceEvent.
#include "engine/events/commerce_event.hpp"

#include "engine/events/event_kinds.hpp"

namespace kestrune::events {

// Names are looked up by variant index, so a kind added to Payload without raising the count stops
// the build here. Only the number is checked, not the order.
static_assert(std::variant_size_v<CommerceEvent::Payload> == kEventKindCount);

std::string_view CommerceEvent::event_type() const { return kEventKinds[payload_.index()].event_type; }

std::string_view CommerceEvent::json_tag() const { return kEventKinds[payload_.index()].tag; }

// The reference points into this event's payload and must not outlive it.
const Instant& CommerceEvent::timestamp() const {
  return std::visit([](const auto& kind) -> const Instant& { return kind.timestamp; }, payload_);
}

std::string CommerceEvent::to_json() const {
  std::string out;
  out.reserve(128);
  serialize(out);
  return out;
}

}  // namespace kestrune::events
