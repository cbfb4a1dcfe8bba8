// The 32-byte digest shared by the tagged hashes and Merkle roots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrune::crypto {

inline constexpr std::size_t kDigestBytes = 32;

// Raw SHA-256 output in its standard byte order; encoding is the caller's.
using Digest = std::array<uint8_t, kDigestBytes>;

}  // namespace kestrune::crypto
