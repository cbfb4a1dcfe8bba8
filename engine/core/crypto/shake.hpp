// SHAKE128 / SHAKE256 (FIPS 202) for the ML-DSA-65 verifier, over OpenSSL.
//
// OpenSSL 3.0 finishes an extendable-output hash with a single squeeze, so a
// consumer that does not know in advance how many bytes it will read (the
// rejection samplers) reads through XofStream: it squeezes a first guess and,
// in the rare case that runs out, hashes the seed again and squeezes twice as
// much, continuing where it stopped (the shorter output is a prefix of the
// longer one). This keeps OpenSSL's assembly Keccak rather than a portable
// permutation of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::crypto::detail {

enum class ShakeKind { k128, k256 };

inline constexpr std::size_t kShake128RateBytes = 168;
inline constexpr std::size_t kShake256RateBytes = 136;

// One reusable SHAKE context: absorb any number of pieces, then squeeze once;
// the next absorb after a squeeze starts a new message.
class Shake {
 public:
  explicit Shake(ShakeKind kind);
  ~Shake();
  Shake(const Shake&) = delete;
  Shake& operator=(const Shake&) = delete;

  void absorb(std::span<const uint8_t> data);
  void squeeze(std::span<uint8_t> out);

 private:
  void restart();

  void* ctx_;  // EVP_MD_CTX
  const void* md_;
  bool fresh_ = false;  // initialised and nothing squeezed yet
};

// The output stream of SHAKE over a short seed, read a few bytes at a time.
class XofStream {
 public:
  static constexpr std::size_t kMaxSeedBytes = 64;
  static constexpr std::size_t kInlineBytes = 5 * kShake128RateBytes;

  // first_bytes is the expected need (at most kInlineBytes); more is produced
  // on demand. The seed is copied.
  XofStream(Shake& shake, std::span<const uint8_t> seed, std::size_t first_bytes);

  // The next n bytes of the stream; the pointer is valid until the next take.
  const uint8_t* take(std::size_t n) {
    if (pos_ + n > len_) grow(pos_ + n);
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

 private:
  void grow(std::size_t needed);

  Shake& shake_;
  uint8_t seed_[kMaxSeedBytes];
  std::size_t seed_len_;
  uint8_t inline_[kInlineBytes];
  std::vector<uint8_t> heap_;
  const uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
};

}  // namespace kestrune::crypto::detail
