// The request hash: the fingerprint of what a command asks, by whom, under
// which evidence and constraints, leaving out the identifiers of the
// particular attempt (command id, idempotency key, correlation, causation
// and trace ids, mode, issued_at). A repeated idempotency key replays its
// stored receipt when the hashes are equal and is refused as a conflict when
// they differ; a preview and an apply of the same request hash alike.
#pragma once

#include <string>

#include "engine/core/json.hpp"
#include "engine/kernel/envelope.hpp"

namespace kestrune::kernel {

// The semantic request object: ten members, absent values as null, the
// principal's capabilities sorted and de-duplicated.
json::Value semantic_request(const EnvelopeHeader& envelope, const json::Value& payload_json);

// sha256_hex(canonical_json_text(semantic_request(...))).
std::string request_hash(const EnvelopeHeader& envelope, const json::Value& payload_json);

}  // namespace kestrune::kernel
