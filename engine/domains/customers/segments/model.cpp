// Segment type and operator texts, and the stored JSON form of rule lists.
#include "engine/domains/customers/segments/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::customers {

namespace {

constexpr std::array<std::string_view, 2> kTypeTexts = {"static", "dynamic"};
// The position of a text is the numeric value of its operator, because read_segment_rules_json
// casts the index straight to the enum: "gte" at position 3 becomes the enumerator with value 3.
// Reordering this list without the enum would change the meaning of stored rules. Too many texts
// fail to compile, but too few would leave empty entries at the end.
constexpr std::array<std::string_view, kSegmentOperatorCount> kOperatorTexts = {
    "eq", "neq", "gt", "gte", "lt", "lte", "contains", "in", "between", "starts_with", "ends_with"};
// Read whole with ASCII case folded.
constexpr EnumTable<SegmentType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};
// Serves the two text functions below; the JSON reader hands the bare text array to its decoder
// instead.
constexpr EnumTable<SegmentOperator> kOperatorTable{{.texts = kOperatorTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view segment_type_text(SegmentType type) { return kTypeTable.text(type); }

std::optional<SegmentType> parse_segment_type(std::string_view text) { return kTypeTable.find(text); }

std::string_view segment_operator_text(SegmentOperator op) { return kOperatorTable.text(op); }

std::optional<SegmentOperator> parse_segment_operator(std::string_view text) { return kOperatorTable.find(text); }

// Writes compact JSON with the keys in fixed order; they must stay the names that
// read_segment_rules_json requires. One rule gives
// [{"field":"city","operator":"eq","value":"Rome"}], and an empty list gives []. The value is
// written as a string even when it holds digits, which matches the string the reader expects.
std::string serialize_segment_rules_json(const std::vector<SegmentRule>& rules) {
  std::string out = "[";
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i) out += ',';
    out += "{\"field\":";
    json::write_json_string(out, rules[i].field);
    out += ",\"operator\":";
    json::write_json_string(out, segment_operator_text(rules[i].op));
    out += ",\"value\":";
    json::write_json_string(out, rules[i].value);
    out += '}';
  }
  out += ']';
  return out;
}

// All or nothing: either every element decodes into a rule, in array order, or the caller gets
// only the decoder's message.
Result<std::vector<SegmentRule>, std::string> read_segment_rules_json(std::string_view text) {
  std::vector<SegmentRule> rules;
  auto decoded = json::decode_text(text, [&](const json::Decoder& dec, const json::Value& root) {
    return dec.sequence(root, [&](const json::Value& element) -> Status<json::JsonError> {
      // A fresh rule for each element; the field callbacks below fill it by reference.
      SegmentRule rule;
      KR_TRY(json::decode_struct(
          dec, element, json::RecordShape{"struct SegmentRule"},
          {
              json::Field{"field", json::Presence::Required,
                          [&](const json::Value& v) -> Status<json::JsonError> {
                            KR_ASSIGN(rule.field, dec.string(v));
                            return Unit{};
                          }},
              json::Field{"operator", json::Presence::Required,
                          [&](const json::Value& v) -> Status<json::JsonError> {
                            KR_ASSIGN(std::size_t index,
                                      dec.enumeration(v, std::span<const std::string_view>(
                                                             kOperatorTexts.data(),
                                                             kOperatorTexts.size())));
                            rule.op = static_cast<SegmentOperator>(index);
                            return Unit{};
                          }},
              json::Field{"value", json::Presence::Required,
                          [&](const json::Value& v) -> Status<json::JsonError> {
                            KR_ASSIGN(rule.value, dec.string(v));
                            return Unit{};
                          }},
          }));
      // Reached only when decode_struct succeeded, so a rule with a failed field is never added.
      rules.push_back(std::move(rule));
      return Unit{};
    });
  });
  // Rules decoded before the failing element may already be in the vector; returning the error
  // here discards them.
  if (!decoded.ok()) return Err(decoded.error().message());
  return rules;
}

}  // namespace kestrune::customers
