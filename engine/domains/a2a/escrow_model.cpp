// A2A escrow and dispute records: texts, legacy amount and JSON forms.
#include "engine/domains/a2a/escrow_model.hpp"

#include <limits>
#include <span>
#include <utility>

#include "engine/core/enum_table.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::a2a {

using json::Decoder;
using json::JsonError;
using json::Presence;
using json::RecordShape;

namespace {

// The readers fold ASCII case and refuse with one fixed text.
constexpr EnumTable<A2AEscrowStatus> kEscrowStatusTable{{.texts = kA2AEscrowStatusTexts, .fold = TextFold::AsciiCase,
                                                         .refusal = kMatchingVariantNotFound,
                                                         .refusal_text = RefusalText::None}};
// Serves a2a_dispute_status_text and parse_a2a_dispute_status, one table for both directions. The
// JSON reader uses the same text array but not this table, so the fold and refusal settings here
// apply to plain text parsing only.
constexpr EnumTable<A2ADisputeStatus> kDisputeStatusTable{{.texts = kA2ADisputeStatusTexts,
                                                           .fold = TextFold::AsciiCase,
                                                           .refusal = kMatchingVariantNotFound,
                                                           .refusal_text = RefusalText::None}};
// Built on the array that read_a2a_resolution_type also uses, so a changed text reaches the
// writer, the parser and the JSON reader together.
constexpr EnumTable<A2AResolutionType> kResolutionTypeTable{{.texts = kA2AResolutionTypeTexts,
                                                             .fold = TextFold::AsciiCase,
                                                             .refusal = kMatchingVariantNotFound,
                                                             .refusal_text = RefusalText::None}};

// Copies the items of a JSON list in order without looking inside them. The callback accepts
// whatever it is given, so an error can come only from dec.sequence itself, and KR_TRY then
// returns it and drops the items gathered so far. An empty list gives an empty vector.
Result<std::vector<json::Value>, JsonError> read_json_list(const Decoder& dec, const json::Value& v) {
  std::vector<json::Value> out;
  KR_TRY(dec.sequence(v, [&out](const json::Value& item) -> Status<JsonError> {
    out.push_back(item);
    return Unit{};
  }));
  return out;
}

// Exists to give into<> a reader for fields of free form, here the two metadata fields. The value
// is copied as it stands and nothing is checked, so the decoder parameter has no name.
Result<json::Value, JsonError> read_any(const Decoder&, const json::Value& v) { return v; }

}  // namespace

// Also supplies the status field of a2a_escrow_json, so a changed text changes the written JSON as
// well as what callers display.
std::string_view a2a_escrow_status_text(A2AEscrowStatus status) { return kEscrowStatusTable.text(status); }
std::string_view a2a_dispute_status_text(A2ADisputeStatus status) { return kDisputeStatusTable.text(status); }
std::string_view a2a_resolution_type_text(A2AResolutionType type) { return kResolutionTypeTable.text(type); }

// Relies on the order of the enumerators: Escalated and whatever has a lower value counts as open,
// whatever has a higher value does not. A new status therefore becomes open or closed by its place
// in the enum, so check this line whenever the enum changes.
bool is_open_dispute_status(A2ADisputeStatus status) { return status <= A2ADisputeStatus::Escalated; }

// For text that does not come from a JSON document: the error is a plain string, where
// read_a2a_escrow_status gives a JsonError. Letters are matched without regard to ASCII case, and
// a text that matches no entry gives the table's fixed refusal.
Result<A2AEscrowStatus, std::string> parse_a2a_escrow_status(std::string_view text) {
  return kEscrowStatusTable.parse(text);
}
Result<A2ADisputeStatus, std::string> parse_a2a_dispute_status(std::string_view text) {
  return kDisputeStatusTable.parse(text);
}
Result<A2AResolutionType, std::string> parse_a2a_resolution_type(std::string_view text) {
  return kResolutionTypeTable.parse(text);
}

// Gives the digits of the normalized amount as a signed whole number, without its scale. An amount
// held as mantissa 125 with scale 1, that is 12.5, gives 125, and -12.5 gives -125. When the
// digits do not fit in 64 bits the result is nullopt, never a cut-off number, so callers must
// handle the empty case.
std::optional<std::int64_t> a2a_legacy_amount(const Decimal& amount) {
  // Has to come before the mantissa is read, because the digits depend on how the amount is
  // written. 12.50 carries the digits 1250 and 12.5 carries 125; once trailing zeros are gone,
  // both give 125.
  const Decimal normal = amount.normalize();
  // The mantissa is a magnitude and the sign is kept apart, so the range check below needs one
  // branch for each sign.
  const Decimal::Mantissa mantissa = normal.mantissa();
  // The limit, 9223372036854775807, is converted to the mantissa type so that the comparisons and
  // the + 1 below are done there. In std::int64_t that + 1 would overflow.
  const Decimal::Mantissa max_positive = static_cast<Decimal::Mantissa>(std::numeric_limits<std::int64_t>::max());
  if (normal.is_negative()) {
    // The negative side of a 64-bit integer reaches one further than the positive side, so a
    // magnitude of 9223372036854775808 still passes and 9223372036854775809 is the first to be
    // refused.
    if (mantissa > max_positive + 1) return std::nullopt;
    // This magnitude has no positive std::int64_t form, so the cast and negation on the next line
    // cannot produce it. It is answered directly, and the test must stay ahead of that line.
    if (mantissa == max_positive + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(mantissa);
  }
  // Zero and positive amounts end here. 9223372036854775807 is returned as it is, while one more
  // gives nullopt, although the same magnitude with a minus sign is accepted above.
  if (mantissa > max_positive) return std::nullopt;
  return static_cast<std::int64_t>(mantissa);
}

// ---- Writers ----

json::Value a2a_resolution_type_json(A2AResolutionType type) { return json::text_json(a2a_resolution_type_text(type)); }

// Starts from an array, so no conditions gives an empty list and not a missing value.
// read_a2a_escrow needs that, as it binds release_conditions as a required list.
json::Value a2a_release_conditions_json(const std::vector<json::Value>& conditions) {
  json::Value out = json::Value::array();
  for (const json::Value& condition : conditions) out.push_back(condition);
  return out;
}

namespace {
// An absent value becomes a default json::Value, so the caller still writes the key. An absent
// field and a field that holds a default value look the same in the output.
json::Value opt_json(const std::optional<json::Value>& v) { return v ? *v : json::Value(); }
}  // namespace

// The counterpart of read_a2a_escrow: the key names must stay equal in both, and the fields
// written with an optional form here are the ones bound as Presence::Optional there. Keys are
// added even when their field is empty, so the set of keys does not depend on the state of the
// escrow.
json::Value a2a_escrow_json(const A2AEscrow& e) {
  json::Value out = json::Value::object();
  out.add("id", json::text_json(e.id));
  out.add("tenant_id", json::text_json(e.tenant_id));
  out.add("store_id", json::text_json(e.store_id));
  out.add("status", json::text_json(a2a_escrow_status_text(e.status)));
  out.add("quote_id", json::opt_text_json(e.quote_id));
  out.add("payment_id", json::opt_text_json(e.payment_id));
  out.add("buyer_address", json::text_json(e.buyer_address));
  out.add("seller_address", json::text_json(e.seller_address));
  // The amount goes out twice, as an integer and as a decimal. Each comes from its own field;
  // nothing is converted here, so whoever fills the record sets both.
  out.add("amount", json::i64_json(e.amount));
  out.add("amount_decimal", json::decimal_json(e.amount_decimal));
  out.add("asset", json::text_json(e.asset));
  out.add("network", json::text_json(e.network));
  out.add("release_conditions", a2a_release_conditions_json(e.release_conditions));
  out.add("funded_at", json::opt_instant_json(e.funded_at));
  out.add("released_at", json::opt_instant_json(e.released_at));
  out.add("disputed_at", json::opt_instant_json(e.disputed_at));
  out.add("dispute_id", json::opt_text_json(e.dispute_id));
  out.add("expires_at", json::instant_json(e.expires_at));
  out.add("auto_release_after", json::opt_instant_json(e.auto_release_after));
  out.add("metadata", opt_json(e.metadata));
  out.add("created_at", json::instant_json(e.created_at));
  out.add("updated_at", json::instant_json(e.updated_at));
  return out;
}

// Pairs with read_a2a_dispute in the same way as the escrow writer and reader. The resolution
// fields are added for a dispute without a resolution too, with empty values.
json::Value a2a_dispute_json(const A2ADispute& d) {
  json::Value out = json::Value::object();
  out.add("id", json::text_json(d.id));
  out.add("tenant_id", json::text_json(d.tenant_id));
  out.add("store_id", json::text_json(d.store_id));
  out.add("status", json::text_json(a2a_dispute_status_text(d.status)));
  out.add("escrow_id", json::text_json(d.escrow_id));
  out.add("quote_id", json::opt_text_json(d.quote_id));
  out.add("claimant_address", json::text_json(d.claimant_address));
  out.add("respondent_address", json::text_json(d.respondent_address));
  out.add("reason", json::text_json(d.reason));
  out.add("category", json::text_json(d.category));
  // A decimal only; unlike an escrow, a dispute has no integer form of its amount.
  out.add("amount", json::decimal_json(d.amount));
  out.add("asset", json::text_json(d.asset));
  // The test must come before the dereference, since reading an empty optional is undefined. The
  // type is turned into JSON by the public writer, so this field and a separately written
  // resolution type look alike.
  out.add("resolution_type", d.resolution_type ? a2a_resolution_type_json(*d.resolution_type) : json::Value());
  out.add("buyer_amount", json::opt_decimal_json(d.buyer_amount));
  out.add("seller_amount", json::opt_decimal_json(d.seller_amount));
  out.add("resolution_note", json::opt_text_json(d.resolution_note));
  out.add("resolved_by", json::opt_text_json(d.resolved_by));
  out.add("evidence_deadline", json::instant_json(d.evidence_deadline));
  out.add("review_deadline", json::instant_json(d.review_deadline));
  out.add("metadata", opt_json(d.metadata));
  out.add("created_at", json::instant_json(d.created_at));
  out.add("updated_at", json::instant_json(d.updated_at));
  out.add("resolved_at", json::opt_instant_json(d.resolved_at));
  return out;
}

// Only description may be absent. content_hash is written as stored and is not worked out from
// content here, so code that changes the content has to set the hash itself.
json::Value a2a_dispute_evidence_json(const A2ADisputeEvidence& e) {
  json::Value out = json::Value::object();
  out.add("id", json::text_json(e.id));
  out.add("tenant_id", json::text_json(e.tenant_id));
  out.add("store_id", json::text_json(e.store_id));
  out.add("dispute_id", json::text_json(e.dispute_id));
  out.add("submitted_by", json::text_json(e.submitted_by));
  out.add("evidence_type", json::text_json(e.evidence_type));
  out.add("title", json::text_json(e.title));
  out.add("description", json::opt_text_json(e.description));
  out.add("content", json::text_json(e.content));
  out.add("content_hash", json::text_json(e.content_hash));
  out.add("created_at", json::instant_json(e.created_at));
  return out;
}

// ---- Readers ----

Result<A2AEscrowStatus, JsonError> read_a2a_escrow_status(const Decoder& dec, const json::Value& v) {
  return json::read_enum<A2AEscrowStatus>(dec, v, kA2AEscrowStatusTexts);
}
// Hands the text array straight to json::read_enum, so failures carry a JsonError that fits the
// other field readers, and into<> can use this function for the status field.
Result<A2ADisputeStatus, JsonError> read_a2a_dispute_status(const Decoder& dec, const json::Value& v) {
  return json::read_enum<A2ADisputeStatus>(dec, v, kA2ADisputeStatusTexts);
}
// Reads one value that is present. That a dispute may lack a resolution type is settled by
// Presence::Optional in read_a2a_dispute, not here.
Result<A2AResolutionType, JsonError> read_a2a_resolution_type(const Decoder& dec, const json::Value& v) {
  return json::read_enum<A2AResolutionType>(dec, v, kA2AResolutionTypeTexts);
}

// Fills the caller's record through bindings to its fields, so use out only after a successful
// Status. Fields are read independently of one another: amount and amount_decimal, for instance,
// are not compared.
Status<JsonError> read_a2a_escrow(const Decoder& dec, const json::Value& v, A2AEscrow& out) {
  using json::into;
  using json::read_decimal;
  using json::read_i64;
  using json::read_instant;
  using json::read_text;
  // A function-local static is built once, on the first call, and later calls share it. C++ makes
  // that first construction thread-safe, and the shape is const afterwards.
  static const RecordShape shape{"struct A2AEscrow"};
  // A new field needs a binding here and a matching add in a2a_escrow_json. Choose the Presence
  // with care: Required makes documents written before the field existed unreadable, Optional
  // needs a member that can be empty.
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "id", Presence::Required, out.id),
          into<read_text>(dec, "tenant_id", Presence::Required, out.tenant_id),
          into<read_text>(dec, "store_id", Presence::Required, out.store_id),
          into<read_a2a_escrow_status>(dec, "status", Presence::Required, out.status),
          into<read_text>(dec, "quote_id", Presence::Optional, out.quote_id),
          into<read_text>(dec, "payment_id", Presence::Optional, out.payment_id),
          into<read_text>(dec, "buyer_address", Presence::Required, out.buyer_address),
          into<read_text>(dec, "seller_address", Presence::Required, out.seller_address),
          into<read_i64>(dec, "amount", Presence::Required, out.amount),
          into<read_decimal>(dec, "amount_decimal", Presence::Required, out.amount_decimal),
          into<read_text>(dec, "asset", Presence::Required, out.asset),
          into<read_text>(dec, "network", Presence::Required, out.network),
          into<read_json_list>(dec, "release_conditions", Presence::Required, out.release_conditions),
          into<read_instant>(dec, "funded_at", Presence::Optional, out.funded_at),
          into<read_instant>(dec, "released_at", Presence::Optional, out.released_at),
          into<read_instant>(dec, "disputed_at", Presence::Optional, out.disputed_at),
          into<read_text>(dec, "dispute_id", Presence::Optional, out.dispute_id),
          into<read_instant>(dec, "expires_at", Presence::Required, out.expires_at),
          into<read_instant>(dec, "auto_release_after", Presence::Optional, out.auto_release_after),
          into<read_any>(dec, "metadata", Presence::Optional, out.metadata),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
          into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
      });
}

// Writes into the caller's record like read_a2a_escrow. The resolution fields are optional one by
// one, and no rule ties them to status or to each other here, so a caller that needs such a rule
// has to test it after reading.
Status<JsonError> read_a2a_dispute(const Decoder& dec, const json::Value& v, A2ADispute& out) {
  using json::into;
  using json::read_decimal;
  using json::read_instant;
  using json::read_text;
  static const RecordShape shape{"struct A2ADispute"};
  // The braced list lives only for this call and its bindings refer to dec and out, so both must
  // stay valid until decode_struct returns.
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "id", Presence::Required, out.id),
          into<read_text>(dec, "tenant_id", Presence::Required, out.tenant_id),
          into<read_text>(dec, "store_id", Presence::Required, out.store_id),
          into<read_a2a_dispute_status>(dec, "status", Presence::Required, out.status),
          into<read_text>(dec, "escrow_id", Presence::Required, out.escrow_id),
          into<read_text>(dec, "quote_id", Presence::Optional, out.quote_id),
          into<read_text>(dec, "claimant_address", Presence::Required, out.claimant_address),
          into<read_text>(dec, "respondent_address", Presence::Required, out.respondent_address),
          into<read_text>(dec, "reason", Presence::Required, out.reason),
          into<read_text>(dec, "category", Presence::Required, out.category),
          into<read_decimal>(dec, "amount", Presence::Required, out.amount),
          into<read_text>(dec, "asset", Presence::Required, out.asset),
          into<read_a2a_resolution_type>(dec, "resolution_type", Presence::Optional, out.resolution_type),
          into<read_decimal>(dec, "buyer_amount", Presence::Optional, out.buyer_amount),
          into<read_decimal>(dec, "seller_amount", Presence::Optional, out.seller_amount),
          into<read_text>(dec, "resolution_note", Presence::Optional, out.resolution_note),
          into<read_text>(dec, "resolved_by", Presence::Optional, out.resolved_by),
          into<read_instant>(dec, "evidence_deadline", Presence::Required, out.evidence_deadline),
          into<read_instant>(dec, "review_deadline", Presence::Required, out.review_deadline),
          into<read_any>(dec, "metadata", Presence::Optional, out.metadata),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
          into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
          into<read_instant>(dec, "resolved_at", Presence::Optional, out.resolved_at),
      });
}

// Differs from the two readers above by returning the record instead of filling one. There are
// three outcomes: an error, a success with an empty optional for JSON null, and a success with a
// record. Callers must check the optional after checking the Result.
Result<std::optional<A2ADisputeEvidence>, JsonError> read_a2a_dispute_evidence(const Decoder& dec,
                                                                               const json::Value& v) {
  using json::into;
  using json::read_instant;
  using json::read_text;
  // Has to run before decode_struct, which is there to read a record with required fields. Null
  // means no evidence at all; a record that lacks some fields is left to the decoder.
  if (v.is_null()) return std::optional<A2ADisputeEvidence>();
  static const RecordShape shape{"struct A2ADisputeEvidence"};
  // A local record, so when KR_TRY returns early the half-read fields are dropped and the caller
  // sees only the error.
  A2ADisputeEvidence out;
  KR_TRY(json::decode_struct(dec, v, shape,
                             {
                                 into<read_text>(dec, "id", Presence::Required, out.id),
                                 into<read_text>(dec, "tenant_id", Presence::Required, out.tenant_id),
                                 into<read_text>(dec, "store_id", Presence::Required, out.store_id),
                                 into<read_text>(dec, "dispute_id", Presence::Required, out.dispute_id),
                                 into<read_text>(dec, "submitted_by", Presence::Required, out.submitted_by),
                                 into<read_text>(dec, "evidence_type", Presence::Required, out.evidence_type),
                                 into<read_text>(dec, "title", Presence::Required, out.title),
                                 into<read_text>(dec, "description", Presence::Optional, out.description),
                                 into<read_text>(dec, "content", Presence::Required, out.content),
                                 into<read_text>(dec, "content_hash", Presence::Required, out.content_hash),
                                 into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
                             }));
  // Wrapping the record by hand makes plain which of the two success forms this is. The move
  // passes the strings on without copying them, and out is not used again.
  return std::optional<A2ADisputeEvidence>(std::move(out));
}

}  // namespace kestrune::a2a
