// OpenSSL-backed Ed25519 signing for tests.
#include "tests/engine/crypto/ed25519_signer.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

namespace kestrune::crypto::testing {

// Builds a key from a repeated seed byte, derives its public half and signs the 32-byte message,
// returning all three together; equal inputs give equal output because Ed25519 signing is
// deterministic.
Ed25519Signed ed25519_sign(uint8_t seed_fill, const std::array<uint8_t, 32>& message) {
  Ed25519Signed s{message, {}, {}};
  std::array<uint8_t, 32> seed;
  seed.fill(seed_fill);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t pk_len = s.public_key.size();
  std::size_t sig_len = s.signature.size();
  // Ed25519 hashes internally, so the digest arguments are null and signing is one call.
  // Short-circuiting keeps null handles away from OpenSSL; on failure the test is marked failed,
  // yet the struct is still returned.
  const bool ok = key && ctx &&
                  EVP_PKEY_get_raw_public_key(key.get(), s.public_key.data(), &pk_len) == 1 &&
                  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestSign(ctx.get(), s.signature.data(), &sig_len, message.data(), message.size()) == 1;
  EXPECT_TRUE(ok) << "OpenSSL Ed25519 signing failed";
  return s;
}

}  // namespace kestrune::crypto::testing
