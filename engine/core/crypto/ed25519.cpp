// Strict Ed25519 verification: encoding checks of our own in front of
// OpenSSL's verifier, which does the point decoding, the S < L check and the
// cofactorless equation (comparing the recomputed R byte for byte).
//
// Small order is detected by comparing y against the five y-coordinates that
// the eight small-order points have (0, 1, p - 1 and the two of the order-8
// points), after the canonical check y < p has removed every other spelling
// of them. This is exact and cheaper than multiplying the point by 8.
#include "engine/core/crypto/ed25519.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>

namespace kestrune::crypto {
namespace {

using Encoding = std::array<uint8_t, 32>;

constexpr uint8_t kSignBit = 0x80;

// y-coordinates (little-endian, sign bit clear) of the points of order 1, 2,
// 4 and 8.
constexpr std::array<Encoding, 5> kSmallOrderY = {{
    // y = 0: the two points of order 4
    {0},
    // y = 1: the identity
    {1},
    // y = p - 1: the point of order 2
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    // the two y-coordinates of the four points of order 8
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
}};

// y >= p for the 255-bit little-endian y: only p .. 2^255 - 1, i.e. bytes
// 1..30 all 0xff, byte 31 (sign bit cleared) 0x7f and byte 0 at least 0xed.
bool y_is_non_canonical(const Encoding& y) {
  if (y[31] != 0x7f || y[0] < 0xed) return false;
  for (int i = 1; i < 31; ++i) {
    if (y[i] != 0xff) return false;
  }
  return true;
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool is_strict_ed25519_point_encoding(std::span<const uint8_t, 32> encoding) {
  Encoding y;
  std::memcpy(y.data(), encoding.data(), y.size());
  y[31] &= static_cast<uint8_t>(~kSignBit);
  if (y_is_non_canonical(y)) return false;
  for (const Encoding& small : kSmallOrderY) {
    if (y == small) return false;
  }
  return true;
}

bool verify_ed25519_internal(std::span<const uint8_t> public_key,
                             std::span<const uint8_t> message,
                             std::span<const uint8_t> signature) {
  if (public_key.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes) {
    return false;
  }
  if (!is_strict_ed25519_point_encoding(public_key.first<32>()) ||
      !is_strict_ed25519_point_encoding(signature.first<32>())) {
    return false;
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // An empty message still needs a non-null pointer for OpenSSL.
  static const uint8_t kEmpty[1] = {0};
  const uint8_t* msg = message.empty() ? kEmpty : message.data();
  const bool ok = key && ctx &&
                  EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), msg, message.size()) == 1;
  // A rejected signature must not leave entries on this thread's OpenSSL
  // error queue for an unrelated later caller to find.
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace kestrune::crypto
