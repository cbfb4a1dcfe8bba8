"""The permitted texts listed for the analytics period and granularity are
words the reports read as their own value: only the fallback's own words
give the fallback's answer (an unknown word is read as the fallback)."""
import datetime

from permitted_texts import permitted_texts


def start_of(analytics, word):
    return datetime.datetime.fromisoformat(analytics.sales_summary(period=word).period_start)


def test_each_listed_period_is_its_own(analytics):
    words = permitted_texts("AnalyticsPeriod")
    own = {"last_30_days", "last30days"}
    assert own <= set(words)
    fallback = start_of(analytics, "no such period")
    for word in words:
        # The fallback's start moves with the clock between calls.
        same = abs(start_of(analytics, word.upper()) - fallback) < datetime.timedelta(minutes=1)
        assert same == (word in own), word


def test_each_listed_granularity_is_its_own(analytics):
    words = permitted_texts("AnalyticsGranularity")
    own = {"day", "daily"}
    assert own <= set(words)

    def periods(word):
        return analytics.revenue_forecast(periods_ahead=1, granularity=word)[0].based_on_periods

    fallback = periods("no such granularity")
    for word in words:
        assert (periods(word.upper()) == fallback) == (word in own), word
