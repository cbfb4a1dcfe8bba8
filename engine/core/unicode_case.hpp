// Full Unicode case mappings and white-space trimming of whole texts (one character may become
// several: "ß" upper-cases to "SS", a final capital sigma lower-cases to the
// final small sigma), and the character classes that slugs are checked with.
// ICU supplies the mappings and properties; the root locale is used, so no
// language-specific rule (Turkish dotless i) applies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

// `text` without leading and trailing White_Space characters (a view into it).
std::string_view trim_unicode_whitespace(std::string_view text);

// True when nothing but White_Space characters remain (the empty text too):
// the emptiness test of every required text input.
inline bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// True for a character with the Alphabetic property or a numeric general
// category (Nd, Nl, No).
bool is_unicode_alphanumeric(char32_t c);

}  // namespace kestrune
