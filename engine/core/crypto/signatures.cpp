// The caller-facing signature checks: fixed-size messages over the general
// verifiers, failures reduced to false.
#include "engine/core/crypto/signatures.hpp"

namespace kestrune::crypto {

bool verify_ed25519_signature(std::span<const uint8_t, kSignedMessageBytes> message,
                              std::span<const uint8_t, kEd25519SignatureBytes> signature,
                              std::span<const uint8_t, kEd25519PublicKeyBytes> public_key) {
  return verify_ed25519_internal(public_key, message, signature);
}

bool verify_ml_dsa65_signature(std::span<const uint8_t, kSignedMessageBytes> message,
                               std::span<const uint8_t> signature,
                               std::span<const uint8_t> public_key) {
  // The failure text is internal: callers only learn that the check failed.
  return verify_ml_dsa65_internal(public_key, message, {}, signature).ok();
}

bool verify_hybrid_signature(std::span<const uint8_t, kSignedMessageBytes> message,
                             const HybridSignature& signature,
                             const HybridPublicKey& public_key) {
  if (!verify_ed25519_signature(message, signature.ed25519, public_key.ed25519)) return false;
  return verify_ml_dsa65_signature(message, signature.ml_dsa65, public_key.ml_dsa65);
}

}  // namespace kestrune::crypto
