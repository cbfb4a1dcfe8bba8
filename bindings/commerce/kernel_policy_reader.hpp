// Reading the host's kernel policy text into its three parts before any lock
// is taken: `version` (text, required), `commands` (map of per-command rules,
// default empty) and `trusted_authority_keys` (map of key id to key text,
// default empty). The object form and the array form (the three in this
// order) are accepted; other members are ignored, a repeated one is refused.
// Each per-command rule is read whole here as well, so that a malformed rule
// is a policy error before anything is locked, not a failure of the run.
//
// Failure texts carry the reader's position as " at line L column C", e.g.
// "missing field `version` at line 1 column 2".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"

namespace kestrune::py {

// One command type's rule; absent members take these defaults (so `{}`
// requires a tenant, a store and, for agents, a delegator).
struct KernelCommandRule {
  std::vector<std::string> required_capabilities;  // sorted, distinct
  bool requires_approval = false;
  bool requires_tenant = true;
  bool requires_store = true;
  std::vector<std::string> allowed_tenant_ids;  // sorted, distinct
  std::vector<std::string> allowed_store_ids;   // sorted, distinct
  bool requires_agent_delegation = true;
  bool requires_signed_authority = false;
};

struct KernelPolicyText {
  std::string version;
  std::vector<std::pair<std::string, KernelCommandRule>> commands;  // sorted by key, unique
  std::vector<std::pair<std::string, std::string>> trusted_authority_keys;  // sorted, unique
};

Result<KernelPolicyText, std::string> read_kernel_policy(std::string_view text);

}  // namespace kestrune::py
