// Uuid: the 128-bit identifier of nearly every record. Stored and exchanged
// as 36-character lower-case hyphenated text; new identifiers are random
// (version 4) from the operating system's cryptographic generator.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace kestrune {

class Uuid {
 public:
  static constexpr std::size_t kSize = 16;
  using Bytes = std::array<std::uint8_t, kSize>;

  // The nil UUID (all zero bits).
  constexpr Uuid() = default;
  explicit constexpr Uuid(const Bytes& bytes) : bytes_(bytes) {}

  // Accepts, with hexadecimal digits of either case: 32 digits; the 8-4-4-4-12
  // hyphenated form (36 characters); that form between "{" and "}"; and
  // "urn:uuid:" followed by that form. Nothing else: no blanks, no other
  // separators. The error is the reader's reason, e.g. "invalid length:
  // expected length 32 for simple format, found 3" or "invalid character:
  // expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-],
  // found ` ` at 1" (positions count bytes from 1 over the whole text).
  static Result<Uuid, std::string> parse(std::string_view text);

  // A random version-4 UUID. Aborts the process if no cryptographic
  // randomness can be had: handing out predictable identifiers is worse.
  static Uuid new_v4();

  static constexpr Uuid nil() { return Uuid(); }

  // The text of to_string() held in place, without a heap string: for
  // binding an id to a statement or comparing it with a column's text.
  class Text {
   public:
    static constexpr std::size_t kLength = 36;
    std::string_view view() const { return std::string_view(chars_.data(), kLength); }
    operator std::string_view() const { return view(); }

   private:
    friend class Uuid;
    std::array<char, kLength> chars_;
  };

  // 36 characters, lower-case hexadecimal in groups of 8, 4, 4, 4 and 12.
  std::string to_string() const;
  // The same characters as to_string().
  Text to_text() const;
  // 32 lower-case hexadecimal digits without hyphens.
  std::string to_simple_string() const;

  const Bytes& bytes() const { return bytes_; }
  bool is_nil() const;
  // The version nibble (4 for random UUIDs).
  unsigned version() const { return bytes_[6] >> 4; }

  friend bool operator==(const Uuid& a, const Uuid& b) { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const Uuid& a, const Uuid& b) { return a.bytes_ != b.bytes_; }
  // Byte order, which is also the order of the text forms.
  friend bool operator<(const Uuid& a, const Uuid& b) { return a.bytes_ < b.bytes_; }
  friend bool operator<=(const Uuid& a, const Uuid& b) { return a.bytes_ <= b.bytes_; }
  friend bool operator>(const Uuid& a, const Uuid& b) { return a.bytes_ > b.bytes_; }
  friend bool operator>=(const Uuid& a, const Uuid& b) { return a.bytes_ >= b.bytes_; }

  std::size_t hash() const;

 private:
  Bytes bytes_{};
};

}  // namespace kestrune

template <>
struct std::hash<kestrune::Uuid> {
  std::size_t operator()(const kestrune::Uuid& u) const noexcept { return u.hash(); }
};
