// Agent cards: the public trading profile of an agent (wallet, public key,
// the x402 networks and assets it takes, the commerce skills it offers, its
// declared limits) and how far the engine is told to trust it. The trust
// level, the public key and the limits are data the host supplies and reads
// back; nothing here verifies or enforces them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/enum_texts.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::agent_identity {

// ---- Trust levels (TrustLevel, in trust order, lowest first) ----

inline constexpr std::size_t kTrustLevelCount = 4;
// "sandbox", "standard", "verified", "enterprise".
std::string_view trust_level_text(TrustLevel level);
// The four texts and the aliases "test" (sandbox), "default" (standard) and
// "business" (enterprise), ASCII case ignored; nothing otherwise.
std::optional<TrustLevel> parse_trust_level(std::string_view text);

inline constexpr std::string_view kTrustLevelTypePath = "kestrune_core::models::agent_card::TrustLevel";

// ---- Commerce skills ----

enum class A2aSkill : std::uint8_t {
  Sell, Buy, Quote, RequestQuote, Fulfill, Ship, DigitalDeliver, ProcessReturn, Refund, Support
};
inline constexpr std::size_t kA2aSkillCount = 10;
// "sell", "buy", ..., "process_return": the JSON name kept in the skill list.
std::string_view a2a_skill_name(A2aSkill skill);
// The ten JSON names in declaration order.
std::span<const std::string_view> a2a_skill_names();
// "commerce.sell", ...: the display text; no stored data uses it.
std::string_view a2a_skill_capability(A2aSkill skill);

// ---- The card ----

struct AgentCard {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  std::string wallet_address;  // unique among cards, compared byte for byte
  std::string public_key;      // stored as given, never checked
  std::vector<X402Network> supported_networks;
  std::vector<X402Asset> supported_assets;
  std::vector<A2aSkill> a2a_skills;
  TrustLevel trust_level = TrustLevel::Standard;
  std::optional<Instant> verified_at;
  std::optional<std::string> verification_method;
  std::optional<std::string> endpoint_url;
  std::optional<std::string> endpoint_protocol;
  std::optional<std::string> merchant_id;
  std::optional<std::string> merchant_name;
  std::optional<std::string> business_category;
  std::optional<std::int64_t> max_transaction_amount;
  std::optional<std::int64_t> daily_volume_limit;
  bool requires_kyc = false;
  bool active = true;
  std::optional<Instant> suspended_at;
  std::optional<std::string> suspension_reason;
  std::optional<std::string> metadata;  // JSON text, never parsed
  Instant created_at;
  Instant updated_at;
};

struct RegisterAgentCard {
  std::string name;
  std::string wallet_address;
  std::string public_key;
  std::optional<std::string> description;
  std::optional<std::vector<X402Network>> supported_networks;  // absent: kes_chain
  std::optional<std::vector<X402Asset>> supported_assets;      // absent: usdc
  std::optional<std::vector<A2aSkill>> a2a_skills;
  std::optional<TrustLevel> trust_level;  // absent: standard
  std::optional<std::string> endpoint_url;
  std::optional<std::string> endpoint_protocol;
  std::optional<std::string> merchant_id;
  std::optional<std::string> merchant_name;
  std::optional<std::string> business_category;
  std::optional<std::int64_t> max_transaction_amount;
  std::optional<std::int64_t> daily_volume_limit;
  std::optional<bool> requires_kyc;  // absent: false
  std::optional<std::string> metadata;
};

// A given field replaces the card's value, an absent one keeps it.
struct UpdateAgentCard {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::vector<X402Network>> supported_networks;
  std::optional<std::vector<X402Asset>> supported_assets;
  std::optional<std::vector<A2aSkill>> a2a_skills;
  std::optional<TrustLevel> trust_level;
  std::optional<std::string> endpoint_url;
  std::optional<std::string> endpoint_protocol;
  std::optional<std::string> merchant_id;
  std::optional<std::string> merchant_name;
  std::optional<std::string> business_category;
  std::optional<std::int64_t> max_transaction_amount;
  std::optional<std::int64_t> daily_volume_limit;
  std::optional<bool> requires_kyc;
  std::optional<bool> active;
  std::optional<std::string> metadata;
};

struct AgentCardFilter {
  std::optional<std::string> wallet_address;
  std::optional<TrustLevel> trust_level;
  std::optional<TrustLevel> min_trust_level;  // this level and every one above it
  std::optional<X402Network> supported_network;
  std::optional<X402Asset> supported_asset;
  std::optional<A2aSkill> skill;
  std::optional<bool> active;
  std::optional<std::string> merchant_id;
  std::optional<std::uint32_t> limit;   // search and list: 100 when absent, at most 1000
  std::optional<std::uint32_t> offset;  // search and list: 0 when absent
};

}  // namespace kestrune::agent_identity
