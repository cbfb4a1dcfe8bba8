// The method-tagged JSON form of a depreciation method: written as one
// compact object {"method":<name>, <fields>...}; read from an object whose
// "method" member may stand anywhere, or from an array [name, fields...].
#include <array>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/domains/fixed_assets/model.hpp"

namespace kestrune::fixed_assets {

namespace {

using json::Decoder;
using json::JsonError;
using json::Value;

// Turns a depreciation method into method-tagged JSON text and reads it back. Writing is plain
// concatenation; reading parses one leading JSON value and hands it to an object reader or an
// array reader. Both readers settle the variant name first, because it decides whether a rate is
// looked for, and both share the same tag and rate helpers. Failures travel as positioned JSON
// errors and become plain message strings only in the public parse function.
constexpr std::array<std::string_view, 3> kVariantNames = {"straight_line", "declining_balance",
                                                           "units_of_production"};
constexpr std::string_view kTagKey = "method";
constexpr std::string_view kRateKey = "rate";
constexpr std::string_view kExpectTag = "variant identifier";
constexpr std::string_view kExpectEnum = "internally tagged enum DepreciationMethod";
constexpr std::string_view kDecliningShape = "struct variant DepreciationMethod::DecliningBalance with 1 element";
// Indexed by the numeric value of the kind. The middle slot is never read, because read_array
// returns for declining balance before it reaches this table.
constexpr std::array<std::string_view, 3> kUnitShapes = {"unit variant DepreciationMethod::StraightLine", "",
                                                         "unit variant DepreciationMethod::UnitsOfProduction"};

Result<DepreciationMethodKind, JsonError> read_tag(const Decoder& dec, const Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, kExpectTag));
  // The index is cast straight to the enum, so the names must stay in enumerator order:
  // "units_of_production" is found at 2, which is UnitsOfProduction. The match is exact, without
  // the ASCII case folding that the column parsers in model.cpp use.
  for (std::size_t i = 0; i < kVariantNames.size(); ++i)
    if (v.as_string() == kVariantNames[i]) return static_cast<DepreciationMethodKind>(i);
  return Err(dec.error_after(v, json::unknown_variant_message(v.as_string(), kVariantNames)));
}

// A rate given as a decimal string (plain, else scientific notation), a JSON
// integer, or a JSON float taken through its shortest decimal text.
Result<Decimal, JsonError> read_rate(const Decoder& dec, const Value& v) {
  KR_ASSIGN(json::DecimalText text, dec.decimal_text(v));
  auto plain = Decimal::parse(text.text);
  if (plain.ok()) return std::move(plain).value();
  // Only text that came from a JSON string gets the second, scientific attempt; a JSON number
  // refused by the plain parser goes straight to the invalid-value error. The range of the rate is
  // not checked here.
  if (text.from_string) {
    auto scientific = Decimal::parse_scientific(text.text);
    if (scientific.ok()) return std::move(scientific).value();
  }
  return Err(dec.invalid_value(v, json::kExpectDecimal));
}

Result<DepreciationMethod, JsonError> read_object(const Decoder& dec, const Value& root) {
  const json::Object& members = root.as_object();
  const json::Member* tag = nullptr;
  // The scan goes on after the tag is found so that a second "method" is refused instead of
  // silently winning or losing.
  for (const json::Member& m : members) {
    if (m.key != kTagKey) continue;
    if (tag) return Err(JsonError("duplicate field `method`", m.key_end));
    tag = &m;
  }
  if (!tag) return Err(JsonError("missing field `method`", root.end()));
  KR_ASSIGN(DepreciationMethodKind kind, read_tag(dec, tag->value));
  // Returning here leaves any "rate" member unread for the other kinds, so even a malformed or
  // repeated one does no harm to a straight-line object.
  if (kind != DepreciationMethodKind::DecliningBalance) return DepreciationMethod{kind, Decimal()};
  const json::Member* first_rate = nullptr;
  // A second pass is needed because "rate" may stand before "method". The value is decoded only
  // after the pass, so a duplicate is reported ahead of a bad first rate.
  for (const json::Member& m : members) {
    if (m.key != kRateKey) continue;
    if (first_rate) return Err(JsonError("duplicate field `rate`", m.key_end));
    first_rate = &m;
  }
  if (!first_rate) return Err(JsonError("missing field `rate`", root.end()));
  KR_ASSIGN(Decimal r, read_rate(dec, first_rate->value));
  return DepreciationMethod::declining_balance(r);
}

Result<DepreciationMethod, JsonError> read_array(const Decoder& dec, const Value& root) {
  const json::Array& items = root.as_array();
  // Besides giving the error, this guard protects front() and keeps the unsigned size() - 1 below
  // from wrapping around.
  if (items.empty()) return Err(JsonError("missing field `method`", root.end()));
  KR_ASSIGN(DepreciationMethodKind kind, read_tag(dec, items.front()));
  const std::size_t fields = items.size() - 1;
  if (kind == DepreciationMethodKind::DecliningBalance) {
    // The length is checked before items[1] is touched: a lone name gives 0 fields and a name with
    // two values gives 2, and both are refused.
    if (fields != 1) return Err(dec.invalid_length(fields, kDecliningShape, root));
    KR_ASSIGN(Decimal r, read_rate(dec, items[1]));
    return DepreciationMethod::declining_balance(r);
  }
  if (fields != 0) return Err(dec.invalid_length(fields, kUnitShapes[static_cast<std::size_t>(kind)], root));
  return DepreciationMethod{kind, Decimal()};
}

}  // namespace

std::string depreciation_method_json(const DepreciationMethod& method) {
  std::string out = "{\"method\":\"";
  out.append(depreciation_method_kind_text(method.kind)).append("\"");
  // A rate left in a method of another kind is dropped on writing, in line with operator==, which
  // ignores it too.
  if (method.kind == DepreciationMethodKind::DecliningBalance)
    out.append(",\"rate\":\"").append(method.rate.to_string()).append("\"");
  out.append("}");
  return out;
}

Result<DepreciationMethod, std::string> parse_depreciation_method_json(std::string_view text) {
  auto read = json::parse_leading(text);
  if (!read.ok()) return Err(read.error().message());
  const json::LeadingValue& doc = read.value();
  const Decoder dec(json::DecodeSource::Text);
  auto read_value = [&]() -> Result<DepreciationMethod, JsonError> {
    if (doc.value.is_object()) return read_object(dec, doc.value);
    if (doc.value.is_array()) return read_array(dec, doc.value);
    return Err(dec.invalid_type(doc.value, kExpectEnum));
  };
  auto method = read_value();
  if (!method.ok()) return Err(method.error().message());
  // Trailing text is reported only once the value itself has decoded, so an unknown variant
  // followed by stray characters yields the variant error.
  if (doc.has_trailing) return Err(doc.trailing.message());
  return std::move(method).value();
}

}  // namespace kestrune::fixed_assets
