// The RFC 8785 (JSON Canonicalization Scheme) writer: the one byte sequence
// of a JSON value over which payload digests and authority signatures are
// computed. No blanks; object members sorted by the UTF-16 code units of
// their keys; every number written as the ECMAScript form of a double;
// strings with the minimal escapes and everything else as raw UTF-8.
//
// An object read from text with a repeated key is canonicalised with the last
// value of that key, as when the text is read into a map.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/crypto_error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"

namespace kestrune::json {

// Appends the canonical form of `v` to `out`. Fails only for a non-finite
// double (built in memory; the reader never yields one) with Serialization
// "non-finite number inf cannot be canonicalized (RFC 8785 §3.2.2.3)" (or
// "-inf", "NaN"); `out` then holds a partial text that callers discard.
Status<CryptoError> write_canonical_json(const Value& v, std::string& out);

// The canonical form of `v` in a new buffer.
Result<std::string, CryptoError> jcs_canonical_bytes(const Value& v);

// Appends one canonical string literal, quotes included. Cannot fail.
void write_canonical_json_string(std::string& out, std::string_view text);

// True when key a sorts before key b by UTF-16 code units (a character above
// U+FFFF counts as its surrogate pair); a prefix sorts first.
bool utf16_key_less(std::string_view a, std::string_view b);

// The ECMAScript Number-to-String form of a finite double ("1e+21",
// "0.000001", "-5e-324"; zero of either sign is "0").
void append_ecmascript_number(std::string& out, double d);

}  // namespace kestrune::json
