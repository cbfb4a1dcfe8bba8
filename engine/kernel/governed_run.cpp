// The governed run's frame: contract checks, judgement, the retried write
// unit with receipt lookup, replay and conflict, and the receipt steps.
#include "engine/kernel/governed_run.hpp"

#include <optional>
#include <string>
#include <utility>

#include "engine/core/error_fields.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/kernel/approval_uses.hpp"
#include "engine/kernel/outbox_stamp.hpp"
#include "engine/kernel/receipt_store.hpp"
#include "engine/kernel/request_hash.hpp"

namespace kestrune::kernel {

namespace {

using storage::SqliteAccessError;

// Runs one command body inside a write unit so that a repeated request gets its first receipt back
// instead of acting twice. A command is first judged outside the unit by judge_command, with
// shared_rejection supplying the refusals common to all commands; run_governed_unit then looks up
// the key, checks the command id and the approval, and hands a GovernedApply to the body. The body
// ends through reject, previewed or succeeded, which store the receipt. Conflicts over a key, a
// command id or an approval are answered without storing anything.
constexpr std::string_view kConflictCode = "kernel.idempotency_conflict";
// Command bodies pass this code to GovernedApply::reject, which recognises it and sets the
// matching retry advice.
constexpr std::string_view kVersionConflictCode = "kernel.version_conflict";
constexpr std::string_view kConflictMessage = "idempotency key is already bound to a different semantic request";
constexpr std::string_view kCommandIdConflictCode = "kernel.command_id_conflict";
constexpr std::string_view kCommandIdConflictMessage = "command id is already bound to another command";
// Serves twice on the same receipt: as its error code and as an extra reason code in the policy
// decision.
constexpr std::string_view kApprovalUsedCode = "policy.approval_already_used";

CommerceError missing(std::string_view field) {
  return CommerceError::validation_error("kernel command is missing " + std::string(field));
}

// Fills what every receipt has in common. Start and completion are the same instant here;
// succeeded later moves the start back to the time of judgement. Policy, aggregate id and audit
// hash are left for the caller to set.
ExecutionReceipt receipt_frame(const EnvelopeHeader& envelope, const CommandTraits& traits, ExecutionStatus status) {
  ExecutionReceipt r;
  r.contract_version = std::string(kContractVersion);
  r.receipt_id = Uuid::new_v4();
  r.command_id = envelope.command_id;
  r.idempotency_key = envelope.idempotency_key;
  r.command_type = envelope.command_type;
  r.status = status;
  r.aggregate_type = std::string(traits.aggregate_type);
  r.started_at = Instant::now();
  r.completed_at = r.started_at;
  return r;
}

// A rejection answered but not stored: the key stays free for the principal
// and the audit chain records nothing.
ExecutionReceipt unstored_rejection(const EnvelopeHeader& envelope, const CommandTraits& traits,
                                    std::string_view code, std::string message) {
  ExecutionReceipt r = receipt_frame(envelope, traits, ExecutionStatus::Rejected);
  r.error_code = std::string(code);
  r.error_message = std::move(message);
  return r;
}

// Whether the approval's use is this very request: the same principal's
// replay of it is answered from its receipt, never refused.
bool same_request(const KernelApprovalUse& use, const EnvelopeHeader& envelope, std::string_view scope,
                  const RunJudgement& judgement) {
  // All four must agree. Optional store ids compare equal when both are absent, but a use recorded
  // for a store does not match a request that names none.
  return use.idempotency_key == envelope.idempotency_key && use.idempotency_scope == scope &&
         use.store_id == envelope.store_id && use.request_hash == judgement.request_hash;
}

// The stored receipt read back, or the reader's failure as a conversion
// failure of the storage layer (not busy, so not retried).
Result<ExecutionReceipt, SqliteAccessError> read_stored(const StoredKernelReceipt& stored, const CommandTraits& traits) {
  // The receipt was stored as JSON, so its result can be typed only with the reader that this
  // command's traits supply.
  const json::Decoder dec(json::DecodeSource::Value);
  ExecutionReceipt receipt;
  auto status = read_receipt(dec, stored.receipt, traits.read_result, receipt);
  if (!status.ok())
    return Err(SqliteAccessError::value_conversion(6, storage::SqlValueType::Text, status.error().message()));
  return receipt;
}

}  // namespace

// Reports the first failure only, with the version ahead of the rest: an envelope of another
// version is refused as such even if its ids are missing too. run_governed_unit does not repeat
// these checks, so they belong before it.
Status<CommerceError> check_kernel_contract(const EnvelopeHeader& e) {
  if (e.contract_version != kContractVersion)
    return Err(CommerceError::validation_error("unsupported kernel contract version: " + e.contract_version));
  if (e.command_id.is_nil()) return Err(missing("command_id"));
  if (is_blank(e.command_type)) return Err(missing("command_type"));
  if (is_blank(e.idempotency_key)) return Err(missing("idempotency_key"));
  if (is_blank(e.principal.id)) return Err(missing("principal.id"));
  return Unit{};
}

RunJudgement judge_command(const KernelRunContext& context, const EnvelopeHeader& envelope,
                           const json::Value& hashed_payload, const json::Value& authority_payload) {
  // The rejection is not filled in here; the caller sets it, for instance from shared_rejection.
  // The two payload arguments serve different ends: one goes into the request hash, the other to
  // the policy.
  RunJudgement judgement;
  judgement.request_hash = request_hash(envelope, hashed_payload);
  // One clock reading serves the policy, the deadline test and the start time of a successful
  // receipt, so these cannot disagree about when the command began, even when the write unit is
  // retried later.
  judgement.started_at = Instant::now();
  judgement.decision = evaluate_kernel_policy(context.policy, envelope, authority_payload, judgement.started_at);
  // The id stays empty when there is no approval to spend, which switches off both the reuse check
  // in the unit and the record of use after success.
  if (const ApprovalEvidence* approval = approval_to_spend(context.policy, envelope))
    judgement.approval_id = approval->approval_id;
  return judgement;
}

// The order fixes which refusal is reported when several apply: deadline, policy, expected
// version, then the command's own validation. A late command that the policy also denies is thus
// reported as late.
std::optional<KernelRejection> shared_rejection(const EnvelopeHeader& envelope, const RunJudgement& judgement,
                                                bool creates_aggregate,
                                                const std::function<std::optional<KernelRejection>()>& validate) {
  // The deadline itself is already too late: a deadline of 12:00:00 refuses a command judged at
  // exactly 12:00:00. An absent deadline sets no limit.
  if (envelope.deadline && judgement.started_at >= *envelope.deadline)
    return KernelRejection{"kernel.deadline_exceeded", "command deadline elapsed before execution"};
  if (judgement.decision && !judgement.decision->allowed) {
    std::string message = "policy denied command: ";
    const auto& codes = judgement.decision->reason_codes;
    // Joins the codes without a trailing separator: the codes x and y give "policy denied command:
    // x, y", and an empty list leaves just the prefix.
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) message += ", ";
      message += codes[i];
    }
    return KernelRejection{"kernel.policy_denied", std::move(message)};
  }
  // Presence is tested, not the number, so an expected version of 0 is refused for a create
  // command as well.
  if (creates_aggregate && envelope.expected_version)
    return KernelRejection{"kernel.expected_version_not_applicable",
                           "create commands cannot carry an expected aggregate version"};
  // An empty std::function means the command has no rules of its own; calling it would throw,
  // hence the test.
  return validate ? validate() : std::nullopt;
}

ExecutionReceipt idempotency_conflict_receipt(const EnvelopeHeader& envelope, const CommandTraits& traits) {
  return unstored_rejection(envelope, traits, kConflictCode, std::string(kConflictMessage));
}

ExecutionReceipt command_id_conflict_receipt(const EnvelopeHeader& envelope, const CommandTraits& traits) {
  return unstored_rejection(envelope, traits, kCommandIdConflictCode, std::string(kCommandIdConflictMessage));
}

// Shows the policy decision as denied although the policy itself had allowed the command. The
// change is made on the receipt's copy, so the judgement stays as it was for a further attempt of
// the unit.
ExecutionReceipt approval_already_used_receipt(const EnvelopeHeader& envelope, const CommandTraits& traits,
                                               const RunJudgement& judgement) {
  const std::string approval_id = judgement.approval_id.value_or(std::string());
  ExecutionReceipt r = unstored_rejection(envelope, traits, kApprovalUsedCode,
                                          "approval " + approval_id + " was already used by another command");
  r.policy = judgement.decision;
  if (r.policy) {
    r.policy->reason_codes.emplace_back(kApprovalUsedCode);
    r.policy->allowed = false;
  }
  return r;
}

// Takes over an aggregate id the body has set so far; the finishing methods replace it only when
// they have one of their own.
ExecutionReceipt GovernedApply::base(ExecutionStatus status) const {
  ExecutionReceipt r = receipt_frame(envelope_, traits_, status);
  r.policy = judgement_.decision;
  r.aggregate_id = aggregate_id_;
  return r;
}

Result<ExecutionReceipt, SqliteAccessError> GovernedApply::persist(ExecutionReceipt receipt) {
  KernelReceiptColumns columns{receipt.command_id,
                               receipt.idempotency_key,
                               receipt.command_type,
                               receipt.contract_version,
                               judgement_.request_hash,
                               std::string(execution_status_name(receipt.status)),
                               receipt.started_at,
                               receipt.completed_at,
                               scope_};
  // The JSON is built before the audit hash exists. The hash comes back from the store call and is
  // then set on the receipt that is returned, so callers must go on with that receipt, as
  // succeeded does.
  KR_ASSIGN(receipt.audit_hash, persist_kernel_receipt(connection_, receipt_json(receipt), columns));
  return receipt;
}

// Unlike the conflict receipts above, this refusal is stored and so binds the key: the same
// request sent again gets this receipt back without the body being run.
Result<ExecutionReceipt, SqliteAccessError> GovernedApply::reject(std::string error_code, std::string error_message,
                                                                  std::optional<std::int32_t> version_before,
                                                                  std::optional<std::string> aggregate_id) {
  ExecutionReceipt r = base(ExecutionStatus::Rejected);
  // Has to come before the next line, which moves error_code away.
  if (error_code == kVersionConflictCode) r.retry = RetryDisposition::AfterConflict;
  r.error_code = std::move(error_code);
  r.error_message = std::move(error_message);
  r.version_before = version_before;
  // A body that named its aggregate earlier keeps it unless the call names one.
  if (aggregate_id) r.aggregate_id = std::move(aggregate_id);
  return persist(std::move(r));
}

// Stores the receipt but spends no approval and lists no events. A later apply with the same key
// and request hash runs the command and takes this receipt's place.
Result<ExecutionReceipt, SqliteAccessError> GovernedApply::previewed(std::optional<json::Value> result,
                                                                     std::optional<std::int32_t> version_before,
                                                                     std::optional<std::int32_t> version_after,
                                                                     std::optional<std::string> aggregate_id) {
  ExecutionReceipt r = base(ExecutionStatus::Previewed);
  r.result = std::move(result);
  if (aggregate_id) r.aggregate_id = std::move(aggregate_id);
  r.version_before = version_before;
  r.version_after = version_after;
  return persist(std::move(r));
}

// For outbox rows that other code inserted during the command. The row is stamped on every call,
// but its id is listed once, so adopting the same row twice does not repeat it in the receipt.
Status<SqliteAccessError> GovernedApply::adopt_outbox(const Uuid& row_id) {
  KR_TRY(stamp_kernel_outbox_row(connection_, row_id, envelope_.command_metadata(), envelope_.idempotency_key));
  for (const Uuid& id : event_ids_)
    if (id == row_id) return Unit{};
  event_ids_.push_back(row_id);
  return Unit{};
}

// Shorthand for events about the command's own aggregate type; the longer form is for events about
// another kind of aggregate.
Result<Uuid, SqliteAccessError> GovernedApply::write_outbox(std::string_view event_type, std::string aggregate_id,
                                                            json::Value payload) {
  return write_outbox(event_type, traits_.aggregate_type, std::move(aggregate_id), std::move(payload));
}

Result<Uuid, SqliteAccessError> GovernedApply::write_outbox(std::string_view event_type,
                                                            std::string_view aggregate_type, std::string aggregate_id,
                                                            json::Value payload) {
  events::KernelOutboxEvent row = events::KernelOutboxEvent::make(event_type, aggregate_type, std::move(aggregate_id),
                                                  std::move(payload), envelope_.idempotency_key);
  // The command's identity goes onto the row before the insert, so rows written this way need no
  // adopt_outbox afterwards.
  set_command_metadata(row, envelope_.command_metadata());
  KR_ASSIGN(Uuid id, events::insert_kernel_outbox_event(connection_, row));
  // Reached only after a successful insert, so the list never names a row that failed to be
  // written.
  event_ids_.push_back(id);
  return id;
}

Result<bool, SqliteAccessError> GovernedApply::key_written_by_other_principal(
    std::span<const std::string_view> command_types) {
  return kernel_key_written_in_other_scope(connection_, envelope_.idempotency_key, scope_, command_types);
}

Result<ExecutionReceipt, SqliteAccessError> GovernedApply::succeeded(json::Value result, std::string aggregate_id,
                                                                     std::optional<std::int32_t> version_before,
                                                                     std::optional<std::int32_t> version_after) {
  ExecutionReceipt r = base(ExecutionStatus::Succeeded);
  // The start is when the command was judged, the completion when this method built the receipt,
  // so the span covers the body's work and any earlier attempts of the unit.
  r.started_at = judgement_.started_at;
  r.retry = RetryDisposition::SameKey;
  r.result = std::move(result);
  r.aggregate_id = std::move(aggregate_id);
  r.version_before = version_before;
  r.version_after = version_after;
  // The list is copied now: an event written after this call would be missing from the receipt, so
  // the body has to write or adopt its events first.
  r.event_ids = event_ids_;
  // Stored before the approval use, which needs the command and receipt ids and the completion
  // time of this very receipt.
  KR_ASSIGN(ExecutionReceipt stored, persist(std::move(r)));
  // Previews and rejections never come here, so they leave the approval free. The scope is
  // computed afresh from the principal instead of taken from scope_, which may hold the scope of
  // an older preview; run_governed_unit compares uses against the principal's scope. If recording
  // fails, the unit fails instead of reporting success.
  if (judgement_.approval_id) {
    // The approval is spent by the act it authorised, in the unit that stores the act's receipt.
    KernelApprovalUse use{*judgement_.approval_id,
                          stored.command_id,
                          stored.command_type,
                          stored.idempotency_key,
                          kernel_idempotency_scope(envelope_.principal.tenant_id, envelope_.principal.id),
                          envelope_.store_id,
                          judgement_.request_hash,
                          stored.receipt_id.to_string(),
                          stored.completed_at};
    KR_TRY(record_kernel_approval_use(connection_, use));
  }
  return stored;
}

Result<ExecutionReceipt, CommerceError> run_governed_unit(const KernelRunContext& context,
                                                          const EnvelopeHeader& envelope, const CommandTraits& traits,
                                                          const RunJudgement& judgement, const CommandBody& body) {
  // The key belongs to the principal that sends it: a receipt another
  // principal or tenant stored under the same text is not this command's.
  const std::string scope = kernel_idempotency_scope(envelope.principal.tenant_id, envelope.principal.id);
  // May run more than once, so everything an attempt changes is created inside it, and the
  // captured judgement and scope are only read. Each attempt gets a new GovernedApply with its own
  // event list, and a body must likewise bear being run again.
  auto unit = [&](storage::Connection& connection) -> Result<ExecutionReceipt, SqliteAccessError> {
    KR_ASSIGN(std::optional<StoredKernelReceipt> stored,
              find_kernel_receipt_by_idempotency_key(connection, envelope.idempotency_key, scope));
    // A copy, because it is moved into GovernedApply below while scope is still needed for the
    // approval check and for further attempts.
    std::optional<std::string> store_in = scope;
    if (stored) {
      // Compared before anything is replayed: the same key with different content must not be
      // answered with another request's receipt.
      if (stored->request_hash != judgement.request_hash) return idempotency_conflict_receipt(envelope, traits);
      KR_ASSIGN(ExecutionReceipt replay, read_stored(*stored, traits));
      // Only an apply over a stored preview goes on. A preview over a preview, any request over a
      // stored success and any over a stored rejection get the old receipt. As this comes before
      // the judgement's rejection is looked at, a retry that arrives after its deadline still
      // receives the first outcome.
      const bool superseded_preview =
          replay.status == ExecutionStatus::Previewed && envelope.mode == ExecutionMode::Apply;
      if (!superseded_preview) return replay;
      // The apply takes the preview's place, an older file's unscoped one too.
      store_in = stored->idempotency_scope;
    }
    // Storing under another key a command id that a receipt already carries
    // would give one id to two commands (and break the id's uniqueness).
    KR_ASSIGN(bool id_taken, kernel_command_id_used_elsewhere(connection, envelope.command_id,
                                                              envelope.idempotency_key, store_in));
    if (id_taken) return command_id_conflict_receipt(envelope, traits);
    GovernedApply apply(connection, envelope, traits, judgement, std::move(store_in));
    // Comes ahead of the approval check, so a command refused for its deadline, policy or rules is
    // stored with that reason, even if its approval has been used as well.
    if (judgement.rejection)
      return apply.reject(judgement.rejection->error_code, judgement.rejection->error_message);
    if (judgement.approval_id) {
      // The lookup runs in the same unit in which succeeded records the use. An earlier use stops
      // the command unless it belongs to this same request.
      KR_ASSIGN(std::optional<KernelApprovalUse> use, find_kernel_approval_use(connection, *judgement.approval_id));
      if (use && !same_request(*use, envelope, scope, judgement))
        return approval_already_used_receipt(envelope, traits, judgement);
    }
    // The receipt is passed on as the body returns it; nothing is stored here, so the body must
    // finish through one of the methods of GovernedApply that persist. The body also decides
    // between preview and apply, since the mode is not examined for it here.
    return body(apply);
  };
  return storage::run_write_unit(context.pool, unit, context.retry_pause);
}

// Maps domain failures to stable receipt codes. Kinds without a code of their own take the
// caller's default, so each command can name its general failure itself.
std::string commerce_error_code(const CommerceError& error, std::string_view default_code) {
  using Kind = CommerceError::Kind;
  switch (error.kind()) {
    case Kind::InsufficientStock: return "commerce.inventory.insufficient_available";
    case Kind::ReservationExpired: return "commerce.reservation_expired";
    case Kind::RefundExceedsCaptured: return "commerce.refund.exceeds_captured";
    case Kind::CaptureExceedsOrderTotal: return "commerce.capture.exceeds_order_total";
    case Kind::ReturnOrderNotShipped: return "commerce.return.order_not_shipped";
    case Kind::ReturnExceedsReturnable: return "commerce.return.exceeds_shipped";
    case Kind::JournalEntryUnbalanced: return "commerce.ledger.entry_unbalanced";
    case Kind::JournalLineNotSingleSided: return "commerce.ledger.line_not_single_sided";
    case Kind::MoneyScaleExceedsCurrency: return "commerce.money.scale_exceeds_currency";
    // An inventory error arrives wrapped, so its inner kind decides. A wrapped stock shortage gets
    // the same code as the direct InsufficientStock kind above; other inner kinds leave the switch
    // and take the default code.
    case Kind::Inventory: {
      const auto* inventory = commerce_error::get_if<commerce_error::Inventory>(error);
      if (inventory && inventory->error.kind() == InventoryError::Kind::InsufficientStock)
        return "commerce.inventory.insufficient_available";
      break;
    }
    default: break;
  }
  return std::string(default_code);
}

}  // namespace kestrune::kernel
