// Text forms of the agent registries' enumerations.
#include <array>

#include "engine/core/enum_texts.hpp"
#include "engine/domains/agent_identity/agent_card.hpp"
#include "engine/domains/agent_identity/model.hpp"

namespace kestrune::agent_identity {

namespace {

constexpr std::array<std::string_view, kTrustLevelCount> kTrustLevelTexts = {"sandbox", "standard", "verified",
                                                                            "enterprise"};

// Older writers used these words for three of the levels.
struct TrustAlias {
  std::string_view text;
  TrustLevel level;
};
constexpr std::array<TrustAlias, 3> kTrustAliases = {{{"test", TrustLevel::Sandbox},
                                                       {"default", TrustLevel::Standard},
                                                       {"business", TrustLevel::Enterprise}}};

constexpr std::array<std::string_view, kA2aSkillCount> kSkillNames = {
    "sell", "buy", "quote", "request_quote", "fulfill", "ship", "digital_deliver", "process_return", "refund",
    "support"};
constexpr std::array<std::string_view, kA2aSkillCount> kSkillCapabilities = {
    "commerce.sell",    "commerce.buy",  "commerce.quote",           "commerce.request_quote",
    "commerce.fulfill", "commerce.ship", "commerce.digital_deliver", "commerce.process_return",
    "commerce.refund",  "commerce.support"};

}  // namespace

std::string_view wallet_proof_type_text(AgentWalletProofType type) {
  return type == AgentWalletProofType::Eip712 ? "eip_712" : "erc_1271";
}

std::optional<AgentWalletProofType> parse_wallet_proof_type(std::string_view text) {
  if (text == "eip_712" || text == "eip712") return AgentWalletProofType::Eip712;
  if (text == "erc_1271" || text == "erc1271") return AgentWalletProofType::Erc1271;
  return std::nullopt;
}

std::string_view trust_level_text(TrustLevel level) { return kTrustLevelTexts[static_cast<std::size_t>(level)]; }

std::optional<TrustLevel> parse_trust_level(std::string_view text) {
  for (std::size_t i = 0; i < kTrustLevelCount; ++i) {
    if (str_eq_ignore_ascii_case(text, kTrustLevelTexts[i])) return static_cast<TrustLevel>(i);
  }
  for (const TrustAlias& alias : kTrustAliases) {
    if (str_eq_ignore_ascii_case(text, alias.text)) return alias.level;
  }
  return std::nullopt;
}

std::string_view a2a_skill_name(A2aSkill skill) { return kSkillNames[static_cast<std::size_t>(skill)]; }

std::span<const std::string_view> a2a_skill_names() { return kSkillNames; }

std::string_view a2a_skill_capability(A2aSkill skill) {
  return kSkillCapabilities[static_cast<std::size_t>(skill)];
}

}  // namespace kestrune::agent_identity
