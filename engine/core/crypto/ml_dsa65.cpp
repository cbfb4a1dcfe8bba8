// ML-DSA-65 verification, FIPS 204 Algorithms 3 and 8 with the encodings of
// Algorithms 16-23 and the samplers of Algorithms 29, 30 and 32.
//
// Work is arranged so that nothing large is held at once: each row of the
// matrix A is expanded, multiplied with z and consumed before the next is
// sampled, with one SHAKE128 stream per entry. Arithmetic is Montgomery form
// throughout (see ml_dsa65_ntt.hpp).
#include "engine/core/crypto/ml_dsa65.hpp"

#include <cstring>

#include "engine/core/crypto/ml_dsa65_ntt.hpp"
#include "engine/core/crypto/shake.hpp"

namespace kestrune::crypto {
namespace {

using detail::caddq;
using detail::invntt_tomont;
using detail::kMlDsaN;
using detail::kMlDsaQ;
using detail::montgomery_reduce;
using detail::ntt;
using detail::reduce32;
using detail::Shake;
using detail::ShakeKind;
using detail::XofStream;

// ML-DSA-65 parameter set (FIPS 204, Table 1).
constexpr int kK = 6;                                // rows of A
constexpr int kL = 5;                                // columns of A
constexpr int kD = 13;                               // dropped bits of t
constexpr int kTau = 49;                             // ±1 entries of c
constexpr int kEta = 4;                              // secret coefficient bound
constexpr int32_t kGamma1 = 1 << 19;                 // y coefficient range
constexpr int32_t kGamma2 = (kMlDsaQ - 1) / 32;      // low-order rounding range
constexpr int32_t kBeta = kTau * kEta;               // 196
constexpr int kOmega = 55;                           // maximum number of hints
constexpr int32_t kW1Modulus = (kMlDsaQ - 1) / (2 * kGamma2);  // 16: w1 in [0, 16)

constexpr std::size_t kRhoBytes = 32;
constexpr std::size_t kCTildeBytes = 48;             // lambda / 4, lambda = 192
constexpr std::size_t kT1PolyBytes = 320;            // 256 coefficients of 10 bits
constexpr std::size_t kZPolyBytes = 640;             // 256 coefficients of 20 bits
constexpr std::size_t kW1PolyBytes = 128;            // 256 coefficients of 4 bits
constexpr std::size_t kHintBytes = kOmega + kK;
constexpr std::size_t kTrBytes = 64;
constexpr std::size_t kMuBytes = 64;

static_assert(kRhoBytes + kK * kT1PolyBytes == kMlDsa65PublicKeyBytes);
static_assert(kCTildeBytes + kL * kZPolyBytes + kHintBytes == kMlDsa65SignatureBytes);
static_assert(kW1Modulus == 16);

// SHAKE output read up front; enough for almost every call, re-squeezed
// longer on the rare shortfall.
constexpr std::size_t kRejNttFirstBytes = 5 * detail::kShake128RateBytes;  // 280 candidates
constexpr std::size_t kSampleInBallFirstBytes = detail::kShake256RateBytes;

constexpr char kInvalidPublicKey[] = "Invalid ML-DSA-65 public key";
constexpr char kInvalidSignature[] = "Invalid ML-DSA-65 signature";
constexpr char kVerificationFailed[] = "ML-DSA-65 verification failed";

struct Poly {
  alignas(32) int32_t c[kMlDsaN];
};

// z = gamma1 - BitUnpack(20 bits); returns false when a coefficient violates
// the norm bound ||z||inf < gamma1 - beta.
bool unpack_z(const uint8_t* in, Poly& z) {
  int32_t worst = 0;
  for (int i = 0; i < kMlDsaN / 2; ++i) {
    const uint8_t* b = in + 5 * i;
    const int32_t v0 = b[0] | (b[1] << 8) | ((b[2] & 0x0F) << 16);
    const int32_t v1 = (b[2] >> 4) | (b[3] << 4) | (b[4] << 12);
    const int32_t z0 = kGamma1 - v0;
    const int32_t z1 = kGamma1 - v1;
    z.c[2 * i] = z0;
    z.c[2 * i + 1] = z1;
    const int32_t a0 = z0 < 0 ? -z0 : z0;
    const int32_t a1 = z1 < 0 ? -z1 : z1;
    worst = a0 > worst ? a0 : worst;
    worst = a1 > worst ? a1 : worst;
  }
  return worst < kGamma1 - kBeta;
}

// t1 * 2^d from its 10-bit packing.
void unpack_t1_shifted(const uint8_t* in, Poly& t) {
  for (int i = 0; i < kMlDsaN / 4; ++i) {
    const uint8_t* b = in + 5 * i;
    t.c[4 * i + 0] = ((b[0] | (b[1] << 8)) & 0x3FF) << kD;
    t.c[4 * i + 1] = (((b[1] >> 2) | (b[2] << 6)) & 0x3FF) << kD;
    t.c[4 * i + 2] = (((b[2] >> 4) | (b[3] << 4)) & 0x3FF) << kD;
    t.c[4 * i + 3] = (((b[3] >> 6) | (b[4] << 2)) & 0x3FF) << kD;
  }
}

// HintBitUnpack (Algorithm 21): positions listed per row in strictly
// increasing order, cumulative row ends non-decreasing and at most omega,
// unused position bytes zero. Returns false for any malformed encoding.
bool decode_hints(const uint8_t* y, uint8_t hints[kK][kMlDsaN]) {
  std::memset(hints, 0, sizeof(uint8_t) * kK * kMlDsaN);
  int index = 0;
  for (int i = 0; i < kK; ++i) {
    const int limit = y[kOmega + i];
    if (limit < index || limit > kOmega) return false;
    const int first = index;
    while (index < limit) {
      if (index > first && y[index - 1] >= y[index]) return false;
      hints[i][y[index]] = 1;
      ++index;
    }
  }
  for (int i = index; i < kOmega; ++i) {
    if (y[i] != 0) return false;
  }
  return true;
}

// SampleInBall (Algorithm 29): a polynomial with tau coefficients of ±1.
void sample_in_ball(Shake& shake256, const uint8_t* c_tilde, Poly& c) {
  std::memset(c.c, 0, sizeof(c.c));
  XofStream stream(shake256, std::span<const uint8_t>(c_tilde, kCTildeBytes), kSampleInBallFirstBytes);
  uint64_t signs = 0;
  const uint8_t* s = stream.take(8);
  for (int i = 0; i < 8; ++i) signs |= static_cast<uint64_t>(s[i]) << (8 * i);
  for (int i = kMlDsaN - kTau; i < kMlDsaN; ++i) {
    int j;
    do {
      j = *stream.take(1);
    } while (j > i);
    c.c[i] = c.c[j];
    c.c[j] = 1 - 2 * static_cast<int32_t>(signs & 1);
    signs >>= 1;
  }
}

// RejNTTPoly (Algorithm 30) for entry (row, column) of A: rho || column || row.
void sample_matrix_entry(Shake& shake128, const uint8_t* rho, int row, int column, Poly& a) {
  uint8_t seed[kRhoBytes + 2];
  std::memcpy(seed, rho, kRhoBytes);
  seed[kRhoBytes] = static_cast<uint8_t>(column);
  seed[kRhoBytes + 1] = static_cast<uint8_t>(row);
  XofStream stream(shake128, seed, kRejNttFirstBytes);
  int j = 0;
  while (j < kMlDsaN) {
    const uint8_t* b = stream.take(3);
    const int32_t v = b[0] | (b[1] << 8) | ((b[2] & 0x7F) << 16);
    if (v < kMlDsaQ) a.c[j++] = v;
  }
}

// UseHint (Algorithm 40) with Decompose (Algorithm 36) for gamma2 = (q-1)/32;
// r in [0, q).
int32_t use_hint(int32_t r, bool hint) {
  int32_t r0 = r % (2 * kGamma2);
  if (r0 > kGamma2) r0 -= 2 * kGamma2;
  int32_t r1;
  if (r - r0 == kMlDsaQ - 1) {
    r1 = 0;
    r0 -= 1;
  } else {
    r1 = (r - r0) / (2 * kGamma2);
  }
  if (!hint) return r1;
  return r0 > 0 ? (r1 + 1) & (kW1Modulus - 1) : (r1 - 1) & (kW1Modulus - 1);
}

}  // namespace

Status<std::string> verify_ml_dsa65_internal(std::span<const uint8_t> public_key,
                                             std::span<const uint8_t> message,
                                             std::span<const uint8_t> context,
                                             std::span<const uint8_t> signature) {
  if (public_key.size() != kMlDsa65PublicKeyBytes) return Err(std::string(kInvalidPublicKey));
  if (signature.size() != kMlDsa65SignatureBytes) return Err(std::string(kInvalidSignature));
  if (context.size() > kMlDsaMaxContextBytes) return Err(std::string(kVerificationFailed));

  const uint8_t* rho = public_key.data();
  const uint8_t* t1_packed = public_key.data() + kRhoBytes;
  const uint8_t* c_tilde = signature.data();
  const uint8_t* z_packed = signature.data() + kCTildeBytes;
  const uint8_t* hint_packed = z_packed + kL * kZPolyBytes;

  uint8_t hints[kK][kMlDsaN];
  if (!decode_hints(hint_packed, hints)) return Err(std::string(kInvalidSignature));
  Poly z[kL];
  for (int i = 0; i < kL; ++i) {
    if (!unpack_z(z_packed + i * kZPolyBytes, z[i])) return Err(std::string(kVerificationFailed));
  }

  // mu = H(H(pk, 64) || 0 || |ctx| || ctx || M, 64)
  Shake shake256(ShakeKind::k256);
  uint8_t tr[kTrBytes];
  shake256.absorb(public_key);
  shake256.squeeze(tr);
  uint8_t mu[kMuBytes];
  const uint8_t domain[2] = {0, static_cast<uint8_t>(context.size())};
  shake256.absorb(tr);
  shake256.absorb(domain);
  shake256.absorb(context);
  shake256.absorb(message);
  shake256.squeeze(mu);

  Poly c;
  sample_in_ball(shake256, c_tilde, c);
  ntt(c.c);
  for (auto& zi : z) ntt(zi.c);

  // w'_approx = invNTT(A o NTT(z) - NTT(c) o NTT(t1 * 2^d)), one row at a time,
  // then w1' = UseHint(h, w'_approx) packed 4 bits per coefficient.
  Shake shake128(ShakeKind::k128);
  uint8_t w1_packed[kK * kW1PolyBytes];
  Poly a;
  Poly w;
  Poly t;
  for (int row = 0; row < kK; ++row) {
    for (int n = 0; n < kMlDsaN; ++n) w.c[n] = 0;
    for (int column = 0; column < kL; ++column) {
      sample_matrix_entry(shake128, rho, row, column, a);
      for (int n = 0; n < kMlDsaN; ++n) {
        w.c[n] += montgomery_reduce(static_cast<int64_t>(a.c[n]) * z[column].c[n]);
      }
    }
    unpack_t1_shifted(t1_packed + row * kT1PolyBytes, t);
    ntt(t.c);
    for (int n = 0; n < kMlDsaN; ++n) {
      w.c[n] = reduce32(w.c[n] - montgomery_reduce(static_cast<int64_t>(c.c[n]) * t.c[n]));
    }
    invntt_tomont(w.c);
    uint8_t* out = w1_packed + row * kW1PolyBytes;
    for (int n = 0; n < kMlDsaN; n += 2) {
      const int32_t lo = use_hint(caddq(w.c[n]), hints[row][n] != 0);
      const int32_t hi = use_hint(caddq(w.c[n + 1]), hints[row][n + 1] != 0);
      out[n / 2] = static_cast<uint8_t>(lo | (hi << 4));
    }
  }

  uint8_t c_tilde_check[kCTildeBytes];
  shake256.absorb(std::span<const uint8_t>(mu, kMuBytes));
  shake256.absorb(std::span<const uint8_t>(w1_packed, sizeof(w1_packed)));
  shake256.squeeze(c_tilde_check);
  if (std::memcmp(c_tilde_check, c_tilde, kCTildeBytes) != 0) return Err(std::string(kVerificationFailed));
  return Unit{};
}

}  // namespace kestrune::crypto
