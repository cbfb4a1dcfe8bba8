"""The permitted texts listed for the forecast granularity are words the
report reads as their own value: only the fallback's own words give the
fallback's answer (an unknown word is read as the fallback)."""
from permitted_texts import permitted_texts


def test_each_listed_granularity_is_its_own(analytics):
    words = permitted_texts("AnalyticsGranularity")
    own = {"day", "daily"}
    assert own <= set(words)

    def periods(word):
        return analytics.revenue_forecast(periods_ahead=1, granularity=word)[0].based_on_periods

    fallback = periods("no such granularity")
    for word in words:
        assert (periods(word.upper()) == fallback) == (word in own), word
