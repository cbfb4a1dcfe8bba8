// The kernel's canonical JSON text, over which request hashes and audit
// hashes are computed. Stored hashes depend on these exact bytes, so the
// form is fixed here once and differs from RFC 8785 on two points: object
// members are ordered by the bytes of their rendered key text (quotes and
// escapes included, so "a!" and "a " sort before "a"), and integers are
// written exactly, never through a double. Doubles take the ECMAScript
// shortest form; strings the minimal escapes with everything else as raw
// UTF-8. No blanks anywhere.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/json.hpp"

namespace kestrune::kernel {

// The canonical text of `value`. An object read from text with a repeated key
// is written with that key's last value. Writing into memory cannot fail.
std::string canonical_json_text(const json::Value& value);
void write_canonical_json_text(std::string& out, const json::Value& value);

// SHA-256 of the text's bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

}  // namespace kestrune::kernel
