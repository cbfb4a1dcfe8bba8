// The one form in which wallet addresses that name a party are compared.
//
// A party writes its address as it likes: with surrounding blanks, or an EVM
// address in mixed case (the case is only a checksum of the same 20 bytes).
// Comparing texts byte by byte would take "0xB0B0" and "0xb0b0 " for two
// parties, so every check of who a party is, or whether two parties differ,
// compares the canonical forms below. Stored texts keep what was given.
// Folding stops at case and surrounding blanks: a text carrying anything a
// reader cannot see or tell apart is not an address at all (see
// is_well_formed_party_address), and callers that take an address refuse it.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// The address without leading and trailing White_Space; a hexadecimal
// address ("0x" or "0X" followed by hex digits only) in lower case. Other
// texts (base58 and other case-sensitive address forms, names) keep their
// case.
std::string canonical_party_address(std::string_view address);

// True when the address, without its leading and trailing White_Space, is
// printable ASCII with no blank inside. Zero-width spaces, byte-order marks,
// NULs, combining marks and look-alike letters (full-width, Cyrillic) would
// let one party pass for another, so such a text is refused as an address,
// never folded.
bool is_well_formed_party_address(std::string_view address);

// True when both texts name the same party.
bool same_party_address(std::string_view a, std::string_view b);

// True when the texts name the same party; or, when either holds anything
// but printable ASCII (blanks included), when a reader could not tell them
// apart (invisible characters, symbols that draw nothing such as the
// braille blank, blanks, combining marks, width, letter case and look-alike
// letters set aside), and always when either holds a bidi control, a
// control character or a line or paragraph separator, which can make it
// show as any text. Two texts of
// printable ASCII are compared only in the canonical form: "Ops Desk" and
// "OpsDesk", "0xBOBO" and "0xB0B0" are two parties each. For checks that
// keep a party out whatever it calls itself, where the other text need not
// be an address: a principal's id may be any name ("Ops Desk"), but "0xB0B0\u200b",
// "0\u0445B0B0" or "\u202e0B0Bx0" is the party "0xB0B0".
bool may_be_same_party(std::string_view a, std::string_view b);

}  // namespace kestrune
