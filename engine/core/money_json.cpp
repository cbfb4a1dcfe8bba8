// JSON form of currency codes.
#include "engine/core/money_json.hpp"

namespace kestrune {

json::Value currency_code_to_json(const CurrencyCode& code) { return json::Value(code.to_string()); }

Result<CurrencyCode, json::JsonError> currency_code_from_json(const json::Decoder& dec,
                                                             const json::Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectString));
  auto parsed = CurrencyCode::parse(v.as_string());
  if (!parsed.ok()) return Err(dec.error_after(v, parsed.error().message()));
  return parsed.value();
}

}  // namespace kestrune
