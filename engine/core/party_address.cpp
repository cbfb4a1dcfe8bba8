// Canonical wallet addresses.
#include "engine/core/party_address.hpp"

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

}  // namespace kestrune
