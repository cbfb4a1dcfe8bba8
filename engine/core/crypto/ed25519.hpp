// Ed25519 signature verification (RFC 8032, no context, no pre-hash) in its
// strict form: besides the canonical scalar S < L and the cofactorless
// equation, public keys and R values must be canonical encodings (y < p) and
// must not be points of small order. A small-order key would let anyone
// forge: with A of order dividing 8, S = 0 and R = -[k]A satisfy the equation
// for every message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrune::crypto {

inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// Verifies signature (R || S) over a message of any length under public_key.
// Any length other than 32 (key) or 64 (signature), a non-canonical or
// small-order key or R, S >= L, or a failed equation gives false. Safe on
// any number of threads.
bool verify_ed25519_internal(std::span<const uint8_t> public_key,
                             std::span<const uint8_t> message,
                             std::span<const uint8_t> signature);

// True when the 32 bytes are a canonical encoding of y (y < p = 2^255 - 19,
// sign bit ignored) that does not belong to one of the eight points of order
// dividing 8 (for points with x = 0 the sign bit must be clear as well).
bool is_strict_ed25519_point_encoding(std::span<const uint8_t, 32> encoding);

}  // namespace kestrune::crypto
