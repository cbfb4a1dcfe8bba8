// Compact JSON writers and the shortest text of a double.
//
// to_compact_sorted is the form in which the engine hands JSON documents to
// Python and stores generic JSON: no blanks, object members in ascending byte
// order of their keys, each key once (a repeated key keeps its last value, as
// when the object is read into a map). to_compact keeps members as they are.
//
// Strings escape only what JSON requires: the quotation mark, the backslash
// and U+0000 to U+001F (\b \t \n \f \r, else \u00xx in lower-case hex); every
// other character, "/" and U+007F included, is written as its UTF-8 bytes.
// Integers are written in decimal, doubles in their shortest round-trip form
// ("1.0", "0.1", "1e100", "1.5e-7"), and a non-finite double as null.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"

namespace kestrune::json {

std::string to_compact_sorted(const Value& v);
void write_compact_sorted(std::string& out, const Value& v);

std::string to_compact(const Value& v);
void write_compact(std::string& out, const Value& v);

// The members of an object ordered by `less` over their keys, each key once
// with the value of its last occurrence (the member that wins when the
// object is read as a map). Replaces the contents of `out`.
using KeyLess = bool (*)(std::string_view, std::string_view);
bool byte_key_less(std::string_view a, std::string_view b);
void sorted_unique_members(const Object& members, KeyLess less, std::vector<const Member*>& out);
// The same into a caller's buffer of at least members.size() entries;
// returns the number of members kept.
std::size_t sorted_unique_members(const Object& members, KeyLess less, const Member** out);

// Appends `text` as a JSON string literal, quotes included.
void write_json_string(std::string& out, std::string_view text);

// The shortest decimal digits that read back as `d` (finite, non-zero):
// d = 0.DIGITS x 10^exponent, digits without leading or trailing zeros,
// sign not included. Ties between equally short strings go to the one
// nearest the exact value.
struct ShortestDecimal {
  char digits[20];
  int length = 0;
  int exponent = 0;
};
ShortestDecimal shortest_decimal(double d);

// The writer's form of a double: shortest round-trip digits, plain notation
// with at least one fraction digit for magnitudes in [1e-5, 1e16) ("1.0",
// "0.00001", "1234567.5"), else exponent notation without "+" ("1e16",
// "1.5e-7"); "NaN", "inf" and "-inf" for non-finite values.
std::string format_f64(double d);
void append_f64(std::string& out, double d);

// The shortest round-trip digits of a finite double laid out without an
// exponent ("0.0000001", "100000000000000000000", "2.5", "3"): the text by
// which a double becomes an exact decimal.
std::string format_f64_plain(double d);

}  // namespace kestrune::json
