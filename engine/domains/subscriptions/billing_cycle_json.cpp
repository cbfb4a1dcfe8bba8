// The JSON form of a billing cycle, as the charge command carries it in its
// receipt: the writer and BillingCycle::deserialize. The reader takes the
// object form (members in document order, a repeated one refused, unknown
// ones skipped) or the array of the 20 values in field order.
#include <array>
#include <span>
#include <string>

#include "engine/core/json_decode.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/subscriptions/model.hpp"

namespace kestrune::subscriptions {

namespace {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::Value;

// Serves both as the expectation when the value is neither an object nor an array and as the name
// in the record shape given to decode_struct, so both refusals call the record the same thing.
constexpr std::string_view kExpecting = "struct BillingCycle";
// Three places must agree on this count and on one order: the members to_json adds, the entries of
// the field table in deserialize, and the positions of the array form, where id is 0, status is 3
// and updated_at is 19.
constexpr std::size_t kFieldCount = 20;

// Built on the first call and shared by later ones; the reference stays valid for as long as the
// program runs.
const Decoder& decoder() {
  static const Decoder dec(json::DecodeSource::Buffered);
  return dec;
}

// The position is the enumerator's value, because read_status casts the index it finds: "paid"
// sits at 2 and gives Paid. The texts must also equal those billing_cycle_status_text writes, or a
// cycle written by to_json would not read back. Raising the count without adding a text still
// compiles and leaves an empty name in the last place.
constexpr std::array<std::string_view, kBillingCycleStatusCount> kStatusNames = {
    "scheduled", "processing", "paid", "failed", "skipped", "refunded", "voided"};

// The exact stored text, or {"<text>": null}; no aliases and no case folding.
Result<BillingCycleStatus, JsonError> read_status(const Decoder& dec, const Value& v) {
  auto index_of = [&](const std::string& name) -> Result<BillingCycleStatus, JsonError> {
    for (std::size_t k = 0; k < kStatusNames.size(); ++k)
      if (kStatusNames[k] == name) return static_cast<BillingCycleStatus>(k);
    return Err(dec.error_after(v, json::unknown_variant_message(name, kStatusNames)));
  };
  if (v.is_string()) return index_of(v.as_string());
  if (!v.is_object())
    return Err(dec.error_after(v, "invalid type: " + json::describe(v) + ", expected " +
                                      std::string(json::kExpectEnum)));
  const json::Object& members = v.as_object();
  if (members.size() != 1)
    return Err(dec.error_after(v, "invalid value: map, expected " + std::string(json::kExpectSingleKeyMap)));
  // The key is judged before its value: {"Paid": 1} fails as an unknown variant, {"paid": 1} for a
  // value that is not null. The size test has to come first, since an empty object has no
  // members[0].
  KR_ASSIGN(BillingCycleStatus status, index_of(members[0].key));
  if (!members[0].value.is_null())
    return Err(dec.error_after(v, "invalid type: " + json::describe(members[0].value) + ", expected " +
                                      std::string(json::kExpectUnit)));
  return status;
}

// A malformed code is an error here, unlike plan_currency_or_usd, which turns it into USD. The
// message is the one parse_bytes gives.
Result<CurrencyCode, JsonError> read_currency(const Decoder& dec, const Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectString));
  auto parsed = CurrencyCode::parse_bytes(v.as_string());
  if (!parsed.ok()) return Err(dec.error_after(v, parsed.error().message()));
  return parsed.value();
}

}  // namespace

// Members are added in the order of the field table in deserialize. Absent optionals are still
// added, as null, so the object has 20 members whatever the cycle holds.
json::Value BillingCycle::to_json() const {
  json::Value out = json::Value::object();
  out.add("id", json::uuid_json(id));
  out.add("subscription_id", json::uuid_json(subscription_id));
  out.add("cycle_number", json::Value::from_i64(cycle_number));
  out.add("status", json::text_json(billing_cycle_status_text(status)));
  out.add("period_start", json::instant_json(period_start));
  out.add("period_end", json::instant_json(period_end));
  out.add("billed_at", json::opt_instant_json(billed_at));
  out.add("subtotal", json::decimal_json(subtotal));
  out.add("discount", json::decimal_json(discount));
  out.add("tax", json::decimal_json(tax));
  out.add("total", json::decimal_json(total));
  out.add("currency", json::text_json(currency.view()));
  out.add("payment_id", json::opt_text_json(payment_id));
  out.add("order_id", json::opt_uuid_json(order_id));
  out.add("invoice_id", json::opt_uuid_json(invoice_id));
  out.add("failure_reason", json::opt_text_json(failure_reason));
  out.add("retry_count", json::Value::from_i64(retry_count));
  out.add("next_retry_at", json::opt_instant_json(next_retry_at));
  out.add("created_at", json::instant_json(created_at));
  out.add("updated_at", json::instant_json(updated_at));
  return out;
}

Result<BillingCycle, JsonError> BillingCycle::deserialize(const json::Value& value) {
  const Decoder& dec = decoder();
  if (!value.is_object() && !value.is_array()) return Err(dec.invalid_type(value, kExpecting));
  // The field table binds each reader to a member of this local, so a failure part way through
  // leaves only a half-filled local that is never returned.
  BillingCycle c;
  using json::into;
  // The order decides which member an array element lands in; swapping two entries of the same
  // type, such as discount and tax, would still compile and would exchange their amounts. Names
  // must match those in to_json.
  const Field fields[kFieldCount] = {
      into<json::read_uuid>(dec, "id", Presence::Required, c.id),
      into<json::read_uuid>(dec, "subscription_id", Presence::Required, c.subscription_id),
      into<json::read_i32>(dec, "cycle_number", Presence::Required, c.cycle_number),
      into<read_status>(dec, "status", Presence::Required, c.status),
      into<json::read_instant>(dec, "period_start", Presence::Required, c.period_start),
      into<json::read_instant>(dec, "period_end", Presence::Required, c.period_end),
      into<json::read_instant>(dec, "billed_at", Presence::Optional, c.billed_at),
      into<json::read_decimal>(dec, "subtotal", Presence::Required, c.subtotal),
      into<json::read_decimal>(dec, "discount", Presence::Required, c.discount),
      into<json::read_decimal>(dec, "tax", Presence::Required, c.tax),
      into<json::read_decimal>(dec, "total", Presence::Required, c.total),
      into<read_currency>(dec, "currency", Presence::Required, c.currency),
      into<json::read_text>(dec, "payment_id", Presence::Optional, c.payment_id),
      into<json::read_uuid>(dec, "order_id", Presence::Optional, c.order_id),
      into<json::read_uuid>(dec, "invoice_id", Presence::Optional, c.invoice_id),
      into<json::read_text>(dec, "failure_reason", Presence::Optional, c.failure_reason),
      into<json::read_i32>(dec, "retry_count", Presence::Required, c.retry_count),
      into<json::read_instant>(dec, "next_retry_at", Presence::Optional, c.next_retry_at),
      into<json::read_instant>(dec, "created_at", Presence::Required, c.created_at),
      into<json::read_instant>(dec, "updated_at", Presence::Required, c.updated_at),
  };
  const json::RecordShape shape{.expecting = kExpecting};
  // An array with elements left over is read up to the last field, so that a
  // bad value among the twenty is reported before the length.
  if (value.is_array() && value.as_array().size() > kFieldCount) {
    const json::Array& all = value.as_array();
    // Copies the first 20 elements into a value of their own, leaving the caller's array
    // untouched.
    Value head(json::Array(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kFieldCount)));
    KR_TRY(json::decode_struct(dec, head, shape, fields));
    // Reached only when the first 20 values read well; the array is refused all the same. With 21
    // elements, a bad status at position 3 is reported as such, and otherwise the error gives
    // length 21, counted on the whole array and not on the copy.
    return Err(dec.invalid_length(all.size(), "fewer elements in array", value));
  }
  KR_TRY(json::decode_struct(dec, value, shape, fields));
  return c;
}

}  // namespace kestrune::subscriptions
