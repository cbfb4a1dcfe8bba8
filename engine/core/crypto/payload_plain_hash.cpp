// Payload-plain hash over already canonical bytes.
#include "engine/core/crypto/payload_plain_hash.hpp"

#include "engine/core/crypto/sha.hpp"

namespace kestrune::crypto {

Digest payload_plain_hash_of_canonical(std::string_view canonical_bytes, const PayloadSalt* salt) {
  Sha256 hasher;
  hasher.update(std::string_view(kPayloadPlainTag));
  if (salt != nullptr) hasher.update(std::span<const uint8_t>(*salt));
  hasher.update(canonical_bytes);
  return hasher.finish();
}

}  // namespace kestrune::crypto
