// The ML-DSA number-theoretic transform. The twiddle factors are computed at
// compile time from zeta = 1753: entry i is zeta^brv8(i) in Montgomery form,
// centred around zero.
#include "engine/core/crypto/ml_dsa65_ntt.hpp"

#include <array>

namespace kestrune::crypto::detail {
namespace {

constexpr int64_t kZeta = 1753;
constexpr int64_t kMontgomeryR = (int64_t{1} << 32) % kMlDsaQ;
// 2^64 / 256 mod q: undoes the 1/256 of the inverse transform and applies the
// Montgomery factor in one multiplication.
constexpr int32_t kInvNttFactor = 41978;

constexpr int64_t mod_pow(int64_t base, int exp) {
  int64_t result = 1;
  base %= kMlDsaQ;
  while (exp > 0) {
    if (exp & 1) result = result * base % kMlDsaQ;
    base = base * base % kMlDsaQ;
    exp >>= 1;
  }
  return result;
}

constexpr int bit_reverse8(int i) {
  int r = 0;
  for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
  return r;
}

constexpr std::array<int32_t, kMlDsaN> make_zetas() {
  std::array<int32_t, kMlDsaN> z{};
  for (int i = 0; i < kMlDsaN; ++i) {
    int64_t v = mod_pow(kZeta, bit_reverse8(i)) * kMontgomeryR % kMlDsaQ;
    if (v > kMlDsaQ / 2) v -= kMlDsaQ;
    z[i] = static_cast<int32_t>(v);
  }
  return z;
}

constexpr std::array<int32_t, kMlDsaN> kZetas = make_zetas();
static_assert(kZetas[1] == 25847 && kZetas[255] == 1976782, "twiddle table");
static_assert(mod_pow(2, 56) == kInvNttFactor, "inverse NTT factor");

}  // namespace

void ntt(int32_t a[kMlDsaN]) {
  int k = 0;
  for (int len = 128; len > 0; len >>= 1) {
    for (int start = 0; start < kMlDsaN; start += 2 * len) {
      const int64_t zeta = kZetas[++k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = montgomery_reduce(zeta * a[j + len]);
        a[j + len] = a[j] - t;
        a[j] = a[j] + t;
      }
    }
  }
}

void invntt_tomont(int32_t a[kMlDsaN]) {
  int k = kMlDsaN;
  for (int len = 1; len < kMlDsaN; len <<= 1) {
    for (int start = 0; start < kMlDsaN; start += 2 * len) {
      const int64_t zeta = -kZetas[--k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = a[j];
        a[j] = t + a[j + len];
        a[j + len] = montgomery_reduce(zeta * (t - a[j + len]));
      }
    }
  }
  for (int j = 0; j < kMlDsaN; ++j) a[j] = montgomery_reduce(static_cast<int64_t>(kInvNttFactor) * a[j]);
}

}  // namespace kestrune::crypto::detail
