// The compact writers and the writer's form of doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::json {
namespace {

// Checks the text written for doubles, strings and whole values; most of the values come from
// parse, so reader and writer must agree on forms such as -0. The parsed helper records a failure
// and hands back a null value when its text is refused, which lets the test run on to its
// comparison. format_f64 and format_f64_plain are tested alone, to_compact and to_compact_sorted
// on trees.
Value parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << r.error().message();
  return r.ok() ? std::move(r).value() : Value();
}

// The table pins where the notation changes: 1e15 is still written out and 1e16 is not, 0.00001 is
// and 0.000001 is not. A whole number keeps ".0", so it reads back as a double.
TEST(JsonWrite, DoublesInTheirShortestRoundTripForm) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {-1.0, "-1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {3600.0, "3600.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e100, "1e100"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing texts also covers -0.0 and NaN, which a comparison of doubles would miss.
    EXPECT_EQ(format_f64(c.d), c.text);
  }
}

// This form never uses an exponent in these cases and drops the ".0" of whole numbers.
TEST(JsonWrite, PlainDecimalFormOfDoubles) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {0.1, "0.1"}, {2.50, "2.5"}, {1.0, "1"}, {-0.0, "-0"}, {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"}, {-12.75, "-12.75"}, {123456789.5, "123456789.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_f64_plain(c.d), c.text);
  }
}

TEST(JsonWrite, CompactSortedDropsBlanksSortsByBytesAndKeepsLastOfRepeatedKey) {
  Value v = parsed(R"( { "b" : 1, "a" : { "z": [3, 2, 1], "B": null }, "b": 2, "\uFB33": 0, "\uD83D\uDE00": 1 } )");
  // Byte order puts U+FB33 (first byte EF) before U+1F600 (first byte F0); sorting by UTF-16 units
  // would reverse them, as D83D is below FB33. Nested objects are sorted too, arrays are not.
  EXPECT_EQ(to_compact_sorted(v),
            "{\"a\":{\"B\":null,\"z\":[3,2,1]},\"b\":2,\"\xef\xac\xb3\":0,\"\xf0\x9f\x98\x80\":1}");
  // The unsorted writer keeps the text order and both members named "b".
  EXPECT_EQ(to_compact(v),
            "{\"b\":1,\"a\":{\"z\":[3,2,1],\"B\":null},\"b\":2,\"\xef\xac\xb3\":0,\"\xf0\x9f\x98\x80\":1}");
}

TEST(JsonWrite, NumbersKeepTheirForm) {
  Value v = parsed("[1, 1.0, -0, -5, 18446744073709551615, -9223372036854775808, 1e100, 0.1]");
  EXPECT_EQ(to_compact_sorted(v), "[1,1.0,-0.0,-5,18446744073709551615,-9223372036854775808,1e100,0.1]");
  Value built = Value::array();
  built.push_back(Value::from_f64(std::nan("")));
  built.push_back(Value::from_f64(-std::numeric_limits<double>::infinity()));
  // JSON has no spelling for NaN or infinity, so both are written as null, unlike in format_f64.
  EXPECT_EQ(to_compact(built), "[null,null]");
}

TEST(JsonWrite, StringsEscapeOnlyWhatJsonRequires) {
  // The zero byte is added with its own length, since a literal would end there. The slash, DEL,
  // U+2028 and the accented letter must pass through unescaped.
  std::string raw = std::string("q\" b\\ s/ \b\t\n\f\r ") + std::string(1, '\0') + "\x1f\x7f \xe2\x80\xa8 \xc3\xa9";
  std::string out;
  write_json_string(out, raw);
  EXPECT_EQ(out, "\"q\\\" b\\\\ s/ \\b\\t\\n\\f\\r \\u0000\\u001f\x7f \xe2\x80\xa8 \xc3\xa9\"");
  // What is written reads back as the same text.
  auto back = parse(out);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->as_string(), raw);
}

TEST(JsonWrite, EmptyContainersAndLiterals) {
  Value v = parsed("{\"e\":{}, \"l\":[], \"t\":true, \"f\":false, \"n\":null}");
  EXPECT_EQ(to_compact_sorted(v), "{\"e\":{},\"f\":false,\"l\":[],\"n\":null,\"t\":true}");
}

}  // namespace
}  // namespace kestrune::json
