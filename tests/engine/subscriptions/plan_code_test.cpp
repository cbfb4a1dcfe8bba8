// Codes of plans created without one: the name upper-cased, its letters,
// digits and spaces up to the twentieth kept character, trimmed, spaces made
// hyphens, and a four-digit suffix.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/domains/subscriptions/model.hpp"

namespace kestrune::subscriptions {
namespace {

struct CodeCase {
  const char* name;
  std::uint32_t suffix;
  const char* code;
};

class PlanCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PlanCodes, FromTheName) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(generate_plan_code(c.name, c.suffix), c.code) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlanCodes,
    ::testing::Values(CodeCase{"Monthly Coffee Box", 4821, "MONTHLY-COFFEE-BOX-4821"},
                      // Cut at the twentieth kept character, before trimming.
                      CodeCase{"Premium Organic Coffee Beans", 1, "PREMIUM-ORGANIC-COFF-0001"},
                      CodeCase{"abcdefghijklmnopqrs tuv", 2, "ABCDEFGHIJKLMNOPQRS-0002"},
                      // Punctuation goes; letters beyond ASCII stay, upper-cased.
                      CodeCase{"caf\xC3\xA9 deluxe!", 42, "CAF\xC3\x89-DELUXE-0042"},
                      CodeCase{"ab-cd", 10, "ABCD-0010"},
                      CodeCase{"stra\xC3\x9F" "e", 9999, "STRASSE-9999"},
                      // Runs of spaces give runs of hyphens; the ends are trimmed.
                      CodeCase{"a  b", 0, "A--B-0000"},
                      CodeCase{"   lead and trail   ", 5, "LEAD-AND-TRAIL-0005"},
                      // Nothing kept: the PLAN prefix.
                      CodeCase{"!!! ???", 7, "PLAN-0007"},
                      CodeCase{"", 123, "PLAN-0123"},
                      CodeCase{"   ", 3, "PLAN-0003"},
                      // The suffix is the value modulo 10000, always four digits.
                      CodeCase{"Box", 123456, "BOX-3456"},
                      CodeCase{"Box", 4294967295u, "BOX-7295"},
                      // Twenty characters, not twenty bytes.
                      CodeCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9",
                               8,
                               "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
                               "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
                               "-0008"},
                      // Digits of other scripts are kept too.
                      CodeCase{"Plan \xD9\xA3", 11, "PLAN-\xD9\xA3-0011"}));

TEST(PlanCodeSuffix, IsRandomAndFourDigits) {
  const std::regex shape("MONTHLY-COFFEE-BOX-[0-9]{4}");
  std::string first = generate_plan_code("Monthly Coffee Box");
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  // Forty draws from 10,000 values all alike would mean the suffix is not drawn.
  bool differs = false;
  for (int i = 0; i < 40 && !differs; ++i) differs = generate_plan_code("Monthly Coffee Box") != first;
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace kestrune::subscriptions
