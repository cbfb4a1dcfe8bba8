// Upper-casing over ICU's root-locale full case mapping.
#include "engine/domains/pricing/unicode_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kestrune::pricing {

// Upper-cases plain ASCII byte by byte and sends text with any byte of 0x80 or above through ICU,
// since only there can one character become several.
std::string to_upper_full(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the host's language settings out: "i" becomes "I" everywhere.
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace kestrune::pricing
