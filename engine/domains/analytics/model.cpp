#include "engine/domains/analytics/model.hpp"

#include "engine/core/unicode_case.hpp"

namespace kestrune::analytics {

namespace {

constexpr std::int64_t kDay = 86400;

struct PeriodWord {
  std::string_view word;
  TimePeriod period;
};

constexpr PeriodWord kPeriodWords[] = {
    {"today", TimePeriod::Today},           {"yesterday", TimePeriod::Yesterday},
    {"last_7_days", TimePeriod::Last7Days}, {"last7days", TimePeriod::Last7Days},
    {"last_30_days", TimePeriod::Last30Days}, {"last30days", TimePeriod::Last30Days},
    {"this_month", TimePeriod::ThisMonth},  {"thismonth", TimePeriod::ThisMonth},
    {"last_month", TimePeriod::LastMonth},  {"lastmonth", TimePeriod::LastMonth},
    {"this_quarter", TimePeriod::ThisQuarter}, {"thisquarter", TimePeriod::ThisQuarter},
    {"last_quarter", TimePeriod::LastQuarter}, {"lastquarter", TimePeriod::LastQuarter},
    {"this_year", TimePeriod::ThisYear},    {"thisyear", TimePeriod::ThisYear},
    {"last_year", TimePeriod::LastYear},    {"lastyear", TimePeriod::LastYear},
    {"all_time", TimePeriod::AllTime},      {"alltime", TimePeriod::AllTime},
    {"all", TimePeriod::AllTime},
};

struct GranularityWord {
  std::string_view word;
  TimeGranularity granularity;
};

constexpr GranularityWord kGranularityWords[] = {
    {"hour", TimeGranularity::Hour},       {"hourly", TimeGranularity::Hour},
    {"day", TimeGranularity::Day},         {"daily", TimeGranularity::Day},
    {"week", TimeGranularity::Week},       {"weekly", TimeGranularity::Week},
    {"month", TimeGranularity::Month},     {"monthly", TimeGranularity::Month},
    {"quarter", TimeGranularity::Quarter}, {"quarterly", TimeGranularity::Quarter},
    {"year", TimeGranularity::Year},       {"yearly", TimeGranularity::Year},
};

Instant midnight(std::int64_t year, unsigned month, unsigned day) {
  return Date::from_ymd(year, month, day)->start_of_day_utc();
}

// The first month (1, 4, 7, 10) of the calendar quarter holding `month`.
unsigned quarter_first_month(unsigned month) { return (month - 1) / 3 * 3 + 1; }

}  // namespace

TimePeriod parse_time_period(std::string_view word) {
  const std::string lower = to_lower_full(word);
  for (const PeriodWord& w : kPeriodWords) {
    if (lower == w.word) return w.period;
  }
  return TimePeriod::Last30Days;
}

TimeGranularity parse_time_granularity(std::string_view word) {
  const std::string lower = to_lower_full(word);
  for (const GranularityWord& w : kGranularityWords) {
    if (lower == w.word) return w.granularity;
  }
  return TimeGranularity::Day;
}

std::vector<std::string_view> time_period_words() {
  std::vector<std::string_view> out;
  for (const PeriodWord& w : kPeriodWords) out.push_back(w.word);
  return out;
}

std::vector<std::string_view> time_granularity_words() {
  std::vector<std::string_view> out;
  for (const GranularityWord& w : kGranularityWords) out.push_back(w.word);
  return out;
}

PeriodRange resolve_analytics_period(const AnalyticsQuery& query, Instant now) {
  const Date today = now.date();
  const std::int64_t year = today.year();
  const unsigned month = today.month();
  switch (query.period.value_or(TimePeriod::Last30Days)) {
    case TimePeriod::Today:
      return {today.start_of_day_utc(), now, false};
    case TimePeriod::Yesterday:
      return {now.plus_seconds(-kDay).date().start_of_day_utc(), today.start_of_day_utc(), true};
    case TimePeriod::Last7Days:
      return {now.plus_seconds(-7 * kDay), now, false};
    case TimePeriod::Last30Days:
      return {now.plus_seconds(-30 * kDay), now, false};
    case TimePeriod::ThisMonth:
      return {midnight(year, month, 1), now, false};
    case TimePeriod::LastMonth: {
      const Instant this_month = midnight(year, month, 1);
      const Instant last_month = month == 1 ? midnight(year - 1, 12, 1) : midnight(year, month - 1, 1);
      return {last_month, this_month, true};
    }
    case TimePeriod::ThisQuarter:
      return {midnight(year, quarter_first_month(month), 1), now, false};
    case TimePeriod::LastQuarter: {
      const unsigned first = quarter_first_month(month);
      const Instant this_quarter = midnight(year, first, 1);
      const Instant last_quarter = first == 1 ? midnight(year - 1, 10, 1) : midnight(year, first - 3, 1);
      return {last_quarter, this_quarter, true};
    }
    case TimePeriod::ThisYear:
      return {midnight(year, 1, 1), now, false};
    case TimePeriod::LastYear:
      return {now.plus_seconds(-365 * kDay), now, false};
    case TimePeriod::AllTime:
      return {midnight(2000, 1, 1), now, false};
    case TimePeriod::Custom:
      return {query.custom_start.value_or(now.plus_seconds(-30 * kDay)), query.custom_end.value_or(now), false};
  }
  return {now.plus_seconds(-30 * kDay), now, false};
}

std::string period_key_expression(TimeGranularity granularity, std::string_view column) {
  const std::string c(column);
  switch (granularity) {
    case TimeGranularity::Hour:
      return "strftime('%Y-%m-%d %H:00', " + c + ")";
    case TimeGranularity::Day:
      return "strftime('%Y-%m-%d', " + c + ")";
    case TimeGranularity::Week:
      return "strftime('%Y', " + c + ", '-3 days', 'weekday 4') || '-W' || substr('0' || ((strftime('%j', " + c +
             ", '-3 days', 'weekday 4') - 1) / 7 + 1), -2, 2)";
    case TimeGranularity::Month:
      return "strftime('%Y-%m', " + c + ")";
    case TimeGranularity::Quarter:
      return "strftime('%Y', " + c + ") || '-Q' || ((CAST(strftime('%m', " + c + ") AS INTEGER) - 1) / 3 + 1)";
    case TimeGranularity::Year:
      return "strftime('%Y', " + c + ")";
  }
  return "strftime('%Y-%m-%d', " + c + ")";
}

std::string_view demand_trend_text(DemandTrend trend) {
  switch (trend) {
    case DemandTrend::Rising:
      return "rising";
    case DemandTrend::Stable:
      return "stable";
    case DemandTrend::Falling:
      return "falling";
  }
  return "stable";
}

}  // namespace kestrune::analytics
