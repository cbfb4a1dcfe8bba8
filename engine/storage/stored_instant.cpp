// The direct reader of instants in the written form.
#include "engine/storage/stored_instant.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/storage/row_parse.hpp"

namespace kestrune::storage {

namespace {

constexpr std::size_t kBaseLength = 19;  // "YYYY-MM-DDTHH:MM:SS"
constexpr std::string_view kWrittenOffset = "+00:00";
constexpr unsigned kFirstYear = 1;
constexpr unsigned kLastSecond = 59;
constexpr std::size_t kNanoDigits = 9;

// Instants are read from every row, most of them in the written form, so
// that form is read here at fixed places without a branch per digit: each
// reader adds to *bad when a character is no digit, and the whole is checked
// once.
[[gnu::always_inline]] inline unsigned digit_at(const char* p, std::size_t i, unsigned* bad) {
  const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
  *bad |= d > 9 ? 1u : 0u;
  return d;
}

[[gnu::always_inline]] inline unsigned two_digits_at(const char* p, std::size_t i, unsigned* bad) {
  return digit_at(p, i, bad) * 10 + digit_at(p, i + 1, bad);
}

// The eight digits at p as one number, all eight at once: a byte is a digit
// when its high half is 3 and adding 6 keeps it so.
[[gnu::always_inline]] inline std::uint32_t eight_digits_at(const char* p, unsigned* bad) {
  constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ULL;
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  const std::uint64_t shape = (v & kHighHalves) | (((v + 0x0606060606060606ULL) & kHighHalves) >> 4);
  *bad |= shape != 0x3333333333333333ULL ? 1u : 0u;
  v -= 0x3030303030303030ULL;   // the digits' values, the first in the lowest byte
  v = v * 10 + (v >> 8);        // pairs of digits in every other byte
  v = ((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
       ((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >> 32;
  return static_cast<std::uint32_t>(v);
}

// The instant of a text in the written form, or none for any other text
// (including a leap second or year 0, which the shared reader handles).
std::optional<Instant> written_instant(std::string_view text) {
  const std::size_t size = text.size();
  if (size < kBaseLength + kWrittenOffset.size() ||
      std::memcmp(text.data() + size - kWrittenOffset.size(), kWrittenOffset.data(),
                  kWrittenOffset.size()) != 0)
    return std::nullopt;
  const std::size_t fraction = size - kBaseLength - kWrittenOffset.size();
  if (fraction != 0 && fraction != 4 && fraction != 7 && fraction != 10) return std::nullopt;
  const char* p = text.data();
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':') return std::nullopt;
  unsigned bad = 0;
  const unsigned year = two_digits_at(p, 0, &bad) * 100 + two_digits_at(p, 2, &bad);
  const unsigned month = two_digits_at(p, 5, &bad), day = two_digits_at(p, 8, &bad);
  const unsigned hour = two_digits_at(p, 11, &bad), minute = two_digits_at(p, 14, &bad);
  const unsigned second = two_digits_at(p, 17, &bad);
  std::uint32_t nanos = 0;
  if (fraction != 0) {
    if (p[kBaseLength] != '.') return std::nullopt;
    if (fraction == kNanoDigits + 1) {  // what the engine writes
      nanos = eight_digits_at(p + kBaseLength + 1, &bad) * 10 + digit_at(p, kBaseLength + kNanoDigits, &bad);
    } else {
      for (std::size_t k = 1; k < fraction; ++k) nanos = nanos * 10 + digit_at(p, kBaseLength + k, &bad);
      for (std::size_t k = fraction - 1; k < kNanoDigits; ++k) nanos *= 10;
    }
  }
  if (bad != 0 || year < kFirstYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month) || hour > 23 || minute > 59 || second > kLastSecond)
    return std::nullopt;
  const std::int64_t seconds = days_from_civil(year, month, day) * Instant::kSecondsPerDay +
                               static_cast<std::int64_t>(hour * 3600 + minute * 60 + second);
  return Instant::from_unix_seconds(seconds, nanos);
}

}  // namespace

Result<Instant, SqliteAccessError> parse_stored_instant(std::string_view text, std::string_view entity,
                                                        std::string_view column) {
  if (std::optional<Instant> written = written_instant(text)) return *written;
  return parse_datetime_sql(text, entity, column);
}

}  // namespace kestrune::storage
