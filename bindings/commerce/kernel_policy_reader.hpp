// Reading the host's kernel policy text into its three parts before any lock
// is taken: `version` (text, required), `commands` (map of per-command rules,
// default empty) and `trusted_authority_keys` (map of key id to key text,
// default empty). The object form and the array form (the three in this
// order) are accepted; other members are ignored, a repeated one is refused.
// The per-command rules stay JSON values here until the kernel's own rule
// reader takes them over.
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

struct KernelPolicyText {
  std::string version;
  std::vector<std::pair<std::string, json::Value>> commands;  // sorted by key, unique
  std::vector<std::pair<std::string, std::string>> trusted_authority_keys;  // sorted, unique
};

Result<KernelPolicyText, std::string> read_kernel_policy(std::string_view text);

}  // namespace kestrune::py
