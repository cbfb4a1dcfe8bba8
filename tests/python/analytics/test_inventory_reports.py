"""Stock reports: health classes and value, low stock, movement and the
demand forecast, over items, balances and transactions written directly."""
import pytest

from analytics_support import ago


def test_empty_inventory(analytics):
    h = analytics.inventory_health()
    assert (h.total_skus, h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus, h.total_value) == (0, 0, 0, 0, 0.0)
    assert analytics.low_stock_items() == []
    assert analytics.inventory_movement() == []
    assert analytics.demand_forecast() == []


@pytest.mark.parametrize(
    "on_hand,reorder_point,klass",
    [
        ("10", None, "low"),
        ("11", None, "in"),
        ("11.00", "11.5", "low"),
        ("100", "20", "in"),
        ("0", "0", "out"),
        ("0", "-1", "out"),  # out of stock first: never also in stock
        ("-3", None, "out"),
        ("9.5", None, "low"),
    ],
)
def test_each_balance_falls_in_one_class(shop, analytics, on_hand, reorder_point, klass):
    shop.item("A")
    shop.balance("A", on_hand, reorder_point=reorder_point)
    h = analytics.inventory_health()
    assert (h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus) == (
        klass == "in", klass == "low", klass == "out")


def test_health_counts_items_and_values_stock(shop, analytics):
    shop.item("A")
    shop.balance("A", "3", location=1)
    shop.balance("A", "2.5", location=2)
    shop.variant("A", price="10.00", cost="4.00")
    shop.item("B")
    shop.balance("B", "2")
    shop.variant("B", price="7.00")
    shop.item("C")  # no balance
    shop.item("D")
    shop.balance("D", "5")  # no variant
    h = analytics.inventory_health()
    assert h.total_skus == 4
    assert (h.in_stock_skus, h.low_stock_skus, h.out_of_stock_skus) == (0, 4, 0)
    assert h.total_value == 5.5 * 4 + 2 * 7


def test_low_stock_items_by_available_quantity(shop, analytics):
    shop.item("PLENTY")
    shop.balance("PLENTY", "30", allocated="25")  # 5 available
    shop.item("NONE")  # no balance: 0 available
    shop.item("NEG")
    shop.balance("NEG", "1", allocated="4")
    shop.item("MANY")
    shop.balance("MANY", "11")
    items = analytics.low_stock_items()
    assert [(i.sku, i.on_hand, i.allocated, i.available) for i in items] == [
        ("NEG", 1.0, 4.0, -3.0), ("NONE", 0.0, 0.0, 0.0), ("PLENTY", 30.0, 25.0, 5.0)]
    assert {(i.average_daily_sales, i.days_of_stock) for i in items} == {(None, None)}
    assert [i.sku for i in analytics.low_stock_items(0)] == ["NEG", "NONE"]
    assert [i.sku for i in analytics.low_stock_items(-3)] == ["NEG"]
    assert [i.sku for i in analytics.low_stock_items(11.0)][-1] == "MANY"


def test_reorder_point_is_the_largest_by_value(shop, analytics):
    shop.item("A")
    shop.balance("A", "1", reorder_point="5", location=1)
    shop.balance("A", "1", reorder_point="10", location=2)
    shop.balance("A", "1", location=3)
    [item] = analytics.low_stock_items()
    assert (item.on_hand, item.reorder_point) == (3.0, 10.0)


@pytest.mark.parametrize("threshold", [float("nan"), float("inf"), float("-inf")])
def test_threshold_must_be_a_number(analytics, threshold):
    with pytest.raises(ValueError, match="^Invalid threshold$"):
        analytics.low_stock_items(threshold)


def test_movement_counts_each_kind(shop, analytics):
    shop.item("A")
    at = ago(days=3)
    for kind, quantity in [("sale", "-2"), ("shipment", "-3"), ("adjustment_in", "5"), ("receipt", "10"),
                           ("adjustment", "-1"), ("adjustment_out", "-2"), ("return", "1"), ("transfer", "4")]:
        shop.movement("A", kind, quantity, at)
    shop.movement("A", "receipt", "100", ago(days=60))
    [m] = analytics.inventory_movement()
    assert (m.sku, m.units_sold, m.units_received, m.units_returned, m.units_adjusted, m.net_change) == (
        "A", 5, 15, 1, 2, 12)


def test_movement_keeps_negative_totals_whole(shop, analytics):
    shop.item("A")
    shop.movement("A", "return", "-2", ago(days=3))
    [m] = analytics.inventory_movement()
    assert (m.units_returned, m.net_change) == (-2, -2)


def test_movement_sums_decimal_quantities_exactly_and_rounds_half_away(shop, analytics):
    shop.item("A")
    shop.movement("A", "sale", "-1.25", ago(days=3))
    shop.movement("A", "sale", "-1.25", ago(days=3))
    shop.movement("A", "receipt", "0.10", ago(days=3))
    shop.movement("A", "receipt", "0.20", ago(days=3))
    [m] = analytics.inventory_movement()
    assert (m.units_sold, m.units_received, m.net_change) == (3, 0, -2)


def test_movement_leaves_out_items_that_cancel_out_and_keeps_the_largest_fifty(shop, analytics):
    shop.item("ZERO")
    shop.movement("ZERO", "return", "3", ago(days=3))
    shop.movement("ZERO", "return", "-3", ago(days=3))
    for n in range(55):
        sku = "S%02d" % n
        shop.item(sku)
        shop.movement(sku, "receipt", str(n + 1), ago(days=3))
    listed = analytics.inventory_movement()
    assert len(listed) == 50
    assert [m.sku for m in listed[:2]] == ["S54", "S53"]
    assert "ZERO" not in {m.sku for m in listed}


@pytest.mark.parametrize(
    "stock,days,reorder",
    [("20", 10, 60.0), ("26", 13, 60.0), ("28", 14, None), ("30", 15, None), ("-4", -2, 60.0)],
)
def test_demand_forecast_at_sixty_sales(shop, analytics, stock, days, reorder):
    shop.item("A")
    shop.balance("A", stock)
    for _ in range(6):
        shop.movement("A", "sale", "-10", ago(days=10))
    shop.movement("A", "sale", "-500", ago(days=45))
    [f] = analytics.demand_forecast()
    assert (f.average_daily_demand, f.forecasted_demand, f.confidence, f.current_stock) == (2.0, 60.0, 0.7,
                                                                                             float(stock))
    assert (f.days_until_stockout, f.recommended_reorder_qty, f.trend) == (days, reorder, "rising")


def test_locations_do_not_multiply_sales(shop, analytics):
    shop.item("A")
    shop.balance("A", "12", allocated="2", location=1)
    shop.balance("A", "10", location=2)
    shop.movement("A", "shipment", "-60", ago(days=5))
    [f] = analytics.demand_forecast(days_ahead=7)
    assert (f.average_daily_demand, f.forecasted_demand, f.current_stock, f.days_until_stockout) == (
        2.0, 14.0, 20.0, 10)


@pytest.mark.parametrize("sold,trend", [("30", "stable"), ("15", "stable"), ("30.003", "rising"),
                                        ("14.997", "falling"), ("0", "falling")])
def test_demand_trend(shop, analytics, sold, trend):
    shop.item("A")
    shop.movement("A", "sale", "-" + sold, ago(days=5))
    [f] = analytics.demand_forecast()
    assert f.trend == trend


def test_demand_forecast_filters(shop, analytics):
    shop.item("FULL")
    shop.balance("FULL", "50")
    shop.item("LOW")
    shop.balance("LOW", "49")
    shop.item("SOLD")
    shop.balance("SOLD", "500")
    shop.movement("SOLD", "sale", "-3", ago(days=2))
    assert [f.sku for f in analytics.demand_forecast()] == ["SOLD", "LOW"]
    assert [f.sku for f in analytics.demand_forecast([])] == ["SOLD", "LOW"]
    assert [f.sku for f in analytics.demand_forecast(["FULL", "LOW", "NOPE"])] == ["LOW"]
    assert {f.forecasted_demand for f in analytics.demand_forecast(days_ahead=0)} == {0.0}
    with pytest.raises(OverflowError):
        analytics.demand_forecast(days_ahead=-1)
    with pytest.raises(TypeError):
        analytics.demand_forecast("LOW")


def test_more_skus_than_the_database_binds_is_its_error(shop, analytics):
    shop.item("A")
    with pytest.raises(RuntimeError, match="^Failed to get demand forecast: Database error: .*too many SQL variables"):
        analytics.demand_forecast(["S%d" % n for n in range(250001)])
