// Decimal: text forms keeping the scale, the reader's refusals, checked
// arithmetic with its overflow texts, rounding, comparison across scales and
// the float conversions in both directions.
#include "engine/core/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_set>

namespace kestrune {
namespace {

// Runs Decimal over tables of literal rows and compares printed results, so a lost or extra
// trailing zero fails a test just as a wrong value does. Operands mostly come from D(), so the
// arithmetic, comparison and rounding tests rest on the reader: when many tests fail together,
// look at the DecimalParse ones first. Refused operations are checked by their exact error text.
// The float tests then cross between double and Decimal in both directions and end with the plain
// text form of a double. kMax, the largest mantissa, is shared by the tests that work at the
// 96-bit edge.
const std::string kMax = "79228162514264337593543950335";  // 2^96 - 1

// Reads a text that the test expects to be valid. The check is EXPECT and not ASSERT because an
// ASSERT macro returns without a value, which a function returning Decimal cannot do. After a
// refusal the caller therefore goes on with a default Decimal, and later mismatches in the same
// test may only be echoes of this failure.
Decimal D(const std::string& s) {
  auto r = Decimal::parse(s);
  EXPECT_TRUE(r.ok()) << s << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : Decimal();
}

// One accepted text with the form it must print and the scale it must carry. The scale counts the
// digits after the point, so "1.50" is mantissa 150 at scale 2.
struct ParseCase {
  const char* text;
  const char* printed;
  std::uint32_t scale;
};

// Zeros at the end of the fraction survive and leading zeros do not: "007.10" prints as "7.10". A
// point with digits on one side only is accepted, and "5." has scale 0. The reader drops the minus
// of a zero, so "-0.00" prints "0.00"; a negative zero has to come from elsewhere, such as
// from_f64.
TEST(DecimalParse, KeepsTheScaleAsWritten) {
  const ParseCase cases[] = {
      {"0", "0", 0},
      {"1.50", "1.50", 2},
      {"10.50", "10.50", 2},
      {"-0.05", "-0.05", 2},
      {"+7", "7", 0},
      {"0.00", "0.00", 2},
      {".5", "0.5", 1},
      {"5.", "5", 0},
      {"-.5", "-0.5", 1},
      {"1_000.50", "1000.50", 2},
      {"1__000", "1000", 0},
      {"-1_2.3_4", "-12.34", 2},
      {"007.10", "7.10", 2},
      {"-0", "0", 0},
      {"-0.00", "0.00", 2},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
      {"79228162514264337593543950335", "79228162514264337593543950335", 0},
      {"-79228162514264337593543950335", "-79228162514264337593543950335", 0},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
  };
  for (const auto& c : cases) {
    const Decimal d = D(c.text);
    EXPECT_EQ(d.to_string(), c.printed) << c.text;
    EXPECT_EQ(d.scale(), c.scale) << c.text;
  }
}

// The reader rounds on the first dropped digit alone, half up, unlike the arithmetic, which rounds
// half to even. In the last row the digits up to .5 already fill the mantissa with 2^96 - 1, and
// the following 6 would round it to 2^96. One more place is given up instead, and the result is
// 7922816251426433759354395034 at scale 0.
TEST(DecimalParse, RoundsAwayFractionDigitsBeyondCapacity) {
  const ParseCase cases[] = {
      // beyond 28 places: the first dropped digit decides, half up
      {"0.00000000000000000000000000014", "0.0000000000000000000000000001", 28},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002", 28},
      {"1.00000000000000000000000000009999", "1.0000000000000000000000000001", 28},
      {"0.0000000000000000000000000000_9", "0.0000000000000000000000000001", 28},
      // the mantissa would pass 96 bits
      {"7922816251426433759354395033.54", "7922816251426433759354395033.5", 1},
      {"7922816251426433759354395033.56", "7922816251426433759354395034", 0},
  };
  for (const auto& c : cases) {
    const Decimal d = D(c.text);
    EXPECT_EQ(d.to_string(), c.printed) << c.text;
    EXPECT_EQ(d.scale(), c.scale) << c.text;
  }
}

// Which reason wins is part of the contract. A separator before the first digit has its own text,
// while one left hanging after a digit counts as an unknown character. An integer part that is too
// large is "too many digits"; kMax followed by .5 fails only after rounding, since at scale 0
// there is no fraction place left to give up.
TEST(DecimalParse, RefusesWithTheReadersReasons) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid decimal: empty"},
      {"1.2.3", "Invalid decimal: two decimal points"},
      {"_1", "Invalid decimal: must start lead with a number"},
      {"-_1", "Invalid decimal: must start lead with a number"},
      {"._5", "Invalid decimal: must start lead with a number"},
      // a separator stands only between digits
      {"1_", "Invalid decimal: unknown character"},
      {"1._5", "Invalid decimal: unknown character"},
      {"1.5_", "Invalid decimal: unknown character"},
      {"1_.5", "Invalid decimal: unknown character"},
      {"1__", "Invalid decimal: unknown character"},
      {"0.00000000000000000000000000001_", "Invalid decimal: unknown character"},
      {"abc", "Invalid decimal: unknown character"},
      {" 1", "Invalid decimal: unknown character"},
      {"1 ", "Invalid decimal: unknown character"},
      {"1e5", "Invalid decimal: unknown character"},
      {"+-1", "Invalid decimal: unknown character"},
      {"1-", "Invalid decimal: unknown character"},
      {"-", "Invalid decimal: no digits found"},
      {".", "Invalid decimal: no digits found"},
      {"+.", "Invalid decimal: no digits found"},
      {"79228162514264337593543950336", "Invalid decimal: overflow from too many digits"},
      {"100000000000000000000000000000.5", "Invalid decimal: overflow from too many digits"},
      {"79228162514264337593543950335.5", "Invalid decimal: overflow from mantissa after rounding"},
      // surplus digits are still checked
      {"0.000000000000000000000000000012x", "Invalid decimal: unknown character"},
      {"0.00000000000000000000000000001.2", "Invalid decimal: two decimal points"},
  };
  for (const auto& [text, reason] : cases) {
    auto r = Decimal::parse(text);
    // ASSERT ends the whole test at the first text that is wrongly accepted, because error() on
    // the next line needs a refused result. Rows after it are then not run.
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), reason) << text;
  }
}

// The exponent moves the scale: "1.50e-2" has scale 2 + 2 = 4 and prints "0.0150", while "1.234e2"
// has 3 - 2 = 1. Where the scale would fall below zero the mantissa grows instead, so "1.5e3"
// becomes 1500 at scale 0.
TEST(DecimalParse, ScientificNotation) {
  const ParseCase ok[] = {
      {"1.5e3", "1500", 0},  {"1.5E3", "1500", 0},   {"2e-1", "0.2", 1},
      {"1.50e-2", "0.0150", 4}, {"1.234e2", "123.4", 1}, {"-3e+2", "-300", 0},
      {"0e100", "0", 0},
  };
  for (const auto& c : ok) {
    auto r = Decimal::parse_scientific(c.text);
    // The streamed operands are evaluated only when the assertion fails, so error() is not called
    // on a successful result.
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r->to_string(), c.printed) << c.text;
    EXPECT_EQ(r->scale(), c.scale) << c.text;
  }
  // A text without an exponent is refused here even though parse() takes it. A bad mantissa, as in
  // "xe1", reports the plain reader's reason. The scale limit counts written zeros too: "1.0e-28"
  // needs 1 + 28 = 29 places and is refused, although its value would fit at scale 28.
  const std::pair<const char*, const char*> bad[] = {
      {"15", "Failed to parse"},
      {"1e", "Failed to parse"},
      {"1ex", "Failed to parse"},
      {"xe1", "Invalid decimal: unknown character"},
      {"1e-29", "Scale exceeds the maximum precision allowed: 29 > 28"},
      {"1.0e-28", "Scale exceeds the maximum precision allowed: 29 > 28"},
      {"1e29", "Number exceeds maximum value that can be represented."},
      {"-1e29", "Number less than minimum value that can be represented."},
  };
  for (const auto& [text, reason] : bad) {
    auto r = Decimal::parse_scientific(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), reason) << text;
  }
}

// Two operands as texts and the exact result. The operator is not stored, since each test applies
// its own to the rows.
struct ArithCase {
  const char* a;
  const char* b;
  const char* result;  // printed, scale included
};

// The result takes the larger of the two scales, even when the sum is zero: -1.25 + 1.25 prints
// "0.00". Places are given up only when the mantissa would not fit. 10 plus 10^-28 would need a
// mantissa of 10^29 + 1, above 2^96 - 1, so one place goes and the small operand vanishes in the
// rounding.
TEST(DecimalArith, AdditionKeepsTheLargerScale) {
  // The rows hold bare pointers into kMax's buffer. That works because kMax is constant and lives
  // at namespace scope, so it outlasts the table; a temporary string here would leave them
  // dangling.
  const ArithCase cases[] = {
      {"1.50", "2.5", "4.00"},
      {"0.1", "0.2", "0.3"},
      {"-1.25", "1.25", "0.00"},
      {"-5", "2.5", "-2.5"},
      {"10", "-0.001", "9.999"},
      {kMax.c_str(), "0", kMax.c_str()},
      {kMax.c_str(), "-1", "79228162514264337593543950334"},
      // exact sum needs more than 96 bits: the fraction is rounded half to even
      {"79228162514264337593543950334", "0.5", "79228162514264337593543950334"},
      {"79228162514264337593543950333", "0.5", "79228162514264337593543950334"},
      {"1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      {"10", "0.0000000000000000000000000001", "10.000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    auto r = D(c.a).checked_add(D(c.b));
    ASSERT_TRUE(r.ok()) << c.a << " + " << c.b;
    EXPECT_EQ(r->to_string(), c.result) << c.a << " + " << c.b;
  }
}

TEST(DecimalArith, SubtractionAndSign) {
  const ArithCase cases[] = {
      {"5", "5", "0"},
      {"1.00", "2", "-1.00"},
      {"-1", "-1.5", "0.5"},
      {"0", "0.01", "-0.01"},
      {"-79228162514264337593543950334", "1", "-79228162514264337593543950335"},
  };
  for (const auto& c : cases) {
    auto r = D(c.a).checked_sub(D(c.b));
    ASSERT_TRUE(r.ok()) << c.a << " - " << c.b;
    EXPECT_EQ(r->to_string(), c.result) << c.a << " - " << c.b;
  }
  // Asks for the sign directly, so that a difference of equal values is known to be a plain zero
  // and not a negative one.
  EXPECT_FALSE(D("5").checked_sub(D("5"))->is_sign_negative());
}

// Scales add up, so 20.00 * 0.05 has 2 + 2 = 4 places and prints "1.0000". Past 28 places the
// surplus is rounded once, as a whole: 1 * 250 at scale 30 drops two digits, and 2.50 is a tie
// that goes to the even 2, while 251 gives 2.51 and goes up to 3. Rounding digit by digit would
// turn 2.51 into 2.5 and then 2.
TEST(DecimalArith, MultiplicationAddsScalesAndRoundsHalfToEven) {
  const ArithCase cases[] = {
      {"20.00", "0.05", "1.0000"},
      {"21.0000", "0.09975", "2.094750000"},
      {"-2", "3.5", "-7.0"},
      {"-2", "-3", "6"},
      {"0", "-3", "0"},
      // digits beyond 28 places: half to even, over all the dropped digits
      {"0.000000000000001", "0.000000000000250", "0.0000000000000000000000000002"},
      {"0.000000000000001", "0.000000000000251", "0.0000000000000000000000000003"},
      {"0.000000000000001", "0.000000000000350", "0.0000000000000000000000000004"},
      {"0.00000000000001", "0.000000000000025", "0.0000000000000000000000000002"},
      {"0.00000000000001", "0.000000000000035", "0.0000000000000000000000000004"},
      {"0.00000000000001", "0.000000000000036", "0.0000000000000000000000000004"},
      {"0.0000000000000001", "0.000000000000025", "0.0000000000000000000000000000"},
      // product needing more than 96 bits keeps the most digits that fit
      {"3.3333333333333333333333333333", "3", "10.000000000000000000000000000"},
      {"7922816251426433759354395033.5", "10", "79228162514264337593543950335"},
  };
  for (const auto& c : cases) {
    auto r = D(c.a).checked_mul(D(c.b));
    ASSERT_TRUE(r.ok()) << c.a << " * " << c.b;
    EXPECT_EQ(r->to_string(), c.result) << c.a << " * " << c.b;
  }
}

// Exact quotients print without padding, yet a zero can remain: 1.00 / 2 is 100 / 2 at scale 2,
// hence "0.50". Endless quotients run until either limit stops them. 1 / 3 stops at 28 places,
// while 10000 / 3 stops at 25, because a thirtieth digit would not fit in 96 bits. The last digit
// is rounded, so 2 / 3 ends in 7.
TEST(DecimalArith, DivisionGivesTheTypesQuotient) {
  const ArithCase cases[] = {
      {"6", "3", "2"},
      {"10", "4", "2.5"},
      {"1", "4", "0.25"},
      {"1", "8", "0.125"},
      {"1.00", "2", "0.50"},
      {"2.2", "1.1", "2"},
      {"12.88", "5.6", "2.3"},
      {"1234.5678", "0.1", "12345.678"},
      {"32.91625", "0.25", "131.665"},
      {"6", "2.0", "3"},
      {"60", "2.0", "30"},
      {"1", "3", "0.3333333333333333333333333333"},
      {"2", "3", "0.6666666666666666666666666667"},
      {"-2", "3", "-0.6666666666666666666666666667"},
      {"2", "-3", "-0.6666666666666666666666666667"},
      {"-2", "-3", "0.6666666666666666666666666667"},
      {"10000", "3", "3333.3333333333333333333333333"},
      {"100", "9.00", "11.111111111111111111111111111"},
      {"1023427554493", "43432632", "23563.562864276795382789603909"},
      {"1234.567890123456789012345678", "1.234567890123456789012345678", "1000"},
      {"0.0000000000000000000000000004", "0.0000000000000000000000000002", "2"},
      {"0.00", "5", "0"},
  };
  for (const auto& c : cases) {
    auto r = D(c.a).checked_div(D(c.b));
    ASSERT_TRUE(r.ok()) << c.a << " / " << c.b << ": " << r.error();
    EXPECT_EQ(r->to_string(), c.result) << c.a << " / " << c.b;
  }
}

// Overflow comes back as an error value, with a text that names the operation. Subtraction keeps
// its own text even where it amounts to an addition, as in max - (-1). Dividing by zero is
// reported apart from overflow, also for 0 / 0.00.
TEST(DecimalArith, OverflowIsAnErrorWithTheOperationsText) {
  const Decimal max = D(kMax);
  // Holds a finished result, not operands, so one loop can check rows made by different
  // operations. All the calls run while the table is being built, before the first assertion.
  struct Case {
    Result<Decimal, std::string> result;
    const char* text;
  };
  const Case cases[] = {
      {max.checked_add(D("1")), "Addition overflowed"},
      {max.checked_add(D("0.5")), "Addition overflowed"},  // rounds to even: 2^96
      {(-max).checked_add(D("-1")), "Addition overflowed"},
      {(-max).checked_sub(D("1")), "Subtraction overflowed"},
      {max.checked_sub(D("-1")), "Subtraction overflowed"},
      {max.checked_mul(D("2")), "Multiplication overflowed"},
      {max.checked_mul(D("1.1")), "Multiplication overflowed"},
      {D("10000000000000000").checked_mul(D("10000000000000000")), "Multiplication overflowed"},
      {max.checked_div(D("0.1")), "Division overflowed"},
      {max.checked_div(D("0.5")), "Division overflowed"},
      {D("1").checked_div(D("0")), "Division by zero"},
      {D("0").checked_div(D("0.00")), "Division by zero"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result.ok()) << c.text << " expected, got " << c.result->to_string();
    EXPECT_EQ(c.result.error(), c.text);
  }
}

TEST(DecimalCompare, ComparesValuesAcrossScales) {
  EXPECT_EQ(D("1.0"), D("1.00"));
  EXPECT_EQ(D("0"), D("-0.000"));
  // The reader strips the minus from "-0.000", so the line above tests only the scale.
  // from_f64(-0.0) keeps the sign, which makes this the check that a negative zero equals zero.
  EXPECT_EQ(D("0"), *Decimal::from_f64(-0.0));
  EXPECT_LT(D("1.09"), D("1.1"));
  EXPECT_LT(D("-1.1"), D("-1.09"));
  EXPECT_LT(D("-0.0000000000000000000000000001"), D("0"));
  // Both sides have the mantissa 2^96 - 1 and differ only in scale, 0 against 1. Bringing them to
  // a common scale takes more than 96 bits, so a comparison done in the mantissa's own width would
  // go wrong here.
  EXPECT_GT(D(kMax), D("7922816251426433759354395033.5"));
  EXPECT_LT(D("0.0000000000000000000000000001"), D("0.000000000000000000000000001"));
  EXPECT_NE(D("2.50"), D("2.51"));
  // identical() looks at the representation as well as the value, so equal numbers with different
  // scales are not identical.
  EXPECT_FALSE(D("1.0").identical(D("1.00")));
  EXPECT_TRUE(D("1.00").identical(D("1.00")));

  // Equal values must hash alike whatever their scale, or lookups in a hash set would miss. 1.5 is
  // found as 1.500, and the zeros below hash the same even after a negation.
  std::unordered_set<Decimal> set{D("1.5"), D("2")};
  EXPECT_EQ(set.count(D("1.500")), 1u);
  EXPECT_EQ(set.count(D("2.0")), 1u);
  EXPECT_EQ(set.count(D("2.01")), 0u);
  EXPECT_EQ(D("0").hash(), (-D("0.00")).hash());
}

// The value is rounded to dp places under the named rule, and zeros that rounding leaves behind
// stay: 1.999 gives "2.00". A midpoint rule matters only for an exact tie, so MidpointTowardZero
// takes 1.005 to 1.00 but 1.0051 to 1.01. A negative value that rounds to zero loses its minus.
TEST(DecimalRound, StrategiesAndScale) {
  struct Case {
    const char* value;
    std::uint32_t dp;
    RoundingStrategy strategy;
    const char* result;
  };
  using RS = RoundingStrategy;
  const Case cases[] = {
      {"0.125", 2, RS::MidpointNearestEven, "0.12"},
      {"0.135", 2, RS::MidpointNearestEven, "0.14"},
      {"0.1251", 2, RS::MidpointNearestEven, "0.13"},
      {"-0.125", 2, RS::MidpointNearestEven, "-0.12"},
      {"1.005", 2, RS::MidpointAwayFromZero, "1.01"},
      {"-1.005", 2, RS::MidpointAwayFromZero, "-1.01"},
      {"0.00000000005", 10, RS::MidpointAwayFromZero, "0.0000000001"},
      {"-0.00000000005", 10, RS::MidpointAwayFromZero, "-0.0000000001"},
      {"1.123456789012", 10, RS::MidpointAwayFromZero, "1.1234567890"},
      {"1.005", 2, RS::MidpointTowardZero, "1.00"},
      {"1.0051", 2, RS::MidpointTowardZero, "1.01"},
      {"1.999", 2, RS::ToZero, "1.99"},
      {"1.001", 2, RS::AwayFromZero, "1.01"},
      {"-1.001", 2, RS::ToNegativeInfinity, "-1.01"},
      {"1.001", 2, RS::ToNegativeInfinity, "1.00"},
      {"-1.009", 2, RS::ToPositiveInfinity, "-1.00"},
      {"1.001", 2, RS::ToPositiveInfinity, "1.01"},
      {"1.999", 2, RS::MidpointNearestEven, "2.00"},
      {"-0.001", 2, RS::MidpointNearestEven, "0.00"},
      // fewer places than asked: unchanged, scale included
      {"5", 2, RS::MidpointAwayFromZero, "5"},
      {"5.5", 2, RS::MidpointAwayFromZero, "5.5"},
      {"5.50", 2, RS::MidpointAwayFromZero, "5.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.value).round_dp_with_strategy(c.dp, c.strategy).to_string(), c.result)
        << c.value << " to " << c.dp;
  }
  // round_dp without a strategy rounds half to even: 0.125 gives 0.12 and 2.5 gives 2.
  EXPECT_EQ(D("0.125").round_dp(2).to_string(), "0.12");
  EXPECT_EQ(D("2.5").round_dp(0).to_string(), "2");
  EXPECT_EQ(D("-7.9").trunc().to_string(), "-7");
  // floor and ceil go by direction on the number line, not by size, so -7.1 floors to -8 where
  // trunc would give -7.
  EXPECT_EQ(D("-7.1").floor().to_string(), "-8");
  EXPECT_EQ(D("7.1").ceil().to_string(), "8");
}

// normalize strips zeros only from the fraction, so 100 stays "100" and is not turned into a
// negative scale. rescale works the other way and adds places, as far as the mantissa and the
// limit of 28 allow.
TEST(DecimalRound, NormalizeAndRescale) {
  EXPECT_EQ(D("1.2300").normalize().to_string(), "1.23");
  EXPECT_EQ(D("5.000").normalize().to_string(), "5");
  EXPECT_EQ(D("100").normalize().to_string(), "100");
  EXPECT_EQ(D("0.00").normalize().to_string(), "0");
  EXPECT_EQ(D("1.2300").normalized_scale(), 2u);
  EXPECT_EQ(D("0.000").normalized_scale(), 0u);
  EXPECT_EQ(D("-10.50").normalize().to_string(), "-10.5");

  EXPECT_EQ(D("5").rescale(2).to_string(), "5.00");
  // rescale takes this tie up to 1.01. Half to even, as in round_dp, would give 1.00, so the two
  // calls are not interchangeable when places are removed.
  EXPECT_EQ(D("1.005").rescale(2).to_string(), "1.01");
  EXPECT_EQ(D(kMax).rescale(2).to_string(), kMax);  // no room for more places
  EXPECT_EQ(D("1").rescale(40).scale(), 28u);
}

TEST(DecimalConvert, IntegersAndParts) {
  EXPECT_EQ(Decimal::from_i64(-42).to_string(), "-42");
  // The magnitude 2^63 is one more than INT64_MAX, so it cannot be obtained by negating within a
  // signed 64-bit integer.
  EXPECT_EQ(Decimal::from_i64(INT64_MIN).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_u64(UINT64_MAX).to_string(), "18446744073709551615");
  EXPECT_EQ(D("-12.99").to_i64(), -12);
  // The fraction is cut off before the range is judged: the value is above INT64_MAX, yet its
  // whole part fits. One whole unit more, two lines down, gives no value.
  EXPECT_EQ(D("9223372036854775807.9").to_i64(), INT64_MAX);
  EXPECT_EQ(D("-9223372036854775808").to_i64(), INT64_MIN);
  EXPECT_FALSE(D("9223372036854775808").to_i64().has_value());
  // from_parts refuses a mantissa or scale just past its limit by returning an empty optional; it
  // does not round to make the parts fit.
  EXPECT_FALSE(Decimal::from_parts(Decimal::kMaxMantissa + 1, 0, false).has_value());
  EXPECT_FALSE(Decimal::from_parts(1, 29, false).has_value());
  EXPECT_EQ(Decimal::from_parts(1234, 2, true)->to_string(), "-12.34");
}

// Fractions are kept to about 16 significant digits, which is why 0.1 + 0.2 becomes "0.3" and a
// third has sixteen 3s. Large whole floats keep their binary value instead, so 5e28 shows all its
// digits. Values too small for 28 places become zero but keep their sign, as -1e-300 shows. The
// last literal is already rounded to 9007199254740992 by the compiler.
TEST(DecimalFloat, FromF64KeepsWhatAFloatHolds) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {19.99, "19.99"},
      {100.0, "100"},
      {1234.50, "1234.5"},
      {0.92, "0.92"},
      {2.50, "2.5"},
      {12.5, "12.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-7, "0.0000001"},
      {123456789.12345679, "123456789.1234568"},
      {1e20, "100000000000000000000"},
      {5e28, "49999999999999995716575428608"},
      {7.9e28, "78999999999999996926548246528"},
      {-19.99, "-19.99"},
      {1e-20, "0.00000000000000000001"},
      {1e-30, "0"},
      {4.9406564584124654e-324, "0"},
      {1e-300, "0"},
      {-1e-300, "-0"},
      {0.0, "0"},
      {-0.0, "-0"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& [v, text] : cases) {
    auto r = Decimal::from_f64(v);
    ASSERT_TRUE(r.ok()) << v;
    EXPECT_EQ(r->to_string(), text) << v;
  }
  EXPECT_EQ(Decimal::from_f64(100.0)->scale(), 0u);
}

TEST(DecimalFloat, TypedInAmountsComeBackWithinOneUnitOfTheLastPlace) {
  // A decimal of up to 14 significant digits, read as the nearest float,
  // converts back to that decimal, except that the digit-by-digit rounding of
  // the float's binary tail may carry one unit into the last kept place
  // (4411.154 comes back as 4411.154000000001). The decimal's own float is
  // always the nearest float.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int exact_back = 0;
  const int kCases = 5000;
  for (int i = 0; i < kCases; ++i) {
    const unsigned digits = 1 + next() % 14;
    std::uint64_t mantissa = 0;
    // At most 14 digits keep the mantissa below 10^14, far inside 64 bits. The first digits drawn
    // may be zeros, so shorter numbers and zero itself occur too.
    for (unsigned k = 0; k < digits; ++k) mantissa = mantissa * 10 + next() % 10;
    const std::uint32_t scale = next() % 12;
    const bool negative = next() % 2;
    // from_parts can be dereferenced unchecked because this mantissa and a scale of 0 to 11 are
    // within its limits. normalize removes trailing zeros, so the text is the short form of the
    // amount.
    const Decimal typed = Decimal::from_parts(mantissa, scale, negative)->normalize();
    const std::string text = typed.to_string();
    const double f = std::strtod(text.c_str(), nullptr);
    // strtod reads the text without any help from Decimal, which makes it an independent
    // reference. The comparison is exact, with no tolerance.
    EXPECT_EQ(typed.to_f64(), f) << text;
    auto back = Decimal::from_f64(f);
    ASSERT_TRUE(back.ok()) << text;
    const Decimal diff = back->checked_sub(typed)->abs();
    // The tolerance follows the scale of the value that came back. For 4411.154000000001 that is
    // 12 places, so the unit is 0.000000000001, exactly the difference from 4411.154.
    const Decimal unit = *Decimal::from_parts(1, back->scale(), false);
    EXPECT_LE(diff, unit) << text << " came back as " << back->to_string();
    if (diff.is_zero()) ++exact_back;
  }
  // The tolerance above would also pass if every amount came back one unit off, so this demands
  // that more than 4500 of the 5000 return exactly.
  EXPECT_GT(exact_back, kCases * 9 / 10);
  EXPECT_EQ(Decimal::from_f64(4411.154)->to_string(), "4411.154000000001");
}

// NaN, the infinities and values out of range share one error text. The last value is 2^96, one
// above the largest mantissa, while 7.9e28 in the table of accepted floats still fits.
TEST(DecimalFloat, FromF64RefusesWhatDoesNotFit) {
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e29, 8e28, -8e28, 79228162514264337593543950336.0};
  for (double v : cases) {
    auto r = Decimal::from_f64(v);
    ASSERT_FALSE(r.ok()) << v;
    EXPECT_EQ(r.error(), "Error while converting to Decimal");
  }
}

TEST(DecimalFloat, ToF64) {
  // The long literal is no double: the nearest one is 2^96, and to_f64 must give the same. The
  // largest Decimal therefore does not survive a round trip, since from_f64 refuses 2^96.
  const std::pair<const char*, double> cases[] = {
      {"19.99", 19.99},
      {"0.1", 0.1},
      {"0.3", 0.3},
      {"-12.50", -12.5},
      {"100", 100.0},
      {"79228162514264337593543950335", 79228162514264337593543950335.0},
      {"1.5", 1.5},
      {"123456789.1234568", 123456789.1234568},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(D(text).to_f64(), expected) << text;
  }
  // Round trips of typed-in amounts.
  for (const char* text : {"0.01", "59.97", "1234.56", "0.3333333333333333", "99999.99"}) {
    const double f = D(text).to_f64();
    EXPECT_EQ(Decimal::from_f64(f)->to_string(), text);
  }
  // -0.0 == 0.0 holds for doubles, so only signbit can show that the sign came through both
  // conversions.
  EXPECT_TRUE(std::signbit(Decimal::from_f64(-0.0)->to_f64()));
}

// The text has the fewest digits that read back as the same double, written without an exponent at
// any size. NaN and the infinities get words instead of digits.
TEST(DecimalFloat, PlainShortestText) {
  const std::pair<double, const char*> cases[] = {
      {100.0, "100"},
      {19.99, "19.99"},
      {59.97, "59.97"},
      {2.5, "2.5"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {0.30000000000000004, "0.30000000000000004"},
      {-5.25, "-5.25"},
      {-0.0, "-0"},
      {0.0, "0"},
      {123456789.12345679, "123456789.12345679"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_f64_plain(v), text);
  // The text reads back as a decimal holding the same digits.
  EXPECT_EQ(D(format_f64_plain(0.1 + 0.2)).to_string(), "0.30000000000000004");
}

}  // namespace
}  // namespace kestrune
