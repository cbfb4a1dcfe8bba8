// UTF-8 validation with a decoder's error texts (see utf8_check.hpp).
#include "engine/storage/utf8_check.hpp"

#include <cstddef>

namespace kestrune::storage {

namespace {

// Length of the longest valid prefix of the sequence starting at `i` when it
// is invalid (the "<n> bytes" of the message), counted as standard decoders
// do: the lead byte plus the continuation bytes that were still acceptable.
std::optional<std::string> invalid(std::size_t n, std::size_t i) {
  return "invalid utf-8 sequence of " + std::to_string(n) + " bytes from index " +
         std::to_string(i);
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t len = s.size();
  std::size_t i = 0;
  while (i < len) {
    unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      width = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      width = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      width = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return invalid(1, i);
    }
    // Second byte.
    if (i + 1 >= len) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    if (b[i + 1] < lo || b[i + 1] > hi) return invalid(1, i);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= len) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) return invalid(k, i);
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace kestrune::storage
