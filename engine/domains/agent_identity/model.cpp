// Text forms of the agent registries' enumerations.
#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/domains/agent_identity/agent_card.hpp"
#include "engine/domains/agent_identity/model.hpp"

namespace kestrune::agent_identity {

namespace {

// Entries carry no enumerator, so position alone ties a text to its level: reorder these only
// together with TrustLevel. Too many texts for kTrustLevelCount fail to compile, but too few
// compile and leave empty views at the end.
constexpr std::array<std::string_view, kTrustLevelCount> kTrustLevelTexts = {"sandbox", "standard", "verified",
                                                                            "enterprise"};

// Read with ASCII case folded; older writers used these words for three of
// the levels.
constexpr EnumSpelling kTrustAliases[] = {spelling("test", TrustLevel::Sandbox),
                                          spelling("default", TrustLevel::Standard),
                                          spelling("business", TrustLevel::Enterprise)};
// Aliases serve reading only: "Business" parses to Enterprise, which is written back as
// "enterprise".
constexpr EnumTable<TrustLevel> kTrustLevelTable{
    {.texts = kTrustLevelTexts, .spellings = kTrustAliases, .fold = TextFold::AsciiCase}};

// Wallet proofs are read exactly, with or without the underscore.
constexpr std::string_view kWalletProofTexts[] = {"eip_712", "erc_1271"};
// Without these, only the underscored forms would parse; "eip712" read and written again becomes
// "eip_712".
constexpr EnumSpelling kWalletProofSpellings[] = {spelling("eip712", AgentWalletProofType::Eip712),
                                                  spelling("erc1271", AgentWalletProofType::Erc1271)};
// No fold is set here, unlike the trust table, so "EIP_712" finds nothing.
constexpr EnumTable<AgentWalletProofType> kWalletProofTable{
    {.texts = kWalletProofTexts, .spellings = kWalletProofSpellings}};

constexpr std::array<std::string_view, kA2aSkillCount> kSkillNames = {
    "sell", "buy", "quote", "request_quote", "fulfill", "ship", "digital_deliver", "process_return", "refund",
    "support"};
// Must stay in step with kSkillNames, since both are looked up by the same A2aSkill: index 3 holds
// "request_quote" there and "commerce.request_quote" here.
constexpr std::array<std::string_view, kA2aSkillCount> kSkillCapabilities = {
    "commerce.sell",    "commerce.buy",  "commerce.quote",           "commerce.request_quote",
    "commerce.fulfill", "commerce.ship", "commerce.digital_deliver", "commerce.process_return",
    "commerce.refund",  "commerce.support"};
constexpr EnumTable<A2aSkill> kSkillNameTable{{.texts = kSkillNames}};
constexpr EnumTable<A2aSkill> kSkillCapabilityTable{{.texts = kSkillCapabilities}};

}  // namespace

std::string_view wallet_proof_type_text(AgentWalletProofType type) { return kWalletProofTable.text(type); }

std::optional<AgentWalletProofType> parse_wallet_proof_type(std::string_view text) {
  return kWalletProofTable.find(text);
}

std::string_view trust_level_text(TrustLevel level) { return kTrustLevelTable.text(level); }

// Unknown text gives nullopt rather than a default level, so the caller decides what a missing
// match means.
std::optional<TrustLevel> parse_trust_level(std::string_view text) { return kTrustLevelTable.find(text); }

std::string_view a2a_skill_name(A2aSkill skill) { return kSkillNameTable.text(skill); }

// The span views a constant with static storage, so it stays valid for the whole program and
// callers need not copy it.
std::span<const std::string_view> a2a_skill_names() { return kSkillNames; }

std::string_view a2a_skill_capability(A2aSkill skill) { return kSkillCapabilityTable.text(skill); }

}  // namespace kestrune::agent_identity
