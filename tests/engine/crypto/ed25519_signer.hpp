// Test-only Ed25519 signing through OpenSSL: the engine only verifies, the
// tests need fresh signatures over messages of their choosing.
#pragma once

#include <array>
#include <cstdint>

namespace kestrune::crypto::testing {

struct Ed25519Signed {
  std::array<uint8_t, 32> message;
  std::array<uint8_t, 64> signature;
  std::array<uint8_t, 32> public_key;
};

// Signs the message with the key whose 32-byte seed is seed_fill repeated.
Ed25519Signed ed25519_sign(uint8_t seed_fill, const std::array<uint8_t, 32>& message);

}  // namespace kestrune::crypto::testing
