"""Names, signatures and documentation the classes publish, keyword calls,
and the figures of rows that the engine itself wrote."""
import pytest
from analytics_fraud_mappings_support import ago, new_id

import kestrune_embedded as ke
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS


@pytest.mark.parametrize("attr, cls, doc", [
    ("analytics", "Analytics", "Get the analytics API."),
    ("fraud", "Fraud", "Get the fraud API."),
    ("integration_mappings", "IntegrationMappings", "Get the integration mappings API."),
    ("integration_field_mappings", "IntegrationFieldMappings", "Get the integration field mappings API."),
])
def test_commerce_attributes(commerce, attr, cls, doc):
    assert type(getattr(commerce, attr)).__name__ == cls
    assert getattr(commerce, attr) is not getattr(commerce, attr)
    assert getattr(type(commerce), attr).__doc__ == doc


@pytest.mark.parametrize("cls, method, signature, doc", [
    ("Analytics", "sales_summary", METHODS["Analytics"]["sales_summary"], "Get sales summary."),
    ("Analytics", "revenue_by_period", METHODS["Analytics"]["revenue_by_period"], "Get revenue by period."),
    ("Analytics", "inventory_health", METHODS["Analytics"]["inventory_health"], "Get inventory health summary."),
    ("Analytics", "low_stock_items", METHODS["Analytics"]["low_stock_items"], "Get low stock items."),
    ("Analytics", "demand_forecast", METHODS["Analytics"]["demand_forecast"], "Get demand forecast."),
    ("Analytics", "revenue_forecast", METHODS["Analytics"]["revenue_forecast"], "Get revenue forecast."),
    ("Fraud", "review_assessment", METHODS["Fraud"]["review_assessment"],
     "Record a manual review decision on an assessment."),
    ("Fraud", "update_rule", METHODS["Fraud"]["update_rule"],
     "Update a fraud rule. Only the provided fields change."),
    ("IntegrationMappings", "bulk_upsert", METHODS["IntegrationMappings"]["bulk_upsert"],
     "Bulk upsert mappings; returns the number of rows affected as a string."),
    ("IntegrationMappings", "resolve", METHODS["IntegrationMappings"]["resolve"],
     "Resolve the internal value for an external value."),
    ("IntegrationFieldMappings", "distinct_groups", METHODS["IntegrationFieldMappings"]["distinct_groups"],
     "Distinct mapping groups for an integration account."),
    ("IntegrationFieldMappings", "create",
     METHODS["IntegrationFieldMappings"]["create"],
     "Create a field mapping.\n\n`transform` is one of none, uppercase, lowercase, trim (defaults to none)."),
])
def test_method_signatures_and_docs(cls, method, signature, doc):
    fn = getattr(getattr(ke, cls), method)
    assert fn.__text_signature__ == signature
    assert fn.__doc__.split("\n--\n\n")[-1] == doc


@pytest.mark.parametrize("cls, doc", [
    ("Analytics", "Business intelligence and forecasting operations."),
    ("SalesSummary", "Sales summary metrics."),
    ("RevenueForecast", "Revenue forecast."),
    ("DemandForecast", "Demand forecast for a SKU."),
    ("FraudAssessment", "A fraud risk assessment for an order."),
    ("IntegrationMapping", "A single external -> internal value mapping for an integration."),
    ("IntegrationFieldMappings", "Integration field-mapping operations. Enums cross as snake_case strings,\n"
                                 "timestamps as RFC3339 strings."),
])
def test_class_docs(cls, doc):
    assert getattr(ke, cls).__doc__ == doc


def test_keyword_calls(commerce):
    oid = new_id()
    a = commerce.fraud.create_assessment(order_id=oid, signals=[
        ke.FraudSignalInput(signal_type="proxy_vpn", score=1, details="")])
    assert a.risk_score == 1.0 and a.decision == "review"
    r = commerce.fraud.review_assessment(order_id=oid, decision="accept", reviewer="kim", notes="ok")
    assert (r.decision, r.review_notes) == ("accept", "ok")
    commerce.integration_mappings.create(integration="i", mapping_group="g", field_name="f",
                                         external_value="e", internal_value="v")
    assert commerce.integration_mappings.resolve(integration="i", mapping_group="g", field_name="f",
                                                 external_value="e") == "v"
    assert commerce.analytics.top_products(period="all", limit=100000) == []
    assert commerce.analytics.demand_forecast(skus=("A",), days_ahead=3) == []


def test_engine_written_order_and_customer_count_today(commerce, safe_clock):
    c = commerce.customers.create("today@example.com", "Tia", "Day")
    commerce.orders.create(c.id, [ke.CreateOrderItemInput("T1", "Item T1", 2, 12.5)])
    a = commerce.analytics
    s = a.sales_summary("today")
    assert (s.order_count, s.items_sold, s.unique_customers) == (1, 2, 1)
    assert a.customer_metrics("today").new_customers == 1
    assert a.order_status_breakdown("today").pending + a.order_status_breakdown("today").confirmed == 1
    assert [p.sku for p in a.top_products("today")] == ["T1"]


def test_stored_sqlite_timestamps_come_back_in_rfc3339(commerce, raw):
    m = commerce.integration_mappings.create("i", "g", "f", "e", "v")
    raw.execute("UPDATE integration_mappings SET created_at = '2024-01-02 03:04:05' WHERE id = ?", (m.id,))
    assert commerce.integration_mappings.get(m.id).created_at == "2024-01-02T03:04:05+00:00"
    f = commerce.integration_field_mappings.create("a", "g", "s", "d")
    raw.execute("UPDATE integration_field_mappings SET updated_at = '2024-01-02 03:04:05.250' WHERE id = ?",
                (f.id,))
    assert commerce.integration_field_mappings.get(f.id).updated_at == "2024-01-02T03:04:05.250+00:00"


def test_pages_are_capped_at_a_thousand(commerce, raw):
    raw.executemany("INSERT INTO integration_mappings (id, integration, mapping_group, field_name, external_value,"
                    " internal_value) VALUES (?, 'i', 'g', 'f', ?, 'v')",
                    [(new_id(), "%04d" % n) for n in range(1001)])
    raw.executemany("INSERT INTO fraud_assessments (order_id) VALUES (?)", [(new_id(),) for _ in range(1001)])
    m = commerce.integration_mappings
    assert len(m.list()) == 500 and len(m.list(limit=5000)) == 1000
    assert m.list(offset=1000)[0].external_value == "1000" and len(m.list(offset=600)) == 401
    assert len(commerce.fraud.list_assessments()) == 500
    assert len(commerce.fraud.list_assessments(limit=5000)) == 1000


def test_engine_written_return_counts_today(commerce, raw, safe_clock):
    c = commerce.customers.create("ret@example.com", "Rae", "Turn")
    order = commerce.orders.create(c.id, [ke.CreateOrderItemInput("R1", "Item R1", 2, 10.0)])
    commerce.orders.ship(order.id)
    line = commerce.orders.get(order.id).items[0]
    commerce.returns.create(order.id, "defective", [ke.CreateReturnItemInput(line.id, 1)])
    r = commerce.analytics.return_metrics("today")
    assert (r.total_returns, r.return_rate_percent) == (1, 100.0)
    assert commerce.analytics.fulfillment_metrics().shipped_today == 1
