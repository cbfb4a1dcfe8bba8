// Unicode text rules of the catalog: trimming of White_Space characters, the
// full lower-case mapping (one character may become several, a final capital
// sigma becomes the final small sigma) and the alphanumeric test of slugs.
// ICU supplies the character properties and case mappings.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::catalog {

// `text` without leading and trailing White_Space characters (a view into it).
std::string_view trim_unicode_whitespace(std::string_view text);

// True when nothing but White_Space characters remain (the empty text too).
inline bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// The full Unicode lower-case mapping of the whole text, context included.
std::string to_lower_full(std::string_view text);

// True for a character with the Alphabetic property or a numeric general
// category (Nd, Nl, No).
bool is_unicode_alphanumeric(char32_t c);

}  // namespace kestrune::catalog
