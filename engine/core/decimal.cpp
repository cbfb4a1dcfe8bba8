// Decimal: text forms, comparison, rounding and checked arithmetic. The float
// conversions live in decimal_float.cpp.
//
// Intermediate results of addition and multiplication can need up to 192 bits
// (a 96-bit mantissa scaled by 10^28, or the product of two mantissas), so
// they are formed in a small fixed-width 256-bit integer and then brought back
// to 96 bits and 28 places by dropping digits with half-to-even rounding.
#include "engine/core/decimal.hpp"

#include <algorithm>
#include <array>

namespace kestrune {

namespace {

using u128 = unsigned __int128;

constexpr std::uint32_t kMaxPow10 = 38;  // 10^38 is the largest power in 128 bits

constexpr std::array<u128, kMaxPow10 + 1> make_pow10() {
  std::array<u128, kMaxPow10 + 1> t{};
  u128 v = 1;
  for (std::uint32_t i = 0; i <= kMaxPow10; ++i) {
    t[i] = v;
    v *= 10;
  }
  return t;
}
constexpr std::array<u128, kMaxPow10 + 1> kPow10 = make_pow10();

// Operands below 2^96 scaled by at most 10^9 (below 2^30) stay below 2^126,
// so their sum or difference fits 128 bits.
constexpr std::uint32_t kNarrowScaleGap = 9;

const char* const kAddOverflow = "Addition overflowed";
const char* const kSubOverflow = "Subtraction overflowed";
const char* const kMulOverflow = "Multiplication overflowed";
const char* const kDivOverflow = "Division overflowed";
const char* const kDivByZero = "Division by zero";

// Unsigned 256-bit integer, four little-endian 64-bit limbs; just the
// operations the scale alignment and the products need.
struct U256 {
  std::uint64_t w[4] = {0, 0, 0, 0};

  static U256 from(u128 v) {
    U256 r;
    r.w[0] = static_cast<std::uint64_t>(v);
    r.w[1] = static_cast<std::uint64_t>(v >> 64);
    return r;
  }

  static U256 mul(u128 a, u128 b) {
    const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r;
    const std::uint64_t aa[2] = {a0, a1};
    const std::uint64_t bb[2] = {b0, b1};
    for (int i = 0; i < 2; ++i) {
      u128 carry = 0;
      for (int j = 0; j < 2; ++j) {
        u128 cur = static_cast<u128>(aa[i]) * bb[j] + r.w[i + j] + carry;
        r.w[i + j] = static_cast<std::uint64_t>(cur);
        carry = cur >> 64;
      }
      int k = i + 2;
      while (carry != 0 && k < 4) {
        u128 cur = static_cast<u128>(r.w[k]) + carry;
        r.w[k] = static_cast<std::uint64_t>(cur);
        carry = cur >> 64;
        ++k;
      }
    }
    return r;
  }

  static U256 add(const U256& a, const U256& b) {
    U256 r;
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      u128 cur = static_cast<u128>(a.w[i]) + b.w[i] + carry;
      r.w[i] = static_cast<std::uint64_t>(cur);
      carry = cur >> 64;
    }
    return r;  // operands stay below 2^200, so no carry leaves the top limb
  }

  // a - b for a >= b.
  static U256 sub(const U256& a, const U256& b) {
    U256 r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint64_t bi = b.w[i] + borrow;
      const bool carry_out = (borrow && bi == 0) || a.w[i] < bi;
      r.w[i] = a.w[i] - bi;
      borrow = carry_out ? 1 : 0;
    }
    return r;
  }

  static int cmp(const U256& a, const U256& b) {
    for (int i = 3; i >= 0; --i) {
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    }
    return 0;
  }

  bool is_zero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }

  bool fits96() const { return w[3] == 0 && w[2] == 0 && (w[1] >> 32) == 0; }

  u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }

  // Divides in place by a small divisor and returns the remainder.
  std::uint32_t divmod(std::uint32_t d) {
    u128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      u128 cur = (rem << 64) | w[i];
      w[i] = static_cast<std::uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<std::uint32_t>(rem);
  }

  void increment() {
    for (int i = 0; i < 4; ++i) {
      if (++w[i] != 0) break;
    }
  }
};

// Brings an exact magnitude `m` at `scale` into 96 bits and at most 28 places
// by dropping low digits, rounding the last kept digit half to even over all
// the dropped ones. Fails when the integer part alone does not fit.
bool fit_to_decimal(U256 m, std::uint32_t scale, u128* out_m, std::uint32_t* out_scale) {
  for (;;) {
    std::uint32_t last = 0;
    bool sticky = false;
    bool dropped = false;
    while (!m.fits96() || scale > Decimal::kMaxScale) {
      if (scale == 0) return false;
      if (dropped && last != 0) sticky = true;
      last = m.divmod(10);
      dropped = true;
      --scale;
    }
    if (dropped && (last > 5 || (last == 5 && (sticky || (m.w[0] & 1) != 0)))) {
      m.increment();
      if (!m.fits96()) continue;  // rounded up to 2^96: drop one more digit
    }
    *out_m = m.low128();
    *out_scale = scale;
    return true;
  }
}

std::string u128_to_digits(u128 v) {
  if (v == 0) return "0";
  char buf[40];
  int pos = 40;
  while (v != 0) {
    buf[--pos] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  return std::string(buf + pos, buf + 40);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Arithmetic needs the private constructor; this class is its only door.
class DecimalArith {
 public:
  static Decimal make(u128 m, std::uint32_t scale, bool negative) { return Decimal(m, scale, negative); }

  static Result<Decimal, std::string> add(const Decimal& a, const Decimal& b, bool negate_b,
                                          const char* overflow_text) {
    const bool a_neg = a.negative_;
    const bool b_neg = b.negative_ != negate_b;
    const std::uint32_t scale = std::max(a.scale_, b.scale_);
    // Money sums mostly have near scales: the scaled operands then fit 128
    // bits and a result that fits 96 bits needs no rounding, as below.
    if (scale - std::min(a.scale_, b.scale_) <= kNarrowScaleGap) {
      const u128 an = a.mantissa_ * kPow10[scale - a.scale_];
      const u128 bn = b.mantissa_ * kPow10[scale - b.scale_];
      u128 m;
      bool neg;
      if (a_neg == b_neg) {
        m = an + bn;
        neg = a_neg;
      } else if (an >= bn) {
        m = an - bn;
        neg = a_neg;
      } else {
        m = bn - an;
        neg = b_neg;
      }
      if (m <= Decimal::kMaxMantissa) return Decimal(m, scale, neg && m != 0);
    }
    const U256 am = U256::mul(a.mantissa_, kPow10[scale - a.scale_]);
    const U256 bm = U256::mul(b.mantissa_, kPow10[scale - b.scale_]);
    U256 m;
    bool neg;
    if (a_neg == b_neg) {
      m = U256::add(am, bm);
      neg = a_neg;
    } else if (U256::cmp(am, bm) >= 0) {
      m = U256::sub(am, bm);
      neg = a_neg;
    } else {
      m = U256::sub(bm, am);
      neg = b_neg;
    }
    u128 out;
    std::uint32_t out_scale;
    if (!fit_to_decimal(m, scale, &out, &out_scale)) return Err(std::string(overflow_text));
    return Decimal(out, out_scale, neg && out != 0);
  }

  static Result<Decimal, std::string> mul(const Decimal& a, const Decimal& b) {
    // Operands below 2^64 multiply within 128 bits; a product that fits 96
    // bits at a valid scale needs no rounding, as below.
    if ((a.mantissa_ >> 64) == 0 && (b.mantissa_ >> 64) == 0 && a.scale_ + b.scale_ <= Decimal::kMaxScale) {
      const u128 m = a.mantissa_ * b.mantissa_;
      if (m <= Decimal::kMaxMantissa) return Decimal(m, a.scale_ + b.scale_, (a.negative_ != b.negative_) && m != 0);
    }
    const U256 m = U256::mul(a.mantissa_, b.mantissa_);
    u128 out;
    std::uint32_t out_scale;
    if (!fit_to_decimal(m, a.scale_ + b.scale_, &out, &out_scale)) return Err(std::string(kMulOverflow));
    return Decimal(out, out_scale, (a.negative_ != b.negative_) && out != 0);
  }

  static Result<Decimal, std::string> div(const Decimal& a, const Decimal& b) {
    if (b.mantissa_ == 0) return Err(std::string(kDivByZero));
    if (a.mantissa_ == 0) return Decimal();
    const bool neg = a.negative_ != b.negative_;
    const u128 divisor = b.mantissa_;
    u128 q = a.mantissa_ / divisor;
    u128 r = a.mantissa_ % divisor;
    int scale = static_cast<int>(a.scale_) - static_cast<int>(b.scale_);
    const int natural_scale = std::max(scale, 0);
    // A negative scale must be brought to 0: these digits are not optional.
    while (scale < 0) {
      const u128 r10 = r * 10;
      q = q * 10 + r10 / divisor;
      r = r10 % divisor;
      if (q > Decimal::kMaxMantissa) return Err(std::string(kDivOverflow));
      ++scale;
    }
    const bool inexact = r != 0;
    // Further digits while the quotient is inexact and there is room.
    while (r != 0 && scale < static_cast<int>(Decimal::kMaxScale)) {
      const u128 r10 = r * 10;
      const u128 next = q * 10 + r10 / divisor;
      if (next > Decimal::kMaxMantissa) break;
      q = next;
      r = r10 % divisor;
      ++scale;
    }
    if (r != 0) {
      const u128 twice = r * 2;
      if (twice > divisor || (twice == divisor && (q & 1) != 0)) {
        ++q;
        if (q > Decimal::kMaxMantissa) {
          if (scale == 0) return Err(std::string(kDivOverflow));
          // q is now exactly 2^96; its last digit (6) rounds the rest up.
          q = q / 10 + 1;
          --scale;
        }
      }
    }
    if (inexact) {
      while (scale > natural_scale && q % 10 == 0) {
        q /= 10;
        --scale;
      }
    }
    return Decimal(q, static_cast<std::uint32_t>(scale), neg && q != 0);
  }
};

std::optional<Decimal> Decimal::from_parts(Mantissa mantissa, std::uint32_t scale, bool negative) {
  if (mantissa > kMaxMantissa || scale > kMaxScale) return std::nullopt;
  return Decimal(mantissa, scale, negative);
}

Decimal Decimal::from_i64(std::int64_t v) {
  const bool neg = v < 0;
  const std::uint64_t mag = neg ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  return Decimal(mag, 0, neg);
}

Decimal Decimal::from_u64(std::uint64_t v) { return Decimal(v, 0, false); }

namespace {

// Whether the "_" at `at` stands between two digits (with only other "_"
// beside it), as in "1_000": a separator anywhere else ("1_", "1._5",
// "1.5_", "1_.5") would make a text that a person reads as a typing slip
// pass for a number.
bool separates_digits(std::string_view text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && text[before - 1] == '_') --before;
  std::size_t after = at;
  while (after < text.size() && text[after] == '_') ++after;
  return before > 0 && is_digit(text[before - 1]) && after < text.size() && is_digit(text[after]);
}

}  // namespace

Result<Decimal, std::string> Decimal::parse(std::string_view text) {
  if (text.empty()) return Err(std::string("Invalid decimal: empty"));
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  u128 m = 0;
  std::uint32_t scale = 0;
  bool point = false;
  bool has_digits = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      const unsigned d = static_cast<unsigned>(c - '0');
      has_digits = true;
      if (point && scale == kMaxScale) break;  // beyond 28 places: round below
      const u128 next = m * 10 + d;
      if (next > kMaxMantissa) {
        if (!point) return Err(std::string("Invalid decimal: overflow from too many digits"));
        break;  // the fraction no longer fits 96 bits: round below
      }
      m = next;
      if (point) ++scale;
    } else if (c == '.') {
      if (point) return Err(std::string("Invalid decimal: two decimal points"));
      point = true;
    } else if (c == '_') {
      if (!has_digits) return Err(std::string("Invalid decimal: must start lead with a number"));
      if (!separates_digits(text, i)) return Err(std::string("Invalid decimal: unknown character"));
    } else {
      return Err(std::string("Invalid decimal: unknown character"));
    }
  }
  if (i < text.size()) {
    // Surplus fraction digits: the first decides, half up; the rest must
    // still be digits (or separators) for the text to be a number at all.
    const unsigned first = static_cast<unsigned>(text[i] - '0');
    for (std::size_t j = i + 1; j < text.size(); ++j) {
      const char c = text[j];
      if (is_digit(c) || (c == '_' && separates_digits(text, j))) continue;
      if (c == '.') return Err(std::string("Invalid decimal: two decimal points"));
      return Err(std::string("Invalid decimal: unknown character"));
    }
    if (first >= 5) {
      ++m;
      if (m > kMaxMantissa) {
        if (scale == 0) return Err(std::string("Invalid decimal: overflow from mantissa after rounding"));
        m = (m + 4) / 10;  // m was 2^96 - 1 before the increment: round its last digit half up
        --scale;
      }
    }
  }
  if (!has_digits) return Err(std::string("Invalid decimal: no digits found"));
  return Decimal(m, scale, negative && m != 0);
}

namespace {

// Unsigned 32-bit number with an optional "+", as exponents are written.
std::optional<std::uint32_t> parse_exponent(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::string scale_error(std::uint64_t scale) {
  return "Scale exceeds the maximum precision allowed: " + std::to_string(scale) + " > 28";
}

}  // namespace

Result<Decimal, std::string> Decimal::parse_scientific(std::string_view text) {
  const std::string kFailed = "Failed to parse";
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return Err(kFailed);
  KR_ASSIGN(Decimal base, parse(text.substr(0, e)));
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text[0] == '-') {
    const auto exp = parse_exponent(exp_text.substr(1));
    if (!exp) return Err(kFailed);
    if (*exp > kMaxScale) return Err(scale_error(*exp));
    const std::uint32_t scale = base.scale_ + *exp;
    if (scale > kMaxScale) return Err(scale_error(scale));
    return Decimal(base.mantissa_, scale, base.negative_);
  }
  const auto exp = parse_exponent(exp_text);
  if (!exp) return Err(kFailed);
  if (*exp <= base.scale_) return Decimal(base.mantissa_, base.scale_ - *exp, base.negative_);
  const std::uint32_t shift = *exp - base.scale_;
  if (base.mantissa_ == 0) return Decimal(0, 0, base.negative_);
  if (shift > kMaxScale + 1 || base.mantissa_ > kMaxMantissa / kPow10[shift]) {
    return Err(std::string(base.negative_ ? "Number less than minimum value that can be represented."
                                          : "Number exceeds maximum value that can be represented."));
  }
  return Decimal(base.mantissa_ * kPow10[shift], 0, base.negative_);
}

std::string Decimal::to_string() const {
  std::string digits = u128_to_digits(mantissa_);
  if (digits.size() <= scale_) digits.insert(0, scale_ + 1 - digits.size(), '0');
  std::string out;
  out.reserve(digits.size() + 2);
  if (negative_) out.push_back('-');
  if (scale_ == 0) {
    out += digits;
  } else {
    const std::size_t int_len = digits.size() - scale_;
    out.append(digits, 0, int_len);
    out.push_back('.');
    out.append(digits, int_len, std::string::npos);
  }
  return out;
}

Decimal Decimal::abs() const { return Decimal(mantissa_, scale_, false); }

Decimal Decimal::operator-() const { return Decimal(mantissa_, scale_, !negative_); }

Result<Decimal, std::string> Decimal::checked_add(const Decimal& other) const {
  return DecimalArith::add(*this, other, false, kAddOverflow);
}

Result<Decimal, std::string> Decimal::checked_sub(const Decimal& other) const {
  return DecimalArith::add(*this, other, true, kSubOverflow);
}

Result<Decimal, std::string> Decimal::checked_mul(const Decimal& other) const {
  return DecimalArith::mul(*this, other);
}

Result<Decimal, std::string> Decimal::checked_div(const Decimal& other) const {
  return DecimalArith::div(*this, other);
}

std::uint32_t Decimal::normalized_scale() const { return normalize().scale_; }

Decimal Decimal::normalize() const {
  if (mantissa_ == 0) return Decimal(0, 0, negative_);
  u128 m = mantissa_;
  std::uint32_t s = scale_;
  while (s > 0 && m % 10 == 0) {
    m /= 10;
    --s;
  }
  return Decimal(m, s, negative_);
}

Decimal Decimal::round_dp(std::uint32_t dp) const {
  return round_dp_with_strategy(dp, RoundingStrategy::MidpointNearestEven);
}

Decimal Decimal::round_dp_with_strategy(std::uint32_t dp, RoundingStrategy strategy) const {
  if (dp >= scale_) return *this;
  const u128 divisor = kPow10[scale_ - dp];
  u128 q = mantissa_ / divisor;
  const u128 r = mantissa_ % divisor;
  const u128 half = divisor / 2;
  bool up = false;
  switch (strategy) {
    case RoundingStrategy::MidpointNearestEven: up = r > half || (r == half && (q & 1) != 0); break;
    case RoundingStrategy::MidpointAwayFromZero: up = r >= half; break;
    case RoundingStrategy::MidpointTowardZero: up = r > half; break;
    case RoundingStrategy::ToZero: up = false; break;
    case RoundingStrategy::AwayFromZero: up = r != 0; break;
    case RoundingStrategy::ToNegativeInfinity: up = r != 0 && negative_; break;
    case RoundingStrategy::ToPositiveInfinity: up = r != 0 && !negative_; break;
  }
  if (up) ++q;  // q <= mantissa / 10, so this stays within 96 bits
  return Decimal(q, dp, negative_ && q != 0);
}

Decimal Decimal::rescale(std::uint32_t new_scale) const {
  new_scale = std::min(new_scale, kMaxScale);
  if (new_scale < scale_) return round_dp_with_strategy(new_scale, RoundingStrategy::MidpointAwayFromZero);
  u128 m = mantissa_;
  std::uint32_t s = scale_;
  while (s < new_scale && m <= kMaxMantissa / 10) {
    m *= 10;
    ++s;
  }
  return Decimal(m, s, negative_);
}

std::optional<std::int64_t> Decimal::to_i64() const {
  const u128 whole = mantissa_ / kPow10[scale_];
  if (negative_) {
    if (whole > static_cast<u128>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(-static_cast<__int128>(whole));
  }
  if (whole > static_cast<u128>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
  const bool a_neg = a.is_negative();
  const bool b_neg = b.is_negative();
  if (a.mantissa_ == 0 && b.mantissa_ == 0) return 0;
  if (a_neg != b_neg) return a_neg ? -1 : 1;
  const std::uint32_t scale = std::max(a.scale_, b.scale_);
  const U256 am = U256::mul(a.mantissa_, kPow10[scale - a.scale_]);
  const U256 bm = U256::mul(b.mantissa_, kPow10[scale - b.scale_]);
  const int c = U256::cmp(am, bm);
  return a_neg ? -c : c;
}

std::size_t Decimal::hash() const {
  const Decimal n = normalize();
  if (n.mantissa_ == 0) return 0;
  const std::uint64_t lo = static_cast<std::uint64_t>(n.mantissa_);
  const std::uint64_t hi = static_cast<std::uint64_t>(n.mantissa_ >> 64);
  std::uint64_t h = lo * 0x9E3779B97F4A7C15ull;
  h ^= (hi + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
  h ^= (static_cast<std::uint64_t>(n.scale_) << 1 | (n.negative_ ? 1u : 0u)) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h);
}

}  // namespace kestrune
