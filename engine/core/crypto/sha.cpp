// SHA-2, HMAC, hex and randomness over OpenSSL EVP. The algorithm handles are
// fetched from the default provider once per process: an implicit fetch on
// every call costs more than hashing a short message.
#include "engine/core/crypto/sha.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kestrune::crypto {
namespace {

// OpenSSL fails these calls only when memory is exhausted or the provider is
// missing; neither leaves a sensible way to continue.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "kestrune: OpenSSL failure in %s\n", what);
  std::abort();
}

// The name serves both as the algorithm to fetch and as the text printed on failure, so callers
// need no null check.
const EVP_MD* fetched_md(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) fatal(name);
  return md;  // kept for the life of the process
}

const EVP_MD* sha256_md() {
  // A function-local static is initialised once even when several threads arrive together; later
  // calls just read the pointer.
  static const EVP_MD* md = fetched_md("SHA2-256");
  return md;
}

const EVP_MD* sha512_md() {
  static const EVP_MD* md = fetched_md("SHA2-512");
  return md;
}

EVP_MAC* hmac_mac() {
  static EVP_MAC* mac = [] {
    // The null check sits inside the initialiser, so it runs once with the fetch and not on each
    // call.
    EVP_MAC* m = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (m == nullptr) fatal("HMAC fetch");
    return m;
  }();
  return mac;
}

// N has to be the digest size of md: EVP_Digest is not told how much room out has, and a reported
// length other than N ends the process.
template <std::size_t N>
std::array<uint8_t, N> one_shot(const EVP_MD* md, const void* data, std::size_t len) {
  std::array<uint8_t, N> out{};
  unsigned int out_len = 0;
  if (EVP_Digest(data, len, out.data(), &out_len, md, nullptr) != 1 || out_len != N) {
    fatal("EVP_Digest");
  }
  return out;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Gives 0 to 15 for a digit of either case and -1 for everything else, so from_hex can test the
// sign alone; 'b' gives 98 - 97 + 10 = 11.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte as the character of the same code point, UTF-8 encoded.
std::string byte_as_char(unsigned char c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else {
    // Two bytes are enough for 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

}  // namespace

std::array<uint8_t, kSha256Bytes> sha256(std::span<const uint8_t> data) {
  return one_shot<kSha256Bytes>(sha256_md(), data.data(), data.size());
}

std::array<uint8_t, kSha256Bytes> sha256(std::string_view data) {
  return one_shot<kSha256Bytes>(sha256_md(), data.data(), data.size());
}

std::string sha256_hex(std::string_view data) {
  const auto digest = sha256(data);
  return to_hex(digest);
}

std::array<uint8_t, kSha512Bytes> sha512(std::span<const uint8_t> data) {
  return one_shot<kSha512Bytes>(sha512_md(), data.data(), data.size());
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  // The null test comes first, so a failed allocation never reaches the init call.
  if (ctx_ == nullptr || EVP_DigestInit_ex2(static_cast<EVP_MD_CTX*>(ctx_), sha256_md(), nullptr) != 1) {
    fatal("SHA-256 init");
  }
}

// EVP_MD_CTX_free accepts null, which is what a moved-from hasher holds.
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

// Leaving null in the source gives the context a single owner, so it is freed once.
Sha256::Sha256(Sha256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  // Without this test a self-move would free the context and then store the dangling pointer
  // again.
  if (this != &other) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

void Sha256::update(std::span<const uint8_t> data) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()) != 1) {
    fatal("SHA-256 update");
  }
}

void Sha256::update(std::string_view data) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()) != 1) {
    fatal("SHA-256 update");
  }
}

std::array<uint8_t, kSha256Bytes> Sha256::finish() {
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  std::array<uint8_t, kSha256Bytes> out{};
  unsigned int out_len = 0;
  // The digest must be taken before the context is initialised again. The null type in that second
  // call keeps the algorithm already set, which makes the hasher ready for the next message.
  if (EVP_DigestFinal_ex(ctx, out.data(), &out_len) != 1 || out_len != kSha256Bytes ||
      EVP_DigestInit_ex2(ctx, nullptr, nullptr) != 1) {
    fatal("SHA-256 final");
  }
  return out;
}

std::array<uint8_t, kHmacSha256Bytes> hmac_sha256(std::span<const uint8_t> key,
                                                  std::span<const uint8_t> data) {
  std::array<uint8_t, kHmacSha256Bytes> out{};
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(hmac_mac());
  if (ctx == nullptr) fatal("HMAC context");
  // A writable array, because the parameter constructor takes a non-const char pointer; the length
  // 0 passed with it makes OpenSSL measure the string itself.
  char digest_name[] = "SHA2-256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end()};
  // OpenSSL refuses a null key pointer even for an empty key.
  static const uint8_t kEmptyKey[1] = {0};
  // Only the pointer is replaced; the length passed on is still 0, so the placeholder byte does
  // not become part of the key.
  const uint8_t* key_ptr = key.empty() ? kEmptyKey : key.data();
  std::size_t out_len = 0;
  // The chain stops at the first failing step and keeps the outcome in ok, so the context is freed
  // on success and failure alike before fatal can run.
  const bool ok = EVP_MAC_init(ctx, key_ptr, key.size(), params) == 1 &&
                  EVP_MAC_update(ctx, data.data(), data.size()) == 1 &&
                  EVP_MAC_final(ctx, out.data(), &out_len, out.size()) == 1 &&
                  out_len == kHmacSha256Bytes;
  EVP_MAC_CTX_free(ctx);
  if (!ok) fatal("HMAC-SHA-256");
  return out;
}

std::string to_hex(std::span<const uint8_t> bytes) {
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High nibble first: 0xA5 becomes 'a' then '5'. A nibble is at most 15, so the index stays
    // within the digits.
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

Result<std::vector<uint8_t>, std::string> from_hex(std::string_view text) {
  // Checked before any character, so "xyz" reports the odd length and not the 'x'. An even length
  // also means that every output byte receives two digits.
  if (text.size() % 2 != 0) return Err(std::string("Odd number of digits"));
  std::vector<uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int v = hex_value(c);
    if (v < 0) {
      return Err("Invalid character '" + byte_as_char(c) + "' at position " + std::to_string(i));
    }
    // The first digit of a pair is moved up when the second arrives: "4f" stores 4, then (4 << 4)
    // | 15 = 79.
    out[i / 2] = static_cast<uint8_t>((out[i / 2] << 4) | v);
  }
  return out;
}

Status<std::string> random_bytes(std::span<uint8_t> out) {
  // RAND_bytes takes an int length; larger requests go in pieces.
  constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
  // An empty buffer skips the loop and succeeds. When a later piece fails, the pieces before it
  // have already been written, so the buffer counts as filled only on success.
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t n = std::min(kMaxChunk, out.size() - done);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) {
      // Takes the oldest queued error; with an empty queue the default text in reason stays.
      const unsigned long code = ERR_get_error();
      char reason[256] = "random generator failure";
      if (code != 0) ERR_error_string_n(code, reason, sizeof(reason));
      // Drops whatever else is queued, so a later OpenSSL failure on this thread does not report
      // these entries.
      ERR_clear_error();
      return Err(std::string(reason));
    }
    done += n;
  }
  return Unit{};
}

}  // namespace kestrune::crypto
