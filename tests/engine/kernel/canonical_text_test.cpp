// The kernel's canonical text: key order by rendered key, exact integers,
// ECMAScript doubles, minimal escapes.
#include <gtest/gtest.h>

#include "engine/core/json.hpp"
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

TEST(KernelCanonicalText, Sha256HexIsLowerCase) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace kestrune::kernel
