// Full Unicode case mappings of whole texts (one character may become
// several: "ß" upper-cases to "SS", a final capital sigma lower-cases to the
// final small sigma). ICU supplies the mappings; the root locale is used, so
// no language-specific rule (Turkish dotless i) applies.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

}  // namespace kestrune
