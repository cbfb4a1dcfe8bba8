// x402.settle: the payload form and the apply body. The intent is read and
// written back in the intent store's own row and JSON forms.
#include "engine/kernel/commands/x402_settle.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/value_forms.hpp"
#include "engine/core/x402_vocabulary.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/x402/model.hpp"
#include "engine/domains/x402/rows.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;

namespace {

using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;
using storage::Statement;
using x402::X402PaymentIntent;

// Named in the command traits; the aggregate id paired with it is the intent's id.
constexpr std::string_view kAggregateType = "x402_payment_intent";
constexpr std::string_view kSettledEvent = "x402.intent_settled.v1";

// The intent as the intent store reads it, with its status text exactly as
// stored: the write's guard names that text, so a row stored in another
// letter case settles, while any change of the status after this read makes
// the write change nothing.
struct LoadedIntent {
  X402PaymentIntent intent;
  std::string stored_status;
};

// Separates absence from failure: the row query reports a missing intent as an error of kind
// NoRow, which becomes an empty optional here, while other errors pass through unchanged.
Result<std::optional<LoadedIntent>, SqliteAccessError> load_intent(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(x402::kSelectIntentById));
  auto intent = x402::query_x402_payment_intent_row(s, id.to_string());
  if (!intent.ok()) {
    if (intent.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<LoadedIntent>();
    return Err(std::move(intent).error());
  }
  // The mapped row is still the statement's current row.
  KR_ASSIGN(std::string stored_status, s.get_text("status"));
  return std::optional<LoadedIntent>(LoadedIntent{std::move(intent).value(), std::move(stored_status)});
}

// Only a sequenced intent can be settled, so settling one that is already settled under a new
// command is a rejection. The intent is changed in memory first and then written with an UPDATE
// guarded by the status that was read; the outbox row follows only if that write took effect.
Result<ExecutionReceipt, SqliteAccessError> apply_x402_settle(GovernedApply& apply, const SettleX402Intent& payload) {
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<LoadedIntent> loaded, load_intent(connection, payload.intent_id));
  if (!loaded) return apply.reject("commerce.x402.intent_not_found", "x402 payment intent does not exist");
  X402PaymentIntent intent = std::move(loaded->intent);
  if (intent.status != X402IntentStatus::Sequenced)
    return apply.reject("commerce.x402.intent_not_sequenced",
                        "cannot settle intent in " + std::string(x402_intent_status_text(intent.status)) + " status");
  // A single instant fills settled_at and updated_at, in the returned intent as well as in the
  // row.
  const Instant now = Instant::now();
  // From here the object describes the settled state although nothing is stored yet. Preview and
  // success both answer with it, and there is no second read, so a column added to the UPDATE must
  // be set on this object too.
  intent.status = X402IntentStatus::Settled;
  intent.tx_hash = payload.tx_hash;
  intent.block_number = payload.block_number;
  intent.settled_at = now;
  intent.updated_at = now;
  const std::string id_text = intent.id.to_string();
  if (apply.preview()) {
    // The preview sets the aggregate id itself; the successful path hands the same id to succeeded
    // instead.
    apply.set_aggregate_id(id_text);
    return apply.previewed(x402::x402_payment_intent_json(intent));
  }
  // The column holds a signed 64-bit integer. A larger block still previews
  // (the receipt shows the number as sent); the write refuses it whole.
  if (payload.block_number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return Err(SqliteAccessError::boxed(CommerceError::database("out of range integral type conversion attempted")));
  {
    // Status is bound twice: the first bind is the new value, the seventh the text found by
    // load_intent. If another writer has changed the status in between, the WHERE clause matches
    // nothing and the count is 0.
    KR_ASSIGN(Statement s, connection.prepare_cached(
                               "UPDATE x402_payment_intents SET status = ?, tx_hash = ?, block_number = ?, "
                               "settled_at = ?, updated_at = ? WHERE id = ? AND status = ?"));
    const std::string at = now.to_rfc3339();
    // The cast to a signed integer cannot change the number, because larger ones have already
    // returned: 9223372036854775807 is the highest block number that gets this far. The method
    // chain binds in the order of the placeholders.
    s.bind_text(1, "settled")
        .bind_text(2, payload.tx_hash)
        .bind_int(3, static_cast<std::int64_t>(payload.block_number))
        .bind_text(4, at)
        .bind_text(5, at)
        .bind_text(6, id_text)
        .bind_text(7, loaded->stored_status);
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0)
      return Err(SqliteAccessError::boxed(CommerceError::conflict("x402 intent was modified concurrently")));
  }
  // The amount goes out as a string of digits, beside its decimal form, whereas the block number
  // is a JSON number. Amount, asset and network are the stored values, which settling leaves as
  // they were.
  json::Value event = json::Value::object();
  event.add("intent_id", text_json(id_text));
  event.add("tx_hash", text_json(payload.tx_hash));
  event.add("block_number", json::Value::from_u64(payload.block_number));
  event.add("amount", text_json(std::to_string(intent.amount)));
  event.add("amount_decimal", decimal_json(intent.amount_decimal));
  event.add("asset", text_json(x402_asset_text(intent.asset)));
  event.add("network", text_json(x402_network_text(intent.network)));
  // Comes after the changed-row check, so a conflict returns without an event being written.
  KR_TRY(apply.write_outbox(kSettledEvent, id_text, std::move(event)));
  return apply.succeeded(x402::x402_payment_intent_json(intent), id_text, std::nullopt, std::nullopt);
}

}  // namespace


// Passes a stored result through the intent type and back, so a replay yields the same JSON form
// that the apply body produces. The static reader outlives each call, which the returned reference
// relies on.
const ResultReader& settled_intent_result_reader() {
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    X402PaymentIntent intent;
    KR_TRY(x402::read_x402_payment_intent(dec, v, intent));
    return x402::x402_payment_intent_json(intent);
  };
  return reader;
}

// All three fields are required, and the block number is read as unsigned. A value above the
// signed limit can therefore decode and is dealt with in the apply body.
Status<JsonError> read_settle_x402_intent(const Decoder& dec, const json::Value& v, SettleX402Intent& out) {
  static const RecordShape shape{"struct SettleX402Intent"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "intent_id", Presence::Required, out.intent_id),
                                 into<read_text>(dec, "tx_hash", Presence::Required, out.tx_hash),
                                 into<read_u64>(dec, "block_number", Presence::Required, out.block_number),
                             });
}

// The typed payload written back as JSON for judge_command, so the judgement rests on the decoded
// fields and not on the sender's raw text.
json::Value settle_x402_intent_json(const SettleX402Intent& payload) {
  json::Value out = json::Value::object();
  out.add("intent_id", uuid_json(payload.intent_id));
  out.add("tx_hash", text_json(payload.tx_hash));
  out.add("block_number", json::Value::from_u64(payload.block_number));
  return out;
}

// Follows a fixed order: contract check, judgement, command type, then the shared and payload
// checks. A contract failure is returned as an error; later refusals travel in the judgement to
// run_governed_unit. The payload is captured by reference, so the envelope must live until that
// call returns.
Result<ExecutionReceipt, CommerceError> run_x402_settle_command(const KernelRunContext& context,
                                                                const CommandEnvelope<SettleX402Intent>& envelope) {
  static const CommandTraits traits{kX402Settle, kAggregateType, settled_intent_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const SettleX402Intent& payload = envelope.payload;
  const json::Value payload_json = settle_x402_intent_json(payload);
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kX402Settle)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected x402.settle command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      // Either fault gives the same message: a nil intent id, or a hash that is empty or only
      // blanks. Whether the intent exists is left to the apply body, which has the connection.
      if (payload.intent_id.is_nil() || is_blank(payload.tx_hash))
        return KernelRejection{"commerce.x402.validation_failed", "intent_id and tx_hash are required"};
      if (envelope.expected_version)
        return KernelRejection{"kernel.expected_version_not_applicable",
                               "x402 payment intents do not expose an aggregate version"};
      return std::nullopt;
    });
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_x402_settle(apply, payload); });
}

}  // namespace kestrune::kernel
