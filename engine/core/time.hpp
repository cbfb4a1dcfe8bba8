// Calendar dates and UTC instants: their text forms, their readers and the
// civil-calendar arithmetic behind both.
//
// Instants are written two ways, both RFC 3339 in UTC with the seconds always
// given and a fraction only when the sub-second part is not zero (3 digits for
// whole milliseconds, 6 for whole microseconds, else 9): with the offset
// "+00:00" in database columns and Python attributes, and with "Z" inside JSON
// documents. Readers come in three strengths: the strict RFC 3339 reader of
// Python arguments, the lenient reader of JSON documents, and the database
// reader, which also takes the SQLite forms.
//
// Reader failures carry the date-time parser's texts: "input is out of range",
// "no possible date and time matching input", "input is not enough for unique
// date and time", "input contains invalid characters", "premature end of
// input", "trailing input" and "bad or unsupported format string".
//
// The calendar is the proleptic Gregorian one; all conversions are done here
// (no dependence on the C library's time zone machinery).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace kestrune {

// Days from 1970-01-01 to the given civil date (negative before it). Any
// month 1-12 and day 1-31 is accepted arithmetically; validate first.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
// The civil date of a day count from 1970-01-01.
void civil_from_days(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day);
bool is_leap_year(std::int64_t year);
// 28 to 31; 0 for a month outside 1-12.
unsigned days_in_month(std::int64_t year, unsigned month);

// The failure kinds of the date and time readers, with their fixed texts.
enum class TimeParseError : std::uint8_t {
  OutOfRange,  // "input is out of range"
  Impossible,  // "no possible date and time matching input"
  NotEnough,   // "input is not enough for unique date and time"
  Invalid,     // "input contains invalid characters"
  TooShort,    // "premature end of input"
  TooLong,     // "trailing input"
  BadFormat,   // "bad or unsupported format string"
};
std::string_view time_parse_error_text(TimeParseError e);

class Instant;

// A calendar date without time zone, years -262143 to 262142.
class Date {
 public:
  static constexpr std::int32_t kMinYear = -262143;
  static constexpr std::int32_t kMaxYear = 262142;

  // 1970-01-01.
  constexpr Date() = default;

  // Nothing when the date does not exist (2025-02-30) or is out of range.
  static std::optional<Date> from_ymd(std::int64_t year, unsigned month, unsigned day);
  // Nothing when out of range.
  static std::optional<Date> from_days_since_epoch(std::int64_t days);

  // Reads "%Y-%m-%d": a year (up to four digits, or any number of digits
  // after an explicit sign), "-", a month of one or two digits, "-", a day of
  // one or two digits; blanks before a number are skipped. The whole text
  // must be used and must name a real date. The error is one of the
  // TimeParseError texts: "2025-02-30" gives "input is out of range",
  // "2025-02-03T10:00" "trailing input", "2025-02" "premature end of input".
  static Result<Date, std::string> parse(std::string_view text);

  std::int32_t year() const { return year_; }
  unsigned month() const { return month_; }
  unsigned day() const { return day_; }

  std::int64_t days_since_epoch() const { return days_from_civil(year_, month_, day_); }
  // 0 for Monday through 6 for Sunday.
  unsigned weekday_from_monday() const;
  // Day of the year, 1 to 366.
  unsigned ordinal() const;

  // `days` later (earlier when negative); nothing when out of range.
  std::optional<Date> plus_days(std::int64_t days) const;
  // `months` calendar months later (earlier when negative); a day past the end
  // of the target month becomes its last day (01-31 plus one month is 02-28 or
  // 02-29). Nothing when out of range.
  std::optional<Date> plus_months(std::int64_t months) const;

  // "YYYY-MM-DD"; a year outside 0-9999 is written with its sign and at least
  // four digits ("+10000-01-01", "-0001-01-01").
  std::string to_string() const;

  // 00:00:00 UTC on this date.
  Instant start_of_day_utc() const;

  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;

 private:
  constexpr Date(std::int32_t y, std::uint8_t m, std::uint8_t d) : year_(y), month_(m), day_(d) {}

  std::int32_t year_ = 1970;
  std::uint8_t month_ = 1;
  std::uint8_t day_ = 1;
};

// A UTC instant with nanosecond precision: seconds since the Unix epoch and
// the nanoseconds of that second. The nanoseconds are below 1,000,000,000
// except for a leap second read from text ("...:59:60..."), which is held as
// second 59 with 1,000,000,000 added to its nanoseconds; it sorts after every
// instant of second 59 and before the next second, and is written back as
// second 60. Arithmetic folds a leap second into the following second.
class Instant {
 public:
  static constexpr std::uint32_t kNanosPerSecond = 1000000000u;
  static constexpr std::int64_t kSecondsPerDay = 86400;

  // The Unix epoch.
  constexpr Instant() = default;

  // The current time of the system clock.
  static Instant now();

  static Instant from_unix_nanos(std::int64_t nanos);
  static Instant from_unix_millis(std::int64_t millis);
  // `nanos` of 1,000,000,000 or more carry into the seconds.
  static Instant from_unix_seconds(std::int64_t seconds, std::uint64_t nanos = 0);
  // Nothing when a field is out of range (second 60 is a leap second).
  static std::optional<Instant> from_civil(const Date& date, unsigned hour, unsigned minute,
                                           unsigned second, std::uint32_t nanos = 0);

  std::int64_t unix_seconds() const { return secs_; }
  // 0 to 999,999,999, or up to 1,999,999,999 during a leap second.
  std::uint32_t subsec_nanos() const { return nanos_; }
  // Whole milliseconds since the epoch, rounded down.
  std::int64_t unix_millis() const;
  // Nanoseconds since the epoch; saturates outside the years 1677 to 2262.
  std::int64_t unix_nanos() const;

  Date date() const;
  // Seconds since midnight of date(), 0 to 86399.
  std::uint32_t seconds_of_day() const;
  bool is_leap_second() const { return nanos_ >= kNanosPerSecond; }

  Instant plus_nanos(std::int64_t nanos) const;
  Instant plus_millis(std::int64_t millis) const;
  Instant plus_seconds(std::int64_t seconds) const;
  Instant plus_days(std::int64_t days) const { return plus_seconds(days * kSecondsPerDay); }
  // this - earlier, saturating at the 64-bit limits.
  std::int64_t nanos_since(const Instant& earlier) const;
  // this - earlier in whole milliseconds / seconds, rounded toward zero.
  std::int64_t millis_since(const Instant& earlier) const;
  std::int64_t seconds_since(const Instant& earlier) const;

  // "2025-03-01T10:00:00.250+00:00": the column and Python form.
  std::string to_rfc3339() const;
  // "2025-03-01T10:00:00.250Z": the JSON form.
  std::string to_rfc3339_z() const;

  // strftime-like UTC formatting for document numbers and reports:
  // %Y year (as in to_rfc3339), %m %d %H %M %S two digits each (leap second
  // as 60), %f the nanoseconds in 9 digits, %3f %6f %9f the first 3, 6 or 9
  // digits of the fraction, %.f "" or "." with 3, 6 or 9 digits as in
  // to_rfc3339, %.3f %.6f %.9f "." and that many digits, %% a "%". Any other
  // character is copied; an unknown directive is copied as written.
  // Examples: "%Y%m%d", "%Y%m%d%H%M%S", "%Y%m%d%H%M%S%3f".
  std::string format(std::string_view fmt) const;

  // Strict RFC 3339 (Python arguments): four-digit year, "-", two-digit
  // month, "-", two-digit day, "T", "t" or a blank, two-digit hour, minute and
  // second joined by ":", optionally "." and one or more digits (beyond nine
  // ignored), then "Z", "z" or a sign ("+", "-" or U+2212) with "HH:MM" below
  // 24 hours. Nothing may follow. Second 60 is a leap second. The result is
  // the UTC instant (the offset subtracted).
  static Result<Instant, std::string> parse_rfc3339(std::string_view text);

  // Lenient RFC 3339 (JSON documents and the database): as the strict form,
  // but numbers may have fewer digits and blanks may precede them and the
  // offset, the offset may also be "UTC" in any case, its ":" may be missing
  // or replaced by blanks, and blanks may follow it.
  static Result<Instant, std::string> parse_rfc3339_lenient(std::string_view text);

  // The database reader: the lenient RFC 3339 form, then, taken as UTC,
  // "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S%.f", "%Y-%m-%dT%H:%M:%S" and
  // "%Y-%m-%dT%H:%M:%S%.f" ("%.f" an optional "." and digits). Nothing when
  // no form matches the whole text.
  static std::optional<Instant> parse_database(std::string_view text);

  friend bool operator==(const Instant&, const Instant&) = default;
  friend auto operator<=>(const Instant&, const Instant&) = default;

 private:
  constexpr Instant(std::int64_t secs, std::uint32_t nanos) : secs_(secs), nanos_(nanos) {}
  friend class InstantParser;

  std::int64_t secs_ = 0;
  std::uint32_t nanos_ = 0;
};

}  // namespace kestrune
