// JSON form of currency codes.
#include "engine/core/money_json.hpp"

namespace kestrune {

json::Value currency_code_to_json(const CurrencyCode& code) { return json::Value(code.to_string()); }

namespace {

// Shared body of both readers: the parse function passed in decides whether the length is counted
// in characters or in bytes, and nothing else differs between them.
Result<CurrencyCode, json::JsonError> read_code(const json::Decoder& dec, const json::Value& v,
                                                Result<CurrencyCode, CurrencyCodeError> (*parse)(std::string_view)) {
  // A null or a number stops here, so the parse function is handed string content alone.
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectString));
  auto parsed = parse(v.as_string());
  if (!parsed.ok()) return Err(dec.error_after(v, parsed.error().message()));
  return parsed.value();
}

}  // namespace

Result<CurrencyCode, json::JsonError> currency_code_from_json(const json::Decoder& dec,
                                                             const json::Value& v) {
  return read_code(dec, v, &CurrencyCode::parse);
}

Result<CurrencyCode, json::JsonError> payload_currency_code_from_json(const json::Decoder& dec,
                                                                     const json::Value& v) {
  // "€" is refused here for its characters, being three bytes; currency_code_from_json refuses it
  // for its length of one.
  return read_code(dec, v, &CurrencyCode::parse_bytes);
}

}  // namespace kestrune
