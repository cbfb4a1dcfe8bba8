// Currency codes inside JSON documents (event records, kernel command
// payloads, executor state): written as a JSON string of the three letters,
// read from a JSON string through CurrencyCode::parse (a kernel payload:
// parse_bytes), so a lower-case code reads upper-case and a refused text
// fails the reading with the code's own message ("currency code must be
// exactly 3 characters, got 2").
#pragma once

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

// The JSON string of the code's three letters.
json::Value currency_code_to_json(const CurrencyCode& code);

// A JSON string holding a code. Another JSON kind fails with "invalid type:
// <found>, expected a string"; a string CurrencyCode::parse refuses fails
// with that refusal's message (positioned just after the string when read
// from text, as the decoder places faults found in a value already read).
Result<CurrencyCode, json::JsonError> currency_code_from_json(const json::Decoder& dec,
                                                             const json::Value& v);

// A code in a kernel command payload: the same, but parsed with
// CurrencyCode::parse_bytes, as a payload measures the code in bytes. "\u00e9U"
// (three bytes, not all letters) fails with "currency code must contain only
// ASCII letters" and "\u00e9UR" with "... got 4".
Result<CurrencyCode, json::JsonError> payload_currency_code_from_json(const json::Decoder& dec,
                                                                     const json::Value& v);

}  // namespace kestrune
