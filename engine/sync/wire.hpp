// The sequencer's wire forms: the ingest request built from outbox events,
// and the readers of the ingest, pull and head answers. Pure functions, so
// the protocol can be tested without a network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sync/model.hpp"
#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

struct TransportIdentity {
  std::string agent_id;
  std::string tenant_id;
  std::string store_id;
  std::uint32_t agent_key_id = 0;
};

// The compact {"agentId", "events"} body; InvalidEvent for an event that
// cannot be sent.
SyncResult<std::string> build_ingest_body(const std::vector<SyncEvent>& events, const TransportIdentity& id);

SyncResult<PushResult> decode_ingest_response(std::string_view body, const std::vector<SyncEvent>& sent);
SyncResult<PullPage> decode_pull_response(std::string_view body, std::uint64_t since);
SyncResult<SequencerHead> decode_head_response(std::string_view body);

}  // namespace kestrune::sync
