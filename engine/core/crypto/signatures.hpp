// The three signature checks the engine offers to its callers: Ed25519,
// ML-DSA-65 and the hybrid of both, each over a 32-byte message that is
// always a digest computed by the caller. Each answers yes or no and never
// says why; keys and signatures are raw bytes already decoded from hex.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/crypto/ed25519.hpp"
#include "engine/core/crypto/ml_dsa65.hpp"

namespace kestrune::crypto {

inline constexpr std::size_t kSignedMessageBytes = 32;

// An Ed25519 signature together with an ML-DSA-65 signature (any length;
// only 3309 bytes can verify).
struct HybridSignature {
  std::span<const uint8_t, kEd25519SignatureBytes> ed25519;
  std::span<const uint8_t> ml_dsa65;
};

// An Ed25519 public key together with an ML-DSA-65 public key (any length;
// only 1952 bytes can verify).
struct HybridPublicKey {
  std::span<const uint8_t, kEd25519PublicKeyBytes> ed25519;
  std::span<const uint8_t> ml_dsa65;
};

// Strict Ed25519 (see ed25519.hpp): canonical S, cofactorless equation,
// canonical and not-small-order public key and R.
bool verify_ed25519_signature(std::span<const uint8_t, kSignedMessageBytes> message,
                              std::span<const uint8_t, kEd25519SignatureBytes> signature,
                              std::span<const uint8_t, kEd25519PublicKeyBytes> public_key);

// Pure ML-DSA-65 with the empty context. A key other than 1952 bytes or a
// signature other than 3309 bytes gives false without further work.
bool verify_ml_dsa65_signature(std::span<const uint8_t, kSignedMessageBytes> message,
                               std::span<const uint8_t> signature,
                               std::span<const uint8_t> public_key);

// Ed25519 first; only when it passes is the costlier ML-DSA-65 part checked.
// True only when both pass.
bool verify_hybrid_signature(std::span<const uint8_t, kSignedMessageBytes> message,
                             const HybridSignature& signature,
                             const HybridPublicKey& public_key);

}  // namespace kestrune::crypto
