// The semantic request and its hash.
#include "engine/kernel/request_hash.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/value_forms.hpp"
#include "engine/kernel/canonical_text.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

// Works on a copy of the principal, so the envelope keeps its capabilities as sent. Absent members
// are added as null, and every member added here counts in the hash: adding or renaming one
// changes the hash of every request, and those already stored no longer match.
json::Value semantic_request(const EnvelopeHeader& e, const json::Value& payload_json) {
  KernelPrincipal principal = e.principal;
  std::vector<std::string>& caps = principal.capabilities;
  // Capabilities count as a set: ["b","a","b"] and ["a","b"] give the same request. The sort has
  // to come first because unique removes only neighbouring duplicates.
  std::sort(caps.begin(), caps.end());
  caps.erase(std::unique(caps.begin(), caps.end()), caps.end());

  json::Value request = json::Value::object();
  request.as_object().reserve(10);
  request.add("contract_version", text_json(e.contract_version));
  request.add("command_type", text_json(e.command_type));
  request.add("principal", principal_json(principal));
  request.add("store_id", opt_text_json(e.store_id));
  request.add("expected_version", opt_i32_json(e.expected_version));
  request.add("policy_version", opt_text_json(e.policy_version));
  request.add("approval", e.approval ? approval_json(*e.approval) : json::Value());
  request.add("authority", e.authority ? authority_json(*e.authority, true) : json::Value());
  request.add("deadline", opt_instant_json(e.deadline));
  request.add("payload", payload_json);
  return request;
}

// Canonical text sorts the keys, so the order of the add calls above does not affect the hash.
std::string request_hash(const EnvelopeHeader& envelope, const json::Value& payload_json) {
  return sha256_hex(canonical_json_text(semantic_request(envelope, payload_json)));
}

}  // namespace kestrune::kernel
