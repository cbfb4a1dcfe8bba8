// Decimal: the exact base-10 number behind every amount, quantity and rate.
//
// A value is sign × mantissa × 10^-scale with an unsigned 96-bit mantissa and a
// scale of 0 to 28. The scale is part of the value's text: "1.50" parses with
// scale 2 and prints as "1.50", while comparisons look at the number only
// (1.0 == 1.00). Arithmetic is checked: a result whose integer part does not
// fit 96 bits is an error ("Addition overflowed", ...), never a wrapped or
// saturated value. When a result is exact but needs more than 28 decimal
// places or more than 96 bits of mantissa, its lowest digits are dropped and
// the last kept digit is rounded half to even.
//
// A negative zero exists (the float conversion keeps the sign of -0.0 and of
// values that round to nothing) and prints as "-0"; it compares equal to zero.
// Parsing "-0" gives a plain zero, and arithmetic never produces a negative
// zero.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace kestrune {

// How round_dp_with_strategy treats the dropped digits.
enum class RoundingStrategy : std::uint8_t {
  MidpointNearestEven,   // half to even ("banker's rounding")
  MidpointAwayFromZero,  // half up in magnitude: 1.005 -> 1.01, -1.005 -> -1.01
  MidpointTowardZero,    // half down in magnitude
  ToZero,                // truncate
  AwayFromZero,          // any dropped digit rounds up in magnitude
  ToNegativeInfinity,    // floor
  ToPositiveInfinity,    // ceiling
};

class Decimal {
 public:
  using Mantissa = unsigned __int128;

  static constexpr std::uint32_t kMaxScale = 28;
  static constexpr Mantissa kMaxMantissa = (Mantissa{1} << 96) - 1;

  // Zero with scale 0.
  constexpr Decimal() = default;

  // mantissa × 10^-scale with the given sign. Returns nothing when the
  // mantissa exceeds 96 bits or the scale exceeds 28. A zero mantissa keeps
  // the sign it is given.
  static std::optional<Decimal> from_parts(Mantissa mantissa, std::uint32_t scale, bool negative);

  static Decimal from_i64(std::int64_t v);
  static Decimal from_u64(std::uint64_t v);
  static Decimal zero() { return Decimal(); }
  static Decimal one() { return from_i64(1); }

  // Plain notation: an optional "+" or "-", decimal digits with at most one
  // ".", either side of the point may be empty but not both; "_" between
  // two digits is skipped ("1_000"), one anywhere else is refused: before
  // the first digit with "Invalid decimal: must start lead with a number",
  // after it ("1_", "1._5", "1.5_") as an unknown character. No exponent,
  // no surrounding blanks. The scale is the number of digits given after
  // the point. Fraction digits beyond what the type holds (28 places, 96
  // bits) are rounded away half up; an integer part that does not fit is
  // refused. Error texts are the reader's reasons,
  // e.g. "Invalid decimal: empty", "Invalid decimal: unknown character".
  static Result<Decimal, std::string> parse(std::string_view text);

  // Scientific notation: a plain-notation mantissa, "e" or "E", and an
  // exponent with an optional sign: "1.5e3" is 1500, "2e-1" is 0.2 and
  // "1.50e-2" is 0.0150. A missing or malformed exponent gives
  // "Failed to parse"; a result needing a scale above 28 gives
  // "Scale exceeds the maximum precision allowed: <scale> > 28"; a result
  // too large gives "Number exceeds maximum value that can be represented."
  // (or "Number less than minimum value that can be represented." when
  // negative).
  static Result<Decimal, std::string> parse_scientific(std::string_view text);

  // Plain text keeping the scale: "-" when the sign is negative (negative
  // zero included), the integer digits ("0" when the integer part is zero),
  // then "." and exactly scale() digits when the scale is above zero.
  std::string to_string() const;

  Mantissa mantissa() const { return mantissa_; }
  std::uint32_t scale() const { return scale_; }
  bool is_zero() const { return mantissa_ == 0; }
  // True for every value with a negative sign, negative zero included.
  bool is_sign_negative() const { return negative_; }
  // True for values below zero (negative zero is not).
  bool is_negative() const { return negative_ && mantissa_ != 0; }
  bool is_positive() const { return !negative_ && mantissa_ != 0; }

  Decimal abs() const;
  Decimal operator-() const;

  // Exact within range; see the file comment for rounding of excess digits.
  // Errors: "Addition overflowed", "Subtraction overflowed",
  // "Multiplication overflowed".
  Result<Decimal, std::string> checked_add(const Decimal& other) const;
  Result<Decimal, std::string> checked_sub(const Decimal& other) const;
  Result<Decimal, std::string> checked_mul(const Decimal& other) const;
  // The quotient at the natural scale (this scale minus the divisor's, at
  // least 0) when it is exact there or a little beyond; otherwise as many
  // digits as 28 places and 96 bits allow, the last rounded half to even
  // (1/3 = 0.3333333333333333333333333333, 1/4 = 0.25, 1.00/2 = 0.50).
  // Errors: "Division by zero", "Division overflowed".
  Result<Decimal, std::string> checked_div(const Decimal& other) const;

  // Scale of the value with trailing fraction zeros removed; zero gives 0.
  std::uint32_t normalized_scale() const;
  // The same number with trailing fraction zeros removed (1.2300 -> 1.23,
  // 5.000 -> 5). The sign is kept.
  Decimal normalize() const;

  // Rounds to `dp` decimal places, giving scale `dp`. A value with `dp` or
  // fewer places is returned unchanged, scale included (5 stays 5).
  // round_dp uses MidpointNearestEven (0.125 -> 0.12, 0.135 -> 0.14).
  Decimal round_dp(std::uint32_t dp) const;
  Decimal round_dp_with_strategy(std::uint32_t dp, RoundingStrategy strategy) const;
  // Integer part (toward zero), scale 0.
  Decimal trunc() const { return round_dp_with_strategy(0, RoundingStrategy::ToZero); }
  Decimal floor() const { return round_dp_with_strategy(0, RoundingStrategy::ToNegativeInfinity); }
  Decimal ceil() const { return round_dp_with_strategy(0, RoundingStrategy::ToPositiveInfinity); }

  // Changes the scale to `new_scale` (capped at 28): a smaller scale rounds
  // the dropped digits half away from zero; a larger one appends zeros, as
  // many as fit in 96 bits.
  Decimal rescale(std::uint32_t new_scale) const;

  // Integer part toward zero when it fits in 64 bits.
  std::optional<std::int64_t> to_i64() const;

  // Float to decimal. NaN and the infinities fail, and so does a value whose
  // integer part does not fit 96 bits (1e29); both with
  // "Error while converting to Decimal". A zero keeps its sign. Otherwise the
  // float's exact binary value is written in base 10 with at most 28 places
  // and a 96-bit mantissa, digits beyond being dropped one at a time rounding
  // half up; then, while places remain and the mantissa is 2^52 or more, the
  // last digit is dropped the same way; then trailing zeros go. So 0.1 gives
  // 0.1, 0.1 + 0.2 gives 0.3, 100.0 gives 100, 1/3 gives 0.3333333333333333
  // and a value too small for 28 places gives zero with the float's sign.
  static Result<Decimal, std::string> from_f64(double v);
  // The same conversion with the places rounded once: the float's exact
  // value is rounded half away from zero to at most 28 places (fewer when the
  // 96-bit mantissa needs it) in one step, so 4.9e-29 gives 0 where the
  // digit-by-digit rule lets its tail of nines carry up to 1e-28. A value
  // that rounds to nothing gives an unsigned 0; an exact zero keeps its sign.
  // The 2^52 trimming and the removal of trailing zeros are as above.
  static Result<Decimal, std::string> from_f64_rounded_once(double v);

  // Decimal to float as the record classes show it: scale 0 is the nearest
  // float to the integer; otherwise with p = 10^scale, i = mantissa / p and
  // f = mantissa % p (as floats), i when f / p is 0, else
  // round((i + f / p) * 10.0^scale) / 10.0^scale with halves away from zero.
  // The sign is applied last. Never fails.
  double to_f64() const;

  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend bool operator!=(const Decimal& a, const Decimal& b) { return compare(a, b) != 0; }
  friend bool operator<(const Decimal& a, const Decimal& b) { return compare(a, b) < 0; }
  friend bool operator<=(const Decimal& a, const Decimal& b) { return compare(a, b) <= 0; }
  friend bool operator>(const Decimal& a, const Decimal& b) { return compare(a, b) > 0; }
  friend bool operator>=(const Decimal& a, const Decimal& b) { return compare(a, b) >= 0; }
  // Numeric order: -1, 0 or 1. Scales and the sign of zero do not matter.
  static int compare(const Decimal& a, const Decimal& b);

  // Same value and same scale and sign: the identity of the text form.
  bool identical(const Decimal& other) const {
    return mantissa_ == other.mantissa_ && scale_ == other.scale_ && negative_ == other.negative_;
  }

  // Hash consistent with operator== (equal numbers hash equally).
  std::size_t hash() const;

 private:
  constexpr Decimal(Mantissa m, std::uint32_t scale, bool negative)
      : mantissa_(m), scale_(scale), negative_(negative) {}
  friend class DecimalArith;

  Mantissa mantissa_ = 0;
  std::uint32_t scale_ = 0;
  bool negative_ = false;
};

// A float in the shortest decimal text that reads back as the same float,
// never with an exponent and without a fraction when it is whole: 100.0 gives
// "100", 19.99 "19.99", 1e-7 "0.0000001", 1e21 "1000000000000000000000",
// -0.0 "-0". NaN gives "NaN" and the infinities "inf" and "-inf".
std::string format_f64_plain(double v);

}  // namespace kestrune

template <>
struct std::hash<kestrune::Decimal> {
  std::size_t operator()(const kestrune::Decimal& d) const noexcept { return d.hash(); }
};
