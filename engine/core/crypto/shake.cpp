// SHAKE contexts and re-squeezing output streams over OpenSSL EVP.
#include "engine/core/crypto/shake.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrune::crypto::detail {
namespace {

// Runs SHAKE messages through a reusable context and builds a growable output stream on top.
// fresh_ links the calls: squeeze clears it, and the next absorb or squeeze restarts first.
// XofStream borrows a Shake that must outlive it and does each absorb and squeeze as a pair, so
// streams may share one Shake in turn, but not while another message is half absorbed.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "kestrune: OpenSSL failure in %s\n", what);
  std::abort();
}

const EVP_MD* fetch_once(ShakeKind kind) {
  // Fetched once per process: an implicit fetch per context costs more than
  // the hashing of a short seed.
  static const EVP_MD* shake128 = EVP_MD_fetch(nullptr, "SHAKE-128", nullptr);
  // The first call fetches both algorithms whatever the kind; only the requested one is checked.
  static const EVP_MD* shake256 = EVP_MD_fetch(nullptr, "SHAKE-256", nullptr);
  const EVP_MD* md = kind == ShakeKind::k128 ? shake128 : shake256;
  if (md == nullptr) fatal("SHAKE fetch");
  return md;
}

}  // namespace

Shake::Shake(ShakeKind kind) : ctx_(EVP_MD_CTX_new()), md_(fetch_once(kind)) {
  if (ctx_ == nullptr) fatal("SHAKE context");
  restart();
}

Shake::~Shake() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Shake::restart() {
  if (EVP_DigestInit_ex2(static_cast<EVP_MD_CTX*>(ctx_), static_cast<const EVP_MD*>(md_), nullptr) != 1) {
    fatal("SHAKE init");
  }
  fresh_ = true;
}

void Shake::absorb(std::span<const uint8_t> data) {
  if (!fresh_) restart();
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()) != 1) {
    fatal("SHAKE absorb");
  }
}

void Shake::squeeze(std::span<uint8_t> out) {
  // A second squeeze without an absorb therefore yields the output of the empty message, not more
  // of the previous one.
  if (!fresh_) restart();
  if (EVP_DigestFinalXOF(static_cast<EVP_MD_CTX*>(ctx_), out.data(), out.size()) != 1) {
    fatal("SHAKE squeeze");
  }
  fresh_ = false;
}

XofStream::XofStream(Shake& shake, std::span<const uint8_t> seed, std::size_t first_bytes)
    : shake_(shake), seed_len_(seed.size()), data_(inline_), len_(std::min(first_bytes, kInlineBytes)) {
  // Must precede the copy, since seed_ holds 64 bytes.
  if (seed.size() > kMaxSeedBytes) fatal("XOF seed length");
  std::memcpy(seed_, seed.data(), seed.size());
  shake_.absorb(std::span<const uint8_t>(seed_, seed_len_));
  shake_.squeeze(std::span<uint8_t>(inline_, len_));
}

void XofStream::grow(std::size_t needed) {
  // With 840 bytes used up, a take of 3 needs 843 and gets 1680; pos_ is untouched, so reading
  // goes on at byte 840.
  const std::size_t new_len = std::max(needed, 2 * len_);
  heap_.resize(new_len);
  shake_.absorb(std::span<const uint8_t>(seed_, seed_len_));
  shake_.squeeze(heap_);
  data_ = heap_.data();
  len_ = new_len;
}

}  // namespace kestrune::crypto::detail
