// Decimal <-> float conversions and the plain shortest text of a float.
//
// Floats reach the engine from the Python API (prices, quantities and rates
// given as float) and leave it as the float attributes of older record
// classes. Both directions follow fixed rules so that a typed-in amount such
// as 19.99 comes back exactly as 19.99 and the float shown for a stored
// decimal is always the same float.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/decimal.hpp"

namespace kestrune {

namespace {

using u128 = unsigned __int128;

// Decimal places beyond which a converted float is rounded off.
constexpr std::uint32_t kMaxFloatScale = Decimal::kMaxScale;
// While a converted float still has places and its mantissa is this large, its
// last digit is beyond what a 64-bit float carries and is dropped.
constexpr u128 kFloatPrecisionLimit = u128{1} << 52;
constexpr std::uint32_t kChunkDigits = 9;
constexpr std::uint32_t kChunk = 1000000000u;  // 10^kChunkDigits
constexpr std::uint32_t kPow5Step = 1220703125u;  // 5^13, the largest power of 5 in 32 bits
constexpr int kPow5StepExp = 13;

// Arbitrary-size unsigned integer, just large enough for the exact decimal
// expansion of a double (at most 1074 powers of 5 times a 53-bit value).
class BigUint {
 public:
  explicit BigUint(std::uint64_t v) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    limbs_.push_back(static_cast<std::uint32_t>(v >> 32));
    trim();
  }

  void mul(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& l : limbs_) {
      const std::uint64_t cur = static_cast<std::uint64_t>(l) * f + carry;
      l = static_cast<std::uint32_t>(cur);
      carry = cur >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  std::uint32_t divmod(std::uint32_t d) {
    std::uint64_t rem = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }

  void add(std::uint32_t v) {
    std::uint64_t carry = v;
    for (auto& l : limbs_) {
      if (carry == 0) return;
      const std::uint64_t cur = static_cast<std::uint64_t>(l) + carry;
      l = static_cast<std::uint32_t>(cur);
      carry = cur >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // True when the value is at least 2^bits.
  bool at_least_pow2(unsigned bits) const {
    const std::size_t limb = bits / 32;
    if (limbs_.size() > limb + 1) return true;
    if (limbs_.size() < limb + 1) return false;
    return (limbs_[limb] >> (bits % 32)) != 0;
  }

  u128 to_u128() const {  // caller ensures the value fits
    u128 v = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) v = (v << 32) | limbs_[i];
    return v;
  }

  // Drops the last decimal digit, rounding half up on it.
  void drop_digit() {
    if (divmod(10) >= 5) add(1);
  }

  // Drops the last kChunkDigits digits exactly as kChunkDigits single drops
  // would: the carry of one rounding can ripple into the next digit.
  void drop_chunk() {
    std::uint64_t r = divmod(kChunk);
    for (std::uint32_t i = 0; i < kChunkDigits; ++i) {
      const std::uint64_t digit = r % 10;
      r = r / 10 + (digit >= 5 ? 1 : 0);
    }
    if (r) add(static_cast<std::uint32_t>(r));
  }

 private:
  void trim() {
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// 10.0^n computed as repeated squaring, the way the float power of the
// conversion is defined.
double powi(double base, int n) {
  double r = 1.0;
  for (;;) {
    if (n & 1) r *= base;
    n /= 2;
    if (n == 0) break;
    base *= base;
  }
  return r;
}

}  // namespace

namespace {

enum class PlaceRounding { DigitByDigit, Once };

Result<Decimal, std::string> decimal_from_f64(double v, PlaceRounding rounding) {
  const std::string kError = "Error while converting to Decimal";
  if (!std::isfinite(v)) return Err(kError);
  const bool negative = std::signbit(v);
  if (v == 0) return *Decimal::from_parts(0, 0, negative);

  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e;
  if (biased == 0) {
    e = -1074;
  } else {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  while ((m & 1) == 0 && e < 0) {
    m >>= 1;
    ++e;
  }

  if (e >= 0) {
    // A whole number: it must fit the 96-bit mantissa exactly.
    if (e >= 96) return Err(kError);
    const u128 value = static_cast<u128>(m) << e;
    if ((value >> e) != m || value > Decimal::kMaxMantissa) return Err(kError);
    return *Decimal::from_parts(value, 0, negative);
  }

  // value = m × 2^e = (m × 5^-e) × 10^e: an exact expansion with -e places.
  BigUint digits(m);
  std::uint32_t scale = static_cast<std::uint32_t>(-e);
  std::uint32_t fives = scale;
  while (fives >= kPow5StepExp) {
    digits.mul(kPow5Step);
    fives -= kPow5StepExp;
  }
  while (fives-- > 0) digits.mul(5);

  bool nothing_left_is_unsigned = false;
  if (rounding == PlaceRounding::DigitByDigit) {
    while (scale >= kMaxFloatScale + kChunkDigits) {
      digits.drop_chunk();
      scale -= kChunkDigits;
    }
    while (scale > kMaxFloatScale || digits.at_least_pow2(96)) {
      digits.drop_digit();  // the value is below 2^53, so places always remain here
      --scale;
    }
  } else {
    // One rounding of the exact value: the digits are cut without rounding
    // and only the most significant digit cut decides the carry, so a tail
    // like ...4999 never creeps up into the kept places.
    std::uint32_t last_cut = 0;
    while (scale > kMaxFloatScale) {
      last_cut = digits.divmod(10);
      --scale;
    }
    while (digits.at_least_pow2(96)) {  // below 2^53, so places remain here
      last_cut = digits.divmod(10);
      --scale;
    }
    if (last_cut >= 5) digits.add(1);
    if (digits.at_least_pow2(96)) {  // the carry overflowed: cut one place more
      if (digits.divmod(10) >= 5) digits.add(1);
      --scale;
    }
    nothing_left_is_unsigned = true;
  }
  u128 mant = digits.to_u128();
  while (scale > 0 && mant >= kFloatPrecisionLimit) {
    const u128 digit = mant % 10;
    mant = mant / 10 + (digit >= 5 ? 1 : 0);
    --scale;
  }
  while (scale > 0 && mant % 10 == 0) {
    mant /= 10;
    --scale;
  }
  if (mant == 0) return *Decimal::from_parts(0, 0, negative && !nothing_left_is_unsigned);
  return *Decimal::from_parts(mant, scale, negative);
}

}  // namespace

Result<Decimal, std::string> Decimal::from_f64(double v) {
  return decimal_from_f64(v, PlaceRounding::DigitByDigit);
}

Result<Decimal, std::string> Decimal::from_f64_rounded_once(double v) {
  return decimal_from_f64(v, PlaceRounding::Once);
}

double Decimal::to_f64() const {
  double result;
  if (scale_ == 0) {
    result = static_cast<double>(mantissa_);
  } else {
    u128 p = 1;
    for (std::uint32_t i = 0; i < scale_; ++i) p *= 10;
    const double i_part = static_cast<double>(mantissa_ / p);
    const double f_part = static_cast<double>(mantissa_ % p);
    const double frac = f_part / static_cast<double>(p);
    if (frac == 0) {
      result = i_part;
    } else {
      const double pw = powi(10.0, static_cast<int>(scale_));
      result = std::round((i_part + frac) * pw) / pw;
    }
  }
  return negative_ ? -result : result;
}

std::string format_f64_plain(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  const bool negative = std::signbit(v);
  if (v == 0) return negative ? "-0" : "0";

  // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);

  const int int_digits = exp10 + 1;  // digits before the point
  const int k = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  if (int_digits <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-int_digits), '0');
    out += digits;
  } else if (int_digits >= k) {
    out += digits;
    out.append(static_cast<std::size_t>(int_digits - k), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(int_digits));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(int_digits), std::string::npos);
  }
  return out;
}

}  // namespace kestrune
