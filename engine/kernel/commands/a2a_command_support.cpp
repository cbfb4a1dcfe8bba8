// The shared steps of the escrow and dispute commands.
#include "engine/kernel/commands/a2a_command_support.hpp"

#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::kernel {

// Takes an escrow or dispute command through a fixed sequence of contract check, judgement and
// governed write unit. A failed contract returns at once, while a rejection found by
// judge_a2a_command travels inside the judgement into run_governed_unit, together with the body to
// apply. The other helpers serve those validators and bodies: they bind a command to its tenant
// and store, check record ids, read receipts back and name the failure of a lost update.
std::optional<A2AScope> a2a_scope(const EnvelopeHeader& envelope) {
  const auto& tenant = envelope.principal.tenant_id;
  const auto& store = envelope.store_id;
  if (!tenant || !store || is_blank(*tenant) || is_blank(*store)) return std::nullopt;
  return A2AScope{*tenant, *store};
}

Result<ExecutionReceipt, storage::SqliteAccessError> reject_missing_scope(GovernedApply& apply) {
  return apply.reject(std::string(kEscrowValidationFailed), "command scope requires tenant_id and store_id");
}

RunJudgement judge_a2a_command(const KernelRunContext& context, const EnvelopeHeader& envelope,
                               std::string_view command_type, const json::Value& payload_json, bool creates,
                               const A2AValidation& validate) {
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  // A wrong command type skips the shared checks and the command's own validation, so the mismatch
  // is the rejection reported.
  if (envelope.command_type != command_type)
    judgement.rejection =
        KernelRejection{"kernel.command_type_mismatch", "expected " + std::string(command_type) + " command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, creates, [&]() -> std::optional<KernelRejection> {
      // An empty std::function throws when called, so a command without checks of its own may pass
      // none.
      if (!validate) return std::nullopt;
      return validate(judgement.started_at);
    });
  return judgement;
}

Result<ExecutionReceipt, CommerceError> run_a2a_command(const KernelRunContext& context,
                                                        const EnvelopeHeader& envelope, std::string_view command_type,
                                                        const CommandTraits& traits, bool creates,
                                                        const std::function<json::Value()>& semantic_json,
                                                        const A2AValidation& validate, const A2ACommandBody& body) {
  KR_TRY(check_kernel_contract(envelope));
  // Kept in a local so that the body works with the same instant and request hash that the run
  // itself is given.
  const RunJudgement judgement =
      judge_a2a_command(context, envelope, command_type, semantic_json(), creates, validate);
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return body(apply, judgement); });
}

std::optional<KernelRejection> record_id_rejection(const EnvelopeHeader& envelope, std::string_view record_id) {
  if (is_blank(record_id)) return KernelRejection{std::string(kEscrowValidationFailed), std::string(kEscrowIdRequired)};
  // Refused rather than ignored: a caller who sends a version expects it to be compared, and there
  // is none to compare it with.
  if (envelope.expected_version)
    return KernelRejection{"kernel.expected_version_not_applicable", std::string(kNoAggregateVersion)};
  return std::nullopt;
}

const ResultReader& a2a_escrow_result_reader() {
  // Goes through the typed escrow and back to JSON, so a stored result that does not decode is an
  // error instead of being passed on.
  static const ResultReader reader = [](const json::Decoder& dec,
                                        const json::Value& v) -> Result<json::Value, json::JsonError> {
    a2a::A2AEscrow escrow;
    KR_TRY(a2a::read_a2a_escrow(dec, v, escrow));
    return a2a::a2a_escrow_json(escrow);
  };
  return reader;
}

storage::SqliteAccessError escrow_modified_concurrently() {
  // The bodies return storage errors, so the conflict is boxed into one to pass through them.
  return storage::SqliteAccessError::boxed(CommerceError::conflict("A2A escrow was modified concurrently"));
}

std::string column_instant(const Instant& at) { return at.to_rfc3339(); }

}  // namespace kestrune::kernel
