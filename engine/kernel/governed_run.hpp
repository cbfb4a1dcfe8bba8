// The frame every governed command runs in.
//
// Before the write unit, once per run: the contract checks, the request
// hash, one reading of the clock, the policy decision and the run's own
// rejection (the first of the command's checks that applies). Then one write
// unit ("PRAGMA defer_foreign_keys = ON", "BEGIN IMMEDIATE", ..., "COMMIT"),
// repeated from its start while the database is busy, whose body is:
//
//   1. the receipt that binds the idempotency key for this principal (its
//      own, or an older file's unscoped one): another request hash answers
//      the (unstored) conflict receipt; the same hash replays the stored
//      receipt, unless it was a preview and this is an apply;
//   2. a command id that another stored receipt carries answers the
//      (unstored) command-id conflict receipt;
//   3. a rejection decided before the unit is stored and answered;
//   4. an approval the rule requires that another request has spent answers
//      the (unstored) approval-used receipt;
//   5. the command's own body: domain checks, preview, writes, outbox rows,
//      the succeeded receipt (GovernedApply gives it the receipt steps),
//      which spends the approval. A preview or a rejection leaves it unspent.
//
// Every stored receipt is appended to the audit chain in the same unit, so
// the domain rows, outbox rows, audit entry and receipt commit together.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/policy.hpp"
#include "engine/kernel/receipt.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::kernel {

// What a command run is given: the call's policy and the database's pool.
struct KernelRunContext {
  const KernelPolicy& policy;
  storage::DbPool pool;
  // Replaces the sleep between busy retries (tests); null sleeps.
  const storage::RetryPause* retry_pause = nullptr;
};

// What each command type fixes for its receipts.
struct CommandTraits {
  std::string_view command_type;
  std::string_view aggregate_type;
  // Reads the result record of a stored receipt back (replay).
  ResultReader read_result;
};

struct KernelRejection {
  std::string error_code;
  std::string error_message;
};

// The contract checks: version "1.0" exactly, a command id that is not nil,
// and a command type, idempotency key and principal id that are not blank.
// A failure is the ValidationError of the contract error's text.
Status<CommerceError> check_kernel_contract(const EnvelopeHeader& envelope);

// What the run settles before its write unit.
struct RunJudgement {
  std::string request_hash;
  Instant started_at;
  std::optional<PolicyDecisionEvidence> decision;  // none only where a command skips the evaluation
  std::optional<KernelRejection> rejection;
  // The approval id that the rule requires and a carried-out command spends.
  std::optional<std::string> approval_id;
};

// The shared rejection checks in their order (deadline, policy, expected
// version for creating commands), then `validate` when the policy allowed
// the command; the first that applies is the run's rejection.
std::optional<KernelRejection> shared_rejection(const EnvelopeHeader& envelope, const RunJudgement& judgement,
                                                bool creates_aggregate,
                                                const std::function<std::optional<KernelRejection>()>& validate);

// Request hash, clock and policy decision of a run.
RunJudgement judge_command(const KernelRunContext& context, const EnvelopeHeader& envelope,
                           const json::Value& hashed_payload, const json::Value& authority_payload);

// The receipt steps a command body uses, bound to one attempt's connection.
class GovernedApply {
 public:
  // `scope` is where the attempt's receipts bind the key (none: in place of
  // an older file's unscoped receipt).
  GovernedApply(storage::Connection& connection, const EnvelopeHeader& envelope, const CommandTraits& traits,
                const RunJudgement& judgement, std::optional<std::string> scope)
      : connection_(connection),
        envelope_(envelope),
        traits_(traits),
        judgement_(judgement),
        scope_(std::move(scope)) {}

  storage::Connection& connection() { return connection_; }
  const EnvelopeHeader& envelope() const { return envelope_; }
  bool preview() const { return envelope_.mode == ExecutionMode::Preview; }
  // Names the aggregate that the later rejected and previewed receipts of
  // this attempt concern, once the body has found it.
  void set_aggregate_id(std::string aggregate_id) { aggregate_id_ = std::move(aggregate_id); }

  // Stored rejected receipt with the run's decision. A version conflict is
  // worth retrying once the caller has re-read the aggregate, so it carries
  // "after_conflict" and the version the caller should have expected.
  Result<ExecutionReceipt, storage::SqliteAccessError> reject(std::string error_code, std::string error_message,
                                                              std::optional<std::int32_t> version_before = {},
                                                              std::optional<std::string> aggregate_id = {});
  // Stored previewed receipt, with what the apply would act on and the
  // versions it would leave, where the command predicts them.
  Result<ExecutionReceipt, storage::SqliteAccessError> previewed(std::optional<json::Value> result = {},
                                                                 std::optional<std::int32_t> version_before = {},
                                                                 std::optional<std::int32_t> version_after = {},
                                                                 std::optional<std::string> aggregate_id = {});
  // Writes an outbox row stamped with the command's identity; gives its id.
  Result<Uuid, storage::SqliteAccessError> write_outbox(std::string_view event_type, std::string aggregate_id,
                                                        json::Value payload);
  // The same for a row about another aggregate than the receipt's.
  Result<Uuid, storage::SqliteAccessError> write_outbox(std::string_view event_type, std::string_view aggregate_type,
                                                        std::string aggregate_id, json::Value payload);
  // Stamps a row that domain code wrote in this unit with the command's
  // identity and lists it among the receipt's events (once).
  Status<storage::SqliteAccessError> adopt_outbox(const Uuid& row_id);
  // Whether another principal's command of one of `command_types` wrote
  // under the envelope's key: a domain record stored under that key (a
  // payment's) is then theirs, never a replay of this command.
  Result<bool, storage::SqliteAccessError> key_written_by_other_principal(
      std::span<const std::string_view> command_types);
  // Stored succeeded receipt.
  Result<ExecutionReceipt, storage::SqliteAccessError> succeeded(json::Value result, std::string aggregate_id,
                                                                 std::optional<std::int32_t> version_before,
                                                                 std::optional<std::int32_t> version_after);

 private:
  ExecutionReceipt base(ExecutionStatus status) const;
  Result<ExecutionReceipt, storage::SqliteAccessError> persist(ExecutionReceipt receipt);

  storage::Connection& connection_;
  const EnvelopeHeader& envelope_;
  const CommandTraits& traits_;
  const RunJudgement& judgement_;
  std::optional<std::string> scope_;
  std::vector<Uuid> event_ids_;
  std::optional<std::string> aggregate_id_;
};

using CommandBody = std::function<Result<ExecutionReceipt, storage::SqliteAccessError>(GovernedApply&)>;

// The write unit with its frame around `body`. Storage failures come back
// mapped (map_sqlite_error) once the busy retries are spent.
Result<ExecutionReceipt, CommerceError> run_governed_unit(const KernelRunContext& context,
                                                          const EnvelopeHeader& envelope, const CommandTraits& traits,
                                                          const RunJudgement& judgement, const CommandBody& body);

// The unstored receipt of an idempotency key bound to another request.
ExecutionReceipt idempotency_conflict_receipt(const EnvelopeHeader& envelope, const CommandTraits& traits);
// The unstored receipt of a command id that another command's receipt carries.
ExecutionReceipt command_id_conflict_receipt(const EnvelopeHeader& envelope, const CommandTraits& traits);
// The unstored receipt of an approval that another request has spent: the
// run's decision with "policy.approval_already_used" added, so not allowed.
ExecutionReceipt approval_already_used_receipt(const EnvelopeHeader& envelope, const CommandTraits& traits,
                                               const RunJudgement& judgement);

// Error-code mapping of domain refusals: the error's kind decides, else
// `default_code`.
std::string commerce_error_code(const CommerceError& error, std::string_view default_code);

}  // namespace kestrune::kernel
