// The direct reader of instants in the written form.
#include "engine/storage/stored_instant.hpp"

#include <cstdint>
#include <optional>

#include "engine/storage/row_parse.hpp"

namespace kestrune::storage {

namespace {

constexpr std::size_t kBaseLength = 19;  // "YYYY-MM-DDTHH:MM:SS"
constexpr std::string_view kWrittenOffset = "+00:00";
constexpr int kFirstYear = 1;
constexpr int kLastSecond = 59;
constexpr std::size_t kNanoDigits = 9;

// The value of the `n` ASCII digits at `p`, or -1.
int digits_at(std::string_view text, std::size_t p, std::size_t n) {
  int v = 0;
  for (std::size_t i = p; i < p + n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The instant of a text in the written form, or none for any other text
// (including a leap second or year 0, which the shared reader handles).
std::optional<Instant> written_instant(std::string_view text) {
  if (text.size() < kBaseLength + kWrittenOffset.size() ||
      text.substr(text.size() - kWrittenOffset.size()) != kWrittenOffset)
    return std::nullopt;
  const std::size_t fraction = text.size() - kBaseLength - kWrittenOffset.size();
  if (fraction != 0 && fraction != 4 && fraction != 7 && fraction != 10) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const int year = digits_at(text, 0, 4), month = digits_at(text, 5, 2);
  const int day = digits_at(text, 8, 2), hour = digits_at(text, 11, 2);
  const int minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
  if (year < kFirstYear || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
      second > kLastSecond)
    return std::nullopt;
  std::uint32_t nanos = 0;
  if (fraction != 0) {
    if (text[kBaseLength] != '.') return std::nullopt;
    const int digits = digits_at(text, kBaseLength + 1, fraction - 1);
    if (digits < 0) return std::nullopt;
    nanos = static_cast<std::uint32_t>(digits);
    for (std::size_t k = fraction - 1; k < kNanoDigits; ++k) nanos *= 10;
  }
  const std::optional<Date> date =
      Date::from_ymd(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (!date) return std::nullopt;
  return Instant::from_civil(*date, static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                             static_cast<unsigned>(second), nanos);
}

}  // namespace

Result<Instant, SqliteAccessError> parse_stored_instant(std::string_view text, std::string_view entity,
                                                        std::string_view column) {
  if (std::optional<Instant> written = written_instant(text)) return *written;
  return parse_datetime_sql(text, entity, column);
}

}  // namespace kestrune::storage
