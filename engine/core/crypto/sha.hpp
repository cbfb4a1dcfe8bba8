// SHA-256, SHA-512, HMAC-SHA-256, hexadecimal text and system randomness.
//
// Thin, allocation-light wrappers over OpenSSL's EVP interface so that the
// rest of the engine never touches OpenSSL directly. Digests come back as
// fixed-size arrays; hex text is always lower case. The hash functions cannot
// fail short of memory exhaustion, which aborts the process (a digest that is
// silently wrong would be worse than no process).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace kestrune::crypto {

inline constexpr std::size_t kSha256Bytes = 32;
inline constexpr std::size_t kSha512Bytes = 64;
inline constexpr std::size_t kHmacSha256Bytes = 32;

// One-shot SHA-256 of the bytes (FIPS 180-4).
std::array<uint8_t, kSha256Bytes> sha256(std::span<const uint8_t> data);
std::array<uint8_t, kSha256Bytes> sha256(std::string_view data);

// Lower-case hexadecimal SHA-256 of the text's bytes (64 characters).
std::string sha256_hex(std::string_view data);

// One-shot SHA-512 of the bytes.
std::array<uint8_t, kSha512Bytes> sha512(std::span<const uint8_t> data);

// Incremental SHA-256: feed pieces with update(), take the digest with
// finish(). finish() leaves the hasher reset, ready for a new message, so one
// object can hash many short messages without reallocating its context.
// Move-only; a moved-from hasher must not be used.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const uint8_t> data);
  void update(std::string_view data);
  std::array<uint8_t, kSha256Bytes> finish();

 private:
  void* ctx_;  // EVP_MD_CTX, kept opaque so OpenSSL headers stay out of here
};

// HMAC-SHA-256 (RFC 2104) of data under key; any key length.
std::array<uint8_t, kHmacSha256Bytes> hmac_sha256(std::span<const uint8_t> key,
                                                  std::span<const uint8_t> data);

// Lower-case hexadecimal text of the bytes, two digits per byte.
std::string to_hex(std::span<const uint8_t> bytes);

// Decodes hexadecimal text (0-9, a-f, A-F, no prefix). Fails with
// "Odd number of digits" for an odd length, else with "Invalid character 'c'
// at position n" for the first byte that is no hex digit (n counts bytes from
// zero; a byte above 0x7F is shown as the character of that code point).
Result<std::vector<uint8_t>, std::string> from_hex(std::string_view text);

// Fills the buffer from OpenSSL's CSPRNG; fails with OpenSSL's reason when
// the generator cannot be seeded.
Status<std::string> random_bytes(std::span<uint8_t> out);

}  // namespace kestrune::crypto
