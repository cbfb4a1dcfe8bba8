// Uuid parsing, printing and generation.
//
// Parsing accepts exactly four shapes (simple, hyphenated, braced, URN). When
// the text is refused, it is read a second time to say why, so that the
// reason names the first offending character or the group at fault.
#include "engine/core/uuid.hpp"

#include <array>

#include <openssl/rand.h>
#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrune {

namespace {

constexpr std::size_t kSimpleLen = 32;
constexpr std::size_t kHyphenatedLen = 36;
constexpr std::size_t kBracedLen = 38;
constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::size_t kUrnLen = 45;
constexpr std::size_t kGroupCount = 5;
constexpr std::size_t kGroupLens[kGroupCount] = {8, 4, 4, 4, 12};
constexpr std::size_t kGroupStarts[kGroupCount] = {0, 9, 14, 19, 24};
constexpr char kHexDigits[] = "0123456789abcdef";

// The two lower-case digits of every byte: ids are printed for every bind.
constexpr std::array<std::array<char, 2>, 256> make_hex_pairs() {
  std::array<std::array<char, 2>, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<std::size_t>(b)] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
  return t;
}
constexpr std::array<std::array<char, 2>, 256> kHexPairs = make_hex_pairs();

// The value of each byte as a hex digit, or kNotHex. Ids are parsed on
// every row read, so a digit costs one lookup.
constexpr std::uint8_t kNotHex = 0xFF;
constexpr std::array<std::uint8_t, 256> make_hex_values() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kNotHex;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return t;
}
constexpr std::array<std::uint8_t, 256> kHexValues = make_hex_values();

// Eight hex digits (either case) at p into four bytes at out, eight at once:
// ids are parsed on every keyed read. false when any character is no digit.
// Each byte's test keeps within its byte (every value is below 0x80 once the
// high bits are known clear), so no carry crosses into its neighbour.
[[gnu::always_inline]] inline bool eight_hex_digits(const char* p, std::uint8_t* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if (v & kHigh) return false;
  // The high bit of each byte: set when the byte lies in [lo, hi].
  const auto in_range = [](std::uint64_t x, std::uint64_t lo, std::uint64_t hi) {
    return (x + kOnes * (0x80 - lo)) & ~(x + kOnes * (0x7F - hi)) & kHigh;
  };
  const std::uint64_t digits = in_range(v, '0', '9');
  const std::uint64_t letters = in_range(v | kOnes * 0x20, 'a', 'f');
  if ((digits | letters) != kHigh) return false;
  // A digit's value is its low half; a letter's is its low half plus 9.
  const std::uint64_t nibbles = (v & kOnes * 0x0F) + (letters >> 7) * 9;
  // The first character of each pair is the high half of its byte.
  const std::uint64_t pairs = ((nibbles & 0x00FF00FF00FF00FFULL) << 4) | ((nibbles >> 8) & 0x00FF00FF00FF00FFULL);
  out[0] = static_cast<std::uint8_t>(pairs);
  out[1] = static_cast<std::uint8_t>(pairs >> 16);
  out[2] = static_cast<std::uint8_t>(pairs >> 32);
  out[3] = static_cast<std::uint8_t>(pairs >> 48);
  return true;
}

// 32 hex digits at p into the sixteen bytes.
[[gnu::always_inline]] inline bool thirty_two_hex_digits(const char* p, Uuid::Bytes* out) {
  return eight_hex_digits(p, out->data()) & eight_hex_digits(p + 8, out->data() + 4) &
         eight_hex_digits(p + 16, out->data() + 8) & eight_hex_digits(p + 24, out->data() + 12);
}

bool parse_simple(std::string_view s, Uuid::Bytes* out) { return thirty_two_hex_digits(s.data(), out); }

// Where the two digits of each byte start in the hyphenated form.
constexpr std::uint8_t kHyphenatedPairs[Uuid::kSize] = {0,  2,  4,  6,  9,  11, 14, 16,
                                                         19, 21, 24, 26, 28, 30, 32, 34};

[[gnu::always_inline]] inline bool parse_hyphenated(std::string_view s, Uuid::Bytes* out) {
  const char* p = s.data();
  if (p[8] != '-' || p[13] != '-' || p[18] != '-' || p[23] != '-') return false;
  // The digits side by side, then read as the simple form.
  char digits[32];
  std::memcpy(digits, p, 8);
  std::memcpy(digits + 8, p + 9, 4);
  std::memcpy(digits + 12, p + 14, 4);
  std::memcpy(digits + 16, p + 19, 4);
  std::memcpy(digits + 20, p + 24, 12);
  return thirty_two_hex_digits(digits, out);
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed.
std::size_t utf8_len(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0 && c >= 0xC2) len = 2;
  else if ((c & 0xF0) == 0xE0) len = 3;
  else if ((c & 0xF8) == 0xF0 && c <= 0xF4) len = 4;
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_len(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Why `text` is not a UUID.
std::string refusal_reason(std::string_view text) {
  if (!valid_utf8(text)) return "non-UTF8 input";
  std::string_view body = text;
  std::size_t offset = 0;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2);
    offset = 1;
  } else if (text.substr(0, kUrnPrefix.size()) == kUrnPrefix) {
    body = text.substr(kUrnPrefix.size());
    offset = kUrnPrefix.size();
  }

  std::size_t hyphens = 0;
  std::size_t hyphen_pos[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t len = utf8_len(body, i);
    const char c = body[i];
    if (len != 1 || (kHexValues[static_cast<unsigned char>(c)] == kNotHex && c != '-')) {
      return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
             "[0-9a-fA-F-], found `" +
             std::string(body.substr(i, len)) + "` at " + std::to_string(i + offset + 1);
    }
    if (c == '-') {
      if (hyphens < 4) hyphen_pos[hyphens] = i;
      ++hyphens;
    }
    i += len;
  }

  if (hyphens == 0 && offset == 0) {
    return "invalid length: expected length " + std::to_string(kSimpleLen) +
           " for simple format, found " + std::to_string(text.size());
  }
  if (hyphens != 4) {
    return "invalid group count: expected " + std::to_string(kGroupCount) + ", found " +
           std::to_string(hyphens + 1);
  }
  auto group_reason = [](std::size_t group, std::size_t found) {
    return "invalid group length in group " + std::to_string(group) + ": expected " +
           std::to_string(kGroupLens[group]) + ", found " + std::to_string(found);
  };
  for (std::size_t g = 0; g < 4; ++g) {
    if (hyphen_pos[g] != kGroupStarts[g + 1] - 1) {
      return group_reason(g, hyphen_pos[g] - kGroupStarts[g]);
    }
  }
  const std::size_t last = body.size() - kGroupStarts[4];
  if (last != kGroupLens[4]) return group_reason(4, last);
  return "failed to parse a UUID";
}

void fill_random(std::uint8_t* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
  // OpenSSL's generator failed (it should not); ask the kernel directly.
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "kestrune: no cryptographic randomness available for UUIDs\n");
      std::abort();
    }
    got += static_cast<std::size_t>(r);
  }
}

// New identifiers come from a per-thread buffer of random bytes refilled
// kRandomBatchBytes at a time: one OpenSSL call costs about as much as
// a governed command's whole policy evaluation, and most calls need 16
// bytes. A forked child must not hand out the identifiers its parent will:
// the fork handler empties the buffer of the forking thread, the only thread
// a child has.
constexpr std::size_t kRandomBatchBytes = 512;

struct RandomBatch {
  std::uint8_t bytes[kRandomBatchBytes];
  std::size_t used = kRandomBatchBytes;  // empty until first use
};

thread_local RandomBatch random_batch;

void empty_random_batch_in_child() { random_batch.used = kRandomBatchBytes; }

void take_random(std::uint8_t* out, std::size_t n) {
  static const bool fork_handler = pthread_atfork(nullptr, nullptr, empty_random_batch_in_child) == 0;
  if (!fork_handler || n > kRandomBatchBytes) {
    fill_random(out, n);
    return;
  }
  RandomBatch& batch = random_batch;
  if (kRandomBatchBytes - batch.used < n) {
    fill_random(batch.bytes, kRandomBatchBytes);
    batch.used = 0;
  }
  std::memcpy(out, batch.bytes + batch.used, n);
  batch.used += n;
}

}  // namespace

Result<Uuid, std::string> Uuid::parse(std::string_view text) {
  Bytes bytes{};
  bool ok = false;
  switch (text.size()) {
    case kSimpleLen: ok = parse_simple(text, &bytes); break;
    case kHyphenatedLen: ok = parse_hyphenated(text, &bytes); break;
    case kBracedLen:
      ok = text.front() == '{' && text.back() == '}' && parse_hyphenated(text.substr(1, kHyphenatedLen), &bytes);
      break;
    case kUrnLen:
      ok = text.substr(0, kUrnPrefix.size()) == kUrnPrefix &&
           parse_hyphenated(text.substr(kUrnPrefix.size()), &bytes);
      break;
    default: break;
  }
  if (!ok) return Err(refusal_reason(text));
  return Uuid(bytes);
}

Uuid Uuid::new_v4() {
  Bytes b;
  take_random(b.data(), b.size());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(b);
}

Uuid::Text Uuid::to_text() const {
  static_assert(Text::kLength == kHyphenatedLen);
  Text text;
  char* p = text.chars_.data();
  p[8] = p[13] = p[18] = p[23] = '-';
  for (std::size_t i = 0; i < kSize; ++i)
    std::memcpy(p + kHyphenatedPairs[i], kHexPairs[bytes_[i]].data(), 2);
  return text;
}

std::string Uuid::to_string() const {
  // Written in place and copied once: ids are written on every row read and
  // every bind.
  return std::string(to_text().view());
}

std::string Uuid::to_simple_string() const {
  std::string out;
  out.reserve(kSimpleLen);
  for (std::uint8_t b : bytes_) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
  }
  return out;
}

bool Uuid::is_nil() const {
  for (std::uint8_t b : bytes_) {
    if (b != 0) return false;
  }
  return true;
}

std::size_t Uuid::hash() const {
  std::uint64_t lo, hi;
  std::memcpy(&lo, bytes_.data(), 8);
  std::memcpy(&hi, bytes_.data() + 8, 8);
  std::uint64_t h = lo * 0x9E3779B97F4A7C15ull;
  h ^= hi + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

}  // namespace kestrune
