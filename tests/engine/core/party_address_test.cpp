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

TEST(PartyAddressTest, WellFormedAddressesArePrintableAsciiWithoutInnerBlanks) {
  for (const char* good : {"0xB0B0", " 0xB0B0\t", "\u00a00xB0B0\u3000", "7xKXtg2CW", "0z36!~"})
    EXPECT_TRUE(is_well_formed_party_address(good)) << good;
  for (const char* bad : {"", " \u00a0", "0xB0B0\u200b", "\ufeff0xB0B0", "0xB0B0\u0301", "\uff10xB0B0", "0\u0445B0B0",
                          "0xB0 B0", "0xB0\tB0", "0xB0B0\x7f"})
    EXPECT_FALSE(is_well_formed_party_address(bad)) << bad;
  EXPECT_FALSE(is_well_formed_party_address(std::string("0xB0B0\0", 7)));
}

// A text that is no address is taken for a party when a reader could not tell
// the two apart; names that merely are no address stay strangers.
TEST(PartyAddressTest, ATextThatIsNoAddressMayPassForTheAddressItLooksLike) {
  for (const char* look_alike :
       {"0xb0b0\u200b", "\ufeff0xB0B0", "0xB0B0\u0301", "\uff10\uff58\uff22\uff10\uff22\uff10", "0\u0445B0B0",
        "0x\u0392\u039fB0", "0xB\u00ad0B0", "0xB0\tB0", "0xB0B0\u2060", "0xB0B0\u2800", "\u28000xB0B0",
        "0xB0B0\U0001D159", "0xB0B0\u3164", "\u202e0B0Bx0", "\u2067\u202e0B0Bx0\u202c\u2069"}) {
    EXPECT_TRUE(may_be_same_party(look_alike, "0xB0B0")) << look_alike;
    EXPECT_TRUE(may_be_same_party("0xB0B0", look_alike)) << look_alike;
  }
  EXPECT_TRUE(may_be_same_party(std::string("0xB0B0\0", 7), "0xB0B0"));
  EXPECT_TRUE(may_be_same_party(" 0xb0b0", "0xB0B0"));  // one party by the canonical form
  for (const char* stranger : {"Ops Desk", "Jos\u00e9", "\u0410\u0440\u0431\u0438\u0442\u0440", "0xDEAD\u200b",
                               "\u200b", "0xDEAD\u2800", "0xB0 B0"})
    EXPECT_FALSE(may_be_same_party(stranger, "0xB0B0")) << stranger;
  // A bidi control can make a text show as any other.
  EXPECT_TRUE(may_be_same_party("\u202eOps Desk", "0xB0B0"));
  EXPECT_TRUE(may_be_same_party("0xB0B0", "Ops\u2066Desk"));
  // So can a control character: a console draws escape sequences and goes
  // back to overwrite. Blanks around a name are folded away, as ever.
  EXPECT_TRUE(may_be_same_party("\x1b[31m0xB0B0\x1b[0m", "0xB0B0"));
  EXPECT_TRUE(may_be_same_party("Acme\r0xB0B0", "0xB0B0"));
  EXPECT_TRUE(may_be_same_party("Ops\x7f Desk", "0xB0B0"));
  EXPECT_FALSE(may_be_same_party("Jos\u00e9\t", "0xB0B0"));
  // Two texts of printable ASCII, blanks included, are two parties unless
  // their canonical forms agree: a reader tells these apart.
  EXPECT_FALSE(may_be_same_party("Ops Desk", "OpsDesk"));
  EXPECT_FALSE(may_be_same_party("Ops Desk", "0psDesk"));
  EXPECT_TRUE(may_be_same_party("Ops\tDesk", "OpsDesk"));
  EXPECT_TRUE(may_be_same_party("Ops\u2800Desk", "OpsDesk"));
  // Between two well-formed addresses only the canonical form counts: base58
  // keeps its case, and a letter O is no zero.
  EXPECT_FALSE(may_be_same_party("7xKXtg2CW", "7xkxtg2cw"));
  EXPECT_FALSE(may_be_same_party("0xBOBO", "0xB0B0"));
}

// A console, an editor or a log viewer starts a new line after each of
// these, so "x\u20280xB0B0" shows the address alone on its line: a text
// holding one may be any party, as a control character makes it.
TEST(PartyAddressTest, ALineBreakInsideATextMayMakeItAnyParty) {
  for (const char* broken : {"x\u20280xB0B0", "Acme\u20290xB0B0", "Jos\u00e9\u2028Garc\u00eda", "x\u00850xB0B0",
                             "x\v0xB0B0", "x\f0xB0B0", "x\n0xB0B0"}) {
    EXPECT_TRUE(may_be_same_party(broken, "0xB0B0")) << broken;
    EXPECT_TRUE(may_be_same_party("0xB0B0", broken)) << broken;
  }
  // Around a name they are blanks, folded away as ever.
  EXPECT_FALSE(may_be_same_party("Ops Desk\u2028", "0xB0B0"));
  EXPECT_FALSE(may_be_same_party("Ops Desk", "OpsDesk"));
}

}  // namespace
}  // namespace kestrune
