// The payload-plain hash of the event-sync protocol: SHA-256 over a fixed tag,
// an optional 16-byte salt and the canonical (RFC 8785) bytes of a JSON value.
// Equal JSON values give equal hashes whatever the member order or layout of
// the text they were read from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/crypto/digest.hpp"
#include "engine/core/crypto_error.hpp"
#include "engine/core/result.hpp"

namespace kestrune::json {
class Value;
}

namespace kestrune::crypto {

inline constexpr char kPayloadPlainTag[] = "ZEL_PAYLOAD_PLAIN_V1";  // 20 bytes
inline constexpr std::size_t kPayloadSaltBytes = 16;

using PayloadSalt = std::array<uint8_t, kPayloadSaltBytes>;

// SHA-256 of tag || salt (when given) || canonical_bytes, fed as one
// incremental computation. The caller vouches that canonical_bytes is the
// canonical form of the payload. Cannot fail.
Digest payload_plain_hash_of_canonical(std::string_view canonical_bytes, const PayloadSalt* salt);

// The payload-plain hash of a JSON value: canonicalises it into a fresh
// buffer, then hashes as above. Fails only when the value cannot be
// canonicalised (Serialization, a non-finite number built in memory); nothing
// is hashed then.
Result<Digest, CryptoError> compute_payload_plain_hash(const json::Value& value, const PayloadSalt* salt);

}  // namespace kestrune::crypto
