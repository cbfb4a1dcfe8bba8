// Canonical wallet addresses.
#include "engine/core/party_address.hpp"

#include <cstdint>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include "engine/core/unicode_case.hpp"

namespace kestrune {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hex_address(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (std::size_t i = 2; i < text.size(); ++i)
    if (!is_hex_digit(text[i])) return false;
  return true;
}

// Printable ASCII, the blank included: a reader tells every such character
// from every other, and "Ops Desk" from "OpsDesk".
bool is_printable_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

// A character after which a viewer always starts a new line: the line
// feed, the carriage return, the next line (U+0085), the line tabulation,
// the form feed and the line and paragraph separators (U+2028, U+2029).
// Consoles, editors and log viewers show "x\u20280xB0B0" as "0xB0B0" alone
// on its line.
bool breaks_line(UChar32 c) {
  switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
    case U_LB_MANDATORY_BREAK:
    case U_LB_CARRIAGE_RETURN:
    case U_LB_LINE_FEED:
    case U_LB_NEXT_LINE:
      return true;
    default:
      return false;
  }
}

// The characters that change how the rest of a text is shown: those that
// set or change its direction, the embeddings and overrides (U+202A to
// U+202E), the isolates (U+2066 to U+2069) and the marks (U+200E, U+200F,
// U+061C), the control characters (U+0000 to U+001F, U+007F to U+009F),
// with which a console draws escape sequences ("\x1b[31m0xB0B0\x1b[0m") and
// returns to overwrite ("Acme\r0xB0B0"), and the characters that break a
// line. "\u202e0B0Bx0" shows as "0xB0B0", so what such a text shows cannot
// be told from its characters.
bool holds_display_control(std::string_view text) {
  const icu::UnicodeString given =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  for (int32_t i = 0; i < given.length();) {
    const UChar32 c = given.char32At(i);
    i += U16_LENGTH(c);
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C ||
        c <= 0x1F || (c >= 0x7F && c <= 0x9F) || breaks_line(c))
      return true;
  }
  return false;
}

// Symbols and letters that take a place but draw nothing, which the
// general categories below do not catch: the braille blank, the musical
// null notehead and the Hangul fillers.
bool draws_nothing(UChar32 c) {
  return c == 0x2800 || c == 0x1D159 || c == 0x3164 || c == 0xFFA0 || c == 0x115F || c == 0x1160;
}

// What a reader sees of a text: compatibility forms (full-width) in their
// plain form, without white space, invisible and format characters,
// combining marks, unassigned code points and symbols that draw nothing,
// each look-alike letter as its prototype (Unicode's confusable skeleton:
// Cyrillic "х" as "x", "0" as "O") and letter case folded. Texts a reader
// cannot tell apart get one key.
std::string look_alike_key(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString given =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString decomposed = nfd->normalize(nfkc->normalize(given, status), status);
  icu::UnicodeString seen;
  constexpr std::uint32_t kUnseen = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CN_MASK | U_GC_M_MASK | U_GC_Z_MASK;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & kUnseen) != 0 || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) ||
        u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || draws_nothing(c))
      continue;
    seen.append(c);
  }
  static USpoofChecker* const checker = [] {
    UErrorCode open_status = U_ZERO_ERROR;
    USpoofChecker* opened = uspoof_open(&open_status);
    return U_SUCCESS(open_status) ? opened : nullptr;
  }();
  icu::UnicodeString skeleton;
  if (checker) uspoof_getSkeletonUnicodeString(checker, 0, seen, skeleton, &status);
  if (!checker || U_FAILURE(status)) skeleton = seen;
  skeleton.foldCase();
  std::string out;
  skeleton.toUTF8String(out);
  return out;
}

}  // namespace

std::string canonical_party_address(std::string_view address) {
  std::string out(trim_unicode_whitespace(address));
  if (!is_hex_address(out)) return out;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_well_formed_party_address(std::string_view address) {
  const std::string_view text = trim_unicode_whitespace(address);
  if (text.empty()) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return false;  // '!' to '~' only
  }
  return true;
}

bool same_party_address(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return canonical_party_address(a) == canonical_party_address(b);
}

bool may_be_same_party(std::string_view a, std::string_view b) {
  if (same_party_address(a, b)) return true;
  // Two texts a reader reads character by character are two parties unless
  // their canonical forms agree: "Ops Desk" is not "OpsDesk", and "0xBOBO"
  // is not "0xB0B0".
  const std::string_view shown_a = trim_unicode_whitespace(a), shown_b = trim_unicode_whitespace(b);
  if (is_printable_ascii(shown_a) && is_printable_ascii(shown_b)) return false;
  // Blanks around a name are folded away as the canonical form does; a
  // control inside it is not.
  if (holds_display_control(shown_a) || holds_display_control(shown_b)) return true;
  const std::string key = look_alike_key(a);
  return !key.empty() && key == look_alike_key(b);
}

}  // namespace kestrune
