// Payload-plain hash: canonical JSON bytes behind a tag and optional salt.
#include "engine/core/crypto/payload_plain_hash.hpp"

#include <string>

#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/json.hpp"

namespace kestrune::crypto {

// Feeds the tag, the optional salt and the canonical bytes to one Sha256; the JSON entry point
// first writes its value into a local buffer and then takes the same path.
Digest payload_plain_hash_of_canonical(std::string_view canonical_bytes, const PayloadSalt* salt) {
  Sha256 hasher;
  // The view stops before the array's terminating zero, so 20 tag bytes are hashed, not 21.
  hasher.update(std::string_view(kPayloadPlainTag));
  if (salt != nullptr) hasher.update(std::span<const uint8_t>(*salt));
  hasher.update(canonical_bytes);
  return hasher.finish();
}

Result<Digest, CryptoError> compute_payload_plain_hash(const json::Value& value, const PayloadSalt* salt) {
  std::string canonical;
  KR_TRY(json::write_canonical_json(value, canonical));
  return payload_plain_hash_of_canonical(canonical, salt);
}

}  // namespace kestrune::crypto
