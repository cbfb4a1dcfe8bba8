// Dates and instants: the written forms (fraction digits, zones, signed
// years, leap seconds), the three instant readers with their failure texts,
// the date reader and the calendar arithmetic.
#include "engine/core/time.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

// Reads, writes and moves dates and instants, mostly by comparing the UTC text of a result with an
// expected one. The strict and lenient readers return a Result with a short failure text, while
// the database reader returns an optional without a reason. The at helper builds the instants that
// other tests start from; on a refused text it records a failure and gives a default Instant, so
// later checks in that test may fail as well. The last test runs the lenient and database readers
// over the same fields to hold them to one behaviour.
Instant at(const char* rfc3339) {
  auto r = Instant::parse_rfc3339(rfc3339);
  EXPECT_TRUE(r.ok()) << rfc3339 << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : Instant();
}

// The optional is dereferenced unchecked, so the arguments must form a real calendar date.
Date day(int y, unsigned m, unsigned d) { return *Date::from_ymd(y, m, d); }

// A fraction is written with 0, 3, 6 or 9 digits, the smallest group that loses nothing. 120000 ns
// is 0.00012 s, which does not fit three digits, so six are written: .000120.
TEST(InstantWrite, FractionDigitsAreTheFewestExactOf369) {
  const Instant base = at("2025-03-01T10:00:00Z");
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "2025-03-01T10:00:00+00:00"},
      {500000000, "2025-03-01T10:00:00.500+00:00"},
      {250000000, "2025-03-01T10:00:00.250+00:00"},
      {1000, "2025-03-01T10:00:00.000001+00:00"},
      {120000, "2025-03-01T10:00:00.000120+00:00"},
      {1, "2025-03-01T10:00:00.000000001+00:00"},
      {123456789, "2025-03-01T10:00:00.123456789+00:00"},
  };
  for (const auto& [nanos, text] : cases) {
    const Instant t = base.plus_nanos(nanos);
    EXPECT_EQ(t.to_rfc3339(), text);
    std::string z = text;
    // "+00:00" is six characters long; swapping it for "Z" gives the text the second writer must
    // produce.
    z.replace(z.size() - 6, 6, "Z");
    EXPECT_EQ(t.to_rfc3339_z(), z);
  }
}

TEST(InstantWrite, EpochEdgesYearsAndLeapSecond) {
  EXPECT_EQ(Instant().to_rfc3339(), "1970-01-01T00:00:00+00:00");
  // Times before 1970 round down to the earlier second and keep a positive fraction. -1500 ms is
  // second -2 plus 500 ms, hence 58.500 and not 59.500.
  EXPECT_EQ(Instant::from_unix_nanos(-1).to_rfc3339_z(), "1969-12-31T23:59:59.999999999Z");
  EXPECT_EQ(Instant::from_unix_millis(-1500).to_rfc3339_z(), "1969-12-31T23:59:58.500Z");
  EXPECT_EQ(Instant::from_unix_seconds(951782400).to_rfc3339_z(), "2000-02-29T00:00:00Z");
  // A year above 9999 is written with a plus sign, a negative one with a minus sign and at least
  // four digits. Year 0 exists and has no sign.
  EXPECT_EQ(Date::from_ymd(10000, 1, 1)->start_of_day_utc().to_rfc3339_z(), "+10000-01-01T00:00:00Z");
  EXPECT_EQ(Date::from_ymd(-1, 12, 31)->start_of_day_utc().to_rfc3339(), "-0001-12-31T00:00:00+00:00");
  EXPECT_EQ(Date::from_ymd(0, 1, 1)->start_of_day_utc().to_rfc3339_z(), "0000-01-01T00:00:00Z");

  // Second 60 is kept as read and sorts after 23:59:59.999 and before the next midnight.
  const Instant leap = at("2016-12-31T23:59:60.5Z");
  EXPECT_TRUE(leap.is_leap_second());
  EXPECT_EQ(leap.to_rfc3339_z(), "2016-12-31T23:59:60.500Z");
  EXPECT_LT(at("2016-12-31T23:59:59.999Z"), leap);
  EXPECT_LT(leap, at("2017-01-01T00:00:00Z"));
  // Arithmetic does not keep the leap second: even adding nothing moves 60.5 to half a second past
  // midnight.
  EXPECT_EQ(leap.plus_nanos(0).to_rfc3339_z(), "2017-01-01T00:00:00.500Z");
}

// A digit before f sets the length of the fraction, and a dot before it writes the point as well.
// Digits are cut, not rounded: 123456789 ns gives 123456 for %6f. An unknown specifier such as %Q
// is copied as it stands.
TEST(InstantWrite, DocumentNumberStamps) {
  const Instant t = at("2025-03-01T07:08:09.123456789Z");
  const std::pair<const char*, const char*> cases[] = {
      {"%Y%m%d", "20250301"},
      {"%Y%m%d%H%M", "202503010708"},
      {"%Y%m%d%H%M%S", "20250301070809"},
      {"%Y%m%d%H%M%S%3f", "20250301070809123"},
      {"%Y-%m-%d %H:%M:%S%.f", "2025-03-01 07:08:09.123456789"},
      {"%S%.3f|%6f|%f", "09.123|123456|123456789"},
      {"100%% %Q", "100% %Q"},
  };
  for (const auto& [fmt, text] : cases) EXPECT_EQ(t.format(fmt), text) << fmt;
  // A whole second still fills the three places with zeros, so the stamp keeps its length.
  EXPECT_EQ(at("2025-03-01T07:08:09Z").format("%Y%m%d%H%M%S%3f"), "20250301070809000");
}

TEST(InstantParse, StrictFormAcceptsTheRfc3339Variants) {
  // The offset is subtracted to reach UTC, which may change the day: 12:00 at +23:59 is 12:01 on
  // the day before. Fraction digits past the ninth are dropped. One row uses the Unicode minus
  // sign, and its literal is split so that the hex escape does not swallow the digits of "01:00".
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-01T12:00:00Z", "2024-03-01T12:00:00+00:00"},
      {"2024-03-01 12:00:00+02:00", "2024-03-01T10:00:00+00:00"},
      {"2024-03-01t12:00:00.5z", "2024-03-01T12:00:00.500+00:00"},
      {"2024-03-01T00:30:00-05:30", "2024-03-01T06:00:00+00:00"},
      {"2024-03-01T00:30:00\xE2\x88\x92" "01:00", "2024-03-01T01:30:00+00:00"},
      {"2024-03-01T23:30:00-01:00", "2024-03-02T00:30:00+00:00"},
      {"2024-03-01T12:00:00.1234567891234Z", "2024-03-01T12:00:00.123456789+00:00"},
      {"2024-02-29T12:00:00+23:59", "2024-02-28T12:01:00+00:00"},
  };
  for (const auto& [text, utc] : cases) {
    auto r = Instant::parse_rfc3339(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r->to_rfc3339(), utc) << text;
  }
}

TEST(InstantParse, StrictFormRefusals) {
  // The reason depends on how the reading stops. A missing zone is a premature end, while an extra
  // byte after a complete text is trailing input. Fields of the right shape with impossible values
  // are out of range: second 60 is allowed as a leap second, 61 is not, and February 29 needs a
  // leap year.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-01T12:00:00", "premature end of input"},
      {"2024-03-01", "premature end of input"},
      {"", "premature end of input"},
      {"2024-03-01T12:00:00+0200", "input contains invalid characters"},
      {"2024-03-01T12:00:00 Z", "input contains invalid characters"},
      {"2024-03-01T12:00:00UTC", "input contains invalid characters"},
      {"2024-03-01X12:00:00Z", "input contains invalid characters"},
      {"2024-3-01T12:00:00Z", "input contains invalid characters"},
      {"2024-03-01T12:00:00.Z", "input contains invalid characters"},
      {"2024-03-01T12:00:00Z ", "trailing input"},
      {"2024-03-01T12:00:00Zjunk", "trailing input"},
      {"2024-13-01T12:00:00Z", "input is out of range"},
      {"2024-02-30T12:00:00Z", "input is out of range"},
      {"2023-02-29T12:00:00Z", "input is out of range"},
      {"2024-03-01T24:00:00Z", "input is out of range"},
      {"2024-03-01T12:60:00Z", "input is out of range"},
      {"2024-03-01T12:00:61Z", "input is out of range"},
      {"2024-03-01T12:00:00+24:00", "input is out of range"},
      {"2024-03-01T12:00:00+01:60", "input is out of range"},
      {"2024-03-01T12:00:00+01:", "premature end of input"},
  };
  for (const auto& [text, reason] : cases) {
    auto r = Instant::parse_rfc3339(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), reason) << text;
  }
}

TEST(InstantParse, LenientFormAddsUtcWordBlanksAndColonlessOffsets) {
  // Compared with the strict form, this reader also takes one-digit fields, the word UTC in either
  // case, blanks before and after the zone, and offsets whose minutes follow directly or after a
  // blank.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-01T12:00:00Z", "2024-03-01T12:00:00Z"},
      {"2024-03-01T12:00:00UTC", "2024-03-01T12:00:00Z"},
      {"2024-03-01 12:00:00 utc", "2024-03-01T12:00:00Z"},
      {"2024-03-01T12:00:00+0200", "2024-03-01T10:00:00Z"},
      {"2024-03-01T12:00:00 +02 00", "2024-03-01T10:00:00Z"},
      {"2024-03-01T12:00:00-02:30  ", "2024-03-01T14:30:00Z"},
      {"2024-03-01T12:00:00+23:59", "2024-02-29T12:01:00Z"},
      {"2024-3-1T1:2:3Z", "2024-03-01T01:02:03Z"},
  };
  for (const auto& [text, utc] : cases) {
    auto r = Instant::parse_rfc3339_lenient(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r->to_rfc3339_z(), utc) << text;
  }
  // Leniency does not reach the content: a zone is still required, an offset needs its minutes,
  // other zone names such as EST are refused, and the calendar is checked as before.
  const std::pair<const char*, const char*> refused[] = {
      {"2024-03-01T12:00:00", "premature end of input"},
      {"2024-03-01T12:00:00Z x", "trailing input"},
      {"2024-03-01T12:00:00+01", "premature end of input"},
      {"2024-03-01T12:00:00+99:00", "input is out of range"},
      {"2024-02-30T12:00:00Z", "input is out of range"},
      {"2024-03-01T12:00:00EST", "input contains invalid characters"},
  };
  for (const auto& [text, reason] : refused) {
    auto r = Instant::parse_rfc3339_lenient(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), reason) << text;
  }
}

TEST(InstantParse, DatabaseReaderTakesRfc3339ThenTheSqliteForms) {
  // A text without a zone is taken as UTC here, where the other two readers refuse it. A zone that
  // is present is still applied, so 12:00 at +02:00 becomes 10:00.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-01 12:00:00", "2024-03-01T12:00:00Z"},
      {"2024-03-01T12:00:00+02:00", "2024-03-01T10:00:00Z"},
      {"2024-03-01T12:00:00.250", "2024-03-01T12:00:00.250Z"},
      {"2024-03-01 12:00:00.123456", "2024-03-01T12:00:00.123456Z"},
      {"2024-03-01T12:00:00", "2024-03-01T12:00:00Z"},
      {"2024-03-01 12:00:00Z", "2024-03-01T12:00:00Z"},
      {"2024-03-01 12:00:00 UTC", "2024-03-01T12:00:00Z"},
      {"2025-03-01T10:00:00.250+00:00", "2025-03-01T10:00:00.250Z"},
  };
  for (const auto& [text, utc] : cases) {
    auto r = Instant::parse_database(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(r->to_rfc3339_z(), utc) << text;
  }
  // Date and time down to the seconds are required, and a point needs digits after it. Without a
  // zone the separator must be a blank or a capital T; the lower-case t passes only in the RFC
  // 3339 form.
  for (const char* text : {"2024-03-01", "2024-03-01 12:00", "", " ", "2024-03-01t12:00:00", "2024-02-30 12:00:00",
                           "2024-03-01 12:00:00.", "2024-03-01 12:00:00 junk", "yesterday"}) {
    EXPECT_FALSE(Instant::parse_database(text).has_value()) << text;
  }
}

// The current time may have any fraction, and the writers use as many digits as it needs, so the
// texts must read back to exactly the same instant.
TEST(InstantParse, WrittenTextsReadBack) {
  const Instant t = Instant::now();
  EXPECT_EQ(Instant::parse_rfc3339(t.to_rfc3339()).value(), t);
  EXPECT_EQ(Instant::parse_rfc3339(t.to_rfc3339_z()).value(), t);
  EXPECT_EQ(Instant::parse_database(t.to_rfc3339()).value(), t);
}

TEST(InstantArith, ConversionsAndDifferences) {
  const Instant t = at("2025-01-31T23:59:59.999Z");
  EXPECT_EQ(t.plus_millis(1).to_rfc3339_z(), "2025-02-01T00:00:00Z");
  EXPECT_EQ(t.plus_seconds(-86400).to_rfc3339_z(), "2025-01-30T23:59:59.999Z");
  // February 2025 has 28 days, so 28 days after January 31 is February 28 and one more gives March
  // 1.
  EXPECT_EQ(t.plus_days(29).to_rfc3339_z(), "2025-03-01T23:59:59.999Z");
  EXPECT_EQ(t.plus_nanos(-999000000).to_rfc3339_z(), "2025-01-31T23:59:59Z");
  EXPECT_EQ(t.plus_millis(1).millis_since(t), 1);
  // A difference is signed and counts from the argument to the object, so it is negative when the
  // argument is the later one.
  EXPECT_EQ(t.millis_since(t.plus_millis(1500)), -1500);
  EXPECT_EQ(t.plus_seconds(90).seconds_since(t), 90);
  EXPECT_EQ(t.plus_nanos(5).nanos_since(t), 5);
  EXPECT_EQ(Instant::from_unix_nanos(1700000000123456789).unix_nanos(), 1700000000123456789);
  EXPECT_EQ(Instant::from_unix_millis(-1).unix_millis(), -1);
  EXPECT_EQ(t.date(), day(2025, 1, 31));
  // 23 * 3600 + 59 * 60 + 59 = 86399; the fraction is left out.
  EXPECT_EQ(t.seconds_of_day(), 86399u);
  EXPECT_EQ(Instant::from_civil(day(2025, 1, 31), 23, 59, 59, 999000000).value(), t);
  // Hour 24 gives an empty optional instead of rolling over to the next day.
  EXPECT_FALSE(Instant::from_civil(day(2025, 1, 31), 24, 0, 0).has_value());
}

TEST(DateParse, AcceptsCalendarDatesOnly) {
  // Month and day may have one digit, and years outside four digits carry a sign; to_string pads
  // the fields again, so 2025-1-5 prints as 2025-01-05.
  const std::pair<const char*, const char*> ok[] = {
      {"2025-01-15", "2025-01-15"}, {"2024-02-29", "2024-02-29"}, {"2000-02-29", "2000-02-29"},
      {"0001-01-01", "0001-01-01"}, {"2025-1-5", "2025-01-05"},   {"+12345-06-07", "+12345-06-07"},
      {"-0044-03-15", "-0044-03-15"},
  };
  for (const auto& [text, printed] : ok) {
    auto r = Date::parse(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r->to_string(), printed);
  }
  // 1900 is no leap year although 2000 is: a century year needs to be divisible by 400. The whole
  // text must be a date, so even a single blank after it is refused.
  const std::pair<const char*, const char*> refused[] = {
      {"2025-02-30", "input is out of range"},
      {"2023-02-29", "input is out of range"},
      {"1900-02-29", "input is out of range"},
      {"2025-13-01", "input is out of range"},
      {"2025-00-10", "input is out of range"},
      {"2025-04-31", "input is out of range"},
      {"2025-02-03T10:00", "trailing input"},
      {"2025-02-03 ", "trailing input"},
      {"2025/02/03", "input contains invalid characters"},
      {"20250203", "input contains invalid characters"},
      {"2025-02", "premature end of input"},
      {"", "premature end of input"},
      {"abcd-01-01", "input contains invalid characters"},
  };
  for (const auto& [text, reason] : refused) {
    auto r = Date::parse(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), reason) << text;
  }
}

TEST(DateArith, CivilCalendar) {
  // Days are counted from 1970-01-01 as day 0, with negative numbers before it.
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  // Converts day numbers to a civil date and back. The values lie on both sides of the epoch, and
  // 11016 is the leap day just before the 11017 checked above.
  for (std::int64_t d : {-719468LL, -1LL, 0LL, 11016LL, 2932896LL}) {
    // Left unset because civil_from_days fills all three through the pointers.
    std::int64_t y;
    unsigned m, dd;
    civil_from_days(d, &y, &m, &dd);
    EXPECT_EQ(days_from_civil(y, m, dd), d);
  }
  // When the target month is too short, the day drops to its last one instead of spilling into the
  // next month. Going back 13 months from 2024-03-31 lands in February 2023, which ends on the
  // 28th.
  EXPECT_EQ(day(2025, 1, 31).plus_months(1), day(2025, 2, 28));
  EXPECT_EQ(day(2024, 1, 31).plus_months(1), day(2024, 2, 29));
  EXPECT_EQ(day(2024, 3, 31).plus_months(-13), day(2023, 2, 28));
  EXPECT_EQ(day(2024, 12, 15).plus_months(1), day(2025, 1, 15));
  EXPECT_EQ(day(2024, 12, 31).plus_days(1), day(2025, 1, 1));
  EXPECT_EQ(day(2025, 3, 1).plus_days(-1), day(2025, 2, 28));
  // Monday is 0, so Thursday, 1970-01-01, is 3.
  EXPECT_EQ(day(2025, 3, 3).weekday_from_monday(), 0u);  // a Monday
  EXPECT_EQ(day(1970, 1, 1).weekday_from_monday(), 3u);
  // The day of the year counts from 1, so the last day of a leap year is 366.
  EXPECT_EQ(day(2024, 12, 31).ordinal(), 366u);
  EXPECT_EQ(days_in_month(2100, 2), 28u);
  EXPECT_EQ(days_in_month(2400, 2), 29u);
  EXPECT_LT(day(2024, 12, 31), day(2025, 1, 1));
  EXPECT_FALSE(Date::from_ymd(2025, 2, 29).has_value());
  // Dates stop at kMaxYear: both building a later one and stepping past the last day give an empty
  // optional, which a caller has to check before use.
  EXPECT_FALSE(Date::from_ymd(Date::kMaxYear + 1, 1, 1).has_value());
  EXPECT_FALSE(day(Date::kMaxYear, 12, 31).plus_days(1).has_value());
}

// The stored UTC form ("Z" or "+00:00") is read on a short road; the same
// fields with a one-minute offset take the general reader. Both must agree,
// in value and in the failure text, for every case.
TEST(InstantReaders, StoredUtcFormAgreesWithTheGeneralReader) {
  // The fields come without a zone so that each can be joined to all three endings. Good and bad
  // ones are mixed, because the readers must also agree on what they refuse and why.
  const char* cases[] = {
      "2026-12-17T11:03:49",          "2026-12-17T11:03:49.1",       "2026-12-17T11:03:49.123",
      "2026-12-17T11:03:49.123456789", "2026-12-17T11:03:49.1234567891", "2024-02-29T23:59:59",
      "2023-02-29T00:00:00",          "2026-04-31T00:00:00",         "0000-01-01T00:00:00",
      "9999-12-31T23:59:59.999",      "2026-12-17T24:00:00",         "2026-12-17T11:60:00",
      "2026-13-01T00:00:00",         "2026-00-10T00:00:00",
      "2026-12-17T11:03:49.",         "2026-12-17t11:03:49",         "2026-12-17 11:03:49",
      "1969-12-31T23:59:59.5",
  };
  for (const char* fields : cases) {
    for (const char* zone : {"Z", "+00:00"}) {
      const std::string stored = std::string(fields) + zone;
      // An offset of -00:01 puts the instant one minute later in UTC: 11:03:49 at -00:01 is
      // 11:04:49Z. That is why 60 seconds are added to the stored reading before the two are
      // compared.
      const std::string general = std::string(fields) + "-00:01";
      auto a = Instant::parse_rfc3339_lenient(stored);
      auto b = Instant::parse_rfc3339_lenient(general);
      ASSERT_EQ(a.ok(), b.ok()) << stored << " / " << general;
      auto database = Instant::parse_database(stored);
      // The database reader gives no reason for a refusal, so on failure only its empty result is
      // compared.
      ASSERT_EQ(database.has_value(), a.ok()) << stored;
      if (a.ok()) {
        EXPECT_EQ(*database, a.value()) << stored;
        EXPECT_EQ(a.value().plus_seconds(60), b.value()) << stored;
      } else {
        EXPECT_EQ(a.error(), b.error()) << stored;
      }
    }
  }
  // The short road takes nothing but the two zone spellings.
  EXPECT_EQ(Instant::parse_rfc3339_lenient("2026-12-17T11:03:49z").value(),
            Instant::parse_rfc3339_lenient("2026-12-17T11:03:49Z").value());
  EXPECT_EQ(Instant::parse_rfc3339_lenient("2026-12-17T11:03:49 UTC").value(),
            Instant::parse_rfc3339_lenient("2026-12-17T11:03:49+00:00").value());
  // A stray byte after a complete stored form must not be ignored just because the text before it
  // matched.
  EXPECT_FALSE(Instant::parse_rfc3339_lenient("2026-12-17T11:03:49+00:00x").ok());
}

}  // namespace
}  // namespace kestrune
