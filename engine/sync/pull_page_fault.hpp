// The refusal of a pull page that holds an event the runtime cannot read.
// Such a page applies nothing, and it comes back at every pull until the
// sequencer cuts the event, so its text names the event (its sequence, and
// its place in the page where the sequence cannot be read) and what in it
// failed: what the operator asks the sequencer's owner to cut.
//
// A page that does not even read as JSON (a lone surrogate, NaN, a number
// out of range, nesting past the reader's depth) is scanned again by a
// reader that knows only strings, brackets and separators, and so gets past
// any such fault, to find the event and the member the fault lies in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.hpp"
#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

// An event's place in a page: its index among the page's events (from 0),
// and its sequence_number when that could be read.
struct PageEventPlace {
  std::size_t index = 0;
  std::optional<std::uint64_t> sequence;
};

// "the event at sequence 7 (event 3 of the page)", or "event 3 of the page"
// when its sequence cannot be read.
std::string page_event_text(const PageEventPlace& place);

// "failed to decode sequencer pull response: error decoding response body:
// <place> cannot be read: <what>, and the sequencer must cut it". `what`
// names the member and why, in the runtime's own words: it quotes nothing of
// the page.
SyncError unreadable_page_event(const PageEventPlace& place, std::string_view what);

// For a page that did not parse: its refusal naming the event and the member
// that `fault` (the JSON reader's) lies in, or nullopt when the fault lies
// outside every event of the page.
std::optional<SyncError> unparsed_page_event(std::string_view body, const json::JsonError& fault);

}  // namespace kestrune::sync
