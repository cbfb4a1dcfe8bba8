// ML-DSA-65 signature verification (FIPS 204, the pure variant), the
// engine's own: OpenSSL 3.0 has no ML-DSA. Only verification exists here; the
// engine never signs with ML-DSA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/result.hpp"

namespace kestrune::crypto {

inline constexpr std::size_t kMlDsa65PublicKeyBytes = 1952;
inline constexpr std::size_t kMlDsa65SignatureBytes = 3309;
inline constexpr std::size_t kMlDsaMaxContextBytes = 255;

// ML-DSA.Verify (FIPS 204, Algorithm 3) of a message of any length under a
// context string of at most 255 bytes. Succeeds only for a valid signature.
// Failures carry one of the internal texts "Invalid ML-DSA-65 public key"
// (wrong length), "Invalid ML-DSA-65 signature" (wrong length, z out of
// range, malformed hints) or "ML-DSA-65 verification failed" (context too
// long, norm bound or challenge mismatch). No state is kept between calls;
// safe on any number of threads.
Status<std::string> verify_ml_dsa65_internal(std::span<const uint8_t> public_key,
                                             std::span<const uint8_t> message,
                                             std::span<const uint8_t> context,
                                             std::span<const uint8_t> signature);

}  // namespace kestrune::crypto
