// The JSON reader: the texts and positions of its faults, the forms its
// numbers take, nesting limits, repeated keys and the spans of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/json.hpp"

namespace kestrune::json {
namespace {

// Feeds JSON texts to parse and parse_leading and checks what comes back: an error with its
// wording and position, or a tree of values read through as_array, as_object and find. The syntax
// and nesting tests go through parse_error, which reduces a result to its message and gives
// "<parsed>" for a text that was accepted, so an unexpected success shows up as a plain string
// mismatch. The other tests keep the Result in a local variable while they use references and
// pointers into its value. The last test builds values by hand and compares them with parsed ones.
std::string parse_error(std::string_view text) {
  auto r = parse(text);
  if (r.ok()) return "<parsed>";
  return r.error().message();
}

// One table row: the text to read, then the complete message expected, position included. The rows
// are filled by position, so the order of the two fields matters.
struct ErrorCase {
  std::string text;
  std::string message;
};

// Lines count from 1 and columns count the bytes taken on the current line, the offending one
// included. In "[1 2]" the digit 2 is the fourth byte, hence column 4; at the end of input the
// column is that of the last byte read, and it is 0 for an empty text or right after a line break.
// Some faults are found later than the bad byte: "\xff" between quotes is reported at column 3,
// the closing quote, and a bad hex digit only once all four digits are taken. In "1e21474836480"
// the fault falls on the tenth exponent digit, before the last one is reached.
TEST(JsonReader, SyntaxFaultsAreWordedAndPositionedLikeTheStreamingReader) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{\"a\":1}}", "trailing characters at line 1 column 8"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{\"a\":true", "EOF while parsing an object at line 1 column 9"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"[-]", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[1.7976931348623159e308]", "number out of range at line 1 column 23"},
      {"1e21474836480", "number out of range at line 1 column 12"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      // Line and column after line breaks.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[1]\n\n x", "trailing characters at line 3 column 2"},
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
      {"\r\n\t[1 2]", "expected `,` or `]` at line 2 column 5"},
  };
  // The trace names the text in a failure report, and EXPECT_EQ lets the remaining rows run after
  // a mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_error(c.text), c.message);
  }
}

// message() joins the description and the position; an error made from a description alone has no
// position to add, so its message is just that text.
TEST(JsonReader, ErrorCarriesDescriptionAndPositionSeparately) {
  auto r = parse("[1,\n  x]");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().description, "expected value");
  EXPECT_EQ(r.error().position, (Position{2, 3}));
  EXPECT_EQ(JsonError("missing field `a`").message(), "missing field `a`");
}

// A container at depth kMaxNestingDepth is still read and the next one is refused at its opening
// bracket. With nothing but brackets the column equals the depth, so column 128 also pins the
// limit at 127.
TEST(JsonReader, NestingDepthLimit) {
  std::string ok = std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep = std::string(kMaxNestingDepth + 1, '[') + std::string(kMaxNestingDepth + 1, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");

  std::string objects;
  // Objects count towards the same limit as arrays. The number in the innermost object opens no
  // level, so 127 objects around it still parse.
  for (int i = 0; i < kMaxNestingDepth; ++i) objects += "{\"a\":";
  EXPECT_TRUE(parse(objects + "1" + std::string(kMaxNestingDepth, '}')).ok());
  // The 128th level is refused wherever it opens, also deep inside a member.
  std::string mixed = "{\"x\": " + std::string(kMaxNestingDepth, '[');
  // The object is level 1, so the last of the 127 brackets opens level 128. It stands after the 6
  // bytes of the prefix: 6 + 127 = 133.
  EXPECT_EQ(parse_error(mixed), "recursion limit exceeded at line 1 column 133");
  std::string two_hundred = "{\"skip\":" + std::string(200, '[') + std::string(200, ']') + "}";
  // The prefix is 8 bytes here, and again the 127th bracket is one too many: 8 + 127 = 135. The
  // brackets after it do not change the position, because reading stops there.
  EXPECT_EQ(parse_error(two_hundred), "recursion limit exceeded at line 1 column 135");
}

// The spelling and the range decide the form. Integers from 0 to 2^64-1 are u64, negative ones
// down to -2^63 are i64, and integers outside these ranges become doubles, as do numbers with a
// fraction or an exponent.
TEST(JsonReader, NumbersKeepTheirForm) {
  auto v = parse("[0, 18446744073709551615, 18446744073709551616, -1, -9223372036854775808, "
                 "-9223372036854775809, 1.0, -0, -0.0, 2.5E+3, 1e-400, -1e-400, 0e99999999999999, 5e-324]");
  ASSERT_TRUE(v.ok()) << v.error().message();
  const Array& a = v->as_array();
  ASSERT_EQ(a.size(), 14u);
  EXPECT_TRUE(a[0].is_u64());
  EXPECT_EQ(a[0].as_u64(), 0u);
  EXPECT_TRUE(a[1].is_u64());
  EXPECT_EQ(a[1].as_u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(a[2].is_f64());
  EXPECT_EQ(a[2].as_f64(), 18446744073709551616.0);
  EXPECT_TRUE(a[3].is_i64());
  EXPECT_EQ(a[3].as_i64(), -1);
  EXPECT_TRUE(a[4].is_i64());
  EXPECT_EQ(a[4].as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(a[5].is_f64());
  // The nearest double to this number is -2^63, the same value as the element before it. The form
  // check above is therefore what tells the two apart.
  EXPECT_EQ(a[5].as_f64(), -9223372036854775809.0);
  EXPECT_TRUE(a[6].is_f64());
  EXPECT_EQ(a[6].as_f64(), 1.0);
  // Both spellings of minus zero become doubles, since an integer cannot hold the sign. 0.0 and
  // -0.0 compare equal, so the sign needs a check of its own.
  for (int k : {7, 8}) {
    EXPECT_TRUE(a[k].is_f64());
    EXPECT_EQ(a[k].as_f64(), 0.0);
    EXPECT_TRUE(std::signbit(a[k].as_f64()));
  }
  EXPECT_EQ(a[9].as_f64(), 2500.0);
  // A number too small for a double becomes zero and keeps its sign, whereas one too large, such
  // as 1e400, is an error.
  EXPECT_EQ(a[10].as_f64(), 0.0);
  EXPECT_FALSE(std::signbit(a[10].as_f64()));
  EXPECT_TRUE(std::signbit(a[11].as_f64()));
  // With zero digits in front, even a huge exponent leaves zero and must not be reported as out of
  // range.
  EXPECT_EQ(a[12].as_f64(), 0.0);
  EXPECT_EQ(a[13].as_f64(), 5e-324);
}

// The raw literal hands the backslashes to the reader untouched, so the reader and not the C++
// compiler resolves them. The surrogate pair d83d, de00 must join into one code point, 0x10000 +
// 0x3d * 0x400 + 0x200 = 0x1f600, written as four UTF-8 bytes rather than two three-byte
// sequences.
TEST(JsonReader, StringsResolveEveryEscape) {
  auto v = parse(R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20ac", "\ud83d\ude00", "\u0000", "caf\u00c9 ☕"])");
  ASSERT_TRUE(v.ok()) << v.error().message();
  const Array& a = v->as_array();
  EXPECT_EQ(a[0].as_string(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(a[1].as_string(), "A\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(a[2].as_string(), "\xf0\x9f\x98\x80");
  // The length is given explicitly because a plain "\0" literal would compare as an empty string.
  EXPECT_EQ(a[3].as_string(), std::string(1, '\0'));
  EXPECT_EQ(a[4].as_string(), "caf\xc3\x89 \xe2\x98\x95");
}

// An object is an ordered list of members that drops no repeated key; only find settles which one
// counts, and the last one wins. Code that walks the members must expect to meet "a" twice.
TEST(JsonReader, RepeatedKeysAreKeptInTextOrderAndLookupSeesTheLast) {
  auto v = parse(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(v.ok());
  const Object& o = v->as_object();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].key, "a");
  EXPECT_EQ(o[1].key, "b");
  EXPECT_EQ(o[2].key, "a");
  EXPECT_EQ(o[0].value.as_u64(), 1u);
  EXPECT_EQ(v->find("a")->as_u64(), 3u);
  EXPECT_EQ(v->find("b")->as_u64(), 2u);
  EXPECT_EQ(v->find("c"), nullptr);
  // Lookup in a value that is no object gives null, just as a missing key does.
  EXPECT_EQ(Value(true).find("a"), nullptr);
}

TEST(JsonReader, BlanksAroundTheValueAreAllowed) {
  auto v = parse(" \t\r\n {\"a\" : [ true , false , null ] } \n\t ");
  ASSERT_TRUE(v.ok()) << v.error().message();
  const Value* a = v->find("a");
  ASSERT_NE(a, nullptr);
  // The parsed values carry positions from the text and the hand-built ones do not, yet they are
  // equal: spans take no part in equality.
  EXPECT_EQ(*a, Value(Array{Value(true), Value(false), Value()}));
}

// A start is the number of bytes before the value on its line and an end the number up to and
// including its last byte, so on one line the end minus the start is the length. The array "[1,
// \"xy\"]" has 9 bytes and runs from 6 to 15.
TEST(JsonReader, ValuesRememberWhereTheyStartAndEnd) {
  auto v = parse("{\"a\": [1, \"xy\"],\n \"b\" :{}}");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->start(), (Position{1, 0}));
  EXPECT_EQ(v->end(), (Position{2, 9}));
  const Object& o = v->as_object();
  EXPECT_EQ(o[0].key_end, (Position{1, 4}));
  EXPECT_EQ(o[0].value.start(), (Position{1, 6}));
  EXPECT_EQ(o[0].value.end(), (Position{1, 15}));
  EXPECT_EQ(o[0].value.as_array()[1].start(), (Position{1, 10}));
  EXPECT_EQ(o[0].value.as_array()[1].end(), (Position{1, 14}));
  // key_end lies after the blanks that follow the key, just before the colon: the closing quote is
  // byte 4 of this line, and the blank after it makes 5.
  EXPECT_EQ(o[1].key_end, (Position{2, 5}));
  EXPECT_EQ(o[1].value.start(), (Position{2, 6}));
  EXPECT_EQ(o[1].value.end(), (Position{2, 8}));
}

// parse_leading succeeds once the first value is complete and hands text after it back as a ready
// error in trailing, leaving the caller to decide whether it matters. Blanks after the value do
// not count as trailing text.
TEST(JsonReader, LeadingValueDefersTrailingText) {
  auto r = parse_leading("{\"a\":1} x");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->has_trailing);
  EXPECT_EQ(r->trailing.message(), "trailing characters at line 1 column 9");
  EXPECT_EQ(r->value.find("a")->as_u64(), 1u);
  auto clean = parse_leading("[] \n");
  ASSERT_TRUE(clean.ok());
  EXPECT_FALSE(clean->has_trailing);
}

// The reader keeps its per-level lists between reads on a thread: what a
// failed or a large read left behind never shows in the next one.
TEST(JsonReader, EachReadStartsFromCleanLists) {
  // The text stops with two objects and two arrays still open, so elements are pending on four
  // levels when the read fails.
  EXPECT_EQ(parse_error(R"({"a":[1,2,{"b":[3,4)"), "EOF while parsing a list at line 1 column 19");
  auto small = parse(R"({"a":[5],"c":{}})");
  ASSERT_TRUE(small.ok());
  ASSERT_EQ(small->as_object().size(), 2u);
  ASSERT_EQ(small->find("a")->as_array().size(), 1u);
  EXPECT_TRUE(small->find("c")->as_object().empty());

  std::string wide = "[";
  // Builds [[0],[1],...,[999]]; the comma goes before each element but the first.
  for (int i = 0; i < 1000; ++i) wide += (i ? ",[" : "[") + std::to_string(i) + "]";
  wide += "]";
  auto big = parse(wide);
  ASSERT_TRUE(big.ok());
  ASSERT_EQ(big->as_array().size(), 1000u);
  EXPECT_EQ(big->as_array()[999].as_array()[0].as_u64(), 999u);
  // The empty array comes first because anything left from the wide read would show up in it.
  auto after = parse("[[],[1]]");
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after->as_array()[0].as_array().empty());
  EXPECT_EQ(after->as_array()[1].as_array().size(), 1u);
}

// add appends even when the key exists, while set replaces the last member of that name or appends
// a new one. Here the members are 5, -5 and "x", and the final set turns -5 into 1.0 without
// adding a fourth.
TEST(JsonValue, BuildersAndEquality) {
  Value o = Value::object();
  o.add("n", Value::from_i64(5));
  o.add("n", Value::from_i64(-5));
  o.set("s", Value("x"));
  o.set("n", Value::from_f64(1.0));
  ASSERT_EQ(o.as_object().size(), 3u);
  EXPECT_EQ(o.as_object()[0].value, Value::from_u64(5));  // first "n" untouched
  EXPECT_TRUE(o.find("n")->is_f64());
  Value a = Value::array();
  a.push_back(Value::from_i64(7));
  EXPECT_TRUE(a.as_array()[0].is_u64());  // non-negative integers have one form
  // Equality compares the form as well as the number, so the integer 1 and the double 1.0 differ.
  EXPECT_NE(Value::from_u64(1), Value::from_f64(1.0));
  EXPECT_EQ(*parse("{\"n\":5,\"n\":-5,\"s\":\"x\"}"), [] {
    Value w = Value::object();
    w.add("n", Value::from_u64(5));
    w.add("n", Value::from_i64(-5));
    w.add("s", Value("x"));
    return w;
  }());
}

}  // namespace
}  // namespace kestrune::json
