// Records of the ERC-8004 agent registries as this engine mirrors them:
// identities (with their wallet binding and free metadata), reputation
// feedback with responses and summaries, and validation requests with their
// scored answers. The registries keep what they are given: no proof,
// signature, hash, URI or address in these records has been checked by the
// engine (see docs/trust.md, "Agent registries").
//
// Large integers keep their on-chain widths: chain ids and feedback indexes
// are unsigned 64-bit (stored as the signed 64-bit integer with the same
// bits), feedback values signed 128-bit in memory (64-bit in storage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::agent_identity {

// A feedback value or a summed value: the scaled integer of a fixed-point
// number (value 15 with 1 decimal states 1.5).
using FeedbackValue = __int128;

// ---- Wallet proofs ----

// The standard a wallet proof follows.
enum class AgentWalletProofType : std::uint8_t { Eip712, Erc1271 };

// "eip_712" or "erc_1271": the stored and shown form.
std::string_view wallet_proof_type_text(AgentWalletProofType type);
// Exactly "eip_712" or "eip712", "erc_1271" or "erc1271", byte for byte;
// nothing otherwise (no case folding, no trimming).
std::optional<AgentWalletProofType> parse_wallet_proof_type(std::string_view text);

inline constexpr std::string_view kAgentWalletProofTypeTypePath =
    "kestrune_core::models::erc8004::AgentWalletProofType";

// ---- Identities ----

// One row of agent_identities; (agent_registry, agent_id) is its key.
struct AgentIdentity {
  Uuid id;
  std::string agent_registry;
  std::string agent_id;
  std::string agent_uri;
  std::optional<std::string> agent_wallet;
  std::optional<std::string> owner_address;
  std::optional<Uuid> agent_card_id;
  std::optional<std::string> registration;
  std::optional<std::string> registration_hash;
  std::optional<AgentWalletProofType> wallet_proof_type;
  std::optional<std::string> wallet_proof;
  std::optional<std::uint64_t> wallet_proof_chain_id;
  std::optional<Instant> wallet_proof_deadline;
  bool active = true;
  Instant created_at;
  Instant updated_at;
};

struct RegisterAgentIdentity {
  std::string agent_registry;
  std::string agent_id;
  std::string agent_uri;
  std::optional<std::string> agent_wallet;
  std::optional<std::string> owner_address;
  std::optional<Uuid> agent_card_id;
  std::optional<std::string> registration;
  std::optional<std::string> registration_hash;
  std::optional<AgentWalletProofType> wallet_proof_type;
  std::optional<std::string> wallet_proof;
  std::optional<std::uint64_t> wallet_proof_chain_id;
  std::optional<Instant> wallet_proof_deadline;
  std::optional<bool> active;  // absent: active
};

// The changeable fields; an absent one keeps the stored value, so no field
// can be cleared this way (clear_agent_wallet clears the wallet binding).
struct UpdateAgentIdentity {
  std::optional<std::string> agent_uri;
  std::optional<std::string> agent_wallet;
  std::optional<std::string> owner_address;
  std::optional<Uuid> agent_card_id;
  std::optional<std::string> registration;
  std::optional<std::string> registration_hash;
  std::optional<AgentWalletProofType> wallet_proof_type;
  std::optional<std::string> wallet_proof;
  std::optional<std::uint64_t> wallet_proof_chain_id;
  std::optional<Instant> wallet_proof_deadline;
  std::optional<bool> active;
};

struct AgentIdentityFilter {
  std::optional<std::string> agent_registry;
  std::optional<std::string> agent_id;
  std::optional<std::string> agent_wallet;
  std::optional<std::string> owner_address;
  std::optional<Uuid> agent_card_id;
  std::optional<bool> active;
  std::optional<std::uint32_t> limit;   // lists only: 100 when absent, at most 1000
  std::optional<std::uint32_t> offset;  // lists only: 0 when absent
};

// ---- Reputation ----

// One row of agent_feedback. The feedback of one client to one agent is
// numbered from 1; revoked feedback keeps its number.
struct AgentFeedback {
  Uuid id;
  std::string agent_registry;
  std::string agent_id;
  std::string client_address;
  std::uint64_t feedback_index = 0;
  FeedbackValue value = 0;
  std::uint8_t value_decimals = 0;
  std::optional<std::string> tag1;
  std::optional<std::string> tag2;
  std::optional<std::string> endpoint;
  std::optional<std::string> feedback_uri;
  std::optional<std::string> feedback_hash;
  bool is_revoked = false;
  Instant created_at;
  std::optional<Instant> revoked_at;
};

// The active feedback of some clients summed at the largest scale among
// them: nothing is divided, so nothing is lost.
struct FeedbackSummary {
  std::uint64_t count = 0;
  FeedbackValue summary_value = 0;
  std::uint8_t summary_value_decimals = 0;
};

struct GiveFeedback {
  std::string agent_registry;
  std::string agent_id;
  std::string client_address;
  FeedbackValue value = 0;
  std::uint8_t value_decimals = 0;
  std::optional<std::string> tag1;
  std::optional<std::string> tag2;
  std::optional<std::string> endpoint;
  std::optional<std::string> feedback_uri;
  std::optional<std::string> feedback_hash;
};

struct FeedbackFilter {
  std::optional<std::string> agent_registry;
  std::optional<std::string> agent_id;
  std::optional<std::vector<std::string>> client_addresses;  // empty: no condition
  std::optional<std::string> tag1;
  std::optional<std::string> tag2;
  std::optional<bool> include_revoked;  // absent or false: active feedback only
  std::optional<std::uint32_t> limit;   // 100 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

struct AppendFeedbackResponse {
  std::string agent_registry;
  std::string agent_id;
  std::string client_address;
  std::uint64_t feedback_index = 0;
  std::string responder_address;
  std::string response_uri;
  std::optional<std::string> response_hash;
};

// One row of agent_feedback_responses.
struct AgentFeedbackResponse {
  Uuid id;
  std::string agent_registry;
  std::string agent_id;
  std::string client_address;
  std::uint64_t feedback_index = 0;
  std::string responder_address;
  std::string response_uri;
  std::optional<std::string> response_hash;
  Instant created_at;
};

// ---- Validation ----

// One row of agent_validation_requests; the request hash is its key.
struct AgentValidationRequest {
  std::string request_hash;
  std::string agent_registry;
  std::string agent_id;
  std::string validator_address;
  std::string request_uri;
  Instant created_at;
};

// One row of agent_validation_responses: an answer recorded under the
// validator the request names.
struct AgentValidationResponse {
  Uuid id;
  std::string request_hash;
  std::string agent_registry;
  std::string agent_id;
  std::string validator_address;
  std::uint8_t response = 0;  // 0 to 100
  std::optional<std::string> response_uri;
  std::optional<std::string> response_hash;
  std::optional<std::string> tag;
  Instant created_at;
};

// A request as of its latest answer.
struct AgentValidationStatus {
  std::string validator_address;
  std::string agent_registry;
  std::string agent_id;
  std::uint8_t response = 0;
  std::optional<std::string> response_hash;
  std::optional<std::string> tag;
  Instant last_update;
};

// Every answer counted; the average rounded down (0 without answers).
struct ValidationSummary {
  std::uint64_t count = 0;
  std::uint8_t average_response = 0;
};

struct RequestValidation {
  std::string request_hash;
  std::string agent_registry;
  std::string agent_id;
  std::string validator_address;
  std::string request_uri;
};

struct RespondValidation {
  std::uint8_t response = 0;
  std::optional<std::string> response_uri;
  std::optional<std::string> response_hash;
  std::optional<std::string> tag;
};

// The highest score an answer may carry.
inline constexpr std::uint8_t kMaxValidationResponse = 100;
// The most decimals a feedback value may have.
inline constexpr std::uint8_t kMaxFeedbackDecimals = 18;

}  // namespace kestrune::agent_identity
