"""Customer figures, order statuses, the fulfilment backlog and return
figures; and the reports that must fail rather than show a made-up zero."""
import datetime
import math

import pytest

import kestrune_embedded as k
from analytics_support import UTC, ago, midpoint, now


def test_empty_shop(analytics):
    m = analytics.customer_metrics()
    assert (m.total_customers, m.new_customers, m.returning_customers, m.average_lifetime_value,
            m.average_orders_per_customer) == (0, 0, 0, 0.0, 0.0)
    assert analytics.top_customers() == []
    b = analytics.order_status_breakdown()
    assert [b.pending, b.confirmed, b.processing, b.shipped, b.delivered, b.cancelled, b.refunded] == [0] * 7
    f = analytics.fulfillment_metrics()
    assert (f.avg_time_to_ship_hours, f.avg_time_to_deliver_hours, f.on_time_shipping_percent,
            f.on_time_delivery_percent, f.shipped_today, f.awaiting_shipment) == (None, None, None, None, 0, 0)
    r = analytics.return_metrics()
    assert (r.total_returns, r.return_rate_percent, r.total_refunded) == (0, 0.0, 0.0)


def test_customer_metrics(shop, analytics):
    old = shop.customer(created_at=ago(days=400))
    shop.customer(created_at=ago(days=5))  # new, never ordered
    shop.customer(created_at=ago(days=400), status="deleted")
    shop.order(old, "30.00", ago(days=100))
    shop.order(old, "70.00", ago(days=200), status="cancelled")
    m = analytics.customer_metrics()
    assert (m.total_customers, m.new_customers, m.returning_customers) == (3, 1, 1)
    assert (m.average_lifetime_value, m.average_orders_per_customer) == (30.0, 2.0)


def test_top_customers_rank_by_amount_and_list_customers_without_orders(shop, analytics):
    small = shop.customer(first="Small", last="Spender")
    big = shop.customer(first="Big", last="Spender")
    none = shop.customer(first="No", last="Orders")
    shop.order(small, "9.50", ago(days=3))
    shop.order(big, "100.00", ago(days=3))
    shop.order(big, "20.00", ago(days=4))
    shop.order(none, "500.00", ago(days=3), status="refunded")
    ranked = analytics.top_customers()
    assert [(c.customer_id, c.name, c.order_count, c.total_spent, c.average_order_value) for c in ranked] == [
        (big, "Big Spender", 2, 120.0, 60.0),
        (small, "Small Spender", 1, 9.5, 9.5),
        (none, "No Orders", 0, 0.0, 0.0),
    ]
    assert [c.customer_id for c in analytics.top_customers(limit=1)] == [big]
    assert analytics.top_customers(limit=0) == []


def test_order_status_breakdown_counts_exact_texts(shop, analytics):
    ada = shop.customer()
    at = ago(days=2)
    for status in ("pending", "pending", "partially_shipped", "Pending", "confirmed", "delivered", "refunded"):
        shop.order(ada, "1.00", at, status=status)
    shop.order(ada, "1.00", ago(days=90), status="pending")
    b = analytics.order_status_breakdown()
    assert [b.pending, b.confirmed, b.processing, b.shipped, b.delivered, b.cancelled, b.refunded] == [
        2, 1, 0, 0, 1, 0, 1]


def test_fulfillment_backlog_ignores_the_period(shop, analytics):
    t = now()
    today = datetime.datetime(t.year, t.month, t.day, tzinfo=UTC)
    ada = shop.customer()
    shop.order(ada, "1.00", ago(days=3), status="confirmed")
    shop.order(ada, "1.00", ago(days=3), status="confirmed")
    shop.order(ada, "1.00", ago(days=400), status="processing")
    shop.order(ada, "1.00", ago(days=3), status="shipped", updated_at=midpoint(today, t))
    shop.order(ada, "1.00", ago(days=3), status="shipped", updated_at=today - datetime.timedelta(hours=12))
    for period in (None, "today", "all"):
        f = analytics.fulfillment_metrics(period)
        assert (f.awaiting_shipment, f.shipped_today) == (3, 1)


def _orders_and_returns(shop, orders, returns, refunds=()):
    ada = shop.customer()
    ids = [shop.order(ada, "1.00", ago(days=5), status="cancelled" if n % 2 else "pending") for n in range(orders)]
    for n in range(returns):
        shop.a_return(ids[0] if ids else ada, ada, ago(days=4),
                      refund_amount=refunds[n] if n < len(refunds) else None, status="rejected" if n else "requested")


@pytest.mark.parametrize(
    "orders,returns,refunds,rate,refunded",
    [
        (40, 3, ("10.00", "2.50"), 7.5, 12.5),
        (3, 1, (), 100 / 3, 0.0),
        (0, 2, ("1.00",), 0.0, 1.0),
    ],
)
def test_return_metrics(shop, analytics, orders, returns, refunds, rate, refunded):
    _orders_and_returns(shop, orders, returns, refunds)
    r = analytics.return_metrics()
    assert r.total_returns == returns
    assert r.return_rate_percent == pytest.approx(rate, rel=1e-12)
    assert r.total_refunded == refunded


def test_a_third_is_not_rounded(shop, analytics):
    _orders_and_returns(shop, 3, 1)
    assert analytics.return_metrics().return_rate_percent != 33.33
    assert math.isclose(analytics.return_metrics().return_rate_percent, 33.3333333333, rel_tol=1e-11)


def test_fresh_order_and_customer_count_today(commerce, analytics, raw):
    """What the customers and orders areas write themselves is compared as
    RFC 3339 text by the reports."""
    customer = commerce.customers.create("fresh@example.com", "Fresh", "Buyer")
    commerce.orders.create(customer.id, [k.CreateOrderItemInput("F", "Fresh item", 2, 12.5)])
    stored = raw.execute("SELECT o.created_at, c.created_at FROM orders o JOIN customers c ON c.id = o.customer_id")
    for text in stored.fetchone():
        assert text.endswith("+00:00") and "T" in text
    assert analytics.customer_metrics("today").new_customers == 1
    s = analytics.sales_summary("today")
    assert (s.order_count, s.items_sold, s.total_revenue) == (1, 2, 25.0)
    assert analytics.order_status_breakdown("today").pending == 1


# A report whose statement cannot run fails with its prefix instead of
# reporting zero.
FAILING = [
    ("sales_summary", (), "order_items", "Failed to get sales summary: "),
    ("sales_summary", (), "orders", "Failed to get sales summary: "),
    ("revenue_by_period", (), "orders", "Failed to get revenue: "),
    ("top_products", (), "order_items", "Failed to get top products: "),
    ("customer_metrics", (), "customers", "Failed to get customer metrics: "),
    ("customer_metrics", (), "orders", "Failed to get customer metrics: "),
    ("top_customers", (), "customers", "Failed to get top customers: "),
    ("order_status_breakdown", (), "orders", "Failed to get order status breakdown: "),
    ("fulfillment_metrics", (), "orders", "Failed to get fulfillment metrics: "),
    ("return_metrics", (), "returns", "Failed to get return metrics: "),
    ("return_metrics", (), "orders", "Failed to get return metrics: "),
    ("inventory_health", (), "inventory_balances", "Failed to get inventory health: "),
    ("inventory_health", (), "product_variants", "Failed to get inventory health: "),
    ("low_stock_items", (), "inventory_balances", "Failed to get low stock items: "),
    ("inventory_movement", (), "inventory_transactions", "Failed to get inventory movement: "),
    ("demand_forecast", (), "inventory_transactions", "Failed to get demand forecast: "),
    ("revenue_forecast", (), "orders", "Failed to get revenue forecast: "),
]


@pytest.mark.parametrize("method,args,table,prefix", FAILING, ids=["%s-%s" % (f[0], f[2]) for f in FAILING])
def test_a_missing_table_fails_the_report(shop, analytics, raw, method, args, table, prefix):
    ada = shop.customer()
    shop.order(ada, "5.00", ago(days=2), items=[("A", 1, "5.00", "5.00")])
    shop.a_return(shop.order(ada, "1.00", ago(days=2)), ada, ago(days=1))
    raw.execute("ALTER TABLE %s RENAME TO %s_gone" % (table, table))
    with pytest.raises(RuntimeError) as failure:
        getattr(analytics, method)(*args)
    assert str(failure.value).startswith(prefix + "Database error: ")
    assert "no such table" in str(failure.value)


def test_a_stored_amount_that_is_no_number_fails_the_report(shop, analytics):
    shop.order(shop.customer(), "ten", ago(days=2))
    with pytest.raises(RuntimeError, match="^Failed to get sales summary: Database error: .*decimal"):
        analytics.sales_summary()
