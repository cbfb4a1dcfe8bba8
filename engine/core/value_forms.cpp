// Readers and writers of the JSON field value forms.
#include "engine/core/value_forms.hpp"

#include <utility>

namespace kestrune::json {

// These readers share one signature, decoder then value, which lets each be named as the `Read`
// argument of `into`.
Result<std::string, JsonError> read_text(const Decoder& dec, const json::Value& v) { return dec.string(v); }

Result<bool, JsonError> read_bool(const Decoder& dec, const json::Value& v) { return dec.boolean(v); }

Result<std::int32_t, JsonError> read_i32(const Decoder& dec, const json::Value& v) { return dec.i32(v); }

Result<std::int64_t, JsonError> read_i64(const Decoder& dec, const json::Value& v) { return dec.i64(v); }

Result<std::uint64_t, JsonError> read_u64(const Decoder& dec, const json::Value& v) { return dec.u64(v); }

Result<Uuid, JsonError> read_uuid(const Decoder& dec, const json::Value& v) {
  // The type test guards as_string() and separates two failures: a number is an invalid type,
  // while the string "abc" gets the parser's reason behind the "UUID parsing failed: " prefix.
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectUuid));
  auto id = Uuid::parse(v.as_string());
  if (!id.ok()) return Err(dec.error_after(v, "UUID parsing failed: " + id.error()));
  return id.value();
}

Result<Instant, JsonError> read_instant(const Decoder& dec, const json::Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectTimestamp));
  auto at = Instant::parse_rfc3339_lenient(v.as_string());
  // The parser's message is passed on as it stands, without a prefix such as read_uuid adds.
  if (!at.ok()) return Err(dec.error_after(v, at.error()));
  return at.value();
}

Result<Decimal, JsonError> read_decimal(const Decoder& dec, const json::Value& v) {
  KR_ASSIGN(json::DecimalText text, dec.decimal_text(v));
  auto plain = Decimal::parse(text.text);
  if (plain.ok()) return plain.value();
  // Only text that was a JSON string gets the second, scientific attempt. If nothing parses, both
  // parsers' reasons are dropped and the error describes the original value.
  if (text.from_string) {
    auto scientific = Decimal::parse_scientific(text.text);
    if (scientific.ok()) return scientific.value();
  }
  return Err(dec.invalid_value(v, json::kExpectDecimal));
}

Result<std::optional<Decimal>, JsonError> read_optional_decimal(const Decoder& dec, const json::Value& v) {
  if (v.is_null()) return std::optional<Decimal>();
  KR_ASSIGN(Decimal d, read_decimal(dec, v));
  return std::optional<Decimal>(d);
}

// The outer optional tells whether an element was left, the inner one whether it was null. For
// [null, "2.5"] from index 0, the calls give an engaged outer with an empty inner, then 2.5, then
// an empty outer with the index staying at 2.
Result<std::optional<std::optional<Decimal>>, JsonError> json_seq_next_optional_decimal(const Decoder& dec,
                                                                                       const json::Array& elements,
                                                                                       std::size_t* next) {
  using Next = std::optional<std::optional<Decimal>>;
  if (*next >= elements.size()) return Next();
  // The index moves on before the element is read, so an element that fails to read is also
  // consumed.
  KR_ASSIGN(std::optional<Decimal> value, read_optional_decimal(dec, elements[(*next)++]));
  return Next(value);
}

Result<std::vector<std::string>, JsonError> read_text_list(const Decoder& dec, const json::Value& v) {
  std::vector<std::string> texts;
  // An item that is not a string fails the whole read; the texts gathered so far are not returned.
  KR_TRY(dec.sequence(v, [&](const json::Value& item) -> Status<JsonError> {
    KR_ASSIGN(std::string text, dec.string(item));
    texts.push_back(std::move(text));
    return Unit{};
  }));
  return texts;
}

json::Value text_json(std::string_view text) { return json::Value(text); }

// Only an absent value becomes null; a present but empty string is still written as a string.
json::Value opt_text_json(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

json::Value uuid_json(const Uuid& id) { return json::Value(id.to_string()); }

json::Value opt_uuid_json(const std::optional<Uuid>& id) { return id ? uuid_json(*id) : json::Value(); }

json::Value instant_json(const Instant& at) { return json::Value(at.to_rfc3339_z()); }

json::Value opt_instant_json(const std::optional<Instant>& at) {
  return at ? instant_json(*at) : json::Value();
}

// Written as a string rather than a JSON number, which read_decimal takes back through its string
// path.
json::Value decimal_json(const Decimal& d) { return json::Value(d.to_string()); }

json::Value opt_decimal_json(const std::optional<Decimal>& d) { return d ? decimal_json(*d) : json::Value(); }

json::Value i64_json(std::int64_t n) { return json::Value::from_i64(n); }

// Presence decides, not the number: a present 0 is written as 0, not null.
json::Value opt_i32_json(const std::optional<std::int32_t>& n) {
  return n ? json::Value::from_i64(*n) : json::Value();
}

json::Value opt_i64_json(const std::optional<std::int64_t>& n) {
  return n ? json::Value::from_i64(*n) : json::Value();
}

// An empty span gives an empty array, not null.
json::Value text_list_json(std::span<const std::string> texts) {
  json::Value list = json::Value::array();
  for (const std::string& t : texts) list.push_back(json::Value(t));
  return list;
}

}  // namespace kestrune::json
