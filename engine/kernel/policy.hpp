// The host's policy and its evaluation. The policy arrives as JSON text with
// every call: a version, one rule per command type and a table of trusted
// Ed25519 authority keys. The evaluation never fails and never stops at the
// first problem: it collects every failing check as a reason code, in a fixed
// order, and the command may proceed exactly when there is none.
//
// Principals and approvals are asserted by the host: a rule without
// `requires_signed_authority` takes the principal's kind, tenant, delegator
// and capabilities as the envelope states them. A signed authority binds
// them, with the payload, to a key the policy trusts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/kernel/envelope.hpp"

namespace kestrune::kernel {

// One command type's rule; absent members take these defaults, so `{}`
// requires a tenant, a store and, for agents, a delegator.
struct KernelCommandPolicy {
  std::set<std::string> required_capabilities;
  bool requires_approval = false;
  bool requires_tenant = true;
  bool requires_store = true;
  std::set<std::string> allowed_tenant_ids;
  std::set<std::string> allowed_store_ids;
  bool requires_agent_delegation = true;
  bool requires_signed_authority = false;
};

struct KernelPolicy {
  std::string version;
  std::map<std::string, KernelCommandPolicy> commands;
  std::map<std::string, std::string> trusted_authority_keys;  // key id -> hex public key
};

// Reads the policy text (object or array form) whole or not at all: a member
// that the policy or a rule does not define ("unknown field `x`, expected
// ..."), and a member, command type or trusted key id given twice
// ("duplicate field `x`"), fail the reading like a wrong type. Failures carry
// the reader's position: "missing field `version` at line 1 column 2".
Result<KernelPolicy, std::string> read_kernel_policy(std::string_view text);

struct PolicyDecisionEvidence {
  std::string policy_version;
  std::string decision_id;
  bool allowed = false;
  std::vector<std::string> reason_codes;
};

// Judges the envelope at `now`. `payload_json` is the payload as the
// envelope carries it, written by the command's payload writer: it is part
// of the message a signed authority covers.
PolicyDecisionEvidence evaluate_kernel_policy(const KernelPolicy& policy, const EnvelopeHeader& envelope,
                                              const json::Value& payload_json, const Instant& now);

// The approval that a command carried out under this policy spends: the
// envelope's, when the rule for its command type requires one. An approval
// the rule does not ask for is not looked at, so it is not spent either.
const ApprovalEvidence* approval_to_spend(const KernelPolicy& policy, const EnvelopeHeader& envelope);

// The message a signed authority signs: SHA-256 of the RFC 8785 text of the
// command's semantic content with the authority's header. Fails only when
// the content has no canonical form.
Result<std::string, std::string> authority_message_digest(const EnvelopeHeader& envelope,
                                                          const json::Value& payload_json);

json::Value policy_decision_json(const PolicyDecisionEvidence& decision);
Status<json::JsonError> read_policy_decision(const json::Decoder& dec, const json::Value& v,
                                             PolicyDecisionEvidence& out);

}  // namespace kestrune::kernel
