// Arithmetic modulo q = 8380417 for ML-DSA: Montgomery reduction (R = 2^32)
// and the number-theoretic transform over Z_q[X]/(X^256 + 1) with the
// primitive 512th root of unity zeta = 1753 (FIPS 204, Algorithms 41 and 42).
//
// Coefficients are signed 32-bit values kept in a centred range rather than
// fully reduced; each operation states the input bound it needs and the
// output bound it guarantees.
#pragma once

#include <cstdint>

namespace kestrune::crypto::detail {

inline constexpr int32_t kMlDsaQ = 8380417;
inline constexpr int kMlDsaN = 256;
inline constexpr int32_t kMlDsaQinv = 58728449;  // q^-1 mod 2^32

// a * 2^-32 mod q for |a| < 2^31 * q; result in (-q, q).
inline int32_t montgomery_reduce(int64_t a) {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(kMlDsaQinv));
  return static_cast<int32_t>((a - static_cast<int64_t>(t) * kMlDsaQ) >> 32);
}

// A representative of a mod q in [-6283009, 6283008] for a <= 2^31 - 2^22 - 1.
inline int32_t reduce32(int32_t a) {
  const int32_t t = (a + (1 << 22)) >> 23;
  return a - t * kMlDsaQ;
}

// Adds q to a negative value: (-q, q) becomes [0, q).
inline int32_t caddq(int32_t a) { return a + ((a >> 31) & kMlDsaQ); }

// Forward NTT in place, output in bit-reversed order. Inputs bounded by q in
// absolute value; outputs bounded by 9q.
void ntt(int32_t a[kMlDsaN]);

// Inverse NTT in place, multiplied by the Montgomery factor 2^32 (so that it
// cancels the 2^-32 of a preceding pointwise Montgomery product). Inputs
// bounded by q in absolute value; outputs bounded by q.
void invntt_tomont(int32_t a[kMlDsaN]);

}  // namespace kestrune::crypto::detail
