"""Customers, statuses, fulfilment, returns, stock health, movement and
demand; and the failures that must not pass for empty figures."""
import math

import pytest
from analytics_fraud_mappings_support import ago, take_table_away
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)


def test_empty_shop_reports_zero_everywhere(analytics):
    m = analytics.customer_metrics()
    assert (m.total_customers, m.new_customers, m.returning_customers, m.average_lifetime_value,
            m.average_orders_per_customer) == (0, 0, 0, 0.0, 0.0)
    assert analytics.top_customers() == []
    b = analytics.order_status_breakdown()
    assert (b.pending, b.confirmed, b.processing, b.shipped, b.delivered, b.cancelled, b.refunded) == (0,) * 7
    f = analytics.fulfillment_metrics()
    assert (f.avg_time_to_ship_hours, f.avg_time_to_deliver_hours, f.on_time_shipping_percent,
            f.on_time_delivery_percent, f.shipped_today, f.awaiting_shipment) == (None,) * 4 + (0, 0)
    r = analytics.return_metrics()
    assert (r.total_returns, r.return_rate_percent, r.total_refunded) == (0, 0.0, 0.0)
    h = analytics.inventory_health()
    assert (h.total_skus, h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus, h.total_value) == (
        0, 0, 0, 0, 0.0)
    assert analytics.low_stock_items() == []
    assert analytics.inventory_movement() == []
    assert analytics.demand_forecast() == []


def test_customer_metrics(analytics, seed):
    buyer = seed.customer(created_at=ago(days=400))
    seed.customer(created_at=ago(days=5))                 # new, never ordered
    seed.customer(created_at=ago(days=40), status="deleted")
    seed.order("40.00", ago(days=200), customer_id=buyer)
    seed.order("60.00", ago(days=3), "cancelled", customer_id=buyer)
    m = analytics.customer_metrics()
    assert (m.total_customers, m.new_customers, m.returning_customers, m.average_lifetime_value,
            m.average_orders_per_customer) == (3, 1, 1, 40.0, 2.0)


def test_top_customers_rank_by_amount(analytics, seed):
    small = seed.customer(first="Sam", last="Small")
    big = seed.customer(first="Bea", last="Big")
    idle = seed.customer(first="Ida", last="Idle")
    seed.order("9.50", ago(days=3), customer_id=small)
    seed.order("100.00", ago(days=3), customer_id=big)
    seed.order("20.00", ago(days=4), customer_id=big)
    seed.order("500.00", ago(days=4), "cancelled", customer_id=idle)
    seed.order("500.00", ago(days=60), customer_id=idle)
    rows = analytics.top_customers()
    assert [(r.customer_id, r.name, r.order_count, r.total_spent, r.average_order_value) for r in rows] == [
        (big, "Bea Big", 2, 120.0, 60.0), (small, "Sam Small", 1, 9.5, 9.5), (idle, "Ida Idle", 0, 0.0, 0.0)]
    assert [r.customer_id for r in analytics.top_customers(limit=1)] == [big]
    assert analytics.top_customers(limit=0) == []


def test_top_customers_ties_by_id(analytics, seed):
    ids = sorted([seed.customer() for _ in range(3)])
    for cid in reversed(ids):
        seed.order("5.00", ago(days=2), customer_id=cid)
    assert [r.customer_id for r in analytics.top_customers()] == ids


def test_order_status_breakdown(analytics, seed):
    for status in ["pending", "pending", "partially_shipped", "Pending", "confirmed", "shipped",
                   "delivered", "cancelled", "refunded", "processing"]:
        seed.order("1.00", ago(days=2), status)
    seed.order("1.00", ago(days=45), "confirmed")
    b = analytics.order_status_breakdown()
    assert (b.pending, b.confirmed, b.processing, b.shipped, b.delivered, b.cancelled, b.refunded) == (
        2, 1, 1, 1, 1, 1, 1)


@pytest.mark.parametrize("period", [None, "today", "all", "last_month"])
def test_fulfillment_backlog_ignores_the_period(analytics, seed, safe_clock, period):
    seed.order("1.00", ago(days=2), "confirmed")
    seed.order("1.00", ago(days=2), "confirmed")
    seed.order("1.00", ago(days=380), "processing")
    seed.order("1.00", ago(days=3), "shipped", updated_at=ago(minutes=2))
    seed.order("1.00", ago(days=3), "shipped", updated_at=ago(days=1, hours=1))
    f = analytics.fulfillment_metrics(period)
    assert (f.shipped_today, f.awaiting_shipment) == (1, 3)


def test_return_rate_and_refunds(analytics, seed):
    for _ in range(40):
        seed.order("1.00", ago(days=2), "cancelled")
    seed.order("1.00", ago(days=50))
    seed.ret(ago(days=3), refund="10.00")
    seed.ret(ago(days=3), "wrong_item", refund="2.50")
    seed.ret(ago(days=3), refund=None)
    seed.ret(ago(days=45), refund="99.00")
    r = analytics.return_metrics()
    assert (r.total_returns, r.return_rate_percent, r.total_refunded) == (3, 7.5, 12.5)


def test_return_rate_keeps_full_precision(analytics, seed):
    for _ in range(3):
        seed.order("1.00", ago(days=2))
    seed.ret(ago(days=2))
    rate = analytics.return_metrics().return_rate_percent
    assert rate != 33.33 and math.isclose(rate, 100 / 3, rel_tol=1e-12)


def test_returns_without_orders_give_rate_zero(analytics, seed):
    seed.ret(ago(days=2), refund="4.00")
    r = analytics.return_metrics()
    assert (r.total_returns, r.return_rate_percent, r.total_refunded) == (1, 0.0, 4.0)


@pytest.mark.parametrize("on_hand, reorder_point, classes", [
    ("10", None, (0, 1, 0)), ("11", None, (1, 0, 0)), ("0", "0", (0, 0, 1)), ("0", "-1", (0, 0, 1)),
    ("-3", None, (0, 0, 1)), ("100", "20", (1, 0, 0)), ("9", "10", (0, 1, 0)), ("5.5", "5.25", (1, 0, 0)),
    ("-1", "-5", (0, 0, 1)), ("0.5", None, (0, 1, 0)),
])
def test_health_classes_each_balance_once(analytics, seed, on_hand, reorder_point, classes):
    seed.balance(seed.stock_item("A"), on_hand, reorder_point=reorder_point)
    seed.stock_item("NO-BALANCE")
    h = analytics.inventory_health()
    assert (h.total_skus, (h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus)) == (2, classes)


def test_health_values_stock_at_cost_else_price(analytics, seed):
    seed.balance(seed.stock_item("COST"), "3", reorder_point="1")
    seed.variant("COST", "9.99", "2.50")
    seed.balance(seed.stock_item("PRICE"), "2")
    seed.variant("PRICE", "4")
    seed.balance(seed.stock_item("NONE"), "50")
    seed.variant("IDLE", "1000")
    h = analytics.inventory_health()
    assert (h.total_skus, h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus, h.total_value) == (
        3, 2, 1, 0, 15.5)


def test_low_stock_items(analytics, seed):
    five = seed.stock_item("FIVE")
    seed.balance(five, "30", "25", reorder_point="50")
    ten = seed.stock_item("TEN")
    seed.balance(ten, "4", reorder_point="5", location_id=1)
    seed.balance(ten, "6", reorder_point="10", location_id=2)
    seed.balance(seed.stock_item("ELEVEN"), "11")
    seed.stock_item("EMPTY")
    seed.balance(seed.stock_item("SHORT"), "-6", "1")
    rows = analytics.low_stock_items()
    assert [(r.sku, r.on_hand, r.allocated, r.available, r.reorder_point, r.average_daily_sales,
             r.days_of_stock) for r in rows] == [
        ("SHORT", -6.0, 1.0, -7.0, None, None, None),
        ("EMPTY", 0.0, 0.0, 0.0, None, None, None),
        ("FIVE", 30.0, 25.0, 5.0, 50.0, None, None),
        ("TEN", 10.0, 0.0, 10.0, 10.0, None, None),
    ]
    assert [r.sku for r in analytics.low_stock_items(0)] == ["SHORT", "EMPTY"]
    assert [r.sku for r in analytics.low_stock_items(threshold=-5)] == ["SHORT"]
    assert [r.sku for r in analytics.low_stock_items(11)][-1] == "ELEVEN"


@pytest.mark.parametrize("bad", [float("nan"), float("inf"), float("-inf"), 1e300])
def test_low_stock_threshold_out_of_range(analytics, bad):
    with pytest.raises(ValueError) as info:
        analytics.low_stock_items(bad)
    assert str(info.value) == "Invalid threshold"


def test_movement_counts_the_inventory_areas_own_types(analytics, seed):
    a = seed.stock_item("A")
    for kind, qty in [("sale", "-3"), ("shipment", "-4"), ("receipt", "10"), ("adjustment_in", "5"),
                      ("adjustment", "-2"), ("adjustment_out", "-1"), ("return", "1"), ("transfer", "6")]:
        seed.movement(a, kind, qty, ago(days=2))
    seed.movement(a, "receipt", "500", ago(days=45))
    b = seed.stock_item("B")
    seed.movement(b, "return", "-2", ago(days=1))
    c = seed.stock_item("C")
    seed.movement(c, "return", "3", ago(days=1))
    seed.movement(c, "return", "-3", ago(days=1))
    rows = analytics.inventory_movement()
    assert [(m.sku, m.units_sold, m.units_received, m.units_returned, m.units_adjusted, m.net_change)
            for m in rows] == [("A", 7, 15, 1, 2, 12), ("B", 0, 0, -2, 0, -2)]


@pytest.mark.parametrize("quantities, net", [
    (["2.5", "2.5"], 5), (["2.5"], 3), (["-2.5"], -3), (["1.49"], 1), (["0.1", "0.2", "0.2"], 1),
    (["5.00"], 5),
])
def test_movement_sums_decimals_exactly_and_rounds(analytics, seed, quantities, net):
    a = seed.stock_item("A")
    for q in quantities:
        seed.movement(a, "receipt", q, ago(days=2))
    [m] = analytics.inventory_movement()
    assert (m.units_received, m.net_change) == (net, net)


def sell_sixty(seed, item, kind="sale"):
    for _ in range(6):
        seed.movement(item, kind, "-10", ago(days=5))


@pytest.mark.parametrize("stock, days, reorder", [(20, 10, 60.0), (26, 13, 60.0), (28, 14, None), (30, 15, None)])
def test_demand_forecast_stockout(analytics, seed, stock, days, reorder):
    item = seed.stock_item("D")
    seed.balance(item, str(stock))
    sell_sixty(seed, item)
    seed.movement(item, "sale", "-100", ago(days=40))
    [f] = analytics.demand_forecast()
    assert (f.sku, f.average_daily_demand, f.forecasted_demand, f.confidence, f.current_stock,
            f.days_until_stockout, f.recommended_reorder_qty, f.trend) == (
        "D", 2.0, 60.0, 0.7, float(stock), days, reorder, "rising")


def test_demand_forecast_sums_locations_apart_from_sales(analytics, seed):
    item = seed.stock_item("D")
    seed.balance(item, "15", "5", location_id=1)
    seed.balance(item, "10", "0", location_id=2)
    seed.balance(item, "7", "7", location_id=3)
    sell_sixty(seed, item)
    [f] = analytics.demand_forecast(days_ahead=10)
    assert (f.average_daily_demand, f.forecasted_demand, f.current_stock, f.days_until_stockout) == (
        2.0, 20.0, 20.0, 10)


def test_demand_forecast_counts_shipments_as_sales(analytics, seed):
    item = seed.stock_item("D")
    seed.balance(item, "20")
    sell_sixty(seed, item, "shipment")
    [f] = analytics.demand_forecast()
    assert (f.average_daily_demand, f.days_until_stockout) == (2.0, 10)


def test_demand_forecast_filters_and_quiet_items(analytics, seed):
    quiet = seed.stock_item("QUIET")
    seed.balance(quiet, "49")
    full = seed.stock_item("FULL")
    seed.balance(full, "50")
    seed.stock_item("BARE")
    rows = analytics.demand_forecast(days_ahead=0)
    assert sorted(f.sku for f in rows) == ["BARE", "QUIET"]
    assert {(f.average_daily_demand, f.forecasted_demand, f.days_until_stockout, f.recommended_reorder_qty,
             f.trend) for f in rows} == {(0.0, 0.0, None, None, "falling")}
    assert [f.sku for f in analytics.demand_forecast(["QUIET", "FULL", "NOWHERE"])] == ["QUIET"]
    assert len(analytics.demand_forecast([])) == 2


@pytest.mark.parametrize("old_orders", [0, 5])
def test_a_failing_items_statement_is_not_a_zero(analytics, raw, seed, old_orders):
    # Both roads to the item count: one pass over all lines, or the period's orders' lines.
    seed.item(seed.order("4.00", ago(days=2)), "A", 3, "1", "3")
    for _ in range(old_orders):
        seed.order("1.00", ago(days=100))
    assert analytics.sales_summary().items_sold == 3
    take_table_away(raw, "order_items")
    with pytest.raises(RuntimeError) as info:
        analytics.sales_summary()
    assert str(info.value).startswith("Failed to get sales summary: Database error: ")


@pytest.mark.parametrize("table, call, prefix", [
    ("orders", lambda a: a.customer_metrics(), "Failed to get customer metrics: "),
    ("customers", lambda a: a.customer_metrics(), "Failed to get customer metrics: "),
    ("orders", lambda a: a.fulfillment_metrics(), "Failed to get fulfillment metrics: "),
    ("orders", lambda a: a.return_metrics(), "Failed to get return metrics: "),
    ("returns", lambda a: a.return_metrics(), "Failed to get return metrics: "),
    ("inventory_balances", lambda a: a.inventory_health(), "Failed to get inventory health: "),
    ("inventory_items", lambda a: a.inventory_health(), "Failed to get inventory health: "),
    ("product_variants", lambda a: a.inventory_health(), "Failed to get inventory health: "),
    ("orders", lambda a: a.revenue_forecast(), "Failed to get revenue forecast: "),
])
def test_a_failing_statement_is_not_a_zero(analytics, raw, table, call, prefix):
    call(analytics)                  # the statements have been prepared once
    take_table_away(raw, table)
    with pytest.raises(RuntimeError) as info:
        call(analytics)
    assert str(info.value).startswith(prefix + "Database error: ")
    assert "no such table" in str(info.value)


def test_a_bad_stored_price_fails_the_stock_value(analytics, seed):
    seed.balance(seed.stock_item("A"), "3")
    seed.variant("A", "abc")
    with pytest.raises(RuntimeError) as info:
        analytics.inventory_health()
    assert str(info.value).startswith("Failed to get inventory health: ")


def test_threshold_is_read_as_the_decimal_it_shows(analytics, seed):
    seed.balance(seed.stock_item("POINT3"), "0.3")
    seed.balance(seed.stock_item("POINT31"), "0.31")
    assert [r.sku for r in analytics.low_stock_items(0.3)] == ["POINT3"]


def test_negative_stock_runs_out_at_once(analytics, seed):
    item = seed.stock_item("NEG")
    seed.balance(item, "-10")
    sell_sixty(seed, item)
    [f] = analytics.demand_forecast()
    assert (f.current_stock, f.days_until_stockout, f.recommended_reorder_qty) == (-10.0, -5, 60.0)


@pytest.mark.parametrize("sold, trend", [(30, "stable"), (15, "stable"), (31, "rising"), (14, "falling")])
def test_demand_trend(analytics, seed, sold, trend):
    item = seed.stock_item("T")
    seed.balance(item, "100")
    seed.movement(item, "sale", str(-sold), ago(days=3))
    [f] = analytics.demand_forecast()
    assert f.trend == trend


def test_item_with_two_balances_is_classified_twice(analytics, seed):
    item = seed.stock_item("TWO")
    seed.balance(item, "0", location_id=1)
    seed.balance(item, "50", location_id=2)
    h = analytics.inventory_health()
    assert (h.total_skus, h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus) == (1, 1, 0, 1)


@pytest.mark.parametrize("stock, days", [("100000000000", 2147483647), ("-100000000000", -2147483648)])
def test_days_until_stockout_saturate(analytics, seed, stock, days):
    item = seed.stock_item("HUGE")
    seed.balance(item, stock)
    seed.movement(item, "sale", "-30", ago(days=3))
    [f] = analytics.demand_forecast(days_ahead=4294967295)
    assert (f.days_until_stockout, f.forecasted_demand) == (days, 4294967295.0)
