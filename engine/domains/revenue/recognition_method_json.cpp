// The method-tagged JSON form of a recognition method: written as one
// compact object {"method":<name>[,"start":..,"end":..]}; read from an
// object whose members may stand in any order, unused members ignored.
#include <array>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/domains/revenue/model.hpp"

namespace kestrune::revenue {

namespace {

using json::Decoder;
using json::JsonError;
using json::Value;

// The order must match RecognitionMethodKind, because read_tag turns the position of a name into
// the enumerator: "ratable_over_time" at index 1 becomes RatableOverTime.
constexpr std::array<std::string_view, 3> kVariantNames = {"point_in_time", "ratable_over_time", "milestone"};
constexpr std::string_view kTagKey = "method";
constexpr std::string_view kExpectTag = "variant identifier";
constexpr std::string_view kExpectEnum = "internally tagged enum RecognitionMethod";

Result<RecognitionMethodKind, JsonError> read_tag(const Decoder& dec, const Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, kExpectTag));
  // Names are compared exactly, case included, so "Milestone" is an unknown variant.
  for (std::size_t i = 0; i < kVariantNames.size(); ++i)
    if (v.as_string() == kVariantNames[i]) return static_cast<RecognitionMethodKind>(i);
  return Err(dec.error_after(v, json::unknown_variant_message(v.as_string(), kVariantNames)));
}

// The one member named `key`: "missing field `key`" when absent,
// "duplicate field `key`" when given twice.
Result<const json::Member*, JsonError> only_member(const Value& object, std::string_view key) {
  // The loop goes on after a match in order to notice a second member with the same key. The
  // duplicate error points at the end of that second key, the missing-field error at the end of
  // the object.
  const json::Member* found = nullptr;
  for (const json::Member& m : object.as_object()) {
    if (m.key != key) continue;
    if (found) return Err(JsonError("duplicate field `" + std::string(key) + "`", m.key_end));
    found = &m;
  }
  if (!found) return Err(JsonError("missing field `" + std::string(key) + "`", object.end()));
  return found;
}

Result<Date, JsonError> read_date(const Decoder& dec, const Value& v) {
  KR_ASSIGN(std::string text, dec.string(v));
  auto d = Date::parse(text);
  // A string that is not a date is reported with its position in the text, like the type errors.
  if (!d.ok()) return Err(dec.error_after(v, d.error()));
  return d.value();
}

Result<RecognitionMethod, JsonError> read_object(const Decoder& dec, const Value& root) {
  // The method is read first since it decides which other members count. For a point-in-time or
  // milestone method, "start" and "end" are not looked at, so even malformed or repeated ones are
  // accepted.
  KR_ASSIGN(const json::Member* tag, only_member(root, kTagKey));
  KR_ASSIGN(RecognitionMethodKind kind, read_tag(dec, tag->value));
  if (kind != RecognitionMethodKind::RatableOverTime) return RecognitionMethod{kind, {}, {}};
  // Both members are located before either date is read, so a missing "end" is reported ahead of a
  // malformed "start".
  KR_ASSIGN(const json::Member* start_member, only_member(root, "start"));
  KR_ASSIGN(const json::Member* end_member, only_member(root, "end"));
  KR_ASSIGN(Date start, read_date(dec, start_member->value));
  KR_ASSIGN(Date end, read_date(dec, end_member->value));
  // The order of the two dates is not checked here; validate_new_revenue_contract refuses a
  // reversed range, and build_revenue_schedule gives no entries for one.
  return RecognitionMethod::ratable_over_time(start, end);
}

}  // namespace

// The text is joined by hand with no escaping, which holds as long as the method names and date
// texts contain no quotes or backslashes.
std::string write_recognition_method_json(const RecognitionMethod& method) {
  std::string out = "{\"method\":\"";
  out.append(recognition_method_kind_text(method.kind)).append("\"");
  if (method.kind == RecognitionMethodKind::RatableOverTime) {
    out.append(",\"start\":\"").append(method.start.to_string()).append("\"");
    out.append(",\"end\":\"").append(method.end.to_string()).append("\"");
  }
  out.append("}");
  return out;
}

Result<RecognitionMethod, std::string> read_recognition_method_json(std::string_view text) {
  auto read = json::parse_leading(text);
  if (!read.ok()) return Err(read.error().message());
  // `doc` refers into `read`, which must therefore outlive the decoding below.
  const json::LeadingValue& doc = read.value();
  const Decoder dec(json::DecodeSource::Text);
  auto method = doc.value.is_object() ? read_object(dec, doc.value)
                                      : Result<RecognitionMethod, JsonError>(Err(dec.invalid_type(doc.value, kExpectEnum)));
  if (!method.ok()) return Err(method.error().message());
  // Text after the value is refused last, so an error inside the object wins: an unknown method
  // followed by stray text reports the method.
  if (doc.has_trailing) return Err(doc.trailing.message());
  return std::move(method).value();
}

}  // namespace kestrune::revenue
