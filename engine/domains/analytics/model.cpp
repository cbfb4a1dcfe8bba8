/*
 * Turns the choices in an analytics query into what a report's SQL needs: typed period and
 * granularity values, the two instants to filter on, and an expression that labels a row's time
 * bucket. Words are looked up in constant tables, and one that matches nothing falls back to a
 * default instead of failing. Calendar boundaries are UTC midnights, and a range is worked out
 * from a single now value so that its two ends agree. No query runs here and no mutable state is
 * kept, so the functions can be called in any order.
 */
#include "engine/domains/analytics/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::analytics {

namespace {

constexpr std::int64_t kDay = 86400;

// The words a period or granularity is named by, lower-cased in full; any
// other word is the default.
using TP = TimePeriod;
// Most periods appear both with and without underscores. A period added to the enum also needs its
// words here, or parsing them silently yields the default.
constexpr EnumSpelling kPeriodWords[] = {
    spelling("today", TP::Today),               spelling("yesterday", TP::Yesterday),
    spelling("last_7_days", TP::Last7Days),     spelling("last7days", TP::Last7Days),
    spelling("last_30_days", TP::Last30Days),   spelling("last30days", TP::Last30Days),
    spelling("this_month", TP::ThisMonth),      spelling("thismonth", TP::ThisMonth),
    spelling("last_month", TP::LastMonth),      spelling("lastmonth", TP::LastMonth),
    spelling("this_quarter", TP::ThisQuarter),  spelling("thisquarter", TP::ThisQuarter),
    spelling("last_quarter", TP::LastQuarter),  spelling("lastquarter", TP::LastQuarter),
    spelling("this_year", TP::ThisYear),        spelling("thisyear", TP::ThisYear),
    spelling("last_year", TP::LastYear),        spelling("lastyear", TP::LastYear),
    spelling("all_time", TP::AllTime),          spelling("alltime", TP::AllTime),
    spelling("all", TP::AllTime),
};
constexpr EnumTable<TimePeriod> kPeriodTable{
    {.texts = {}, .spellings = kPeriodWords, .fold = TextFold::UnicodeLower, .reads_texts = false}};

using TG = TimeGranularity;
constexpr EnumSpelling kGranularityWords[] = {
    spelling("hour", TG::Hour),       spelling("hourly", TG::Hour),       spelling("day", TG::Day),
    spelling("daily", TG::Day),       spelling("week", TG::Week),         spelling("weekly", TG::Week),
    spelling("month", TG::Month),     spelling("monthly", TG::Month),     spelling("quarter", TG::Quarter),
    spelling("quarterly", TG::Quarter), spelling("year", TG::Year),       spelling("yearly", TG::Year),
};
constexpr EnumTable<TimeGranularity> kGranularityTable{
    {.texts = {}, .spellings = kGranularityWords, .fold = TextFold::UnicodeLower, .reads_texts = false}};

// The entries carry no enumerator, so their order has to follow DemandTrend: Rising, Stable,
// Falling.
constexpr std::string_view kDemandTrendTexts[] = {"rising", "stable", "falling"};
constexpr EnumTable<DemandTrend> kDemandTrendTable{{.texts = kDemandTrendTexts}};

// The arguments must form a real date, as the result is dereferenced directly. Callers here pass
// day 1 and a month from 1 to 12.
Instant midnight(std::int64_t year, unsigned month, unsigned day) {
  return Date::from_ymd(year, month, day)->start_of_day_utc();
}

// The first month (1, 4, 7, 10) of the calendar quarter holding `month`.
unsigned quarter_first_month(unsigned month) { return (month - 1) / 3 * 3 + 1; }

}  // namespace

TimePeriod parse_time_period(std::string_view word) {
  return kPeriodTable.find(word).value_or(TimePeriod::Last30Days);
}

TimeGranularity parse_time_granularity(std::string_view word) {
  return kGranularityTable.find(word).value_or(TimeGranularity::Day);
}

std::vector<std::string> time_period_words() { return kPeriodTable.accepted_texts(); }

std::vector<std::string> time_granularity_words() { return kGranularityTable.accepted_texts(); }

PeriodRange resolve_analytics_period(const AnalyticsQuery& query, Instant now) {
  const Date today = now.date();
  const std::int64_t year = today.year();
  const unsigned month = today.month();
  switch (query.period.value_or(TimePeriod::Last30Days)) {
    case TimePeriod::Today:
      return {today.start_of_day_utc(), now, false};
    case TimePeriod::Yesterday:
      // Stepping back a day's worth of seconds and taking the date crosses month and year ends
      // without special cases. The excluded end is today's midnight, so a row stamped exactly then
      // counts as today.
      return {now.plus_seconds(-kDay).date().start_of_day_utc(), today.start_of_day_utc(), true};
    case TimePeriod::Last7Days:
      // Counted back from the current time, not from midnight: at 15:00 on the 10th it starts at
      // 15:00 on the 3rd.
      return {now.plus_seconds(-7 * kDay), now, false};
    case TimePeriod::Last30Days:
      return {now.plus_seconds(-30 * kDay), now, false};
    case TimePeriod::ThisMonth:
      return {midnight(year, month, 1), now, false};
    case TimePeriod::LastMonth: {
      const Instant this_month = midnight(year, month, 1);
      // January has no earlier month in its own year, so it goes back to December of the year
      // before.
      const Instant last_month = month == 1 ? midnight(year - 1, 12, 1) : midnight(year, month - 1, 1);
      return {last_month, this_month, true};
    }
    case TimePeriod::ThisQuarter:
      return {midnight(year, quarter_first_month(month), 1), now, false};
    case TimePeriod::LastQuarter: {
      const unsigned first = quarter_first_month(month);
      const Instant this_quarter = midnight(year, first, 1);
      // August gives first = 7, so the range is 1 April up to 1 July. In the first quarter, first
      // - 3 would not be a month, hence October of the previous year.
      const Instant last_quarter = first == 1 ? midnight(year - 1, 10, 1) : midnight(year, first - 3, 1);
      return {last_quarter, this_quarter, true};
    }
    case TimePeriod::ThisYear:
      return {midnight(year, 1, 1), now, false};
    case TimePeriod::LastYear:
      // A rolling 365 days up to now, not the previous calendar year, so the end stays included.
      return {now.plus_seconds(-365 * kDay), now, false};
    case TimePeriod::AllTime:
      // The start is a fixed date, so rows stamped before 2000 fall outside even this period.
      return {midnight(2000, 1, 1), now, false};
    case TimePeriod::Custom:
      // Each bound falls back on its own: with only custom_start given, the range runs to now. A
      // custom end is included.
      return {query.custom_start.value_or(now.plus_seconds(-30 * kDay)), query.custom_end.value_or(now), false};
  }
  return {now.plus_seconds(-30 * kDay), now, false};
}

// The column is spliced into the SQL text, not bound, so it must be a column name chosen by code
// and never outside input.
std::string period_key_expression(TimeGranularity granularity, std::string_view column) {
  const std::string c(column);
  switch (granularity) {
    case TimeGranularity::Hour:
      return "strftime('%Y-%m-%d %H:00', " + c + ")";
    case TimeGranularity::Day:
      return "strftime('%Y-%m-%d', " + c + ")";
    case TimeGranularity::Week:
      // Three days back and then forward to a Thursday lands on the Thursday of the row's
      // Monday-to-Sunday week, which decides the ISO year and week. Friday 2021-01-01 goes to
      // 2020-12-29, then 2020-12-31, day 366: (366 - 1) / 7 + 1 = 53, giving 2020-W53. The substr
      // pads to two digits so keys sort as text.
      return "strftime('%Y', " + c + ", '-3 days', 'weekday 4') || '-W' || substr('0' || ((strftime('%j', " + c +
             ", '-3 days', 'weekday 4') - 1) / 7 + 1), -2, 2)";
    case TimeGranularity::Month:
      return "strftime('%Y-%m', " + c + ")";
    case TimeGranularity::Quarter:
      // The cast makes the division an integer one: month 08 gives (8 - 1) / 3 + 1 = 3, so Q3.
      return "strftime('%Y', " + c + ") || '-Q' || ((CAST(strftime('%m', " + c + ") AS INTEGER) - 1) / 3 + 1)";
    case TimeGranularity::Year:
      return "strftime('%Y', " + c + ")";
  }
  return "strftime('%Y-%m-%d', " + c + ")";
}

std::string_view demand_trend_text(DemandTrend trend) {
  const std::string_view text = kDemandTrendTable.text(trend);
  // A value without a table entry reads as stable, so the result is not left empty.
  return text.empty() ? kDemandTrendTable.text(DemandTrend::Stable) : text;
}

}  // namespace kestrune::analytics
