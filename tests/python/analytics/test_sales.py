"""Sales summary, revenue by period, the product ranking and the revenue
forecast, over orders written at chosen instants."""
import datetime
import os
import subprocess
import sys

import pytest

from analytics_support import UTC, ago, midpoint, month_start, now, quarter_start


def test_empty_shop_reports_zero_everywhere(analytics):
    s = analytics.sales_summary()
    assert (s.total_revenue, s.order_count, s.average_order_value, s.items_sold, s.unique_customers) == (
        0.0, 0, 0.0, 0, 0)
    assert analytics.revenue_by_period() == []
    assert analytics.top_products() == []
    assert analytics.product_performance() == []
    forecast = analytics.revenue_forecast()
    assert [(f.period, f.forecasted_revenue, f.lower_bound, f.upper_bound, f.confidence_level, f.based_on_periods)
            for f in forecast] == [("Period +%d" % n, 0.0, 0.0, 0.0, 0.8, 12) for n in (1, 2, 3)]


def test_sales_summary_counts_what_was_sold_and_not_cancelled(shop, analytics):
    ada = shop.customer()
    at = ago(days=10)
    shop.order(ada, "10.00", at, items=[("A", 1, "10.00", "10.00")])
    shop.order(ada, "5.00", at, status="shipped", items=[("B", 2, "2.50", "5.00")])
    shop.order(ada, "99.00", at, status="cancelled", items=[("C", 7, "99.00", "99.00")])
    shop.order(ada, "40.00", at, status="refunded", items=[("C", 4, "10.00", "40.00")])
    s = analytics.sales_summary()
    assert (s.order_count, s.unique_customers, s.total_revenue, s.average_order_value, s.items_sold) == (
        2, 1, 15.0, 7.5, 3)


def test_limit_is_checked_but_does_not_change_the_summary(shop, analytics):
    shop.order(shop.customer(), "3.00", ago(days=2))
    assert analytics.sales_summary(limit=0).order_count == 1
    with pytest.raises(OverflowError):
        analytics.sales_summary(limit=-1)


def _windows():
    """(period word, an instant well inside it, an instant well outside it)."""
    t = now()
    today = datetime.datetime(t.year, t.month, t.day, tzinfo=UTC)
    yesterday = today - datetime.timedelta(days=1)
    return [
        ("today", midpoint(today, t), today - datetime.timedelta(days=3)),
        ("TODAY", midpoint(today, t), today - datetime.timedelta(days=3)),
        ("yesterday", midpoint(yesterday, today), today - datetime.timedelta(days=3)),
        ("last_7_days", ago(days=4), ago(days=12)),
        ("last7days", ago(days=4), ago(days=12)),
        ("last_30_days", ago(days=20), ago(days=45)),
        ("last 7 days", ago(days=20), ago(days=45)),  # not a period word: the last 30 days
        ("weekly", ago(days=20), ago(days=45)),
        ("this_month", midpoint(month_start(t), t), month_start(t) - datetime.timedelta(days=3)),
        ("last_month", midpoint(month_start(t, 1), month_start(t)), month_start(t, 3) + datetime.timedelta(days=15)),
        ("this_quarter", midpoint(quarter_start(t), t), quarter_start(t) - datetime.timedelta(days=3)),
        ("last_quarter", midpoint(quarter_start(t, 1), quarter_start(t)), quarter_start(t, 1) -
         datetime.timedelta(days=10)),
        ("this_year", midpoint(datetime.datetime(t.year, 1, 1, tzinfo=UTC), t),
         datetime.datetime(t.year - 1, 6, 15, 12, tzinfo=UTC)),
        ("last_year", ago(days=300), ago(days=400)),
        ("all", datetime.datetime(2000, 1, 1, tzinfo=UTC), datetime.datetime(1999, 12, 30, 12, tzinfo=UTC)),
        ("all_time", ago(days=4000), datetime.datetime(1999, 6, 1, tzinfo=UTC)),
    ]


@pytest.mark.parametrize("word,inside,outside", _windows(), ids=[w[0] for w in _windows()])
def test_period_words_choose_their_window(shop, analytics, word, inside, outside):
    ada = shop.customer()
    shop.order(ada, "10.00", inside)
    shop.order(ada, "1.00", outside)
    s = analytics.sales_summary(word)
    assert (s.order_count, s.total_revenue) == (1, 10.0)


def test_no_period_and_an_unknown_word_mean_the_last_30_days(shop, analytics):
    ada = shop.customer()
    shop.order(ada, "10.00", ago(days=20))
    shop.order(ada, "1.00", ago(days=40))
    assert {analytics.sales_summary(p).order_count for p in (None, "last_30_days", "fortnight", "")} == {1}


def _last_half_seconds():
    t = now()
    today = datetime.datetime(t.year, t.month, t.day, tzinfo=UTC)
    half = datetime.timedelta(seconds=0.5)
    return [("yesterday", today - half), ("last_month", month_start(t) - half)]


@pytest.mark.parametrize("word,at", _last_half_seconds(), ids=["yesterday", "last_month"])
def test_closed_periods_keep_their_last_second(shop, analytics, word, at):
    """Yesterday and last month end at the next midnight: an order in the
    last half second of their last day is theirs."""
    shop.order(shop.customer(), "7.00", at.isoformat())
    assert analytics.sales_summary(word).order_count == 1


def test_this_quarter_and_last_quarter_are_different_calendar_quarters(shop, analytics):
    t = now()
    ada = shop.customer()
    shop.order(ada, "10.00", midpoint(quarter_start(t), t))
    shop.order(ada, "200.00", midpoint(quarter_start(t, 1), quarter_start(t)))
    shop.order(ada, "3000.00", midpoint(quarter_start(t, 2), quarter_start(t, 1)))
    assert analytics.sales_summary("this_quarter").total_revenue == 10.0
    assert analytics.sales_summary("last_quarter").total_revenue == 200.0


@pytest.mark.parametrize(
    "granularity,key",
    [
        ("hour", "2024-03-05 14:00"),
        ("Hourly", "2024-03-05 14:00"),
        ("day", "2024-03-05"),
        ("minute", "2024-03-05"),
        (None, "2024-03-05"),
        ("week", "2024-W10"),
        ("month", "2024-03"),
        ("MONTHLY", "2024-03"),
        ("quarter", "2024-Q1"),
        ("year", "2024"),
    ],
)
def test_revenue_keys(shop, analytics, granularity, key):
    shop.order(shop.customer(), "0.10", "2024-03-05T14:25:00+00:00")
    shop.order(shop.customer(), "0.20", "2024-03-05T14:40:00+00:00")
    [bucket] = analytics.revenue_by_period("all", granularity)
    assert (bucket.period, bucket.order_count, bucket.revenue) == (key, 2, 0.3)
    assert bucket.period_start == "2024-03-05T14:25:00+00:00"


def test_revenue_buckets_in_key_order_with_first_order_time_in_utc(shop, analytics):
    ada = shop.customer()
    shop.order(ada, "5.00", "2024-03-10T09:00:00+00:00")
    shop.order(ada, "7.00", "2024-01-03T12:00:00+02:00")
    shop.order(ada, "8.00", "2024-01-20T12:00:00+00:00", status="cancelled")
    buckets = analytics.revenue_by_period("all", "month")
    assert [(b.period, b.revenue, b.period_start) for b in buckets] == [
        ("2024-01", 7.0, "2024-01-03T10:00:00+00:00"),
        ("2024-03", 5.0, "2024-03-10T09:00:00+00:00"),
    ]


def test_top_products_rank_by_amount_not_by_text(shop, analytics):
    """A revenue of 1000.00 outranks 900.00, though its text sorts lower;
    the limit keeps the larger."""
    ada = shop.customer()
    at = ago(days=3)
    shop.order(ada, "900.00", at, items=[("NINE", 1, "900.00", "900.00")])
    shop.order(ada, "1000.00", at, items=[("TEN", 2, "500.00", "1000.00")])
    shop.order(ada, "50.00", at, items=[("FIFTY", 1, "50.00", "50.00")])
    assert [p.sku for p in analytics.top_products()] == ["TEN", "NINE", "FIFTY"]
    [top] = analytics.top_products(limit=1)
    assert (top.sku, top.units_sold, top.revenue, top.order_count) == ("TEN", 2, 1000.0, 1)


def test_equal_revenues_rank_by_sku(shop, analytics):
    ada = shop.customer()
    for sku in ("M", "B", "Z"):
        shop.order(ada, "5.00", ago(days=3), items=[(sku, 1, "5.00", "5.00")])
    assert [p.sku for p in analytics.top_products()] == ["B", "M", "Z"]


def test_top_products_group_by_sku_and_skip_cancelled_or_outside_orders(shop, analytics):
    ada = shop.customer()
    at = ago(days=3)
    low, high = "00000000-0000-4000-8000-000000000001", "ffffffff-0000-4000-8000-000000000001"
    shop.order(ada, "30.00", at, items=[("S", 1, "10.00", "10.00", low, "Alpha"),
                                        ("S", 2, "10.00", "20.00", high, "Beta")])
    shop.order(ada, "10.00", at, status="cancelled", items=[("S", 9, "10.00", "90.00")])
    shop.order(ada, "10.00", ago(days=60), items=[("S", 9, "10.00", "90.00")])
    [p] = analytics.top_products()
    assert (p.product_id, p.name, p.units_sold, p.order_count, p.revenue) == (high, "Beta", 3, 1, 30.0)


def test_limit_zero_and_no_limit(shop, analytics):
    ada = shop.customer()
    for n in range(12):
        shop.order(ada, "1.00", ago(days=3), items=[("SKU-%02d" % n, 1, "1.00", "1.00")])
    assert analytics.top_products(limit=0) == []
    assert len(analytics.top_products()) == 10
    assert len(analytics.top_products(limit=100000)) == 12


def test_product_performance_gives_a_stable_id_for_a_bad_product_id(shop, analytics):
    shop.order(shop.customer(), "4.00", ago(days=3), items=[("X", 1, "4.00", "4.00", "not-a-uuid")])
    [top] = analytics.top_products()
    assert top.product_id is None
    first = analytics.product_performance()[0]
    assert first.product_id == "00000000-0000-0000-0000-000000000000"
    assert analytics.product_performance()[0].product_id == first.product_id
    assert (first.previous_units_sold, first.previous_revenue, first.units_growth_percent,
            first.revenue_growth_percent) == (0, 0.0, 0.0, 0.0)


def test_revenue_forecast_averages_the_months_that_sold(shop, analytics):
    ada = shop.customer()
    shop.order(ada, "100.00", ago(days=45))
    shop.order(ada, "300.00", ago(days=100))
    shop.order(ada, "999.00", ago(days=100), status="cancelled")
    forecast = analytics.revenue_forecast(2, "month")
    assert [(f.period, f.forecasted_revenue, f.lower_bound, f.upper_bound, f.confidence_level, f.based_on_periods)
            for f in forecast] == [("Period +1", 200.0, 170.0, 230.0, 0.8, 12), ("Period +2", 200.0, 170.0, 230.0,
                                                                                 0.8, 12)]


@pytest.mark.parametrize("granularity,periods", [("day", 3), ("weekly", 6), ("hour", 12), ("quarter", 12),
                                                 ("year", 12), ("fortnight", 3), (None, 12)])
def test_revenue_forecast_look_back(analytics, granularity, periods):
    assert {f.based_on_periods for f in analytics.revenue_forecast(1, granularity)} == {periods}


def test_revenue_forecast_periods_ahead_is_bounded(analytics):
    assert analytics.revenue_forecast(0) == []
    assert len(analytics.revenue_forecast(1000)) == 1000
    with pytest.raises(ValueError, match="^periods_ahead must be at most 1000$"):
        analytics.revenue_forecast(1001)
    with pytest.raises(OverflowError):
        analytics.revenue_forecast(-1)


def test_customers_and_orders_are_told_apart_by_their_stored_text(shop, analytics, raw):
    """Ids in any text form count as the texts they are, as the database
    would tell them apart."""
    at = ago(days=2).isoformat()
    lower = "3f2504e0-4f89-41d3-9a0c-0305e82c3301"
    for n, customer in enumerate([lower, lower.upper(), "ffffffff-ffff-ffff-ffff-ffffffffffff", "guest", lower]):
        order_id = "order-%d" % n if n % 2 else new_id_like(n)
        raw.execute("INSERT INTO orders (id, order_number, customer_id, status, total_amount, created_at, updated_at) "
                    "VALUES (?, ?, ?, 'pending', '1.00', ?, ?)", (order_id, "N-%d" % n, customer, at, at))
        raw.execute("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total) "
                    "VALUES (?, ?, 'p', 'S', 'S', ?, '1', '1')", ("line-%d" % n, order_id, n + 1))
    s = analytics.sales_summary()
    assert (s.order_count, s.unique_customers, s.items_sold) == (5, 4, 15)


def new_id_like(n):
    return "00000000-0000-4000-8000-%012d" % n


def test_items_sold_when_the_period_holds_few_of_the_orders(shop, analytics):
    ada = shop.customer()
    for n in range(12):
        shop.order(ada, "1.00", ago(days=200 + n), items=[("OLD", 5, "1.00", "1.00")])
    shop.order(ada, "2.00", ago(days=2), items=[("NEW", 2, "1.00", "1.00"), ("NEW2", 1, "1.00", "1.00")])
    shop.order(ada, "2.00", ago(days=2), status="cancelled", items=[("NEW", 9, "1.00", "1.00")])
    assert analytics.sales_summary().items_sold == 3
    assert analytics.sales_summary("all").items_sold == 63


_UTC_DAY_IN_ANOTHER_ZONE = """
import datetime, sqlite3, sys, time
import kestrune_embedded as ke
assert time.timezone == 8 * 3600, time.tzname  # the process runs 8 hours behind UTC
path = sys.argv[1]
shop = ke.Commerce(path)
buyer = shop.customers.create("ann@example.com", "Ann", "Lee")
first, last = (shop.orders.create(buyer.id, [ke.CreateOrderItemInput("MUG", "Mug", 1, price)]) for price in (5.0, 7.0))
midnight = datetime.datetime.now(datetime.timezone.utc).replace(hour=0, minute=0, second=0, microsecond=0)
with sqlite3.connect(path) as db:
    for order, at in ((first, midnight), (last, midnight - datetime.timedelta(seconds=1))):
        db.execute("UPDATE orders SET created_at = ? WHERE id = ?", (at.isoformat(), order.id))
db.close()
print(shop.analytics.sales_summary("today").total_revenue, shop.analytics.sales_summary("yesterday").total_revenue)
"""


def test_a_periods_days_are_utc_days_whatever_the_process_time_zone(tmp_path):
    # In a process 8 hours behind UTC, "today" still starts at 00:00 UTC and
    # "yesterday" ends at 23:59:59 UTC, as the reference and the README say.
    done = subprocess.run([sys.executable, "-c", _UTC_DAY_IN_ANOTHER_ZONE, str(tmp_path / "shop.db")],
                          capture_output=True, text=True, timeout=120, env={**os.environ, "TZ": "XST8"})
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["5.0", "7.0"]
