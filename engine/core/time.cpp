// Dates and instants: civil-calendar arithmetic, RFC 3339 writing and the
// three instant readers plus the date reader.
//
// The readers share one scanner whose primitives fail the way the date-time
// parser the stored texts were written against fails: a text that ends where
// a field is expected is "premature end of input", a wrong character is
// "input contains invalid characters", a field outside its range is "input is
// out of range" at the moment it is read, and text left over is "trailing
// input". So the same malformed value gives the same message everywhere.
#include "engine/core/time.hpp"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kestrune {

namespace {

using i128 = __int128;

constexpr std::int64_t kNanosPerMilli = 1000000;
constexpr std::int64_t kNanosPerMicro = 1000;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerMinute = 60;
// The one second value above 59 that is accepted, in any minute and not just the last of a day.
constexpr unsigned kLeapSecond = 60;
// Nine digits keep a fraction below 1,000,000,000, which fits the 32-bit nanosecond fields.
constexpr std::size_t kMaxFractionDigits = 9;
// The strict reader refuses offsets beyond 23:59; the lenient one anything
// of a whole day or more.
constexpr std::int32_t kMaxStrictOffsetSeconds = (23 * 60 + 59) * 60;
// Offset minutes never exceed 59, so no offset falls between 86340 (23:59) and 86400 seconds, and
// both limits let the same offsets through.
constexpr std::int32_t kOffsetLimitSeconds = 86400;
constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";  // U+2212 MINUS SIGN

// Division rounded towards negative infinity, where C++ rounds towards zero. Times before 1970
// depend on it: floor_div(-1, 1000) is -1, leaving a remainder of 999 instead of a negative one.
// The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Pins a wide intermediate result to the nearest 64-bit limit, so the arithmetic built on it
// saturates instead of wrapping round.
std::int64_t clamp_i64(i128 v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// Expects a value below 100; a larger one would put a character that is not a digit in the tens
// place.
void append_2(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// Pads with zeros but never cuts: a number longer than `width` is written whole, unlike in
// put_fixed.
void append_padded(std::string& out, std::uint64_t v, std::size_t width) {
  std::string digits = std::to_string(v);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Year 5 gives "0005", year -5 gives "-0005" and year 12024 gives "+12024". The plus sign is
// needed to read the last one back, as year() takes at most four digits without a sign.
void append_year(std::string& out, std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    append_padded(out, static_cast<std::uint64_t>(year), 4);
  } else {
    out.push_back(year < 0 ? '-' : '+');
    const std::uint64_t mag = year < 0 ? static_cast<std::uint64_t>(-year) : static_cast<std::uint64_t>(year);
    append_padded(out, mag, 4);
  }
}

// The fraction of a second as written in RFC 3339 text: nothing for zero,
// else 3, 6 or 9 digits, the fewest that are exact.
void append_auto_fraction(std::string& out, std::uint32_t nanos) {
  if (nanos == 0) return;
  out.push_back('.');
  // 250,000,000 ns gives ".250", 1,000 ns gives ".000001" and 1,500 ns gives ".000001500".
  if (nanos % kNanosPerMilli == 0) {
    append_padded(out, nanos / kNanosPerMilli, 3);
  } else if (nanos % kNanosPerMicro == 0) {
    append_padded(out, nanos / kNanosPerMicro, 6);
  } else {
    append_padded(out, nanos, 9);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// ---------------------------------------------------------------------------
// Calendar

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so that the leap day falls at its end and the month lengths
  // follow one formula; January and February belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. 1 January has month number 10 there: (153 * 10 + 2) / 5 +
  // 1 - 1 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days, and 719468 moves day 0 to 1970-01-01. For that date y
  // becomes 1969, era 4, yoe 369 and doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, through the same eras and March-based years. The three output
// pointers must not be null.
void civil_from_days(std::int64_t z, std::int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far in the era before dividing by 365. Day 0 has doe 135080,
  // so (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0. With doy 306 it is 1532 / 153 = 10, which the lines below turn
  // into day 1 of month 1, and the year goes up by one for January and February.
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<std::int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 has no days, and this check also keeps the index below inside the
  // table.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

std::string_view time_parse_error_text(TimeParseError e) {
  switch (e) {
    case TimeParseError::OutOfRange: return "input is out of range";
    case TimeParseError::Impossible: return "no possible date and time matching input";
    case TimeParseError::NotEnough: return "input is not enough for unique date and time";
    case TimeParseError::Invalid: return "input contains invalid characters";
    case TimeParseError::TooShort: return "premature end of input";
    case TimeParseError::TooLong: return "trailing input";
    case TimeParseError::BadFormat: return "bad or unsupported format string";
  }
  // Reached when the value is none of the listed enumerators, so a text is returned in every case.
  return "bad or unsupported format string";
}

// ---------------------------------------------------------------------------
// Date

std::optional<Date> Date::from_ymd(std::int64_t year, unsigned month, unsigned day) {
  // The range check must come before the narrowing casts below, which could otherwise turn a huge
  // year into a plausible one.
  if (year < kMinYear || year > kMaxYear) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  return Date(static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day));
}

std::optional<Date> Date::from_days_since_epoch(std::int64_t days) {
  // Keep the day count well inside the range where the arithmetic is exact.
  static const std::int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
  // Both limits are worked out on the first call and kept for later ones.
  static const std::int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);
  if (days < kMinDays || days > kMaxDays) return std::nullopt;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, &y, &m, &d);
  return Date(static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d));
}

unsigned Date::weekday_from_monday() const {
  // 1970-01-01 was a Thursday (index 3).
  const std::int64_t w = (days_since_epoch() + 3) % 7;
  // C++ gives a negative remainder for a negative day count. Day -4 (1969-12-28) gives -1, which
  // becomes 6, a Sunday.
  return static_cast<unsigned>(w < 0 ? w + 7 : w);
}

// Counts from 1: 1 January is 1 and 1 February is 32.
unsigned Date::ordinal() const {
  return static_cast<unsigned>(days_since_epoch() - days_from_civil(year_, 1, 1)) + 1;
}

std::optional<Date> Date::plus_days(std::int64_t days) const {
  // Added in 128 bits because `days` may be any 64-bit value; a target beyond the supported years
  // gives nullopt rather than a wrapped date.
  const i128 target = static_cast<i128>(days_since_epoch()) + days;
  if (target > INT64_MAX || target < INT64_MIN) return std::nullopt;
  return from_days_since_epoch(static_cast<std::int64_t>(target));
}

std::optional<Date> Date::plus_months(std::int64_t months) const {
  // Months are counted in one running index from January of year 0, so a carry across years needs
  // no loop.
  const i128 index = static_cast<i128>(year_) * 12 + (month_ - 1) + months;
  // Rounds down for negative indexes too: the month before January of year 0 has index -1, giving
  // year -1 and month 12.
  const i128 y = index >= 0 ? index / 12 : (index - 11) / 12;
  const unsigned m = static_cast<unsigned>(index - y * 12) + 1;
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  const unsigned last = days_in_month(static_cast<std::int64_t>(y), m);
  // The day is cut to the last one of the target month: 2024-01-31 plus one month is 2024-02-29.
  // Adding months is therefore not reversible, as going back one month gives 2024-01-29.
  return from_ymd(static_cast<std::int64_t>(y), m, std::min<unsigned>(day_, last));
}

std::string Date::to_string() const {
  std::string out;
  out.reserve(10);
  append_year(out, year_);
  out.push_back('-');
  append_2(out, month_);
  out.push_back('-');
  append_2(out, day_);
  return out;
}

Instant Date::start_of_day_utc() const { return Instant::from_unix_seconds(days_since_epoch() * Instant::kSecondsPerDay); }

// ---------------------------------------------------------------------------
// Instant basics

Instant Instant::now() {
  // This is the wall clock, which can be set backwards, so two readings need not be in order.
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Instant(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec));
}

Instant Instant::from_unix_nanos(std::int64_t nanos) {
  // Rounding the seconds down keeps the nanosecond part from going negative: -1 becomes second -1
  // with 999,999,999 ns.
  return Instant(floor_div(nanos, kNanosPerSecond),
                 static_cast<std::uint32_t>(nanos - floor_div(nanos, kNanosPerSecond) * kNanosPerSecond));
}

Instant Instant::from_unix_millis(std::int64_t millis) {
  const std::int64_t secs = floor_div(millis, 1000);
  return Instant(secs, static_cast<std::uint32_t>((millis - secs * 1000) * kNanosPerMilli));
}

// Nanoseconds of a second or more are carried into the seconds: 1,500,000,000 adds one second and
// leaves 500,000,000. The stored part is then below one second, so no leap second can come from
// here.
Instant Instant::from_unix_seconds(std::int64_t seconds, std::uint64_t nanos) {
  return Instant(seconds + static_cast<std::int64_t>(nanos / kNanosPerSecond),
                 static_cast<std::uint32_t>(nanos % kNanosPerSecond));
}

std::optional<Instant> Instant::from_civil(const Date& date, unsigned hour, unsigned minute, unsigned second,
                                           std::uint32_t nanos) {
  if (hour > 23 || minute > 59 || second > kLeapSecond || nanos >= kNanosPerSecond) return std::nullopt;
  // A leap second is kept as second 59 with a nanosecond part of 1,000,000,000 or more: 23:59:60.5
  // is stored as :59 with 1,500,000,000 ns. Code that reads nanos_ must expect values up to
  // 1,999,999,999.
  if (second == kLeapSecond) {
    second = 59;
    nanos += kNanosPerSecond;
  }
  const std::int64_t secs = date.days_since_epoch() * kSecondsPerDay + hour * kSecondsPerHour +
                            minute * kSecondsPerMinute + second;
  return Instant(secs, nanos);
}

std::int64_t Instant::unix_millis() const {
  // Nanoseconds below a millisecond are dropped, which rounds to the earlier one. A leap second
  // runs on into the next second, so 23:59:60.5 gives the same number as 00:00:00.5 after it.
  const i128 total = static_cast<i128>(secs_) * 1000 + nanos_ / kNanosPerMilli;
  return clamp_i64(total);
}

// 64 bits of nanoseconds reach about 292 years either side of 1970; instants further away give the
// nearest limit.
std::int64_t Instant::unix_nanos() const { return clamp_i64(static_cast<i128>(secs_) * kNanosPerSecond + nanos_); }

Date Instant::date() const {
  // Out-of-range days cannot arise from the readers; clamp rather than fail.
  const std::int64_t days = floor_div(secs_, kSecondsPerDay);
  // Only the date is clamped: seconds_of_day still works from the real seconds. Rounding down puts
  // second -1 on 1969-12-31.
  if (auto d = Date::from_days_since_epoch(days)) return *d;
  return days < 0 ? *Date::from_ymd(Date::kMinYear, 1, 1) : *Date::from_ymd(Date::kMaxYear, 12, 31);
}

std::uint32_t Instant::seconds_of_day() const {
  // From 0 to 86399 before 1970 too: second -1 gives 86399. The nanosecond part is not consulted,
  // so a leap second counts as second 59 here.
  return static_cast<std::uint32_t>(secs_ - floor_div(secs_, kSecondsPerDay) * kSecondsPerDay);
}

Instant Instant::plus_nanos(std::int64_t nanos) const {
  // Taken as one 128-bit count of nanoseconds, so neither the sum nor the product can overflow.
  const i128 total = static_cast<i128>(secs_) * kNanosPerSecond + nanos_ + nanos;
  i128 secs = total / kNanosPerSecond;
  i128 rem = total % kNanosPerSecond;
  // Moves a negative remainder back into range: the epoch plus -1 ns becomes second -1 with
  // 999,999,999 ns. The result is always below one second, so a leap second is folded into the
  // following second even when 0 is added.
  if (rem < 0) {
    rem += kNanosPerSecond;
    --secs;
  }
  return Instant(clamp_i64(secs), static_cast<std::uint32_t>(rem));
}

Instant Instant::plus_millis(std::int64_t millis) const {
  // Split into whole seconds and a remainder of 0 to 999 ms, since turning the full count into
  // nanoseconds could overflow. -1500 is added as -2 s and then +500 ms.
  return plus_seconds(floor_div(millis, 1000)).plus_nanos((millis - floor_div(millis, 1000) * 1000) * kNanosPerMilli);
}

Instant Instant::plus_seconds(std::int64_t seconds) const {
  const i128 secs = static_cast<i128>(secs_) + seconds;
  // The nanosecond part goes back in through plus_nanos, which folds a leap second: 23:59:60.5
  // plus one second is 00:00:01.5.
  return Instant(clamp_i64(secs), 0).plus_nanos(nanos_);
}

std::int64_t Instant::nanos_since(const Instant& earlier) const {
  const i128 a = static_cast<i128>(secs_) * kNanosPerSecond + nanos_;
  const i128 b = static_cast<i128>(earlier.secs_) * kNanosPerSecond + earlier.nanos_;
  // Negative when `earlier` is in fact the later one, and held at the 64-bit limits for distant
  // instants.
  return clamp_i64(a - b);
}

std::int64_t Instant::millis_since(const Instant& earlier) const {
  const i128 a = static_cast<i128>(secs_) * kNanosPerSecond + nanos_;
  const i128 b = static_cast<i128>(earlier.secs_) * kNanosPerSecond + earlier.nanos_;
  // The difference is taken in nanoseconds and then cut towards zero. From 0.9 ms to 1.1 ms gives
  // 0, where subtracting the two unix_millis() values would give 1.
  return clamp_i64((a - b) / kNanosPerMilli);
}

std::int64_t Instant::seconds_since(const Instant& earlier) const {
  const i128 a = static_cast<i128>(secs_) * kNanosPerSecond + nanos_;
  const i128 b = static_cast<i128>(earlier.secs_) * kNanosPerSecond + earlier.nanos_;
  // Whole seconds passed, cut towards zero: 1.9 s gives 1 and -1.9 s gives -1.
  return clamp_i64((a - b) / kNanosPerSecond);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The UTC fields that both writers, rfc3339 and Instant::format, start from. `second` may be 60.
struct CivilTime {
  Date date;
  unsigned hour, minute, second;
  std::uint32_t fraction;  // nanoseconds, below one second
};

CivilTime civil_of(const Instant& t) {
  const std::uint32_t sod = t.seconds_of_day();
  CivilTime c{t.date(), sod / 3600, sod / 60 % 60, sod % 60, t.subsec_nanos()};
  // Undoes the stored form of a leap second: :59 with 1,500,000,000 ns becomes second 60 with
  // 500,000,000 ns. Without this the fraction would have ten digits, and put_fixed would drop the
  // first.
  if (t.is_leap_second()) {
    c.second = kLeapSecond;
    c.fraction -= Instant::kNanosPerSecond;
  }
  return c;
}

// The longest RFC 3339 text: a sign and six year digits, "-MM-DDTHH:MM:SS",
// "." and nine digits, "+00:00".
constexpr std::size_t kLongestRfc3339 = 7 + 15 + 10 + 6;

// Writes the last `width` digits of `v` at `p`, zero-padded; gives the end.
char* put_fixed(char* p, std::uint64_t v, std::size_t width) {
  // Filled from the right, so digits beyond `width` are lost without notice; callers must pass a
  // width that holds the value.
  for (std::size_t i = width; i > 0; --i) {
    p[i - 1] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

// As append_year, into a buffer: four digits for years 0 to 9999, else a
// sign and at least four digits.
char* put_year(char* p, std::int64_t year) {
  if (year >= 0 && year <= 9999) return put_fixed(p, static_cast<std::uint64_t>(year), 4);
  *p++ = year < 0 ? '-' : '+';
  const std::uint64_t mag = year < 0 ? static_cast<std::uint64_t>(-year) : static_cast<std::uint64_t>(year);
  std::size_t digits = 4;
  // One more digit for each power of ten from 10000 upwards: 12024 gives 5.
  for (std::uint64_t rest = mag / 10000; rest != 0; rest /= 10) ++digits;
  return put_fixed(p, mag, digits);
}

// Written into one buffer and copied once: instants are written on every
// row read and every write.
std::string rfc3339(const Instant& t, std::string_view zone) {
  const CivilTime c = civil_of(t);
  // Nothing checks `p` against the end of the buffer. A zone text longer than six characters, or a
  // year of more than six digits, would need a larger kLongestRfc3339.
  char text[kLongestRfc3339];
  char* p = put_year(text, c.date.year());
  *p++ = '-';
  p = put_fixed(p, c.date.month(), 2);
  *p++ = '-';
  p = put_fixed(p, c.date.day(), 2);
  *p++ = 'T';
  p = put_fixed(p, c.hour, 2);
  *p++ = ':';
  p = put_fixed(p, c.minute, 2);
  *p++ = ':';
  p = put_fixed(p, c.second, 2);
  // The fraction as append_auto_fraction writes it.
  if (c.fraction != 0) {
    *p++ = '.';
    if (c.fraction % kNanosPerMilli == 0) p = put_fixed(p, c.fraction / kNanosPerMilli, 3);
    else if (c.fraction % kNanosPerMicro == 0) p = put_fixed(p, c.fraction / kNanosPerMicro, 6);
    else p = put_fixed(p, c.fraction, 9);
  }
  // The zone is just appended and shifts nothing. The fields are UTC, so it has to be a spelling
  // of UTC.
  for (char z : zone) *p++ = z;
  return std::string(text, static_cast<std::size_t>(p - text));
}

}  // namespace

std::string Instant::to_rfc3339() const { return rfc3339(*this, "+00:00"); }

std::string Instant::to_rfc3339_z() const { return rfc3339(*this, "Z"); }

std::string Instant::format(std::string_view fmt) const {
  const CivilTime c = civil_of(*this);
  std::string out;
  out.reserve(fmt.size() + 16);
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    // A "%" at the very end of the format has nothing to select and is copied as it is.
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out.push_back(fmt[i]);
      continue;
    }
    const std::string_view rest = fmt.substr(i + 1);
    // Writes the first `n` digits of the nanoseconds, cut and not rounded: 999,999,999 with n = 3
    // gives "999", so the seconds need no carry.
    auto digits = [&](std::size_t n) {
      std::uint64_t v = c.fraction;
      for (std::size_t k = n; k < kMaxFractionDigits; ++k) v /= 10;
      append_padded(out, v, n);
    };
    // Number of format characters after the "%" that were consumed. Zero means that the "%" was
    // written as text, and the next round of the loop handles the character after it.
    std::size_t used = 1;
    switch (rest[0]) {
      case 'Y': append_year(out, c.date.year()); break;
      case 'm': append_2(out, c.date.month()); break;
      case 'd': append_2(out, c.date.day()); break;
      case 'H': append_2(out, c.hour); break;
      case 'M': append_2(out, c.minute); break;
      case 'S': append_2(out, c.second); break;
      // Always nine digits without a dot, whereas "%.f" picks the shortest exact form.
      case 'f': digits(9); break;
      case '%': out.push_back('%'); break;
      case '3':
      case '6':
      case '9':
        if (rest.size() >= 2 && rest[1] == 'f') {
          digits(static_cast<std::size_t>(rest[0] - '0'));
          used = 2;
        } else {
          out.push_back('%');
          used = 0;
        }
        break;
      // "%.f" writes its own dot and leaves it out with the digits when the fraction is zero;
      // "%.3f", "%.6f" and "%.9f" always write both.
      case '.':
        if (rest.size() >= 2 && rest[1] == 'f') {
          append_auto_fraction(out, c.fraction);
          used = 2;
        } else if (rest.size() >= 3 && (rest[1] == '3' || rest[1] == '6' || rest[1] == '9') && rest[2] == 'f') {
          out.push_back('.');
          digits(static_cast<std::size_t>(rest[1] - '0'));
          used = 3;
        } else {
          out.push_back('%');
          used = 0;
        }
        break;
      // An unknown specifier comes out unchanged: "%q" gives "%q".
      default:
        out.push_back('%');
        used = 0;
        break;
    }
    i += used;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading

// One pass over a date-time text. Each primitive returns false after
// recording why; the caller stops at the first failure.
class InstantParser {
 public:
  explicit InstantParser(std::string_view s) : s_(s) {}

  TimeParseError error() const { return error_; }
  bool at_end() const { return pos_ >= s_.size(); }
  std::string_view rest() const { return s_.substr(pos_); }

  // Returns false so that a primitive can record its reason and stop in a single return statement.
  bool fail(TimeParseError e) {
    error_ = e;
    return false;
  }

  void skip_blanks() {
    while (!at_end() && is_blank(s_[pos_])) ++pos_;
  }

  // Between `min` and `max` digits.
  bool number(std::size_t min, std::size_t max, std::int64_t* out) {
    // Too few characters left is reported before they are looked at: "20x" where four digits are
    // due gives TooShort, not Invalid.
    if (s_.size() - pos_ < min) return fail(TimeParseError::TooShort);
    std::int64_t n = 0;
    std::size_t i = 0;
    while (i < max && pos_ + i < s_.size()) {
      const char c = s_[pos_ + i];
      if (!is_digit(c)) {
        // After `min` digits another character simply ends the number and is left for the next
        // primitive.
        if (i < min) return fail(TimeParseError::Invalid);
        break;
      }
      // Stops before n * 10 + 9 could exceed 64 bits. Only a year with a sign can get this far, as
      // the other numbers are limited to nine digits.
      if (n > (INT64_MAX - 9) / 10) return fail(TimeParseError::OutOfRange);
      n = n * 10 + (c - '0');
      ++i;
    }
    // The position moves on success alone; a failed number leaves it where the number began.
    pos_ += i;
    *out = n;
    return true;
  }

  bool literal(char c) {
    if (at_end()) return fail(TimeParseError::TooShort);
    if (s_[pos_] != c) return fail(TimeParseError::Invalid);
    ++pos_;
    return true;
  }

  // A number whose value must lie in [lo, hi]; `lenient` allows blanks
  // before it and fewer digits than `width`.
  bool field(bool lenient, std::size_t width, std::int64_t lo, std::int64_t hi, std::int64_t* out) {
    if (lenient) {
      skip_blanks();
      if (!number(1, width, out)) return false;
    } else if (!number(width, width, out)) {
      return false;
    }
    // Checked as soon as the field is read, so "2024-13-01x" reports the month and never reaches
    // the trailing "x".
    if (*out < lo || *out > hi) return fail(TimeParseError::OutOfRange);
    return true;
  }

  bool year(bool lenient, std::int64_t* out) {
    // Exactly four digits and no sign, which limits strict texts to years 0 to 9999.
    if (!lenient) return number(4, 4, out);
    skip_blanks();
    // A sign lifts the limit of four digits: "+12024-01-01" is read, while "12024-01-01" stops
    // after 1202 and fails on the "4" where "-" is due.
    if (!at_end() && (s_[pos_] == '-' || s_[pos_] == '+')) {
      const bool neg = s_[pos_] == '-';
      ++pos_;
      if (!number(1, SIZE_MAX, out)) return false;
      if (neg) *out = -*out;
    } else if (!number(1, 4, out)) {
      return false;
    }
    // Just the 32-bit range; the narrower range of Date is applied in finish().
    if (*out < INT32_MIN || *out > INT32_MAX) return fail(TimeParseError::OutOfRange);
    return true;
  }

  // Year, month and day joined by "-".
  bool date(bool lenient) {
    if (!year(lenient, &y_)) return false;
    if (lenient) skip_blanks();
    if (!literal('-')) return false;
    if (!field(lenient, 2, 1, 12, &mo_)) return false;
    if (lenient) skip_blanks();
    if (!literal('-')) return false;
    // Any day up to 31 passes whatever the month. 2023-02-30 is refused in finish(), after errors
    // in the rest of the text have had their turn.
    return field(lenient, 2, 1, 31, &d_);
  }

  // "T", "t" or one blank; `upper_t_only` for the SQLite forms.
  bool separator(bool upper_t_only) {
    if (at_end()) return fail(TimeParseError::TooShort);
    const char c = s_[pos_];
    // Takes a single character. Further blanks are skipped by the hour field when it is lenient,
    // and fail as invalid when it is strict.
    if (c == 'T' || c == ' ' || (c == 't' && !upper_t_only)) {
      ++pos_;
      return true;
    }
    return fail(TimeParseError::Invalid);
  }

  // Hours, minutes and seconds joined by ":", then an optional fraction.
  bool time(bool lenient) {
    if (!field(lenient, 2, 0, 23, &h_)) return false;
    if (lenient) skip_blanks();
    if (!literal(':')) return false;
    if (!field(lenient, 2, 0, 59, &mi_)) return false;
    if (lenient) skip_blanks();
    if (!literal(':')) return false;
    if (!field(lenient, 2, 0, kLeapSecond, &se_)) return false;
    if (!at_end() && s_[pos_] == '.') {
      ++pos_;
      const std::size_t start = pos_;
      std::int64_t digits;
      // A dot needs at least one digit after it, so "12:00:00." fails.
      if (!number(1, kMaxFractionDigits, &digits)) return false;
      // Scales the digits read to nanoseconds: ".5" reads 5 and is multiplied by ten eight times,
      // giving 500,000,000.
      for (std::size_t n = pos_ - start; n < kMaxFractionDigits; ++n) digits *= 10;
      nanos_ = static_cast<std::uint32_t>(digits);
      while (!at_end() && is_digit(s_[pos_])) ++pos_;  // beyond nanoseconds: ignored
    }
    return true;
  }

  // "Z"/"z", or a sign and HH[:]MM. `lenient` lets blanks or any run of ":"
  // and blanks stand between hours and minutes.
  bool offset(bool lenient) {
    // Both letter cases are taken in strict texts as well.
    if (!at_end() && (s_[pos_] == 'Z' || s_[pos_] == 'z')) {
      ++pos_;
      offset_ = 0;
      return true;
    }
    if (at_end()) return fail(TimeParseError::TooShort);
    bool neg;
    if (s_[pos_] == '+' || s_[pos_] == '-') {
      neg = s_[pos_] == '-';
      ++pos_;
    } else if (rest().substr(0, kUnicodeMinus.size()) == kUnicodeMinus) {
      neg = true;
      pos_ += kUnicodeMinus.size();
    } else {
      return fail(TimeParseError::Invalid);
    }
    if (s_.size() - pos_ < 2) return fail(TimeParseError::TooShort);
    if (!is_digit(s_[pos_]) || !is_digit(s_[pos_ + 1])) return fail(TimeParseError::Invalid);
    // Hours up to 99 pass here. The callers check the whole offset against their limits
    // afterwards, and must do so before finish().
    const int hours = (s_[pos_] - '0') * 10 + (s_[pos_ + 1] - '0');
    pos_ += 2;
    // The run may be empty, so "+0530", "+05:30" and "+05 : 30" all read as the same offset.
    if (lenient) {
      while (!at_end() && (s_[pos_] == ':' || is_blank(s_[pos_]))) ++pos_;
    } else if (!literal(':')) {
      return false;
    }
    if (s_.size() - pos_ < 2) return fail(TimeParseError::TooShort);
    const char m1 = s_[pos_], m2 = s_[pos_ + 1];
    // Both characters must be digits before the range is judged: "6x" is Invalid, and "60" is
    // OutOfRange.
    if (!is_digit(m2) || !is_digit(m1)) return fail(TimeParseError::Invalid);
    if (m1 > '5') return fail(TimeParseError::OutOfRange);
    const int minutes = (m1 - '0') * 10 + (m2 - '0');
    pos_ += 2;
    const std::int32_t secs = hours * 3600 + minutes * 60;
    // Seconds ahead of UTC: "+05:30" gives 19800 and "-05:00" gives -18000.
    offset_ = neg ? -secs : secs;
    return true;
  }

  // Reads "UTC" in any letter case. Unlike the other primitives it records no error and does not
  // move when it returns false, so the caller can go on to offset() from the same place.
  bool utc_word() {
    const std::string_view r = rest();
    if (r.size() < 3) return false;
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    if (lower(r[0]) == 'u' && lower(r[1]) == 't' && lower(r[2]) == 'c') {
      pos_ += 3;
      offset_ = 0;
      return true;
    }
    return false;
  }

  // The UTC instant of the fields read, or the range failure.
  Result<Instant, std::string> finish() {
    const auto date = Date::from_ymd(y_, static_cast<unsigned>(mo_), static_cast<unsigned>(d_));
    if (!date) return Err(std::string(time_parse_error_text(TimeParseError::OutOfRange)));
    const auto local = Instant::from_civil(*date, static_cast<unsigned>(h_), static_cast<unsigned>(mi_),
                                           static_cast<unsigned>(se_), nanos_);
    if (!local) return Err(std::string(time_parse_error_text(TimeParseError::OutOfRange)));
    // Local time minus the offset is UTC: 12:00 at +05:30 becomes 06:30. The nanosecond part is
    // carried over untouched, which keeps a leap second a leap second.
    return Instant(local->secs_ - offset_, local->nanos_);
  }

  Result<Instant, std::string> failure() const { return Err(std::string(time_parse_error_text(error_))); }

  std::int32_t offset_seconds() const { return offset_; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  TimeParseError error_ = TimeParseError::BadFormat;
  // The defaults make a text without a time mean midnight UTC, which Date::parse relies on.
  std::int64_t y_ = 0, mo_ = 1, d_ = 1, h_ = 0, mi_ = 0, se_ = 0;
  std::uint32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

Result<Instant, std::string> Instant::parse_rfc3339(std::string_view text) {
  InstantParser p(text);
  if (!p.date(false) || !p.separator(false) || !p.time(false) || !p.offset(false)) return p.failure();
  // Judged before trailing input, so "+24:00x" is out of range here; the lenient reader checks the
  // other way round and calls it trailing input.
  if (std::abs(p.offset_seconds()) > kMaxStrictOffsetSeconds) {
    p.fail(TimeParseError::OutOfRange);
    return p.failure();
  }
  if (!p.at_end()) {
    p.fail(TimeParseError::TooLong);
    return p.failure();
  }
  return p.finish();
}

namespace {

// The form the engine itself stores, "YYYY-MM-DDTHH:MM:SS[.f{1,9}]" then "Z"
// or "+00:00", read at fixed positions: row reads parse one per column per
// row. Anything else, valid or not, goes to the general parser, which gives
// the same instant for this form.
std::optional<Instant> parse_stored_utc(std::string_view s) {
  // 19 characters up to the seconds and at least one for the zone. The length test comes first and
  // covers the fixed positions read below, s[19] included.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  auto two = [&](std::size_t i) -> int {
    // -1 marks a pair that is not two digits; the range checks below then send the text to the
    // general parser.
    return is_digit(s[i]) && is_digit(s[i + 1]) ? (s[i] - '0') * 10 + (s[i + 1] - '0') : -1;
  };
  const int century = two(0), year_in = two(2), month = two(5), day = two(8);
  const int hour = two(11), minute = two(14), second = two(17);
  // Second 60 is left to the general parser too, so this path never yields a leap second.
  if (century < 0 || year_in < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  std::size_t pos = 19;
  std::uint32_t nanos = 0;
  if (s[pos] == '.') {
    std::size_t digits = 0;
    ++pos;
    while (pos < s.size() && is_digit(s[pos])) {
      // A tenth digit is no error: the general parser takes over and ignores it. Nine digits still
      // fit the 32-bit count.
      if (++digits > kMaxFractionDigits) return std::nullopt;
      nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t n = digits; n < kMaxFractionDigits; ++n) nanos *= 10;
  }
  const std::string_view zone = s.substr(pos);
  // Compared with the whole remainder of the text, so anything after the zone also leaves this
  // path.
  if (zone != "Z" && zone != "+00:00") return std::nullopt;
  const auto date = Date::from_ymd(century * 100 + year_in, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // A day such as 30 February gives nullopt, and the general parser then supplies the error
  // message.
  if (!date) return std::nullopt;
  return Instant::from_civil(*date, static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                             static_cast<unsigned>(second), nanos);
}

}  // namespace

Result<Instant, std::string> Instant::parse_rfc3339_lenient(std::string_view text) {
  if (auto fast = parse_stored_utc(text)) return *fast;
  InstantParser p(text);
  if (!p.date(true) || !p.separator(false) || !p.time(true)) return p.failure();
  p.skip_blanks();
  // The word is tried first because offset() would fail on the "u". "2024-1-5 7:03:09 utc" reads
  // as 2024-01-05T07:03:09Z.
  if (!p.utc_word() && !p.offset(true)) return p.failure();
  p.skip_blanks();
  if (!p.at_end()) {
    p.fail(TimeParseError::TooLong);
    return p.failure();
  }
  if (std::abs(p.offset_seconds()) >= kOffsetLimitSeconds) {
    p.fail(TimeParseError::OutOfRange);
    return p.failure();
  }
  return p.finish();
}

std::optional<Instant> Instant::parse_database(std::string_view text) {
  if (auto fast = parse_stored_utc(text)) return fast;
  // A text with a zone must be tried before the form without one, so that its offset is applied.
  // "2024-01-05 07:03:09" fails here for want of a zone and is read below as UTC.
  if (auto r = parse_rfc3339_lenient(text); r.ok()) return r.value();
  // The SQLite forms, taken as UTC: date, " " or "T", time, optional fraction.
  InstantParser p(text);
  // A new parser starts again from the first character. Blanks at the end are refused, and the
  // reason for a failure is not passed on.
  if (!p.date(true) || !p.separator(true) || !p.time(true) || !p.at_end()) return std::nullopt;
  auto r = p.finish();
  if (!r.ok()) return std::nullopt;
  return r.value();
}

// Reads the lenient date form: " 2024-1-5" is accepted, but a blank or a time after the day is
// trailing input.
Result<Date, std::string> Date::parse(std::string_view text) {
  InstantParser p(text);
  if (!p.date(true)) return Err(std::string(time_parse_error_text(p.error())));
  if (!p.at_end()) return Err(std::string(time_parse_error_text(TimeParseError::TooLong)));
  // Only the date fields were read; finish() checks that they name a day.
  auto instant = p.finish();
  if (!instant.ok()) return Err(std::move(instant).error());
  return instant.value().date();
}

}  // namespace kestrune
