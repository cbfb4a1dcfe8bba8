// What the eight escrow and dispute commands share: their run from the
// kernel contract through the judgement to the write unit, the scope every load and insert is bound to, the replay
// reader of escrow receipts and the failure of a lost guarded update.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kAggregateA2AEscrow = "a2a_escrow";
inline constexpr std::string_view kAggregateA2ADispute = "a2a_dispute";
inline constexpr std::string_view kAggregateA2ADisputeEvidence = "a2a_dispute_evidence";

inline constexpr std::string_view kEscrowValidationFailed = "commerce.a2a.escrow.validation_failed";
inline constexpr std::string_view kEscrowIdRequired = "escrow_id is required";
inline constexpr std::string_view kNoAggregateVersion = "A2A escrows do not expose an aggregate version";

// The tenant and store a command acts in.
struct A2AScope {
  std::string tenant_id;
  std::string store_id;
};

// The principal's tenant and the envelope's store, or none when either is
// absent or blank. A policy may waive requires_tenant or requires_store, but
// an empty scope would be one shared by every caller that omits it, so the
// commands refuse it rather than store it.
std::optional<A2AScope> a2a_scope(const EnvelopeHeader& envelope);

// The stored refusal of a command without a complete scope.
Result<ExecutionReceipt, storage::SqliteAccessError> reject_missing_scope(GovernedApply& apply);

// Request hash, instant and policy decision, then the first rejection: the
// command type, the shared checks (deadline, policy; for creating commands
// the expected version) and `validate`, which is given the command's instant.
using A2AValidation = std::function<std::optional<KernelRejection>(const Instant& now)>;
RunJudgement judge_a2a_command(const KernelRunContext& context, const EnvelopeHeader& envelope,
                               std::string_view command_type, const json::Value& payload_json, bool creates,
                               const A2AValidation& validate);

// The run of one command: the kernel contract, then the judgement (the
// payload's semantic form is built only once the contract holds), then the
// governed write unit whose body is given the judgement (its instant and
// request hash).
using A2ACommandBody =
    std::function<Result<ExecutionReceipt, storage::SqliteAccessError>(GovernedApply&, const RunJudgement&)>;
Result<ExecutionReceipt, CommerceError> run_a2a_command(const KernelRunContext& context,
                                                        const EnvelopeHeader& envelope, std::string_view command_type,
                                                        const CommandTraits& traits, bool creates,
                                                        const std::function<json::Value()>& semantic_json,
                                                        const A2AValidation& validate, const A2ACommandBody& body);

// The checks every command on an existing record starts with: a blank first
// id, then any expected version.
std::optional<KernelRejection> record_id_rejection(const EnvelopeHeader& envelope, std::string_view record_id);

// Reads the escrow result of a stored receipt back (replay).
const ResultReader& a2a_escrow_result_reader();

// The failure of a guarded escrow UPDATE that changed no row.
storage::SqliteAccessError escrow_modified_concurrently();

// Column text of an instant ("+00:00") and of an optional one.
std::string column_instant(const Instant& at);

}  // namespace kestrune::kernel
