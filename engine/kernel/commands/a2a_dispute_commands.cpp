// The dispute commands: payload forms and apply bodies.
#include "engine/kernel/commands/a2a_dispute_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/core/party_address.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/kernel/canonical_text.hpp"
#include "engine/kernel/commands/a2a_command_support.hpp"
#include "engine/kernel/commands/a2a_dispute_forms.hpp"
#include "engine/domains/a2a/escrow_rows.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using a2a::A2ADispute;
using a2a::A2ADisputeEvidence;
using a2a::A2ADisputeStatus;
using a2a::A2AEscrow;
using a2a::A2AEscrowStatus;
using a2a::A2AResolutionType;
using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;

// Files disputes over escrows, takes evidence for them and settles or escalates them, each as a
// governed command. A run function hands run_a2a_command the payload's semantic form, a rejection
// check that needs no database, and an apply body. The apply bodies keep one order: scope, load,
// checks against the stored rows, the new record, the return for a preview, then SQL, outbox and
// receipt. Dispute and escrow rows are coupled: filing marks the escrow disputed and writes the
// dispute id into it, and resolving demands that link before it changes either.
constexpr std::size_t kMaxTitleBytes = 256;
constexpr std::size_t kMaxContentBytes = 1048576;
constexpr std::size_t kMaxNoteBytes = 2000;
constexpr std::string_view kDisputeNotFound = "commerce.a2a.dispute_not_found";
constexpr std::string_view kDisputeNotFoundMessage = "A2A dispute does not exist in the command scope";

// Metadata has no fixed form, so whatever JSON value is given is accepted unchanged.
Result<json::Value, JsonError> read_any(const Decoder&, const json::Value& v) { return v; }

Result<A2AResolutionType, JsonError> read_resolution_type(const Decoder& dec, const json::Value& v) {
  return a2a::read_a2a_resolution_type(dec, v);
}

// Keeps an absent instant absent, so the optional bind receives none rather than a made-up time.
std::optional<std::string> opt_column_instant(const std::optional<Instant>& at) {
  return at ? std::optional<std::string>(column_instant(*at)) : std::nullopt;
}

// Amounts go to their columns as decimal text, which keeps floating-point rounding out of them.
std::optional<std::string> opt_decimal_text(const std::optional<Decimal>& d) {
  return d ? std::optional<std::string>(d->to_string()) : std::nullopt;
}

// The principal acts for `address`: it is the principal's id, or its
// delegator's. Addresses are compared canonically, so "0xB0B0" and
// " 0xb0b0" are one party here as everywhere a party is checked.
bool controls(const KernelPrincipal& principal, std::string_view address) {
  return same_party_address(principal.id, address) ||
         (principal.delegated_by && same_party_address(*principal.delegated_by, address));
}

// The principal, or its delegator, could be taken for `address` by a reader.
bool passes_for(const KernelPrincipal& principal, std::string_view address) {
  // Looser than controls and used just to refuse: a near match is no proof that the principal is
  // that party.
  return may_be_same_party(principal.id, address) ||
         (principal.delegated_by && may_be_same_party(*principal.delegated_by, address));
}

// An escalated dispute takes no more evidence, although it can still be resolved (see resolvable).
bool evidence_open(A2ADisputeStatus status) {
  return status == A2ADisputeStatus::Filed || status == A2ADisputeStatus::EvidencePeriod ||
         status == A2ADisputeStatus::UnderReview;
}

// ---- file

Result<ExecutionReceipt, SqliteAccessError> apply_file(GovernedApply& apply, const FileA2ADispute& p,
                                                       const std::string& request_hash, const Instant& now) {
  const std::optional<A2AScope> scope = a2a_scope(apply.envelope());
  if (!scope) return reject_missing_scope(apply);
  // The load is bound to tenant and store, so an escrow of another tenant or store is reported
  // like one that does not exist.
  KR_ASSIGN(std::optional<A2AEscrow> escrow,
            a2a::load_a2a_escrow(apply.connection(), p.escrow_id, scope->tenant_id, scope->store_id));
  if (!escrow)
    return apply.reject("commerce.a2a.escrow_not_found", "A2A escrow does not exist in the command scope");
  // The guarded UPDATE below names the same two states. A second dispute over one escrow is
  // refused here, because the first filing left the escrow disputed.
  if (escrow->status != A2AEscrowStatus::Funded && escrow->status != A2AEscrowStatus::Active)
    return apply.reject("commerce.a2a.escrow_not_disputable",
                        "cannot file dispute for escrow in " +
                            std::string(a2a::a2a_escrow_status_text(escrow->status)) + " status",
                        std::nullopt, escrow->id);
  // The respondent is worked out, not asked for: it is the other party of the escrow. If the
  // seller files, the buyer's address is taken, and the reverse. A claimant matching neither side
  // ends the command, even when the principal does control that address.
  std::string respondent;
  if (same_party_address(p.claimant_address, escrow->buyer_address))
    respondent = escrow->seller_address;
  else if (same_party_address(p.claimant_address, escrow->seller_address))
    respondent = escrow->buyer_address;
  else
    return apply.reject("commerce.a2a.dispute.claimant_not_participant", "claimant must be the escrow buyer or seller",
                        std::nullopt, escrow->id);

  A2ADispute d;
  // Made from the request hash, so the id is tied to the request instead of being drawn at random
  // here.
  d.id = a2a_dispute_id(request_hash);
  d.tenant_id = scope->tenant_id;
  d.store_id = scope->store_id;
  d.status = A2ADisputeStatus::Filed;
  d.escrow_id = escrow->id;
  d.quote_id = escrow->quote_id;
  d.claimant_address = p.claimant_address;
  d.respondent_address = std::move(respondent);
  // Trimmed for storage. The request hash has been computed by now from the payload's own text, so
  // trimming does not affect it.
  d.reason = std::string(trim_unicode_whitespace(p.reason));
  d.category = std::string(trim_unicode_whitespace(p.category));
  // Amount and asset are copied from the escrow, not taken from the payload. The amount copied
  // here is the one a later split has to add up to.
  d.amount = escrow->amount_decimal;
  d.asset = escrow->asset;
  d.evidence_deadline = p.evidence_deadline;
  d.review_deadline = p.review_deadline;
  d.metadata = p.metadata;
  d.created_at = now;
  d.updated_at = now;
  // A preview leaves before the first write but after the checks above, so it shows the complete
  // record or the same refusal a real run would meet at this point.
  if (apply.preview()) return apply.previewed(a2a::a2a_dispute_json(d), std::nullopt, std::nullopt, d.id);

  storage::Connection& connection = apply.connection();
  const std::string now_text = column_instant(now);
  // The status is a literal in the SQL, so seventeen columns take sixteen parameters, and
  // parameter 4 is the escrow id rather than the status.
  KR_ASSIGN(storage::Statement insert,
            connection.prepare_cached(
                "INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, quote_id, claimant_address, "
                "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, review_deadline, "
                "metadata, created_at, updated_at) VALUES (?, ?, ?, 'filed', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  insert.bind_text(1, d.id)
      .bind_text(2, d.tenant_id)
      .bind_text(3, d.store_id)
      .bind_text(4, d.escrow_id)
      .bind_optional_text(5, d.quote_id)
      .bind_text(6, d.claimant_address)
      .bind_text(7, d.respondent_address)
      .bind_text(8, d.reason)
      .bind_text(9, d.category)
      .bind_text(10, d.amount.to_string())
      .bind_text(11, d.asset)
      .bind_text(12, column_instant(d.evidence_deadline))
      .bind_text(13, column_instant(d.review_deadline))
      .bind_optional_text(14, d.metadata ? std::optional<std::string>(to_compact_sorted(*d.metadata)) : std::nullopt)
      .bind_text(15, now_text)
      .bind_text(16, now_text);
  KR_TRY(insert.execute());
  // Freezes the escrow and stores the dispute id in it, the link apply_resolve later asks for. The
  // condition on status repeats the check made after the load, so the write itself cannot take an
  // escrow out of another state.
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached("UPDATE a2a_escrows SET status = 'disputed', disputed_at = ?, dispute_id = ?, "
                                      "updated_at = ? WHERE id = ? AND tenant_id = ? AND store_id = ? AND status IN "
                                      "('funded', 'active')"));
  update.bind_text(1, now_text)
      .bind_text(2, d.id)
      .bind_text(3, now_text)
      .bind_text(4, escrow->id)
      .bind_text(5, scope->tenant_id)
      .bind_text(6, scope->store_id);
  KR_ASSIGN(std::int64_t changed, update.execute());
  // No changed row means the escrow was no longer funded or active. This is an error and not a
  // rejection, because the dispute row is inserted already and must not remain without a frozen
  // escrow.
  if (changed == 0) return Err(escrow_modified_concurrently());

  // Carries the parties, category and amount; the free-text reason, the deadlines and the metadata
  // are left out.
  json::Value event = json::Value::object();
  event.add("dispute_id", text_json(d.id));
  event.add("escrow_id", text_json(d.escrow_id));
  event.add("claimant_address", text_json(d.claimant_address));
  event.add("respondent_address", text_json(d.respondent_address));
  event.add("category", text_json(d.category));
  event.add("amount_decimal", decimal_json(d.amount));
  event.add("asset", text_json(d.asset));
  event.add("status", text_json("filed"));
  KR_TRY(apply.write_outbox("a2a.dispute_filed.v1", d.id, std::move(event)));
  return apply.succeeded(a2a::a2a_dispute_json(d), d.id, std::nullopt, std::nullopt);
}

// Holds the checks that need nothing but envelope, payload and instant. The first one that fails
// is reported, so their order decides what a caller with several mistakes sees. Whether the
// claimant is a party to the escrow needs the stored row and is left to apply_file.
std::optional<KernelRejection> file_rejection(const EnvelopeHeader& envelope, const FileA2ADispute& p,
                                              const Instant& now) {
  if (auto rejection = record_id_rejection(envelope, p.escrow_id)) return rejection;
  if (is_blank(p.reason) || is_blank(p.category) || is_blank(p.claimant_address))
    return KernelRejection{"commerce.a2a.dispute.validation_failed",
                           "claimant_address, reason, and category are required"};
  if (!is_well_formed_party_address(p.claimant_address))
    return KernelRejection{"commerce.a2a.dispute.validation_failed", "claimant_address is not a valid address"};
  // Equal instants are refused in both comparisons. At 12:00, an evidence deadline of 12:00 fails;
  // 13:00 with a review deadline of 13:00 fails too, while 13:00 with 13:01 passes.
  if (p.evidence_deadline <= now || p.review_deadline <= p.evidence_deadline)
    return KernelRejection{"commerce.a2a.dispute.invalid_deadlines",
                           "evidence_deadline must be in the future and precede review_deadline"};
  // Keeps a principal from filing in another party's name. The participant check in apply_file is
  // needed as well, since controlling an address does not make it part of this escrow.
  if (!controls(envelope.principal, p.claimant_address))
    return KernelRejection{"kernel.actor_mismatch", "principal or delegator must control the claimant address"};
  return std::nullopt;
}

// ---- evidence

Result<ExecutionReceipt, SqliteAccessError> apply_evidence(GovernedApply& apply, const SubmitA2ADisputeEvidence& p,
                                                           const std::string& request_hash, const Instant& now) {
  const std::optional<A2AScope> scope = a2a_scope(apply.envelope());
  if (!scope) return reject_missing_scope(apply);
  KR_ASSIGN(std::optional<A2ADispute> dispute,
            a2a::load_a2a_dispute(apply.connection(), p.dispute_id, scope->tenant_id, scope->store_id));
  // Evidence and resolve commands share this code and message. The load is scoped, so a dispute
  // under another tenant or store gives the same answer.
  if (!dispute) return apply.reject(std::string(kDisputeNotFound), std::string(kDisputeNotFoundMessage));
  // An open status is not enough, because the dispute may still be marked filed after its
  // deadline. The comparison is strict: evidence stamped exactly at the deadline is still taken.
  if (!evidence_open(dispute->status) || now > dispute->evidence_deadline)
    return apply.reject("commerce.a2a.dispute.evidence_closed", "evidence is closed for this dispute", std::nullopt,
                        dispute->id);
  // evidence_rejection ties the submitter's address to the principal; this ties it to the dispute.
  // Both are needed to show that a participant is speaking.
  if (!same_party_address(p.submitted_by, dispute->claimant_address) &&
      !same_party_address(p.submitted_by, dispute->respondent_address))
    return apply.reject("commerce.a2a.dispute.submitter_not_participant",
                        "evidence submitter must be a dispute participant", std::nullopt, dispute->id);

  A2ADisputeEvidence e;
  e.id = a2a_evidence_id(request_hash);
  e.tenant_id = scope->tenant_id;
  e.store_id = scope->store_id;
  e.dispute_id = dispute->id;
  e.submitted_by = p.submitted_by;
  e.evidence_type = std::string(trim_unicode_whitespace(p.evidence_type));
  e.title = std::string(trim_unicode_whitespace(p.title));
  e.description = p.description;
  e.content = p.content;
  // Hashes the content exactly as it is stored, untrimmed, unlike type and title. The result is
  // the 7-character prefix and 64 hexadecimal digits, 71 characters in all.
  e.content_hash = "sha256:" + sha256_hex(p.content);
  e.created_at = now;
  // The content hash is set before this point, so a preview shows it too, and neither the evidence
  // nor the dispute row is touched.
  if (apply.preview()) return apply.previewed(a2a::a2a_dispute_evidence_json(e), std::nullopt, std::nullopt, e.id);

  storage::Connection& connection = apply.connection();
  const std::string now_text = column_instant(now);
  KR_ASSIGN(storage::Statement insert,
            connection.prepare_cached("INSERT INTO a2a_dispute_evidence (id, tenant_id, store_id, dispute_id, "
                                      "submitted_by, evidence_type, title, description, content, content_hash, "
                                      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  insert.bind_text(1, e.id)
      .bind_text(2, e.tenant_id)
      .bind_text(3, e.store_id)
      .bind_text(4, e.dispute_id)
      .bind_text(5, e.submitted_by)
      .bind_text(6, e.evidence_type)
      .bind_text(7, e.title)
      .bind_optional_text(8, e.description)
      .bind_text(9, e.content)
      .bind_text(10, e.content_hash)
      .bind_text(11, now_text);
  KR_TRY(insert.execute());
  // The first evidence moves a filed dispute to evidence_period. A dispute already in
  // evidence_period or under_review keeps its status, so late evidence does not set a review back;
  // updated_at moves in either case.
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached("UPDATE a2a_disputes SET status = CASE WHEN status = 'filed' THEN "
                                      "'evidence_period' ELSE status END, updated_at = ? WHERE id = ? AND "
                                      "tenant_id = ? AND store_id = ?"));
  update.bind_text(1, now_text).bind_text(2, dispute->id).bind_text(3, scope->tenant_id).bind_text(4, scope->store_id);
  KR_TRY(update.execute());

  // The content itself, which may be as large as 1 MiB, stays out of the event; its hash lets a
  // consumer check a copy obtained elsewhere.
  json::Value event = json::Value::object();
  event.add("dispute_id", text_json(dispute->id));
  event.add("evidence_id", text_json(e.id));
  event.add("submitted_by", text_json(e.submitted_by));
  event.add("evidence_type", text_json(e.evidence_type));
  event.add("title", text_json(e.title));
  event.add("content_hash", text_json(e.content_hash));
  // The aggregate is named here because the event concerns the dispute, while evidence_traits
  // names the evidence as its aggregate.
  KR_TRY(apply.write_outbox("a2a.dispute_evidence_submitted.v1", kAggregateA2ADispute, dispute->id,
                            std::move(event)));
  return apply.succeeded(a2a::a2a_dispute_evidence_json(e), dispute->id, std::nullopt, std::nullopt);
}

std::optional<KernelRejection> evidence_rejection(const EnvelopeHeader& envelope, const SubmitA2ADisputeEvidence& p) {
  if (auto rejection = record_id_rejection(envelope, p.dispute_id)) return rejection;
  // Content is tested for being empty, not blank: content made of spaces alone passes, whereas a
  // title of spaces is refused.
  if (is_blank(p.submitted_by) || is_blank(p.evidence_type) || is_blank(p.title) || p.content.empty())
    return KernelRejection{"commerce.a2a.dispute.evidence.validation_failed",
                           "submitted_by, evidence_type, title, and content are required"};
  if (!is_well_formed_party_address(p.submitted_by))
    return KernelRejection{"commerce.a2a.dispute.evidence.validation_failed", "submitted_by is not a valid address"};
  // Sizes are bytes, not characters: a title of 128 two-byte UTF-8 characters just fits, and one
  // more is refused. The title is measured before trimming, so outer blanks count.
  if (p.title.size() > kMaxTitleBytes || p.content.size() > kMaxContentBytes)
    return KernelRejection{"commerce.a2a.dispute.evidence.too_large",
                           "evidence title is limited to 256 bytes and content to 1 MiB"};
  if (!controls(envelope.principal, p.submitted_by))
    return KernelRejection{"kernel.actor_mismatch", "principal or delegator must control the evidence submitter address"};
  return std::nullopt;
}

// ---- resolve

bool resolvable(A2ADisputeStatus status) {
  // Escalation is not an end state: an escalated dispute can be resolved later, or escalated
  // again. The list of states in the dispute UPDATE of apply_resolve has to agree with this test.
  return status != A2ADisputeStatus::Resolved && status != A2ADisputeStatus::Cancelled;
}

// Both allocations at least zero and adding up to the amount exactly; a sum
// beyond the decimal's range does not balance. A sum that needs more digits
// than a decimal holds comes back rounded, at a coarser scale than the finer
// operand: 120 + 0.0000000000000000000000000001 rounds to 120, and would
// hand out more than the escrow holds, so such a sum never balances.
bool balances(const Decimal& buyer, const Decimal& seller, const Decimal& amount) {
  // Tested before the sum, because a negative share can still add up: -10 and 110 make 100, yet
  // would give one side more than the escrow holds.
  if (buyer.is_negative() || seller.is_negative()) return false;
  auto sum = buyer.checked_add(seller);
  // The range check comes first, as a failed addition has no value whose scale could be read.
  // Shares of 30.25 and 69.75 stay at two places and go on to the comparison with the amount.
  if (!sum.ok() || sum.value().scale() != std::max(buyer.scale(), seller.scale())) return false;
  return sum.value() == amount;
}

Result<ExecutionReceipt, SqliteAccessError> apply_resolve(GovernedApply& apply, const ResolveA2ADispute& p,
                                                          const Instant& now) {
  const std::optional<A2AScope> scope = a2a_scope(apply.envelope());
  if (!scope) return reject_missing_scope(apply);
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<A2ADispute> loaded,
            a2a::load_a2a_dispute(connection, p.dispute_id, scope->tenant_id, scope->store_id));
  if (!loaded) return apply.reject(std::string(kDisputeNotFound), std::string(kDisputeNotFoundMessage));
  A2ADispute d = std::move(*loaded);
  const KernelPrincipal& principal = apply.envelope().principal;
  // Control is a ground for refusal here, the reverse of filing. It covers both parties and the
  // principal's delegator, so a participant cannot settle the dispute through a delegate. The
  // addresses come from the stored dispute, which is why resolve_rejection cannot make this check.
  if (controls(principal, d.claimant_address) || controls(principal, d.respondent_address))
    return apply.reject("kernel.actor_mismatch", "dispute participants cannot resolve their own dispute",
                        std::nullopt, d.id);
  // A principal's id is any name the host gives ("Ops Desk"), so it is not
  // refused for being no address; but one that only looks like a party's
  // (an invisible, combining or look-alike character away from it) would
  // pass the check above as a stranger.
  if (passes_for(principal, d.claimant_address) || passes_for(principal, d.respondent_address))
    return apply.reject(std::string(kEscrowValidationFailed), "the resolving principal is not a valid address",
                        std::nullopt, d.id);
  // Comes after the participant checks, so a participant is refused as such whatever the state of
  // the dispute.
  if (!resolvable(d.status))
    return apply.reject("commerce.a2a.dispute_not_resolvable",
                        "cannot resolve dispute in " + std::string(a2a::a2a_dispute_status_text(d.status)) +
                            " status",
                        std::nullopt, d.id);
  KR_ASSIGN(std::optional<A2AEscrow> frozen, a2a::load_a2a_escrow(connection, d.escrow_id, scope->tenant_id,
                                                             scope->store_id));
  // Filing read this escrow in the same scope before it wrote the dispute, so a missing one is
  // broken data and not a caller's mistake: an error is returned instead of a rejection.
  if (!frozen)
    return Err(SqliteAccessError::boxed(CommerceError::database_error("scoped dispute references a missing escrow")));
  A2AEscrow e = std::move(*frozen);
  // The link must hold both ways: the dispute names the escrow, and the escrow must name this
  // dispute. Otherwise an escrow frozen by another dispute could be settled by this one. The
  // optional id is tested before it is read.
  if (e.status != A2AEscrowStatus::Disputed || !e.dispute_id || *e.dispute_id != d.id)
    return apply.reject("commerce.a2a.dispute.escrow_state_mismatch", "escrow is not frozen by this dispute",
                        std::nullopt, d.id);

  const bool escalated = p.resolution_type == A2AResolutionType::Escalated;
  // Sets the shares and the escrow's new state together. For an amount of 100, a full refund gives
  // buyer 100 and seller 0, a release gives 0 and 100, a split takes both figures from the
  // payload, and an escalation leaves both unset.
  switch (p.resolution_type) {
    case A2AResolutionType::FullRefund:
      d.buyer_amount = d.amount;
      d.seller_amount = Decimal::zero();
      // released_at keeps its loaded value, unlike in the release and split cases, which stamp it
      // with the command's instant.
      e.status = A2AEscrowStatus::Refunded;
      break;
    case A2AResolutionType::ReleaseToSeller:
      d.buyer_amount = Decimal::zero();
      d.seller_amount = d.amount;
      e.status = A2AEscrowStatus::Released;
      e.released_at = now;
      break;
    case A2AResolutionType::Split:
      // Reading both optionals relies on resolve_rejection, which refuses a split that lacks
      // either amount. The sum is judged here because the amount is known only from the loaded
      // dispute.
      if (!balances(*p.buyer_amount, *p.seller_amount, d.amount))
        return apply.reject("commerce.a2a.dispute.allocations_do_not_balance",
                            "buyer and seller allocations must be non-negative and sum exactly to escrow amount",
                            std::nullopt, d.id);
      d.buyer_amount = p.buyer_amount;
      d.seller_amount = p.seller_amount;
      e.status = A2AEscrowStatus::Resolved;
      e.released_at = now;
      break;
    case A2AResolutionType::Escalated:
      // The escrow's status is left at disputed, so the funds stay frozen and a later resolve
      // command still finds the link it needs.
      d.buyer_amount.reset();
      d.seller_amount.reset();
      break;
  }
  d.status = escalated ? A2ADisputeStatus::Escalated : A2ADisputeStatus::Resolved;
  d.resolution_type = p.resolution_type;
  d.resolution_note = p.note;
  // Set on escalation too, where it names the principal who escalated; resolved_at then stays
  // empty, which tells the two cases apart.
  d.resolved_by = principal.id;
  d.resolved_at = escalated ? std::nullopt : std::optional<Instant>(now);
  d.updated_at = now;
  e.updated_at = now;
  // Built after the last change to either record, so the preview and the final receipt are written
  // from the same pair.
  const A2ADisputeResolution resolution{d, e};
  if (apply.preview())
    return apply.previewed(a2a_dispute_resolution_json(resolution), std::nullopt, std::nullopt, d.id);

  const std::string now_text = column_instant(now);
  const std::string type_text(a2a::a2a_resolution_type_text(p.resolution_type));
  KR_ASSIGN(storage::Statement dispute_update,
            connection.prepare_cached("UPDATE a2a_disputes SET status = ?, resolution_type = ?, "
                                      "buyer_amount_decimal = ?, seller_amount_decimal = ?, resolution_note = ?, "
                                      "resolved_by = ?, resolved_at = ?, updated_at = ? WHERE id = ? AND "
                                      "tenant_id = ? AND store_id = ? AND status IN ('filed', 'evidence_period', "
                                      "'under_review', 'escalated')"));
  dispute_update.bind_text(1, a2a::a2a_dispute_status_text(d.status))
      .bind_text(2, type_text)
      .bind_optional_text(3, opt_decimal_text(d.buyer_amount))
      .bind_optional_text(4, opt_decimal_text(d.seller_amount))
      .bind_optional_text(5, d.resolution_note)
      .bind_text(6, principal.id)
      .bind_optional_text(7, opt_column_instant(d.resolved_at))
      .bind_text(8, now_text)
      .bind_text(9, d.id)
      .bind_text(10, scope->tenant_id)
      .bind_text(11, scope->store_id);
  KR_TRY(dispute_update.execute());
  // Runs for an escalation as well. There it writes back the disputed status and the loaded
  // released_at, so updated_at is the one column that gets a new value.
  KR_ASSIGN(storage::Statement escrow_update,
            connection.prepare_cached("UPDATE a2a_escrows SET status = ?, released_at = ?, updated_at = ? WHERE "
                                      "id = ? AND tenant_id = ? AND store_id = ? AND status = 'disputed' AND "
                                      "dispute_id = ?"));
  escrow_update.bind_text(1, a2a::a2a_escrow_status_text(e.status))
      .bind_optional_text(2, opt_column_instant(e.released_at))
      .bind_text(3, now_text)
      .bind_text(4, e.id)
      .bind_text(5, scope->tenant_id)
      .bind_text(6, scope->store_id)
      .bind_text(7, d.id);
  KR_TRY(escrow_update.execute());

  json::Value dispute_event = json::Value::object();
  dispute_event.add("dispute_id", text_json(d.id));
  dispute_event.add("escrow_id", text_json(e.id));
  dispute_event.add("resolution_type", text_json(type_text));
  dispute_event.add("buyer_amount_decimal", opt_decimal_json(d.buyer_amount));
  dispute_event.add("seller_amount_decimal", opt_decimal_json(d.seller_amount));
  dispute_event.add("resolved_by", text_json(principal.id));
  dispute_event.add("status", text_json(a2a::a2a_dispute_status_text(d.status)));
  // Escalation has an event name of its own, so a consumer waiting for settled disputes is not
  // woken by one that is still open.
  KR_TRY(apply.write_outbox(escalated ? "a2a.dispute_escalated.v1" : "a2a.dispute_resolved.v1", kAggregateA2ADispute,
                            d.id, std::move(dispute_event)));
  // The second event tells followers of the escrow that it has left the disputed state. An
  // escalation does not move the escrow, so it sends the dispute event alone.
  if (!escalated) {
    json::Value escrow_event = json::Value::object();
    escrow_event.add("escrow_id", text_json(e.id));
    escrow_event.add("dispute_id", text_json(d.id));
    escrow_event.add("status", text_json(a2a::a2a_escrow_status_text(e.status)));
    escrow_event.add("amount_decimal", decimal_json(e.amount_decimal));
    escrow_event.add("buyer_amount_decimal", opt_decimal_json(d.buyer_amount));
    escrow_event.add("seller_amount_decimal", opt_decimal_json(d.seller_amount));
    escrow_event.add("asset", text_json(e.asset));
    KR_TRY(apply.write_outbox("a2a.escrow_dispute_resolved.v1", kAggregateA2AEscrow, e.id, std::move(escrow_event)));
  }
  return apply.succeeded(a2a_dispute_resolution_json(resolution), d.id, std::nullopt, std::nullopt);
}

std::optional<KernelRejection> resolve_rejection(const EnvelopeHeader& envelope, const ResolveA2ADispute& p) {
  if (auto rejection = record_id_rejection(envelope, p.dispute_id)) return rejection;
  // An absent note passes; a present one is measured in bytes, so accented text reaches the limit
  // with fewer than 2000 characters.
  if (p.note && p.note->size() > kMaxNoteBytes)
    return KernelRejection{"commerce.a2a.dispute.resolution_note_too_large",
                           "resolution note is limited to 2000 bytes"};
  const bool split = p.resolution_type == A2AResolutionType::Split;
  const bool both = p.buyer_amount && p.seller_amount;
  const bool either = p.buyer_amount || p.seller_amount;
  // A split needs both amounts, and any other outcome must carry neither. A split with just a
  // buyer amount is refused, and so is a full refund that names a seller amount, even one of zero.
  // apply_resolve depends on this when it reads the two optionals.
  if (split ? !both : either)
    return KernelRejection{"commerce.a2a.dispute.invalid_allocations",
                           "split requires both exact allocations; other outcomes forbid allocations"};
  return std::nullopt;
}

// Built on the first call rather than at program start, so the reader function is not called
// during static initialisation. The reference stays valid for later runs; the two functions below
// work the same way.
const CommandTraits& file_traits() {
  static const CommandTraits traits{kA2ADisputeFile, kAggregateA2ADispute, a2a_dispute_result_reader()};
  return traits;
}
const CommandTraits& evidence_traits() {
  static const CommandTraits traits{kA2ADisputeEvidenceSubmit, kAggregateA2ADisputeEvidence,
                                    a2a_dispute_evidence_result_reader()};
  return traits;
}
const CommandTraits& resolve_traits() {
  static const CommandTraits traits{kA2ADisputeResolve, kAggregateA2ADispute, a2a_dispute_resolution_result_reader()};
  return traits;
}

}  // namespace

// ---- payload readers and semantic forms

Status<JsonError> read_file_a2a_dispute(const Decoder& dec, const json::Value& v, FileA2ADispute& out) {
  // Decoding settles presence and form. Blank texts, address form and the order of the deadlines
  // are left to file_rejection, which can answer with a kernel rejection instead of a JSON error.
  static const RecordShape shape{"struct FileA2ADispute"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "escrow_id", Presence::Required, out.escrow_id),
          into<read_text>(dec, "claimant_address", Presence::Required, out.claimant_address),
          into<read_text>(dec, "reason", Presence::Required, out.reason),
          into<read_text>(dec, "category", Presence::Required, out.category),
          into<read_instant>(dec, "evidence_deadline", Presence::Required, out.evidence_deadline),
          into<read_instant>(dec, "review_deadline", Presence::Required, out.review_deadline),
          into(dec, "metadata", Presence::Optional, out.metadata, read_any),
      });
}

Status<JsonError> read_submit_a2a_dispute_evidence(const Decoder& dec, const json::Value& v,
                                                   SubmitA2ADisputeEvidence& out) {
  // The description is the one field that may be absent. Blank fields and size limits are judged
  // later, in evidence_rejection.
  static const RecordShape shape{"struct SubmitA2ADisputeEvidence"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "dispute_id", Presence::Required, out.dispute_id),
          into<read_text>(dec, "submitted_by", Presence::Required, out.submitted_by),
          into<read_text>(dec, "evidence_type", Presence::Required, out.evidence_type),
          into<read_text>(dec, "title", Presence::Required, out.title),
          into<read_text>(dec, "description", Presence::Optional, out.description),
          into<read_text>(dec, "content", Presence::Required, out.content),
      });
}

Status<JsonError> read_resolve_a2a_dispute(const Decoder& dec, const json::Value& v, ResolveA2ADispute& out) {
  // Both amounts are optional because whether they are required depends on the resolution type, a
  // rule between fields that resolve_rejection applies.
  static const RecordShape shape{"struct ResolveA2ADispute"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "dispute_id", Presence::Required, out.dispute_id),
          into(dec, "resolution_type", Presence::Required, out.resolution_type, read_resolution_type),
          into<read_decimal>(dec, "buyer_amount", Presence::Optional, out.buyer_amount),
          into<read_decimal>(dec, "seller_amount", Presence::Optional, out.seller_amount),
          into<read_text>(dec, "note", Presence::Optional, out.note),
      });
}

// This value feeds the request hash, so adding, renaming or dropping a member changes the hash of
// an unchanged payload, and stored requests would no longer match. Texts go in untrimmed: reasons
// that differ just in outer blanks count as different requests although the same text is stored.
json::Value file_a2a_dispute_semantic_json(const FileA2ADispute& p) {
  json::Value out = json::Value::object();
  out.add("escrow_id", text_json(p.escrow_id));
  out.add("claimant_address", text_json(p.claimant_address));
  out.add("reason", text_json(p.reason));
  out.add("category", text_json(p.category));
  out.add("evidence_deadline", instant_json(p.evidence_deadline));
  out.add("review_deadline", instant_json(p.review_deadline));
  // Absent metadata still gets its member, with a default JSON value, so the set of names is the
  // same for all filings.
  out.add("metadata", p.metadata ? *p.metadata : json::Value());
  return out;
}

// Takes in the whole content, so changed content makes a different request, and with it a
// different input for the evidence id.
json::Value submit_a2a_dispute_evidence_semantic_json(const SubmitA2ADisputeEvidence& p) {
  json::Value out = json::Value::object();
  out.add("dispute_id", text_json(p.dispute_id));
  out.add("submitted_by", text_json(p.submitted_by));
  out.add("evidence_type", text_json(p.evidence_type));
  out.add("title", text_json(p.title));
  out.add("description", opt_text_json(p.description));
  out.add("content", text_json(p.content));
  return out;
}

// The note and the allocations are part of the request: repeating a resolution under the same key
// with another note or share does not count as the same request.
json::Value resolve_a2a_dispute_semantic_json(const ResolveA2ADispute& p) {
  json::Value out = json::Value::object();
  out.add("dispute_id", text_json(p.dispute_id));
  out.add("resolution_type", a2a::a2a_resolution_type_json(p.resolution_type));
  out.add("buyer_amount", opt_decimal_json(p.buyer_amount));
  out.add("seller_amount", opt_decimal_json(p.seller_amount));
  out.add("note", opt_text_json(p.note));
  return out;
}

// ---- run functions

Result<ExecutionReceipt, CommerceError> run_a2a_dispute_file_command(const KernelRunContext& context,
                                                                     const CommandEnvelope<FileA2ADispute>& envelope) {
  const FileA2ADispute& payload = envelope.payload;
  // The false says that this is not run as a creating command, although it inserts a dispute.
  // record_id_rejection already refuses an expected version, with its own message about escrows.
  return run_a2a_command(
      context, envelope, kA2ADisputeFile, file_traits(), false,
      [&] { return file_a2a_dispute_semantic_json(payload); },
      [&](const Instant& now) { return file_rejection(envelope, payload, now); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        // The same instant served file_rejection, so deadlines are judged against the very time
        // that is stored as created_at.
        return apply_file(apply, payload, j.request_hash, j.started_at);
      });
}

Result<ExecutionReceipt, CommerceError> run_a2a_dispute_evidence_submit_command(
    const KernelRunContext& context, const CommandEnvelope<SubmitA2ADisputeEvidence>& envelope) {
  const SubmitA2ADisputeEvidence& payload = envelope.payload;
  // The validation ignores the instant it is given: the evidence deadline is on the stored
  // dispute, so apply_evidence compares it after the load.
  return run_a2a_command(
      context, envelope, kA2ADisputeEvidenceSubmit, evidence_traits(), false,
      [&] { return submit_a2a_dispute_evidence_semantic_json(payload); },
      [&](const Instant&) { return evidence_rejection(envelope, payload); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        return apply_evidence(apply, payload, j.request_hash, j.started_at);
      });
}

Result<ExecutionReceipt, CommerceError> run_a2a_dispute_resolve_command(
    const KernelRunContext& context, const CommandEnvelope<ResolveA2ADispute>& envelope) {
  const ResolveA2ADispute& payload = envelope.payload;
  return run_a2a_command(
      context, envelope, kA2ADisputeResolve, resolve_traits(), false,
      [&] { return resolve_a2a_dispute_semantic_json(payload); },
      [&](const Instant&) { return resolve_rejection(envelope, payload); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        // No request hash is passed on, because a resolution changes existing rows and needs no
        // new id.
        return apply_resolve(apply, payload, j.started_at);
      });
}

}  // namespace kestrune::kernel
