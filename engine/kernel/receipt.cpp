// The JSON form of execution receipts and the reader of stored ones.
#include "engine/kernel/receipt.hpp"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/enum_table.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::kernel {

namespace {

// Both receipt directions rest on kExecutionStatusNames: this table turns a status into text for
// writing, and read_status matches the same array on reading, so a text changed there also changes
// which stored receipts can be read.
constexpr EnumTable<ExecutionStatus> kExecutionStatusNamesTable{{.texts = kExecutionStatusNames}};

}  // namespace

using namespace json;  // the value forms every kernel record is read and written with

using json::Presence;
using json::RecordShape;

std::string_view execution_status_name(ExecutionStatus status) { return kExecutionStatusNamesTable.text(status); }

namespace {

// Equals the number of add calls in receipt_document and only sizes the reservation; a member
// added there belongs in this count and in read_receipt's list as well.
constexpr std::size_t kReceiptMembers = 19;

// The result comes in as its own argument, so r.result is not looked at here: one receipt_json
// overload hands in a copy, the other the moved value, and both share this member list.
json::Value receipt_document(const ExecutionReceipt& r, json::Value result) {
  json::Value out = json::Value::object();
  out.as_object().reserve(kReceiptMembers);
  out.add("contract_version", text_json(r.contract_version));
  out.add("receipt_id", uuid_json(r.receipt_id));
  out.add("command_id", uuid_json(r.command_id));
  out.add("idempotency_key", text_json(r.idempotency_key));
  out.add("command_type", text_json(r.command_type));
  out.add("status", text_json(execution_status_name(r.status)));
  out.add("result", std::move(result));
  out.add("error_code", opt_text_json(r.error_code));
  out.add("error_message", opt_text_json(r.error_message));
  // The enumerator's number is the index into the names, so SameKey, which is 1, gives "same_key".
  // The enum and the array have to keep the same order, and a value above 3 would read past the
  // array.
  out.add("retry", text_json(kRetryDispositionNames[static_cast<std::size_t>(r.retry)]));
  out.add("aggregate_type", opt_text_json(r.aggregate_type));
  out.add("aggregate_id", opt_text_json(r.aggregate_id));
  out.add("version_before", opt_i32_json(r.version_before));
  out.add("version_after", opt_i32_json(r.version_after));
  // A receipt without events gets an empty array, not null. The receipt store counts this array's
  // entries in SQL to tell a command that wrote something from one that did not.
  json::Value events = json::Value::array();
  for (const Uuid& id : r.event_ids) events.push_back(uuid_json(id));
  out.add("event_ids", std::move(events));
  out.add("policy", r.policy ? policy_decision_json(*r.policy) : json::Value());
  out.add("audit_hash", opt_text_json(r.audit_hash));
  out.add("started_at", instant_json(r.started_at));
  out.add("completed_at", instant_json(r.completed_at));
  return out;
}

}  // namespace

// Copies the result because the caller keeps its receipt. An absent result and one that holds JSON
// null both come out as null, so the document does not tell them apart.
json::Value receipt_json(const ExecutionReceipt& r) { return receipt_document(r, r.result ? *r.result : json::Value()); }

// Only the result is moved out; the other members are read through a const reference and stay
// intact. Afterwards receipt.result still counts as present but holds a moved-from value, so it
// should not be read again.
json::Value receipt_json(ExecutionReceipt&& r) {
  return receipt_document(r, r.result ? std::move(*r.result) : json::Value());
}

namespace {

// Keeps the order and any duplicates of the stored list. The first item that is not a UUID ends
// the reading with its error, and the ids gathered so far are dropped with the local vector.
Result<std::vector<Uuid>, JsonError> read_uuid_list(const Decoder& dec, const json::Value& v) {
  std::vector<Uuid> ids;
  KR_TRY(dec.sequence(v, [&](const json::Value& item) -> Status<JsonError> {
    KR_ASSIGN(Uuid id, read_uuid(dec, item));
    ids.push_back(id);
    return Unit{};
  }));
  return ids;
}

Result<ExecutionStatus, JsonError> read_status(const Decoder& dec, const json::Value& v) {
  return read_enum<ExecutionStatus>(dec, v, kExecutionStatusNames);
}

Result<RetryDisposition, JsonError> read_retry(const Decoder& dec, const json::Value& v) {
  return read_enum<RetryDisposition>(dec, v, kRetryDispositionNames);
}

// Adapts read_policy_decision, which fills an out parameter, to the form the member list below
// needs: a reader that returns its value.
Result<PolicyDecisionEvidence, JsonError> read_decision(const Decoder& dec, const json::Value& v) {
  PolicyDecisionEvidence decision;
  KR_TRY(read_policy_decision(dec, v, decision));
  return decision;
}

}  // namespace

// Pairs each member name with its reader, its presence rule and the field it fills, in the order
// receipt_document adds them. The fields belong to the caller's r, with no temporary receipt
// between, so r should not be used after a failure. The result's reader is passed in because the
// record's shape depends on the command.
Status<JsonError> read_receipt(const Decoder& dec, const json::Value& v, const ResultReader& read_result,
                               ExecutionReceipt& r) {
  static const RecordShape shape{"struct ExecutionReceipt"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "contract_version", Presence::Required, r.contract_version),
          into<read_uuid>(dec, "receipt_id", Presence::Required, r.receipt_id),
          into<read_uuid>(dec, "command_id", Presence::Required, r.command_id),
          into<read_text>(dec, "idempotency_key", Presence::Required, r.idempotency_key),
          into<read_text>(dec, "command_type", Presence::Required, r.command_type),
          into<read_status>(dec, "status", Presence::Required, r.status),
          into(dec, "result", Presence::Optional, r.result, read_result),
          into<read_text>(dec, "error_code", Presence::Optional, r.error_code),
          into<read_text>(dec, "error_message", Presence::Optional, r.error_message),
          into<read_retry>(dec, "retry", Presence::Required, r.retry),
          into<read_text>(dec, "aggregate_type", Presence::Optional, r.aggregate_type),
          into<read_text>(dec, "aggregate_id", Presence::Optional, r.aggregate_id),
          into<read_i32>(dec, "version_before", Presence::Optional, r.version_before),
          into<read_i32>(dec, "version_after", Presence::Optional, r.version_after),
          into<read_uuid_list>(dec, "event_ids", Presence::Defaulted, r.event_ids),
          into<read_decision>(dec, "policy", Presence::Optional, r.policy),
          into<read_text>(dec, "audit_hash", Presence::Optional, r.audit_hash),
          into<read_instant>(dec, "started_at", Presence::Required, r.started_at),
          into<read_instant>(dec, "completed_at", Presence::Required, r.completed_at),
      });
}

}  // namespace kestrune::kernel
