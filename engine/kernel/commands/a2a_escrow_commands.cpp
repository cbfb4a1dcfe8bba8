// The escrow commands: payload forms and apply bodies.
#include "engine/kernel/commands/a2a_escrow_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/core/party_address.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/uuid.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/kernel/commands/a2a_command_support.hpp"
#include "engine/kernel/commands/a2a_release_conditions.hpp"
#include "engine/domains/a2a/escrow_rows.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using a2a::A2AEscrow;
using a2a::A2AEscrowStatus;
using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;

// create_rejection compares the list length with this bound: 20 entries pass, 21 are refused. Its
// message spells the number out, so a new limit has to be changed in both places.
constexpr std::size_t kMaxReleaseConditions = 20;
constexpr std::string_view kNotFound = "commerce.a2a.escrow_not_found";
constexpr std::string_view kNotFoundMessage = "A2A escrow does not exist";

// Gives a raw JSON value the signature of a field reader, so that metadata of any kind is taken as
// it stands. It checks nothing and cannot fail.
Result<json::Value, JsonError> read_any(const Decoder&, const json::Value& v) { return v; }

Result<std::vector<json::Value>, JsonError> read_any_list(const Decoder& dec, const json::Value& v) {
  std::vector<json::Value> out;
  KR_TRY(dec.sequence(v, [&](const json::Value& element) -> Status<JsonError> {
    out.push_back(element);
    return Unit{};
  }));
  return out;
}

// Returns an owning string because the rejection messages join it to literals with +, which the
// status text itself may not allow.
std::string status_text(A2AEscrowStatus status) { return std::string(a2a::a2a_escrow_status_text(status)); }

// The statuses from which an escrow can be released or disputed, and two of those from which it
// can be refunded. apply_fund writes Active directly, yet a row stored as Funded is treated the
// same. The status lists in the UPDATE statements of release, refund and dispute repeat this
// choice in SQL and must change with it.
bool holds_money(A2AEscrowStatus status) {
  return status == A2AEscrowStatus::Funded || status == A2AEscrowStatus::Active;
}

// Keeps the order of the elements. Both the stored release_conditions column and the create
// command's semantic form are built through it, so the two agree on the list.
json::Value json_list(const std::vector<json::Value>& values) {
  json::Value out = json::Value::array();
  for (const json::Value& v : values) out.push_back(v);
  return out;
}

// The members every escrow event carries.
json::Value escrow_event(const A2AEscrow& e, std::string_view status) {
  // The status comes from the caller as text and is not read from the record, so each apply body
  // has to pass the word that matches the row it has just written. Members that only one event
  // has, such as "funds_held", are added by the caller afterwards.
  json::Value out = json::Value::object();
  out.add("escrow_id", text_json(e.id));
  out.add("quote_id", opt_text_json(e.quote_id));
  out.add("payment_id", opt_text_json(e.payment_id));
  out.add("buyer_address", text_json(e.buyer_address));
  out.add("seller_address", text_json(e.seller_address));
  out.add("amount_decimal", decimal_json(e.amount_decimal));
  out.add("asset", text_json(e.asset));
  out.add("network", text_json(e.network));
  out.add("status", text_json(status));
  return out;
}

// Loads the payload's escrow in the command's scope; none when the command
// was refused (the stored receipt is in `refusal`).
struct Loaded {
  // On a successful return of load_in_scope exactly one of the two is set. The apply bodies rely
  // on that: they test `refusal` and then dereference `escrow` without a further check.
  std::optional<A2AEscrow> escrow;
  std::optional<ExecutionReceipt> refusal;
};

// There are two ways to fail. A storage failure leaves as the error of the Result, while a missing
// scope or escrow is a successful Result that carries a refusal receipt, which the caller must
// return unchanged. Every command but create starts its apply body here, so a preview meets the
// same refusals as an apply.
Result<Loaded, SqliteAccessError> load_in_scope(GovernedApply& apply, std::string_view escrow_id) {
  Loaded loaded;
  const std::optional<A2AScope> scope = a2a_scope(apply.envelope());
  if (!scope) {
    KR_ASSIGN(ExecutionReceipt refusal, reject_missing_scope(apply));
    loaded.refusal = std::move(refusal);
    return loaded;
  }
  // Tenant and store go into the lookup beside the id. An empty answer gets the not-found code
  // whatever the cause, so the caller learns nothing more about the id.
  KR_ASSIGN(loaded.escrow, a2a::load_a2a_escrow(apply.connection(), escrow_id, scope->tenant_id, scope->store_id));
  if (!loaded.escrow) {
    KR_ASSIGN(ExecutionReceipt refusal, apply.reject(std::string(kNotFound), std::string(kNotFoundMessage)));
    loaded.refusal = std::move(refusal);
  }
  return loaded;
}

// Each UPDATE repeats in its WHERE clause the statuses its command accepts. If the row left those
// statuses after it was loaded, no row matches, the count is 0 and the command ends with an error.
// Without this check the outbox event and the receipt would report a change that was never stored.
Status<SqliteAccessError> require_one_change(std::int64_t changed) {
  if (changed == 0) return Err(escrow_modified_concurrently());
  return Unit{};
}

// ---- create

std::optional<KernelRejection> create_rejection(const CreateA2AEscrow& p, const Instant& now) {
  auto invalid = [](std::string message) {
    return KernelRejection{std::string(kEscrowValidationFailed), std::move(message)};
  };
  if (is_blank(p.buyer_address) || is_blank(p.seller_address) || is_blank(p.asset) || is_blank(p.network))
    return invalid("buyer_address, seller_address, asset, and network are required");
  // Folding cannot see through an invisible or look-alike character, so such
  // a text is no address: "0xB0B0\u200b" would otherwise be a second party.
  if (!is_well_formed_party_address(p.buyer_address)) return invalid("buyer_address is not a valid address");
  // Both addresses have to pass this test before they are compared with each other, since the
  // comparison can only match spellings it is able to fold.
  if (!is_well_formed_party_address(p.seller_address)) return invalid("seller_address is not a valid address");
  // One party in two spellings ("0xB0B0", "0xb0b0 ") is still one party.
  if (same_party_address(p.buyer_address, p.seller_address))
    return invalid("buyer_address and seller_address must differ");
  // Zero is refused as well as a negative amount.
  if (!p.amount.is_positive()) return invalid("amount must be greater than zero");
  // The row stores the amount twice, as an integer and as an exact decimal. An amount with no
  // integer form is stopped here, which is what lets apply_create convert it again without a
  // failure path.
  if (!a2a::a2a_legacy_amount(p.amount)) return invalid("amount exceeds the embedded escrow compatibility range");
  if (p.release_conditions.size() > kMaxReleaseConditions)
    return invalid("release_conditions cannot contain more than 20 entries");
  // An expiry equal to the present instant is already too late, in line with apply_fund and
  // apply_release, which both treat that instant as expired.
  if (p.expires_at <= now) return invalid("expires_at must be in the future");
  // The start is excluded and the end included. With now at 10:00 and expires_at at 12:00, an
  // auto_release_after of 10:00 or 12:01 is refused and one of 12:00 is accepted. An absent value
  // skips the test.
  if (p.auto_release_after && (*p.auto_release_after <= now || *p.auto_release_after > p.expires_at))
    return invalid("auto_release_after must be in the future and no later than expires_at");
  // No rejection: the payload may go on to the apply body.
  return std::nullopt;
}

Result<ExecutionReceipt, SqliteAccessError> apply_create(GovernedApply& apply, const CreateA2AEscrow& p,
                                                         const Instant& now) {
  // The scope is checked before the preview branch, so a preview without a scope is refused just
  // as an apply would be.
  const std::optional<A2AScope> scope = a2a_scope(apply.envelope());
  if (!scope) return reject_missing_scope(apply);
  // A preview of create ends before a record is built and so names no escrow and shows none. The
  // other commands do return the escrow as it would stand.
  if (apply.preview()) return apply.previewed();

  A2AEscrow e;
  // The id is random and not derived from the request, so it exists only once the command is
  // really applied. A caller has to take it from the receipt.
  e.id = Uuid::new_v4().to_string();
  e.tenant_id = scope->tenant_id;
  e.store_id = scope->store_id;
  e.status = A2AEscrowStatus::Created;
  e.quote_id = p.quote_id;
  e.payment_id = p.payment_id;
  e.buyer_address = p.buyer_address;
  e.seller_address = p.seller_address;
  // The fallback of 0 is not reached on the path through run_a2a_escrow_create_command, because
  // create_rejection has refused any amount without an integer form. A new caller of this function
  // has to keep that check.
  e.amount = a2a::a2a_legacy_amount(p.amount).value_or(0);
  e.amount_decimal = p.amount;
  e.asset = p.asset;
  e.network = p.network;
  e.release_conditions = p.release_conditions;
  e.expires_at = p.expires_at;
  e.auto_release_after = p.auto_release_after;
  e.metadata = p.metadata;
  e.created_at = now;
  e.updated_at = now;

  // There are 22 columns but 17 parameters: the status is the literal 'created', and the funding,
  // release and dispute times and the dispute id start as NULL. Parameter numbers therefore fall
  // behind column positions; expires_at, for example, is the 16th column and parameter 11. A
  // column added in the middle shifts every later bind.
  KR_ASSIGN(storage::Statement insert,
            apply.connection().prepare_cached(
                "INSERT INTO a2a_escrows (id, status, quote_id, payment_id, buyer_address, seller_address, amount, "
                "amount_decimal, asset, network, release_conditions, funded_at, released_at, disputed_at, "
                "dispute_id, expires_at, auto_release_after, metadata, created_at, updated_at, tenant_id, "
                "store_id) VALUES (?, 'created', ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, ?, ?, ?, ?, ?, "
                "?, ?)"));
  // Formatted once and bound twice, so a new row has equal created_at and updated_at.
  const std::string now_text = column_instant(now);
  // Release conditions and metadata are stored as compact JSON text. Absent optional values are
  // bound as NULL, not as empty text or a JSON null.
  insert.bind_text(1, e.id)
      .bind_optional_text(2, e.quote_id)
      .bind_optional_text(3, e.payment_id)
      .bind_text(4, e.buyer_address)
      .bind_text(5, e.seller_address)
      .bind_int(6, e.amount)
      .bind_text(7, e.amount_decimal.to_string())
      .bind_text(8, e.asset)
      .bind_text(9, e.network)
      .bind_text(10, to_compact_sorted(json_list(e.release_conditions)))
      .bind_text(11, column_instant(e.expires_at))
      .bind_optional_text(12, e.auto_release_after ? std::optional<std::string>(column_instant(*e.auto_release_after))
                                                   : std::nullopt)
      .bind_optional_text(13, e.metadata ? std::optional<std::string>(to_compact_sorted(*e.metadata)) : std::nullopt)
      .bind_text(14, now_text)
      .bind_text(15, now_text)
      .bind_text(16, e.tenant_id)
      .bind_text(17, e.store_id);
  KR_TRY(insert.execute());
  // The event is written only after the insert has succeeded; a failure of either one leaves the
  // function as an error before a success receipt is made.
  KR_TRY(apply.write_outbox("a2a.escrow_created.v1", e.id, escrow_event(e, "created")));
  // The receipt shows the record built in memory, not one read back from the table. A field set in
  // only one of the two places would make the answer differ from the row.
  return apply.succeeded(a2a::a2a_escrow_json(e), e.id, std::nullopt, std::nullopt);
}

// ---- fund

Result<ExecutionReceipt, SqliteAccessError> apply_fund(GovernedApply& apply, const FundA2AEscrow& p,
                                                       const Instant& now) {
  // Funding has no payload beyond the id: the amount was fixed at creation, and neither an amount
  // nor a payment is checked here. What decides is the status and the expiry.
  KR_ASSIGN(Loaded loaded, load_in_scope(apply, p.escrow_id));
  if (loaded.refusal) return std::move(*loaded.refusal);
  A2AEscrow e = std::move(*loaded.escrow);
  if (e.status != A2AEscrowStatus::Created || now >= e.expires_at)
    return apply.reject("commerce.a2a.escrow_not_fundable",
                        "cannot fund escrow in " + status_text(e.status) + " status or after expiry");
  // The record is changed in memory before the preview branch, so that preview and apply answer
  // with the same escrow. From here on e.status no longer tells what was loaded.
  e.status = A2AEscrowStatus::Active;
  e.funded_at = now;
  e.updated_at = now;
  if (apply.preview()) return apply.previewed(a2a::a2a_escrow_json(e), std::nullopt, std::nullopt, e.id);

  // The WHERE clause tests the status a second time, in the database. Of two funding commands that
  // both loaded a created escrow, the second to write matches no row and fails at
  // require_one_change.
  KR_ASSIGN(storage::Statement update,
            apply.connection().prepare_cached("UPDATE a2a_escrows SET status = 'active', funded_at = ?, "
                                              "updated_at = ? WHERE id = ? AND status = 'created'"));
  const std::string now_text = column_instant(now);
  update.bind_text(1, now_text).bind_text(2, now_text).bind_text(3, e.id);
  KR_ASSIGN(std::int64_t changed, update.execute());
  KR_TRY(require_one_change(changed));
  json::Value event = escrow_event(e, "active");
  // Funding takes no reason, yet the event carries the member as null.
  event.add("reason", json::Value());
  KR_TRY(apply.write_outbox("a2a.escrow_funded.v1", e.id, std::move(event)));
  return apply.succeeded(a2a::a2a_escrow_json(e), e.id, std::nullopt, std::nullopt);
}

// ---- release

Result<ExecutionReceipt, SqliteAccessError> apply_release(GovernedApply& apply, const ReleaseA2AEscrow& p,
                                                          const Instant& now) {
  // The checks run from status to expiry to conditions, and the first that fails gives the
  // rejection code. An escrow that is both expired and short of a condition is thus reported as
  // expired.
  KR_ASSIGN(Loaded loaded, load_in_scope(apply, p.escrow_id));
  if (loaded.refusal) return std::move(*loaded.refusal);
  A2AEscrow e = std::move(*loaded.escrow);
  if (!holds_money(e.status))
    return apply.reject("commerce.a2a.escrow_not_releasable", "cannot release escrow in " + status_text(e.status) +
                                                                   " status",
                        std::nullopt, e.id);
  // Expiry wins over fulfilled conditions: with expires_at at 12:00, a release at 11:59 may pass
  // and one at 12:00 is refused. Refund has no such time limit, so an expired escrow still has a
  // way out.
  if (e.expires_at <= now)
    return apply.reject("commerce.a2a.escrow_expired", "escrow has reached its expiry and must be refunded",
                        std::nullopt, e.id);
  // All conditions must hold together, and an empty list counts as met. The evaluator also answers
  // false when a quote cannot be read, so such a failure shows up here as an unmet condition and
  // not as a storage error.
  if (!evaluate_release_conditions(apply.connection(), e, now))
    return apply.reject("commerce.a2a.escrow_conditions_unmet", "not all escrow release conditions are met",
                        std::nullopt, e.id);
  e.status = A2AEscrowStatus::Released;
  e.released_at = now;
  e.updated_at = now;
  if (apply.preview()) return apply.previewed(a2a::a2a_escrow_json(e), std::nullopt, std::nullopt, e.id);

  // The status list is the SQL form of holds_money. Were it wider, an escrow disputed or refunded
  // since the load could still be released.
  KR_ASSIGN(storage::Statement update,
            apply.connection().prepare_cached("UPDATE a2a_escrows SET status = 'released', released_at = ?, "
                                              "updated_at = ? WHERE id = ? AND status IN ('funded', 'active')"));
  const std::string now_text = column_instant(now);
  update.bind_text(1, now_text).bind_text(2, now_text).bind_text(3, e.id);
  KR_ASSIGN(std::int64_t changed, update.execute());
  KR_TRY(require_one_change(changed));
  json::Value event = escrow_event(e, "released");
  // The integer amount goes out as text beside the "amount_decimal" that every escrow event has.
  event.add("amount", text_json(std::to_string(e.amount)));
  KR_TRY(apply.write_outbox("a2a.escrow_released.v1", e.id, std::move(event)));
  return apply.succeeded(a2a::a2a_escrow_json(e), e.id, std::nullopt, std::nullopt);
}

// ---- refund

bool refundable(A2AEscrowStatus status) {
  // A disputed escrow can be refunded although it cannot be released. Released and Refunded are
  // left out, so a second refund is rejected.
  return status == A2AEscrowStatus::Created || holds_money(status) || status == A2AEscrowStatus::Disputed;
}

Result<ExecutionReceipt, SqliteAccessError> apply_refund(GovernedApply& apply, const RefundA2AEscrow& p,
                                                         const Instant& now) {
  // No expiry or release condition is looked at: the status alone decides.
  KR_ASSIGN(Loaded loaded, load_in_scope(apply, p.escrow_id));
  if (loaded.refusal) return std::move(*loaded.refusal);
  A2AEscrow e = std::move(*loaded.escrow);
  if (!refundable(e.status))
    return apply.reject("commerce.a2a.escrow_not_refundable",
                        "cannot refund escrow in " + status_text(e.status) + " status", std::nullopt, e.id);
  // Kept aside because the next line overwrites e.status, and the event further down still needs
  // to know whether the escrow had been funded.
  const A2AEscrowStatus loaded_status = e.status;
  e.status = A2AEscrowStatus::Refunded;
  e.updated_at = now;
  if (apply.preview()) return apply.previewed(a2a::a2a_escrow_json(e), std::nullopt, std::nullopt, e.id);

  // This list has to name the same statuses as refundable. One missing here would pass the check
  // above and then fail as a concurrent change.
  KR_ASSIGN(storage::Statement update,
            apply.connection().prepare_cached("UPDATE a2a_escrows SET status = 'refunded', updated_at = ? WHERE id = ? "
                                              "AND status IN ('created', 'funded', 'active', 'disputed')"));
  update.bind_text(1, column_instant(now)).bind_text(2, e.id);
  KR_ASSIGN(std::int64_t changed, update.execute());
  KR_TRY(require_one_change(changed));
  // A created escrow was never funded: its refund gives nothing back, and
  // the event says so, lest a reader pay back an amount nobody held.
  const bool funds_held = loaded_status != A2AEscrowStatus::Created;
  json::Value event = escrow_event(e, "refunded");
  // The reason travels in the event only; neither the row nor the escrow in the receipt records
  // it.
  event.add("reason", opt_text_json(p.reason));
  event.add("funds_held", json::Value(funds_held));
  KR_TRY(apply.write_outbox("a2a.escrow_refunded.v1", e.id, std::move(event)));
  return apply.succeeded(a2a::a2a_escrow_json(e), e.id, std::nullopt, std::nullopt);
}

// ---- dispute (a flag, without a dispute record)

Result<ExecutionReceipt, SqliteAccessError> apply_dispute(GovernedApply& apply, const DisputeA2AEscrow& p,
                                                          const Instant& now) {
  // Only an escrow that holds money can be disputed, so a created one is rejected, and so is one
  // already disputed. An expired escrow can still be flagged, since the expiry is not tested.
  KR_ASSIGN(Loaded loaded, load_in_scope(apply, p.escrow_id));
  if (loaded.refusal) return std::move(*loaded.refusal);
  A2AEscrow e = std::move(*loaded.escrow);
  if (!holds_money(e.status))
    return apply.reject("commerce.a2a.escrow_not_disputable",
                        "cannot dispute escrow in " + status_text(e.status) + " status", std::nullopt, e.id);
  // The note is the lasting trace of who disputed the escrow, when and why. It lives in the
  // metadata because this command sets no dispute id on the row.
  json::Value note = json::Value::object();
  note.add("category", opt_text_json(p.category));
  note.add("disputed_at", instant_json(now));
  note.add("principal_id", text_json(apply.envelope().principal.id));
  note.add("reason", text_json(p.reason));
  json::Value metadata = json::Value::object();
  // The note needs an object to sit in. Existing members of an object are kept beside it; absent
  // metadata, or metadata of another kind such as a list, gives way to a new object that holds the
  // note alone.
  if (e.metadata && e.metadata->is_object()) metadata = *e.metadata;
  metadata.set("dispute", std::move(note));
  e.status = A2AEscrowStatus::Disputed;
  e.disputed_at = now;
  e.updated_at = now;
  // The same value is put into the record and bound to the metadata column below, so the receipt
  // and the row show the same note.
  e.metadata = metadata;
  if (apply.preview()) return apply.previewed(a2a::a2a_escrow_json(e), std::nullopt, std::nullopt, e.id);

  // Unlike the other updates, this one rewrites the whole metadata column from the loaded copy.
  // The status test in the WHERE clause keeps it from overwriting a row that has meanwhile been
  // released, refunded or disputed.
  KR_ASSIGN(storage::Statement update,
            apply.connection().prepare_cached("UPDATE a2a_escrows SET status = 'disputed', disputed_at = ?, "
                                              "metadata = ?, updated_at = ? WHERE id = ? AND status IN ('funded', "
                                              "'active')"));
  const std::string now_text = column_instant(now);
  update.bind_text(1, now_text).bind_text(2, to_compact_sorted(metadata)).bind_text(3, now_text).bind_text(4, e.id);
  KR_ASSIGN(std::int64_t changed, update.execute());
  KR_TRY(require_one_change(changed));
  json::Value event = escrow_event(e, "disputed");
  event.add("reason", text_json(p.reason));
  event.add("category", opt_text_json(p.category));
  KR_TRY(apply.write_outbox("a2a.escrow_disputed.v1", e.id, std::move(event)));
  return apply.succeeded(a2a::a2a_escrow_json(e), e.id, std::nullopt, std::nullopt);
}

// The whole semantic form of fund and release, and the base to which refund and dispute add their
// own members.
json::Value escrow_id_semantic_json(const std::string& escrow_id) {
  json::Value out = json::Value::object();
  out.add("escrow_id", text_json(escrow_id));
  return out;
}

// The traits are function-local statics: they are built on the first call and live until the
// program ends, so the returned references stay valid. The last return is a fallback, which means
// that a command type added without its own test would silently get the traits of dispute.
const CommandTraits& escrow_traits(std::string_view command_type) {
  static const CommandTraits create{kA2AEscrowCreate, kAggregateA2AEscrow, a2a_escrow_result_reader()};
  static const CommandTraits fund{kA2AEscrowFund, kAggregateA2AEscrow, a2a_escrow_result_reader()};
  static const CommandTraits release{kA2AEscrowRelease, kAggregateA2AEscrow, a2a_escrow_result_reader()};
  static const CommandTraits refund{kA2AEscrowRefund, kAggregateA2AEscrow, a2a_escrow_result_reader()};
  static const CommandTraits dispute{kA2AEscrowDispute, kAggregateA2AEscrow, a2a_escrow_result_reader()};
  if (command_type == kA2AEscrowCreate) return create;
  if (command_type == kA2AEscrowFund) return fund;
  if (command_type == kA2AEscrowRelease) return release;
  if (command_type == kA2AEscrowRefund) return refund;
  return dispute;
}

}  // namespace

// ---- payload readers and semantic forms

Status<JsonError> read_create_a2a_escrow(const Decoder& dec, const json::Value& v, CreateA2AEscrow& out) {
  // The shape holds only the record's name, so one static instance serves every call.
  static const RecordShape shape{"struct CreateA2AEscrow"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "quote_id", Presence::Optional, out.quote_id),
          into<read_text>(dec, "payment_id", Presence::Optional, out.payment_id),
          into<read_text>(dec, "buyer_address", Presence::Required, out.buyer_address),
          into<read_text>(dec, "seller_address", Presence::Required, out.seller_address),
          into<read_decimal>(dec, "amount", Presence::Required, out.amount),
          into<read_text>(dec, "asset", Presence::Required, out.asset),
          into<read_text>(dec, "network", Presence::Required, out.network),
          into(dec, "release_conditions", Presence::Defaulted, out.release_conditions, read_any_list),
          into<read_instant>(dec, "expires_at", Presence::Required, out.expires_at),
          into<read_instant>(dec, "auto_release_after", Presence::Optional, out.auto_release_after),
          into(dec, "metadata", Presence::Optional, out.metadata, read_any),
      });
}

// Only the form is checked here. Whether the id is acceptable is left to record_id_rejection,
// which the run function calls before the apply body.
Status<JsonError> read_fund_a2a_escrow(const Decoder& dec, const json::Value& v, FundA2AEscrow& out) {
  static const RecordShape shape{"struct FundA2AEscrow"};
  return json::decode_struct(dec, v, shape,
                             {into<read_text>(dec, "escrow_id", Presence::Required, out.escrow_id)});
}

Status<JsonError> read_release_a2a_escrow(const Decoder& dec, const json::Value& v, ReleaseA2AEscrow& out) {
  static const RecordShape shape{"struct ReleaseA2AEscrow"};
  return json::decode_struct(dec, v, shape,
                             {into<read_text>(dec, "escrow_id", Presence::Required, out.escrow_id)});
}

// A refund needs no reason, so a missing one is no error and stays unset.
Status<JsonError> read_refund_a2a_escrow(const Decoder& dec, const json::Value& v, RefundA2AEscrow& out) {
  static const RecordShape shape{"struct RefundA2AEscrow"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_text>(dec, "escrow_id", Presence::Required, out.escrow_id),
                                 into<read_text>(dec, "reason", Presence::Optional, out.reason),
                             });
}

// The reason must be present, but a blank text passes this reader; the run function refuses it
// later with a validation rejection.
Status<JsonError> read_dispute_a2a_escrow(const Decoder& dec, const json::Value& v, DisputeA2AEscrow& out) {
  static const RecordShape shape{"struct DisputeA2AEscrow"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_text>(dec, "escrow_id", Presence::Required, out.escrow_id),
                                 into<read_text>(dec, "reason", Presence::Required, out.reason),
                                 into<read_text>(dec, "category", Presence::Optional, out.category),
                             });
}

// What is built here decides whether two requests count as the same, so a renamed member or a
// changed value form changes the hash of an otherwise equal payload. A field added to
// CreateA2AEscrow has to be added here too, or requests that differ only in it would look alike.
json::Value create_a2a_escrow_semantic_json(const CreateA2AEscrow& p) {
  json::Value out = json::Value::object();
  out.add("quote_id", opt_text_json(p.quote_id));
  out.add("payment_id", opt_text_json(p.payment_id));
  out.add("buyer_address", text_json(p.buyer_address));
  out.add("seller_address", text_json(p.seller_address));
  out.add("amount", decimal_json(p.amount));
  out.add("asset", text_json(p.asset));
  out.add("network", text_json(p.network));
  out.add("release_conditions", json_list(p.release_conditions));
  out.add("expires_at", instant_json(p.expires_at));
  out.add("auto_release_after", opt_instant_json(p.auto_release_after));
  // Missing metadata and an explicit JSON null give the same form, since the reader already takes
  // null as absent.
  out.add("metadata", p.metadata ? *p.metadata : json::Value());
  return out;
}

// The reason is part of the form, so two refunds of one escrow with different reasons are
// different requests.
json::Value refund_a2a_escrow_semantic_json(const RefundA2AEscrow& p) {
  json::Value out = escrow_id_semantic_json(p.escrow_id);
  out.add("reason", opt_text_json(p.reason));
  return out;
}

json::Value dispute_a2a_escrow_semantic_json(const DisputeA2AEscrow& p) {
  json::Value out = escrow_id_semantic_json(p.escrow_id);
  out.add("reason", text_json(p.reason));
  out.add("category", opt_text_json(p.category));
  return out;
}

// ---- run functions

Result<ExecutionReceipt, CommerceError> run_a2a_escrow_create_command(
    const KernelRunContext& context, const CommandEnvelope<CreateA2AEscrow>& envelope) {
  // The lambdas below capture this reference and the envelope by reference, so they may be used
  // only while the call runs.
  const CreateA2AEscrow& payload = envelope.payload;
  return run_a2a_command(
      context, envelope, kA2AEscrowCreate, escrow_traits(kA2AEscrowCreate), true,
      [&] { return create_a2a_escrow_semantic_json(payload); },
      [&](const Instant& now) { return create_rejection(payload, now); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        // The start time of the run serves as `now` for the whole apply body. The row's timestamps
        // and the instants compared with the expiry therefore agree, however long the storage work
        // takes.
        return apply_create(apply, payload, j.started_at);
      });
}

Result<ExecutionReceipt, CommerceError> run_a2a_escrow_fund_command(const KernelRunContext& context,
                                                                    const CommandEnvelope<FundA2AEscrow>& envelope) {
  const FundA2AEscrow& payload = envelope.payload;
  return run_a2a_command(
      context, envelope, kA2AEscrowFund, escrow_traits(kA2AEscrowFund), false,
      [&] { return escrow_id_semantic_json(payload.escrow_id); },
      [&](const Instant&) { return record_id_rejection(envelope, payload.escrow_id); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        return apply_fund(apply, payload, j.started_at);
      });
}

Result<ExecutionReceipt, CommerceError> run_a2a_escrow_release_command(
    const KernelRunContext& context, const CommandEnvelope<ReleaseA2AEscrow>& envelope) {
  // Before the apply body only the id is judged. Status, expiry and conditions need the stored
  // escrow and are tested in apply_release.
  const ReleaseA2AEscrow& payload = envelope.payload;
  return run_a2a_command(
      context, envelope, kA2AEscrowRelease, escrow_traits(kA2AEscrowRelease), false,
      [&] { return escrow_id_semantic_json(payload.escrow_id); },
      [&](const Instant&) { return record_id_rejection(envelope, payload.escrow_id); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        return apply_release(apply, payload, j.started_at);
      });
}

Result<ExecutionReceipt, CommerceError> run_a2a_escrow_refund_command(
    const KernelRunContext& context, const CommandEnvelope<RefundA2AEscrow>& envelope) {
  // The full refund form is used, not the bare id, so that the reason enters the request hash.
  const RefundA2AEscrow& payload = envelope.payload;
  return run_a2a_command(
      context, envelope, kA2AEscrowRefund, escrow_traits(kA2AEscrowRefund), false,
      [&] { return refund_a2a_escrow_semantic_json(payload); },
      [&](const Instant&) { return record_id_rejection(envelope, payload.escrow_id); },
      [&](GovernedApply& apply, const RunJudgement& j) {
        return apply_refund(apply, payload, j.started_at);
      });
}

Result<ExecutionReceipt, CommerceError> run_a2a_escrow_dispute_command(
    const KernelRunContext& context, const CommandEnvelope<DisputeA2AEscrow>& envelope) {
  const DisputeA2AEscrow& payload = envelope.payload;
  return run_a2a_command(
      context, envelope, kA2AEscrowDispute, escrow_traits(kA2AEscrowDispute), false,
      [&] { return dispute_a2a_escrow_semantic_json(payload); },
      [&](const Instant&) -> std::optional<KernelRejection> {
        // The id is judged first, so a payload with both a bad id and a blank reason is refused
        // for the id.
        if (auto rejection = record_id_rejection(envelope, payload.escrow_id)) return rejection;
        // A reason of nothing but spaces counts as missing. The text is only tested, not trimmed,
        // so an accepted reason is stored and sent as it was given.
        if (is_blank(payload.reason))
          return KernelRejection{std::string(kEscrowValidationFailed), "dispute reason is required"};
        return std::nullopt;
      },
      [&](GovernedApply& apply, const RunJudgement& j) {
        return apply_dispute(apply, payload, j.started_at);
      });
}

}  // namespace kestrune::kernel
