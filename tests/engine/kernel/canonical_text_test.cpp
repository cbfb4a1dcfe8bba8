// The kernel's canonical text: key order by rendered key, exact integers,
// ECMAScript doubles, minimal escapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/kernel/canonical_text.hpp"

namespace kestrune::kernel {
namespace {

std::string canonical_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return canonical_json_text(parsed.value());
}

TEST(KernelCanonicalText, WritesTheFixedForms) {
  struct Case {
    const char* input;
    const char* canonical;
  } cases[] = {
      {R"({"b":[1,"x\n"],"a":{}})", R"({"a":{},"b":[1,"x\n"]})"},
      {R"({"ab":1,"a":2,"a!":3})", R"({"a!":3,"a":2,"ab":1})"},
      {R"({"a":1,"a ":2})", R"({"a ":2,"a":1})"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1e21", "1e+21"},
      {"100.0", "100"},
      {"1.5e-7", "1.5e-7"},
      {"0.000001", "0.000001"},
      {"-0.0", "0"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"\"\x7f\xc3\xa9/\"", "\"\x7f\xc3\xa9/\""},
      {R"("\u0001\b\t\f\r\"\\")", R"("\u0001\b\t\f\r\"\\")"},
      {R"({"k":1,"k":2})", R"({"k":2})"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_of(c.input), c.canonical) << c.input;
}

TEST(KernelCanonicalText, EscapedKeysSortByTheirEscapeText) {
  // A line feed in a key is written as a backslash (0x5C), which sorts
  // after upper-case letters and before lower-case ones.
  EXPECT_EQ(canonical_of(R"({"a":1,"\n":2,"Z":3})"), R"({"Z":3,"\n":2,"a":1})");
}

// Keys from an alphabet around the closing quote and the backslash, in
// objects small enough for the stack buffer and larger: the order must
// always be that of the rendered key texts, repeated keys keeping their last
// value.
TEST(KernelCanonicalText, KeyOrderIsThatOfTheRenderedKeys) {
  const std::string alphabet[] = {" ", "!", "\"", "#", "\\", "a", "b", "\n", "\xc3\xa9", "~"};
  std::uint32_t state = 7;
  auto next = [&](std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    json::Value object = json::Value::object();
    const std::uint32_t members = 1 + next(round % 2 == 0 ? 8 : 60);
    for (std::uint32_t m = 0; m < members; ++m) {
      std::string key;
      for (std::uint32_t len = next(4); len > 0; --len) key += alphabet[next(10)];
      object.add(key, json::Value::from_u64(m));
    }
    std::map<std::string, std::string> expected;  // rendered key -> value text, last wins
    for (const json::Member& m : object.as_object()) {
      std::string rendered;
      json::write_json_string(rendered, m.key);
      expected[rendered] = std::to_string(m.value.as_u64());
    }
    std::string text = "{";
    for (const auto& [key, value] : expected) text += (text.size() > 1 ? "," : "") + key + ":" + value;
    text += "}";
    EXPECT_EQ(canonical_json_text(object), text);
  }
}

TEST(KernelCanonicalText, Sha256HexIsLowerCase) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace kestrune::kernel
