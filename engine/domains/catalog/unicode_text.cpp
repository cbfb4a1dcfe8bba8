// Unicode trimming, lower-casing and character classes over ICU.
#include "engine/domains/catalog/unicode_text.hpp"

#include "engine/core/unicode_case.hpp"

#include <unicode/uchar.h>

#include <cstdint>

namespace kestrune::catalog {

// Forwards trimming and lower-casing to the core functions and classifies characters through ICU.
std::string_view trim_unicode_whitespace(std::string_view text) {
  return kestrune::trim_unicode_whitespace(text);
}

// The qualifier matters: an unqualified call would find this function and recurse.
std::string to_lower_full(std::string_view text) { return kestrune::to_lower_full(text); }

bool is_unicode_alphanumeric(char32_t c) {
  const auto ch = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(ch, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(ch);
  // Admits numbers that are not alphabetic, such as U+00BD (one half), an "other number".
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace kestrune::catalog
