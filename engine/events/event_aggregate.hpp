// The aggregate (record kind and identity) an event concerns, as the event
// store files it: UUIDs hyphenated lower-case, integer keys in decimal, dates
// "YYYY-MM-DD".
#pragma once

#include <string>
#include <string_view>

#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

struct Aggregate {
  std::string_view type;  // a constant text, e.g. "order"
  std::string id;
};

Aggregate aggregate_of(const CommerceEvent& event);

}  // namespace kestrune::events
