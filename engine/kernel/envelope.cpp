// The envelope reader and the JSON forms of its sub-records.
#include "engine/kernel/envelope.hpp"

#include <string>
#include <utility>

#include "engine/core/enum_table.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::kernel {

namespace {

// Turns a parsed JSON envelope into an EnvelopeHeader and turns its sub-records back into JSON.
// One decode in read_envelope covers the top-level members: principal, approval and authority go
// through record_reader to their own readers, and the payload goes to a callback the caller
// supplies. Values land directly in the caller's record as they are read, so that record is
// complete only when the returned status is ok. The writers use the same member names as the
// readers, so a renamed member has to change on both sides.
constexpr EnumTable<PrincipalKind> kPrincipalKindNamesTable{{.texts = kPrincipalKindNames}};

}  // namespace

using namespace json;  // the value forms every kernel record is read and written with

using json::Field;
using json::Presence;
using json::RecordShape;

namespace {

constexpr std::string_view kEnvelopeErrorPrefix = "invalid kernel command envelope: ";

template <typename T>
auto record_reader(Status<JsonError> (*read)(const Decoder&, const json::Value&, T&)) {
  // Adapts a reader that fills an out parameter to one that returns its value, the form the field
  // list takes for nested records. T follows from the function pointer: read_approval gives
  // ApprovalEvidence. Each call starts from a fresh record, and an error returns before that
  // record is handed out, so a half-read one never leaves here.
  return [read](const Decoder& dec, const json::Value& v) -> Result<T, JsonError> {
    T record;
    KR_TRY(read(dec, v, record));
    return record;
  };
}

// Binds the name array, so that the reader has the plain (dec, v) form that into<> takes.
// principal_kind_name writes from the same array, and the array's order is its only tie to the
// enumerators: "agent" at index 1 belongs to PrincipalKind::Agent. A new kind therefore needs its
// name at the matching position.
Result<PrincipalKind, JsonError> read_principal_kind(const Decoder& dec, const json::Value& v) {
  return read_enum<PrincipalKind>(dec, v, kPrincipalKindNames);
}

Result<ExecutionMode, JsonError> read_mode(const Decoder& dec, const json::Value& v) {
  return read_enum<ExecutionMode>(dec, v, kExecutionModeNames);
}

}  // namespace

std::string_view principal_kind_name(PrincipalKind kind) { return kPrincipalKindNamesTable.text(kind); }

// The kind is stored as text, copied out of the static name table into an owned string.
// Correlation and causation ids stay empty when the envelope had none.
KernelCommandMetadata EnvelopeHeader::command_metadata() const {
  return KernelCommandMetadata{command_id, std::string(principal_kind_name(principal.kind)), principal.id,
                               correlation_id, causation_id};
}

// Only id and kind are required. The record's initial kind, Human, is therefore never a silent
// fallback: a principal without "kind" fails to read.
Status<JsonError> read_principal(const Decoder& dec, const json::Value& v, KernelPrincipal& out) {
  static const RecordShape shape{"struct KernelPrincipal"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_text>(dec, "id", Presence::Required, out.id),
                                 into<read_principal_kind>(dec, "kind", Presence::Required, out.kind),
                                 into<read_text>(dec, "tenant_id", Presence::Optional, out.tenant_id),
                                 into<read_text>(dec, "delegated_by", Presence::Optional, out.delegated_by),
                                 into<read_text_list>(dec, "capabilities", Presence::Defaulted, out.capabilities),
                             });
}

// The tenant, store, key and expiry may be absent, and absence is kept as an empty optional, so
// later checks can tell "not stated" from an empty text.
Status<JsonError> read_approval(const Decoder& dec, const json::Value& v, ApprovalEvidence& out) {
  static const RecordShape shape{"struct ApprovalEvidence"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "approval_id", Presence::Required, out.approval_id),
          into<read_text>(dec, "approved_by", Presence::Required, out.approved_by),
          into<read_text>(dec, "scope", Presence::Required, out.scope),
          into<read_text>(dec, "tenant_id", Presence::Optional, out.tenant_id),
          into<read_text>(dec, "store_id", Presence::Optional, out.store_id),
          into<read_text>(dec, "idempotency_key", Presence::Optional, out.idempotency_key),
          into<read_instant>(dec, "approved_at", Presence::Required, out.approved_at),
          into<read_instant>(dec, "expires_at", Presence::Optional, out.expires_at),
      });
}

// Unlike an approval, an authority has no optional member: one without "expires_at" fails the
// whole envelope. The signature is taken as plain text here and its form is not examined.
Status<JsonError> read_authority(const Decoder& dec, const json::Value& v, AuthorityEvidence& out) {
  static const RecordShape shape{"struct AuthorityEvidence"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_text>(dec, "issuer", Presence::Required, out.issuer),
                                 into<read_text>(dec, "key_id", Presence::Required, out.key_id),
                                 into<read_instant>(dec, "issued_at", Presence::Required, out.issued_at),
                                 into<read_instant>(dec, "expires_at", Presence::Required, out.expires_at),
                                 into<read_text>(dec, "signature", Presence::Required, out.signature),
                             });
}

// Members arrive in byte order of their keys, not in the order listed below. "payload" sorts after
// "mode" but before "policy_version", "principal" and "store_id", so a payload reader must not
// rely on those header fields: they are not filled yet when it runs.
Status<CommerceError> read_envelope(const json::Value& document, EnvelopeHeader& h, const PayloadReader& payload) {
  static const RecordShape shape{"struct CommandEnvelope"};
  const Decoder dec(json::DecodeSource::Value);
  auto status = json::decode_struct(
      dec, document, shape,
      {
          into<read_text>(dec, "contract_version", Presence::Required, h.contract_version),
          into<read_uuid>(dec, "command_id", Presence::Required, h.command_id),
          into<read_text>(dec, "idempotency_key", Presence::Required, h.idempotency_key),
          into<read_text>(dec, "command_type", Presence::Required, h.command_type),
          into(dec, "principal", Presence::Required, h.principal, record_reader(&read_principal)),
          into<read_text>(dec, "store_id", Presence::Optional, h.store_id),
          into<read_uuid>(dec, "correlation_id", Presence::Optional, h.correlation_id),
          into<read_uuid>(dec, "causation_id", Presence::Optional, h.causation_id),
          into<read_i32>(dec, "expected_version", Presence::Optional, h.expected_version),
          into<read_text>(dec, "policy_version", Presence::Optional, h.policy_version),
          into(dec, "approval", Presence::Optional, h.approval, record_reader(&read_approval)),
          into(dec, "authority", Presence::Optional, h.authority, record_reader(&read_authority)),
          into<read_instant>(dec, "deadline", Presence::Optional, h.deadline),
          into<read_text>(dec, "trace_id", Presence::Optional, h.trace_id),
          into<read_mode>(dec, "mode", Presence::Required, h.mode),
          Field{"payload", Presence::Required, [&](const json::Value& v) { return payload(dec, v); }},
          into<read_instant>(dec, "issued_at", Presence::Required, h.issued_at),
      });
  // Errors from nested records and from the payload callback come out through this same status, so
  // they all carry the one prefix and the validation kind.
  if (!status.ok())
    return Err(CommerceError::validation_error(std::string(kEnvelopeErrorPrefix) + status.error().message()));
  return Unit{};
}

// Absent tenant and delegate still produce their keys, with null, so the object has the same five
// members for every principal.
json::Value principal_json(const KernelPrincipal& p) {
  json::Value out = json::Value::object();
  out.add("id", text_json(p.id));
  out.add("kind", text_json(principal_kind_name(p.kind)));
  out.add("tenant_id", opt_text_json(p.tenant_id));
  out.add("delegated_by", opt_text_json(p.delegated_by));
  out.add("capabilities", text_list_json(p.capabilities));
  return out;
}

json::Value approval_json(const ApprovalEvidence& a) {
  json::Value out = json::Value::object();
  out.add("approval_id", text_json(a.approval_id));
  out.add("approved_by", text_json(a.approved_by));
  out.add("scope", text_json(a.scope));
  out.add("tenant_id", opt_text_json(a.tenant_id));
  out.add("store_id", opt_text_json(a.store_id));
  out.add("idempotency_key", opt_text_json(a.idempotency_key));
  out.add("approved_at", instant_json(a.approved_at));
  out.add("expires_at", opt_instant_json(a.expires_at));
  return out;
}

json::Value authority_json(const AuthorityEvidence& a, bool with_signature) {
  json::Value out = json::Value::object();
  out.add("issuer", text_json(a.issuer));
  out.add("key_id", text_json(a.key_id));
  out.add("issued_at", instant_json(a.issued_at));
  out.add("expires_at", instant_json(a.expires_at));
  // Without the signature the key is left out altogether, not written as null, so the two forms
  // differ in their member count: five with it, four without.
  if (with_signature) out.add("signature", text_json(a.signature));
  return out;
}

}  // namespace kestrune::kernel
