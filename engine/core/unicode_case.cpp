// Whole-text case mappings over ICU.
#include "engine/core/unicode_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kestrune {

namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  icu::UnicodeString u = from_utf8(text);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string to_upper_full(std::string_view text) {
  icu::UnicodeString u = from_utf8(text);
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace kestrune
