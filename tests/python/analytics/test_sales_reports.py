"""Sales, revenue, periods, rankings and the revenue forecast, read from
orders seeded well inside their windows."""
import datetime as dt
import math

import pytest
from analytics_fraud_mappings_support import NIL_UUID, RFC3339_UTC, UTC, ago, midnight, now, raises, stamp
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)


def counted(analytics, period):
    return analytics.sales_summary(period).order_count


def test_empty_shop_reports_zero_everywhere(analytics):
    s = analytics.sales_summary()
    assert (s.total_revenue, s.order_count, s.average_order_value, s.items_sold, s.unique_customers) == (
        0.0, 0, 0.0, 0, 0)
    assert analytics.revenue_by_period() == []
    assert analytics.top_products() == []
    assert analytics.product_performance() == []
    forecast = analytics.revenue_forecast()
    assert [f.period for f in forecast] == ["Period +1", "Period +2", "Period +3"]
    assert {(f.forecasted_revenue, f.lower_bound, f.upper_bound, f.confidence_level, f.based_on_periods)
            for f in forecast} == {(0.0, 0.0, 0.0, 0.8, 12)}


def test_sales_summary_leaves_out_cancelled_and_refunded(analytics, seed):
    c = seed.customer()
    a = seed.order("10.00", ago(days=3), customer_id=c)
    b = seed.order("5.00", ago(days=2), "delivered", customer_id=c)
    seed.order("100.00", ago(days=2), "cancelled", customer_id=c)
    seed.order("70.00", ago(days=2), "refunded")
    seed.item(a, "A", 2, "5.00", "10.00")
    seed.item(b, "B", 1, "5.00", "5.00")
    s = analytics.sales_summary()
    assert (s.order_count, s.unique_customers, s.total_revenue, s.average_order_value, s.items_sold) == (
        2, 1, 15.0, 7.5, 3)


def test_counts_keep_their_full_value(analytics, seed):
    # A count beyond 32 bits reaches Python whole rather than its low bits.
    o = seed.order("1.00", ago(days=1))
    seed.item(o, "BULK", 5_000_000_000, "0", "1.00")
    assert analytics.sales_summary().items_sold == 5_000_000_000
    assert analytics.top_products()[0].units_sold == 5_000_000_000


@pytest.mark.parametrize("word, expected", [
    (None, 1), ("last_30_days", 1), ("LAST30DAYS", 1), ("weekly", 1), ("", 1), (" last_7_days", 1),
    ("last 7 days", 1), ("last_7_days", 0), ("Last7Days", 0), ("all", 2), ("ALL_TIME", 2),
    ("last_year", 2), ("lastyear", 2),
])
def test_period_words(analytics, seed, word, expected):
    seed.order("1.00", ago(days=20))
    seed.order("1.00", ago(days=40))
    assert counted(analytics, word) == expected


def test_all_starts_in_2000(analytics, seed):
    seed.order("1.00", "2000-01-01T00:00:00+00:00")
    seed.order("1.00", "1999-12-31T12:00:00+00:00")
    assert counted(analytics, "all") == 1


def test_last_year_is_the_trailing_365_days(analytics, seed):
    seed.order("1.00", ago(days=300))
    seed.order("1.00", ago(days=370))
    assert counted(analytics, "last_year") == 1


def test_today_and_yesterday_end_at_midnight_exclusive(analytics, seed, safe_clock):
    today = midnight(safe_clock)
    late = today - dt.timedelta(milliseconds=500)          # yesterday 23:59:59.5
    seed.order("1.00", stamp(late))
    seed.order("2.00", stamp(today))                       # today 00:00:00
    seed.order("4.00", stamp(today - dt.timedelta(hours=12)))
    assert analytics.sales_summary("yesterday").total_revenue == 5.0
    assert analytics.sales_summary("TODAY").total_revenue == 2.0


def test_last_month_ends_at_the_first_of_this_month(analytics, seed, safe_clock):
    first = midnight(safe_clock.replace(day=1))
    prev_first = midnight((first - dt.timedelta(days=1)).replace(day=1))
    seed.order("1.00", stamp(first - dt.timedelta(milliseconds=500)))
    seed.order("2.00", stamp(prev_first + dt.timedelta(days=10, hours=12)))
    seed.order("4.00", stamp(first))
    assert analytics.sales_summary("last_month").total_revenue == 3.0
    assert analytics.sales_summary("this_month").total_revenue == 4.0


def quarter_start(day):
    return dt.datetime(day.year, 3 * ((day.month - 1) // 3) + 1, 1, tzinfo=UTC)


def test_this_and_last_quarter_are_calendar_quarters(analytics, seed, safe_clock):
    q0 = quarter_start(safe_clock)
    if safe_clock - q0 < dt.timedelta(days=2):
        pytest.skip("too close to the start of the quarter")
    q1 = quarter_start(q0 - dt.timedelta(days=1))
    seed.order("1.00", stamp(q0 + dt.timedelta(days=1, hours=12)))     # this quarter
    seed.order("2.00", stamp(q1 + dt.timedelta(days=40, hours=12)))    # the quarter before
    seed.order("4.00", stamp(q1 - dt.timedelta(days=40)))              # older still
    assert analytics.sales_summary("this_quarter").total_revenue == 1.0
    assert analytics.sales_summary("last_quarter").total_revenue == 2.0


@pytest.mark.parametrize("granularity, key", [
    ("hour", "2024-03-05 14:00"), ("Hourly", "2024-03-05 14:00"),
    (None, "2024-03-05"), ("day", "2024-03-05"), ("minute", "2024-03-05"),
    ("week", "2024-W10"), ("month", "2024-03"), ("MONTHLY", "2024-03"),
    ("quarter", "2024-Q1"), ("yearly", "2024"),
])
def test_revenue_keys(analytics, seed, granularity, key):
    seed.order("0.10", "2024-03-05T14:25:00+00:00")
    seed.order("0.20", "2024-03-05T14:40:00+00:00")
    rows = analytics.revenue_by_period("all", granularity)
    assert [(r.period, r.order_count, r.period_start) for r in rows] == [
        (key, 2, "2024-03-05T14:25:00+00:00")]
    assert rows[0].revenue == 0.3


def test_revenue_buckets_in_key_order_with_starts_in_utc(analytics, seed):
    seed.order("3.00", "2024-03-10T08:00:00+00:00")
    seed.order("1.00", "2024-01-03T12:00:00+02:00")
    seed.order("9.00", "2024-02-10T08:00:00+00:00", "cancelled")
    seed.order("2.00", "2024-12-30T10:00:00+00:00")
    rows = analytics.revenue_by_period("all", "month")
    assert [(r.period, r.revenue, r.period_start) for r in rows] == [
        ("2024-01", 1.0, "2024-01-03T10:00:00+00:00"),
        ("2024-03", 3.0, "2024-03-10T08:00:00+00:00"),
        ("2024-12", 2.0, "2024-12-30T10:00:00+00:00"),
    ]
    assert [r.period for r in analytics.revenue_by_period("all", "week")] == [
        "2024-W01", "2024-W10", "2025-W01"]


def test_top_products_rank_by_amount_then_sku(analytics, seed):
    o1 = seed.order("900.00", ago(days=3))
    o2 = seed.order("1000.00", ago(days=3))
    o3 = seed.order("100.00", ago(days=3))
    seed.item(o1, "NINE", 1, "900.00", "900.00")
    seed.item(o2, "THOUSAND", 1, "1000.00", "1000.00")
    seed.item(o3, "TIE-B", 1, "50", "50")
    seed.item(o3, "TIE-A", 1, "50.00", "50.00")
    assert [p.sku for p in analytics.top_products()] == ["THOUSAND", "NINE", "TIE-A", "TIE-B"]
    assert [p.sku for p in analytics.top_products(limit=1)] == ["THOUSAND"]
    assert [p.sku for p in analytics.product_performance(limit=2)] == ["THOUSAND", "NINE"]
    assert analytics.top_products(limit=0) == []


def test_top_product_fields(analytics, seed):
    pid_low, pid_high = "10000000-0000-4000-8000-000000000000", "20000000-0000-4000-8000-000000000000"
    o1 = seed.order("30.00", ago(days=3))
    o2 = seed.order("7.00", ago(days=3), "cancelled")
    seed.item(o1, "S", 2, "5.00", "10.00", name="Alpha", product_id=pid_high)
    seed.item(o1, "S", 4, "5.00", "20.00", name="Beta", product_id=pid_low)
    seed.item(o2, "S", 1, "7.00", "7.00")
    [p] = analytics.top_products()
    assert (p.product_id, p.sku, p.name, p.units_sold, p.revenue, p.order_count) == (
        pid_high, "S", "Beta", 6, 30.0, 1)
    [q] = analytics.product_performance()
    assert (q.product_id, q.units_sold, q.revenue, q.previous_units_sold, q.previous_revenue,
            q.units_growth_percent, q.revenue_growth_percent) == (pid_high, 6, 30.0, 0, 0.0, 0.0, 0.0)


def test_product_without_valid_id_is_the_nil_uuid(analytics, seed):
    o = seed.order("5.00", ago(days=3))
    seed.item(o, "ODD", 1, "5.00", "5.00", product_id="not-a-uuid")
    assert analytics.top_products()[0].product_id is None
    assert [p.product_id for p in analytics.product_performance()] == [NIL_UUID]
    assert [p.product_id for p in analytics.product_performance()] == [NIL_UUID]


def test_revenue_forecast_averages_months_with_sales(analytics, seed):
    seed.order("100.00", ago(days=100))
    seed.order("300.00", ago(days=200))
    seed.order("999.00", ago(days=150), "refunded")
    seed.order("999.00", ago(days=400))
    forecast = analytics.revenue_forecast()
    assert [(f.period, f.forecasted_revenue, f.lower_bound, f.upper_bound, f.confidence_level,
             f.based_on_periods) for f in forecast] == [
        ("Period +%d" % n, 200.0, 170.0, 230.0, 0.8, 12) for n in (1, 2, 3)]


@pytest.mark.parametrize("granularity, based_on, expected", [
    ("day", 3, 100.0), ("bogus", 3, 100.0), ("weekly", 6, 200.0), ("quarter", 12, 200.0), (None, 12, 200.0),
])
def test_revenue_forecast_windows(analytics, seed, granularity, based_on, expected):
    seed.order("100.00", ago(days=10))
    seed.order("300.00", ago(days=120))
    [f] = analytics.revenue_forecast(1, granularity)
    assert (f.based_on_periods, f.forecasted_revenue) == (based_on, expected)


def test_periods_ahead_bounds(analytics):
    assert analytics.revenue_forecast(0) == []
    assert len(analytics.revenue_forecast(periods_ahead=1000)) == 1000
    raises(ValueError, "periods_ahead must be at most 1000", analytics.revenue_forecast, 1001)
    raises(ValueError, "periods_ahead must be at most 1000", analytics.revenue_forecast, 4294967295)
    with pytest.raises(OverflowError):
        analytics.revenue_forecast(-1)


@pytest.mark.parametrize("call", [
    lambda a: a.sales_summary(limit=-1), lambda a: a.top_products(limit=2 ** 32),
    lambda a: a.top_customers(limit=-5), lambda a: a.demand_forecast(days_ahead=-1),
])
def test_unsigned_arguments_overflow(analytics, call):
    with pytest.raises(OverflowError) as info:
        call(analytics)
    assert "out of range integral type conversion attempted" in str(info.value)


@pytest.mark.parametrize("call, name", [
    (lambda a: a.sales_summary(5), "period"), (lambda a: a.revenue_by_period(None, 3), "granularity"),
    (lambda a: a.demand_forecast("SKU"), "skus"), (lambda a: a.low_stock_items("5"), "threshold"),
])
def test_wrong_types_name_the_argument(analytics, call, name):
    with pytest.raises(TypeError) as info:
        call(analytics)
    assert name in str(info.value) + "".join(getattr(info.value, "__notes__", []))


def test_forecast_counts_orders_stamped_ahead_of_now(analytics, seed):
    seed.order("90.00", ago(days=-10))
    [f] = analytics.revenue_forecast(1, "day")
    assert f.forecasted_revenue == 90.0


def test_summary_ignores_its_limit(analytics, seed):
    seed.order("3.00", ago(days=1))
    seed.order("4.00", ago(days=2))
    assert analytics.sales_summary(limit=0).order_count == analytics.sales_summary(limit=1).order_count == 2


def test_every_period_report_ends_yesterday_at_midnight(analytics, seed, safe_clock):
    today = midnight(safe_clock)
    stock = seed.stock_item("M")
    for when, amount in [(today - dt.timedelta(milliseconds=500), "1.00"), (today, "2.00")]:
        cid = seed.customer(created_at=stamp(when))
        seed.item(seed.order(amount, stamp(when), customer_id=cid), "S" + amount, 1, amount, amount)
        seed.ret(stamp(when), refund=amount)
        seed.movement(stock, "receipt", amount, stamp(when))
    y = "yesterday"
    assert [r.revenue for r in analytics.revenue_by_period(y)] == [1.0]
    assert [p.sku for p in analytics.top_products(y)] == ["S1.00"]
    assert [c.total_spent for c in analytics.top_customers(y) if c.order_count] == [1.0]
    assert analytics.customer_metrics(y).new_customers == 1
    assert analytics.order_status_breakdown(y).pending == 1
    r = analytics.return_metrics(y)
    assert (r.total_returns, r.total_refunded, r.return_rate_percent) == (1, 1.0, 100.0)
    assert [m.units_received for m in analytics.inventory_movement(y)] == [1]
