// returns.transition: payload and result forms and the apply body.
#include "engine/kernel/commands/returns_transition.hpp"

#include <optional>
#include <string>
#include <utility>

#include "engine/core/value_forms.hpp"
#include "engine/domains/returns/rows.hpp"
#include "engine/events/outbox_row.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using json::Presence;
using json::RecordShape;
using returns::Return;
using returns::ReturnItem;
using storage::SqliteAccessError;

// Moves a stored return to another status and reports the outcome as a receipt. The run function
// builds the payload JSON, judges the envelope and records any rejection, then gives the apply
// body to run_governed_unit. The apply body loads the return, checks version and transition
// against that loaded record, writes the status and an outbox event, and loads the return again
// for the result. return_json and read_return mirror each other, since a stored result is decoded
// and written anew through return_result_reader.
constexpr std::string_view kAggregateType = events::outbox_type::kAggregateReturn;

// This and the three readers below tie read_enum to the text tables of the returns domain. Each
// gives a reader with the plain decoder-and-value signature that the field lists further down
// expect.
Result<ReturnStatus, JsonError> read_return_status(const Decoder& dec, const json::Value& v) {
  return read_enum<ReturnStatus>(dec, v, returns::kReturnStatusTexts);
}
Result<ReturnReason, JsonError> read_return_reason(const Decoder& dec, const json::Value& v) {
  return read_enum<ReturnReason>(dec, v, returns::kReturnReasonTexts);
}
Result<returns::ItemCondition, JsonError> read_item_condition(const Decoder& dec, const json::Value& v) {
  return read_enum<returns::ItemCondition>(dec, v, returns::kItemConditionTexts);
}
Result<returns::ReturnDisposition, JsonError> read_disposition(const Decoder& dec, const json::Value& v) {
  return read_enum<returns::ReturnDisposition>(dec, v, returns::kReturnDispositionTexts);
}

// The counterpart of read_return_item, with the same field names in the same order. The quantity
// is written as a 64-bit number but read back as a 32-bit one, so the stored field sets the range.
// An item without a disposition gets null.
json::Value return_item_json(const ReturnItem& item) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(item.id));
  out.add("return_id", uuid_json(item.return_id));
  out.add("order_item_id", uuid_json(item.order_item_id));
  out.add("sku", text_json(item.sku));
  out.add("name", text_json(item.name));
  out.add("quantity", i64_json(item.quantity));
  out.add("condition", text_json(returns::item_condition_text(item.condition)));
  out.add("refund_amount", decimal_json(item.refund_amount));
  out.add("disposition",
          item.disposition ? text_json(returns::return_disposition_text(*item.disposition)) : json::Value());
  out.add("disposition_at", opt_instant_json(item.disposition_at));
  out.add("disposition_by", opt_text_json(item.disposition_by));
  return out;
}

// The three disposition fields may be missing, because an item has none until a decision about it
// is recorded; the other eight are required.
Status<JsonError> read_return_item(const Decoder& dec, const json::Value& v, ReturnItem& out) {
  static const RecordShape shape{"struct ReturnItem"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_uuid>(dec, "return_id", Presence::Required, out.return_id),
          into<read_uuid>(dec, "order_item_id", Presence::Required, out.order_item_id),
          into<read_text>(dec, "sku", Presence::Required, out.sku),
          into<read_text>(dec, "name", Presence::Required, out.name),
          into<read_i32>(dec, "quantity", Presence::Required, out.quantity),
          into(dec, "condition", Presence::Required, out.condition, read_item_condition),
          into<read_decimal>(dec, "refund_amount", Presence::Required, out.refund_amount),
          into(dec, "disposition", Presence::OptionalDefaulted, out.disposition, read_disposition),
          into<read_instant>(dec, "disposition_at", Presence::OptionalDefaulted, out.disposition_at),
          into<read_text>(dec, "disposition_by", Presence::OptionalDefaulted, out.disposition_by),
      });
}

// Keeps the stored order of the items. One item that does not decode fails the whole list, so a
// return is never read with part of its items.
Result<std::vector<ReturnItem>, JsonError> read_return_items(const Decoder& dec, const json::Value& v) {
  std::vector<ReturnItem> items;
  KR_TRY(dec.sequence(v, [&](const json::Value& element) -> Status<JsonError> {
    ReturnItem item;
    KR_TRY(read_return_item(dec, element, item));
    items.push_back(std::move(item));
    return Unit{};
  }));
  return items;
}

// The checks run in a fixed order: existence, version, transition, preview. Each relies on the one
// before, since the version and the status come from the loaded record. A caller with a stale
// version thus learns of the version conflict first, even if the transition would be refused as
// well.
Result<ExecutionReceipt, SqliteAccessError> apply_returns_transition(GovernedApply& apply,
                                                                     const TransitionReturn& payload,
                                                                     const Instant& started_at) {
  storage::Connection& connection = apply.connection();
  // An empty result means that there is no such return and leads to a rejection; a storage failure
  // leaves through KR_ASSIGN as an error.
  KR_ASSIGN(std::optional<Return> record, returns::find_return(connection, payload.return_id));
  if (!record) return apply.reject("commerce.return_not_found", "return does not exist");
  const std::int32_t version = record->version;
  // The version check applies only when the envelope names a version. With 4 stored, an expected 3
  // is rejected and the receipt carries 4, so the caller can see the current version; an envelope
  // without one goes straight to the transition check.
  if (apply.envelope().expected_version && *apply.envelope().expected_version != version)
    return apply.reject("kernel.version_conflict", "return version does not match expected_version", version);
  // Judged from the status just loaded, not from anything the caller claims about it. The message
  // names both statuses.
  if (!returns::can_transition_to(record->status, payload.status))
    return apply.reject("commerce.invalid_return_status_transition",
                        "return cannot transition from " + std::string(returns::return_status_text(record->status)) +
                            " to " + std::string(returns::return_status_text(payload.status)));
  // A preview shows the return as it is now, still in its old status, along with the version pair
  // a real run would give, such as 4 and 5. It has to stay ahead of the status write.
  if (apply.preview()) return apply.previewed(return_json(*record), version, version + 1);

  // Takes the loaded record along with the new status. The time is the start of the judged run,
  // not a new clock reading.
  KR_TRY(returns::write_return_status(connection, *record, payload.status, started_at));
  json::Value event = json::Value::object();
  event.add("return_id", text_json(record->id.to_string()));
  event.add("status_before", text_json(returns::return_status_text(record->status)));
  event.add("status_after", text_json(returns::return_status_text(payload.status)));
  event.add("version_before", i64_json(version));
  // Widened before the addition, so the sum is made in 64 bits and cannot overflow at the top of
  // the 32-bit version range.
  event.add("version_after", i64_json(static_cast<std::int64_t>(version) + 1));
  // Taken from the record loaded before the write, as are the old status and version in this
  // event.
  event.add("refund_amount", opt_decimal_json(record->refund_amount));
  KR_TRY(apply.write_outbox(events::outbox_type::kReturnsUpdated, record->id.to_string(), std::move(event)));
  // Loaded again so that the receipt shows the row as stored, including what the write changed
  // besides the status. The event above announces version + 1, while the receipt reports the
  // version found here; the two agree as long as write_return_status raises the version by exactly
  // one.
  KR_ASSIGN(std::optional<Return> after, returns::find_return(connection, payload.return_id));
  // The return was found at the start of this function, so its absence now is a storage error and
  // not the "does not exist" rejection.
  if (!after) return Err(SqliteAccessError::no_row());
  return apply.succeeded(return_json(*after), after->id.to_string(), version, after->version);
}

}  // namespace

const ResultReader& return_result_reader() {
  // A function-local static, so the returned reference stays valid for later callers. Decoding
  // into a Return and writing it again checks the stored result and gives it the same form as a
  // new one.
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    Return record;
    KR_TRY(read_return(dec, v, record));
    return return_json(record);
  };
  return reader;
}


// Serves the preview, the succeeded receipt and the replay, so all three have one form. Absent
// optional values are written as null, and a return without items gets an empty array.
json::Value return_json(const Return& r) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(r.id));
  out.add("order_id", uuid_json(r.order_id));
  out.add("customer_id", uuid_json(r.customer_id));
  out.add("status", text_json(returns::return_status_text(r.status)));
  out.add("reason", text_json(returns::return_reason_text(r.reason)));
  out.add("reason_details", opt_text_json(r.reason_details));
  out.add("idempotency_key", opt_text_json(r.idempotency_key));
  out.add("refund_amount", opt_decimal_json(r.refund_amount));
  out.add("refund_method", opt_text_json(r.refund_method));
  out.add("tracking_number", opt_text_json(r.tracking_number));
  json::Value items = json::Value::array();
  for (const ReturnItem& item : r.items) items.push_back(return_item_json(item));
  out.add("items", std::move(items));
  out.add("notes", opt_text_json(r.notes));
  out.add("version", i64_json(r.version));
  out.add("created_at", instant_json(r.created_at));
  out.add("updated_at", instant_json(r.updated_at));
  return out;
}

// Accepts what return_json writes. The items list has to be present even when it is empty, and the
// version is required because receipts and the version check depend on it.
Status<JsonError> read_return(const Decoder& dec, const json::Value& v, Return& out) {
  static const RecordShape shape{"struct Return"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_uuid>(dec, "order_id", Presence::Required, out.order_id),
          into<read_uuid>(dec, "customer_id", Presence::Required, out.customer_id),
          into(dec, "status", Presence::Required, out.status, read_return_status),
          into(dec, "reason", Presence::Required, out.reason, read_return_reason),
          into<read_text>(dec, "reason_details", Presence::Optional, out.reason_details),
          into<read_text>(dec, "idempotency_key", Presence::Optional, out.idempotency_key),
          into<read_decimal>(dec, "refund_amount", Presence::Optional, out.refund_amount),
          into<read_text>(dec, "refund_method", Presence::Optional, out.refund_method),
          into<read_text>(dec, "tracking_number", Presence::Optional, out.tracking_number),
          into(dec, "items", Presence::Required, out.items, read_return_items),
          into<read_text>(dec, "notes", Presence::Optional, out.notes),
          into<read_i32>(dec, "version", Presence::Required, out.version),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
          into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
      });
}

Status<JsonError> read_transition_return(const Decoder& dec, const json::Value& v, TransitionReturn& out) {
  static const RecordShape shape{"struct TransitionReturn"};
  // Both fields are required, but this reader makes no check of its own for a nil return_id; the
  // run function turns that into a rejection.
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "return_id", Presence::Required, out.return_id),
                                 into(dec, "status", Presence::Required, out.status, read_return_status),
                             });
}

Result<ExecutionReceipt, CommerceError> run_returns_transition_command(
    const KernelRunContext& context, const CommandEnvelope<TransitionReturn>& envelope) {
  static const CommandTraits traits{kReturnsTransition, kAggregateType, return_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const TransitionReturn& payload = envelope.payload;
  // Built from the decoded payload and not from the incoming text, so a payload sent as an object
  // and one sent as an array of fields give the same JSON here.
  json::Value payload_json = json::Value::object();
  payload_json.add("return_id", uuid_json(payload.return_id));
  payload_json.add("status", text_json(returns::return_status_text(payload.status)));
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  // A wrong command type is settled first, and the shared checks are then skipped. An envelope of
  // type products.create, for example, gets the mismatch rejection even if its return_id is nil
  // too.
  if (envelope.command_type != kReturnsTransition)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected returns.transition command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      // The one payload rule that needs no storage. Whether the return exists and may change to
      // the new status is left to the apply body, which has the connection.
      if (payload.return_id.is_nil())
        return KernelRejection{"commerce.return_validation_failed", "return_id must not be nil"};
      return std::nullopt;
    });
  // Fixes the time that the apply body passes to the status write.
  const Instant started_at = judgement.started_at;
  // A rejected judgement is handed on as well, so this call produces the receipt for refused and
  // accepted commands alike.
  return run_governed_unit(context, envelope, traits, judgement, [&](GovernedApply& apply) {
    return apply_returns_transition(apply, payload, started_at);
  });
}

}  // namespace kestrune::kernel
