// The sequencer as the engine sees it: four exchanges, each one request with
// no state kept between calls. Failures are Transport errors (an event that
// cannot be sent is InvalidEvent, found before any request).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sync/model.hpp"
#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

class SequencerTransport {
 public:
  virtual ~SequencerTransport() = default;
  virtual SyncResult<PushResult> push(const std::vector<SyncEvent>& events) = 0;
  virtual SyncResult<PullPage> pull_page(std::uint64_t since, std::uint64_t limit) = 0;
  virtual SyncResult<SequencerHead> head() = 0;
  virtual SyncStatus_ health() = 0;
};

// The payload digest stored as an event's hash: lower-case hex of the
// payload-plain hash of the canonical payload (the SHA-256 of its compact
// text when it cannot be canonicalised).
std::string compute_sync_payload_hash(const json::Value& payload);

// The message of an event that cannot be sent to the sequencer, or nothing.
// Such an event would block every later push: the push that meets it sets it
// aside as a dead letter and fails with this message.
std::optional<std::string> unsendable_reason(const SyncEvent& event);

}  // namespace kestrune::sync
