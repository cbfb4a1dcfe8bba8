// Canonical party addresses: blanks trimmed, hexadecimal addresses in lower
// case, every other text (base58 and other case-sensitive forms) as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/party_address.hpp"

namespace kestrune {
namespace {

TEST(PartyAddressTest, CanonicalForms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0xB0B0", "0xb0b0"},
      {" 0xB0B0 \t", "0xb0b0"},
      {"0XABCDEF0123", "0xabcdef0123"},
      {"\u00a00xAb\u2003", "0xab"},                            // Unicode blanks trimmed too
      {"0xBUYER", "0xBUYER"},                                  // not hexadecimal: case kept
      {"7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV", "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV"},
      {"0x", "0x"},
      {"", ""},
  };
  for (const auto& [given, canonical] : cases) EXPECT_EQ(canonical_party_address(given), canonical) << given;
}

TEST(PartyAddressTest, SpellingsOfOneAddressAreOneParty) {
  EXPECT_TRUE(same_party_address("0xB0B0", "0xb0b0 "));
  EXPECT_TRUE(same_party_address("0XB0B0", "0xb0B0"));
  EXPECT_FALSE(same_party_address("0xB0B0", "0xB0B1"));
  EXPECT_FALSE(same_party_address("AbC", "abc"));  // a case-sensitive form stays case-sensitive
}

}  // namespace
}  // namespace kestrune
