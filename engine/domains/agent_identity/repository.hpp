// The storage interfaces of the agent registries and their SQLite
// implementations, each holding nothing but the pool handle:
// AgentIdentityRepository, AgentReputationRepository,
// AgentValidationRepository and AgentCardRepository. Every operation returns
// its value or a CommerceError; none publishes an event or writes an outbox
// row.
//
// Most writes are single statements in autocommit mode (a busy database is
// waited for by the connection's busy time-out alone), followed by a
// read-back on a second pooled connection while the first is still held.
// Only give_feedback runs the shared retrying write unit, so that two
// writers cannot draw the same feedback index; register_batch_atomic runs
// one plain "BEGIN IMMEDIATE" ... "COMMIT".
//
// Lists return at most 100 rows without a limit and at most 1000 with one,
// newest created_at first; every list binds a LIMIT, so an offset never
// stands alone. Counts ignore limit and offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/agent_identity/agent_card.hpp"
#include "engine/domains/agent_identity/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::agent_identity {

// Rows of a list without a limit, and the largest limit honoured.
inline constexpr std::uint32_t kDefaultRegistryPage = 100;
inline constexpr std::uint32_t kMaxRegistryPage = 1000;

class AgentIdentityRepository {
 public:
  virtual ~AgentIdentityRepository() = default;

  // Stores every value as given (active unless told otherwise) and reads
  // the identity back. A second registration of the key pair is a
  // Conflict; an agent_card_id naming no card fails on the foreign key.
  virtual Result<AgentIdentity, CommerceError> register_identity(RegisterAgentIdentity input) const = 0;
  virtual Result<std::optional<AgentIdentity>, CommerceError> get_identity(std::string_view agent_registry,
                                                                          std::string_view agent_id) const = 0;
  // Exact text; when several identities carry the wallet, the first row
  // the database yields.
  virtual Result<std::optional<AgentIdentity>, CommerceError> get_identity_by_wallet(
      std::string_view agent_wallet) const = 0;
  // Reads, merges the given fields and rewrites every changeable column;
  // NotFound for an unknown key.
  virtual Result<AgentIdentity, CommerceError> update_identity(const std::string& agent_registry,
                                                               const std::string& agent_id,
                                                               UpdateAgentIdentity changes) const = 0;
  // Replaces all five wallet columns (an absent proof value is stored as
  // NULL); NotFound for an unknown key.
  virtual Result<AgentIdentity, CommerceError> set_agent_wallet(const std::string& agent_registry,
                                                                const std::string& agent_id,
                                                                const std::string& agent_wallet,
                                                                std::optional<AgentWalletProofType> proof_type,
                                                                std::optional<std::string> proof,
                                                                std::optional<std::uint64_t> proof_chain_id,
                                                                std::optional<Instant> proof_deadline) const = 0;
  virtual Result<AgentIdentity, CommerceError> clear_agent_wallet(const std::string& agent_registry,
                                                                  const std::string& agent_id) const = 0;
  virtual Result<std::vector<AgentIdentity>, CommerceError> list_identities(
      const AgentIdentityFilter& filter) const = 0;
  virtual Result<std::uint64_t, CommerceError> count_identities(const AgentIdentityFilter& filter) const = 0;
  // Metadata lives beside identities, keyed by (registry, agent, key),
  // whether or not the identity exists.
  virtual Status<CommerceError> set_metadata(const std::string& agent_registry, const std::string& agent_id,
                                             const std::string& metadata_key,
                                             const std::vector<std::uint8_t>& metadata_value) const = 0;
  virtual Result<std::optional<std::vector<std::uint8_t>>, CommerceError> get_metadata(
      const std::string& agent_registry, const std::string& agent_id, const std::string& metadata_key) const = 0;
  // Succeeds whether or not the key existed.
  virtual Status<CommerceError> delete_metadata(const std::string& agent_registry, const std::string& agent_id,
                                                const std::string& metadata_key) const = 0;
};

class AgentReputationRepository {
 public:
  virtual ~AgentReputationRepository() = default;

  // "value_decimals must be between 0 and 18", then "feedback value exceeds
  // i64 range", before any database work; then the next index of the
  // (agent, client) and the row in one write unit; read back after commit.
  virtual Result<AgentFeedback, CommerceError> give_feedback(GiveFeedback input) const = 0;
  // Marks the feedback revoked and stamps revoked_at (again on a revoked
  // one); NotFound for a missing key.
  virtual Result<AgentFeedback, CommerceError> revoke_feedback(const std::string& agent_registry,
                                                               const std::string& agent_id,
                                                               const std::string& client_address,
                                                               std::uint64_t feedback_index) const = 0;
  virtual Result<std::optional<AgentFeedback>, CommerceError> read_feedback(const std::string& agent_registry,
                                                                           const std::string& agent_id,
                                                                           const std::string& client_address,
                                                                           std::uint64_t feedback_index) const = 0;
  virtual Result<std::vector<AgentFeedback>, CommerceError> read_all_feedback(
      const FeedbackFilter& filter) const = 0;
  // "client_addresses must be provided" for an empty list; revoked feedback
  // never counts; "decimal scaling overflow", "feedback summary overflow".
  virtual Result<FeedbackSummary, CommerceError> feedback_summary(const std::string& agent_registry,
                                                                  const std::string& agent_id,
                                                                  const std::vector<std::string>& client_addresses,
                                                                  const std::optional<std::string>& tag1,
                                                                  const std::optional<std::string>& tag2) const = 0;
  // NotFound unless the feedback exists (a revoked one does).
  virtual Result<AgentFeedbackResponse, CommerceError> append_response(AppendFeedbackResponse input) const = 0;
  // An absent or empty responder list counts every response.
  virtual Result<std::uint64_t, CommerceError> count_responses(
      const std::string& agent_registry, const std::string& agent_id, const std::string& client_address,
      std::uint64_t feedback_index, const std::optional<std::vector<std::string>>& responders) const = 0;
  // Every client that ever gave the agent feedback, once each.
  virtual Result<std::vector<std::string>, CommerceError> get_clients(const std::string& agent_registry,
                                                                      const std::string& agent_id) const = 0;
  // 0 when the client gave none; revoked feedback counts.
  virtual Result<std::uint64_t, CommerceError> get_last_feedback_index(const std::string& agent_registry,
                                                                       const std::string& agent_id,
                                                                       const std::string& client_address) const = 0;
};

class AgentValidationRepository {
 public:
  virtual ~AgentValidationRepository() = default;

  // A request hash already recorded is a Conflict.
  virtual Result<AgentValidationRequest, CommerceError> request_validation(RequestValidation input) const = 0;
  // "validation response must be between 0 and 100" before anything else;
  // NotFound for an unknown request. The answer is recorded under the
  // request's validator: the caller is not checked to be that validator.
  virtual Result<AgentValidationResponse, CommerceError> respond_validation(const std::string& request_hash,
                                                                           RespondValidation input) const = 0;
  // None for an unknown request and for one without answers.
  virtual Result<std::optional<AgentValidationStatus>, CommerceError> validation_status(
      const std::string& request_hash) const = 0;
  // An absent or empty validator list counts every validator's answers.
  virtual Result<ValidationSummary, CommerceError> validation_summary(
      const std::string& agent_registry, const std::string& agent_id,
      const std::optional<std::vector<std::string>>& validator_addresses,
      const std::optional<std::string>& tag) const = 0;
  virtual Result<std::vector<std::string>, CommerceError> get_agent_request_hashes(
      const std::string& agent_registry, const std::string& agent_id) const = 0;
  virtual Result<std::vector<std::string>, CommerceError> get_validator_request_hashes(
      const std::string& validator_address) const = 0;
};

class AgentCardRepository {
 public:
  virtual ~AgentCardRepository() = default;

  // ---- One card ----
  // Defaults: networks [kes_chain], assets [usdc], trust standard, no KYC;
  // always active. A wallet address already carded is a Conflict.
  virtual Result<AgentCard, CommerceError> register_card(RegisterAgentCard input) const = 0;
  virtual Result<std::optional<AgentCard>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<std::optional<AgentCard>, CommerceError> get_by_wallet(const std::string& wallet_address) const = 0;
  // Merges the given fields and rewrites every updatable column; NotFound
  // for an unknown id. Suspension data is left as it is.
  virtual Result<AgentCard, CommerceError> update(const Uuid& id, UpdateAgentCard changes) const = 0;
  // NotFound when no row went; identities naming the card lose the link.
  virtual Status<CommerceError> delete_card(const Uuid& id) const = 0;

  // ---- Queries ----
  virtual Result<std::vector<AgentCard>, CommerceError> search(const AgentCardFilter& filter) const = 0;
  virtual Result<std::uint64_t, CommerceError> count(const AgentCardFilter& filter) const = 0;
  // search restricted to active cards, whatever the filter says of active.
  virtual Result<std::vector<AgentCard>, CommerceError> list(AgentCardFilter filter) const = 0;

  // ---- Trust and suspension (NotFound for an unknown id) ----
  // Any level may replace any other; stamps verified_at and the method.
  virtual Result<AgentCard, CommerceError> set_trust_level(const Uuid& id, TrustLevel level,
                                                           const std::string& verification_method) const = 0;
  virtual Result<AgentCard, CommerceError> suspend(const Uuid& id, const std::string& reason) const = 0;
  virtual Result<AgentCard, CommerceError> reactivate(const Uuid& id) const = 0;

  // ---- Batches (at most 1000 items) ----
  // Each item registered on its own; failures reported per item.
  virtual Result<BatchResult<AgentCard>, CommerceError> register_batch(std::vector<RegisterAgentCard> items) const = 0;
  // All or nothing in one transaction; the cards read back after commit.
  virtual Result<std::vector<AgentCard>, CommerceError> register_batch_atomic(
      std::vector<RegisterAgentCard> items) const = 0;
  // The cards found, in the database's order, each once.
  virtual Result<std::vector<AgentCard>, CommerceError> get_batch(const std::vector<Uuid>& ids) const = 0;
};

class SqliteAgentIdentityRepository final : public AgentIdentityRepository {
 public:
  explicit SqliteAgentIdentityRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<AgentIdentity, CommerceError> register_identity(RegisterAgentIdentity input) const override;
  Result<std::optional<AgentIdentity>, CommerceError> get_identity(std::string_view agent_registry,
                                                                  std::string_view agent_id) const override;
  Result<std::optional<AgentIdentity>, CommerceError> get_identity_by_wallet(
      std::string_view agent_wallet) const override;
  Result<AgentIdentity, CommerceError> update_identity(const std::string& agent_registry, const std::string& agent_id,
                                                       UpdateAgentIdentity changes) const override;
  Result<AgentIdentity, CommerceError> set_agent_wallet(const std::string& agent_registry,
                                                        const std::string& agent_id, const std::string& agent_wallet,
                                                        std::optional<AgentWalletProofType> proof_type,
                                                        std::optional<std::string> proof,
                                                        std::optional<std::uint64_t> proof_chain_id,
                                                        std::optional<Instant> proof_deadline) const override;
  Result<AgentIdentity, CommerceError> clear_agent_wallet(const std::string& agent_registry,
                                                          const std::string& agent_id) const override;
  Result<std::vector<AgentIdentity>, CommerceError> list_identities(const AgentIdentityFilter& filter) const override;
  Result<std::uint64_t, CommerceError> count_identities(const AgentIdentityFilter& filter) const override;
  Status<CommerceError> set_metadata(const std::string& agent_registry, const std::string& agent_id,
                                     const std::string& metadata_key,
                                     const std::vector<std::uint8_t>& metadata_value) const override;
  Result<std::optional<std::vector<std::uint8_t>>, CommerceError> get_metadata(
      const std::string& agent_registry, const std::string& agent_id, const std::string& metadata_key) const override;
  Status<CommerceError> delete_metadata(const std::string& agent_registry, const std::string& agent_id,
                                        const std::string& metadata_key) const override;

 private:
  storage::DbPool pool_;
};

class SqliteAgentReputationRepository final : public AgentReputationRepository {
 public:
  explicit SqliteAgentReputationRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<AgentFeedback, CommerceError> give_feedback(GiveFeedback input) const override;
  Result<AgentFeedback, CommerceError> revoke_feedback(const std::string& agent_registry, const std::string& agent_id,
                                                       const std::string& client_address,
                                                       std::uint64_t feedback_index) const override;
  Result<std::optional<AgentFeedback>, CommerceError> read_feedback(const std::string& agent_registry,
                                                                   const std::string& agent_id,
                                                                   const std::string& client_address,
                                                                   std::uint64_t feedback_index) const override;
  Result<std::vector<AgentFeedback>, CommerceError> read_all_feedback(const FeedbackFilter& filter) const override;
  Result<FeedbackSummary, CommerceError> feedback_summary(const std::string& agent_registry,
                                                          const std::string& agent_id,
                                                          const std::vector<std::string>& client_addresses,
                                                          const std::optional<std::string>& tag1,
                                                          const std::optional<std::string>& tag2) const override;
  Result<AgentFeedbackResponse, CommerceError> append_response(AppendFeedbackResponse input) const override;
  Result<std::uint64_t, CommerceError> count_responses(
      const std::string& agent_registry, const std::string& agent_id, const std::string& client_address,
      std::uint64_t feedback_index, const std::optional<std::vector<std::string>>& responders) const override;
  Result<std::vector<std::string>, CommerceError> get_clients(const std::string& agent_registry,
                                                              const std::string& agent_id) const override;
  Result<std::uint64_t, CommerceError> get_last_feedback_index(const std::string& agent_registry,
                                                               const std::string& agent_id,
                                                               const std::string& client_address) const override;

 private:
  storage::DbPool pool_;
};

class SqliteAgentValidationRepository final : public AgentValidationRepository {
 public:
  explicit SqliteAgentValidationRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<AgentValidationRequest, CommerceError> request_validation(RequestValidation input) const override;
  Result<AgentValidationResponse, CommerceError> respond_validation(const std::string& request_hash,
                                                                   RespondValidation input) const override;
  Result<std::optional<AgentValidationStatus>, CommerceError> validation_status(
      const std::string& request_hash) const override;
  Result<ValidationSummary, CommerceError> validation_summary(
      const std::string& agent_registry, const std::string& agent_id,
      const std::optional<std::vector<std::string>>& validator_addresses,
      const std::optional<std::string>& tag) const override;
  Result<std::vector<std::string>, CommerceError> get_agent_request_hashes(const std::string& agent_registry,
                                                                           const std::string& agent_id) const override;
  Result<std::vector<std::string>, CommerceError> get_validator_request_hashes(
      const std::string& validator_address) const override;

 private:
  storage::DbPool pool_;
};

class SqliteAgentCardRepository final : public AgentCardRepository {
 public:
  explicit SqliteAgentCardRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<AgentCard, CommerceError> register_card(RegisterAgentCard input) const override;
  Result<std::optional<AgentCard>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<AgentCard>, CommerceError> get_by_wallet(const std::string& wallet_address) const override;
  Result<AgentCard, CommerceError> update(const Uuid& id, UpdateAgentCard changes) const override;
  Status<CommerceError> delete_card(const Uuid& id) const override;
  Result<std::vector<AgentCard>, CommerceError> search(const AgentCardFilter& filter) const override;
  Result<std::uint64_t, CommerceError> count(const AgentCardFilter& filter) const override;
  Result<std::vector<AgentCard>, CommerceError> list(AgentCardFilter filter) const override;
  Result<AgentCard, CommerceError> set_trust_level(const Uuid& id, TrustLevel level,
                                                   const std::string& verification_method) const override;
  Result<AgentCard, CommerceError> suspend(const Uuid& id, const std::string& reason) const override;
  Result<AgentCard, CommerceError> reactivate(const Uuid& id) const override;
  Result<BatchResult<AgentCard>, CommerceError> register_batch(std::vector<RegisterAgentCard> items) const override;
  Result<std::vector<AgentCard>, CommerceError> register_batch_atomic(
      std::vector<RegisterAgentCard> items) const override;
  Result<std::vector<AgentCard>, CommerceError> get_batch(const std::vector<Uuid>& ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::agent_identity
