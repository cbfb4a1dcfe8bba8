"""Rows written by other programs: how the readers take them, and the exact
texts of the failures when they cannot."""
import pytest
from analytics_fraud_mappings_support import ago, new_id, raises

import kestrune_embedded as ke
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)

OID = "8e5c5b7e-3c1a-4b7e-9a53-0d6c2f1e4a10"
SIGNAL = ('"order_id":"%s","signal_type":"proxy_vpn","score":%s,"details":"d",'
          '"detected_at":"2024-01-02T03:04:05Z"')


def put_assessment(raw, signals, decision="accept"):
    raw.execute("INSERT INTO fraud_assessments (order_id, risk_score, signals, decision, created_at, updated_at)"
                " VALUES (?, 0.5, ?, ?, '2024-01-02T03:04:05+00:00', '2024-01-02 03:04:05')",
                (OID, signals, decision))


@pytest.mark.parametrize("signals, scores", [
    ("[{%s}]" % (SIGNAL % (OID, "1")), [1.0]),
    (' [ { "x" : [1, {"y": null}], %s } ] ' % (SIGNAL % (OID, "0.25")), [0.25]),
    ('[{"details":"d","score":-3e-1,"signal_type":"proxy_vpn","detected_at":"2024-01-02T03:04:05.5+00:00",'
     '"order_id":"%s"}]' % OID, [-0.3]),
])
def test_signals_json_readable_forms(fraud, raw, signals, scores):
    put_assessment(raw, signals)
    a = fraud.get_assessment(OID)
    assert [s.score for s in a.signals] == scores
    assert a.updated_at == "2024-01-02T03:04:05+00:00"


@pytest.mark.parametrize("signals", [
    "[{%s}]" % (SIGNAL % (OID, "null")),
    "[{%s}]" % (SIGNAL % (OID, "1")).replace("proxy_vpn", "PROXY_VPN"),
    "[{%s}]" % (SIGNAL % (OID, "1")).replace('"details":"d"', '"details":null'),
    "[{%s}]" % (SIGNAL % (OID, "1")).replace(',"details":"d"', ""),
    "[{%s,\"score\":2}]" % (SIGNAL % (OID, "1")),
    "[{%s}] x" % (SIGNAL % (OID, "1")),
    "[{%s}]" % (SIGNAL % (OID, "1")).replace("2024-01-02T03:04:05Z", "yesterday"),
])
def test_signals_json_unreadable_forms(fraud, raw, signals):
    put_assessment(raw, signals)
    with pytest.raises(RuntimeError) as info:
        fraud.get_assessment(OID)
    text = str(info.value)
    head = signals.encode()[:50].decode("utf-8", "ignore")
    assert text.startswith("Failed to get fraud assessment: Database error: ")
    assert "Invalid JSON for fraud_assessment.signals: '" + head + "...' - " in text


def test_signals_json_cut_at_a_character_boundary(fraud, raw):
    signals = "[" + "é" * 30
    put_assessment(raw, signals)
    with pytest.raises(RuntimeError) as info:
        fraud.get_assessment(OID)
    assert "Invalid JSON for fraud_assessment.signals: '[" + "é" * 24 + "...' - " in str(info.value)


def test_bad_enumeration_texts(fraud, raw, field_mappings):
    put_assessment(raw, "[]", decision="maybe")
    raises(RuntimeError, "Failed to get fraud assessment: Database error: Conversion error from type Text at index: 0, "
           "Invalid kestrune_core::models::fraud::FraudDecision for fraud_assessment.decision: 'maybe' - "
           "Matching variant not found", fraud.get_assessment, OID)
    m = field_mappings.create("a", "g", "s", "d")
    raw.execute("UPDATE integration_field_mappings SET transform = 'shout' WHERE id = ?", (m.id,))
    with pytest.raises(RuntimeError) as info:
        field_mappings.list()
    assert str(info.value).startswith("Failed to list integration field mappings: Database error: ")
    assert ("Invalid kestrune_core::models::integration_field_mapping::FieldTransform for ifm.transform: "
            "'shout' - Matching variant not found") in str(info.value)


def test_rule_enabled_flag_as_stored(fraud, raw):
    r = fraud.create_rule("r", "proxy_vpn", 0.5, "review")
    raw.execute("UPDATE fraud_rules SET enabled = 2 WHERE id = ?", (r.id,))
    assert fraud.get_rule(r.id).enabled is True
    assert fraud.get_active_rules() == []
    u = fraud.update_rule(r.id, threshold=0.25, name="n")
    assert (u.enabled, u.threshold, u.name) == (True, 0.25, "n")
    raises(RuntimeError,
           "Failed to update fraud rule: Validation error: NOT NULL constraint failed: fraud_rules.threshold",
           fraud.update_rule, r.id, threshold=float("nan"))
    assert fraud.get_rule(r.id).threshold == 0.25


def test_bad_mapping_row_texts(mappings, raw):
    m = mappings.create("i", "g", "f", "e", "v")
    raw.execute("UPDATE integration_mappings SET created_at = 'soon' WHERE id = ?", (m.id,))
    with pytest.raises(RuntimeError) as info:
        mappings.list()
    assert str(info.value).startswith("Failed to list integration mappings: Database error: ")
    assert "Invalid datetime for integration_mapping.created_at: 'soon' - expected RFC3339 or SQLite datetime" in str(
        info.value)
    assert mappings.resolve("i", "g", "f", "e") == "v"


@pytest.mark.parametrize("stored, shown", [
    ("2024-03-05 14:25:00Z", "2024-03-05T14:25:00+00:00"),
    ("2024-03-05T14:25:00-01:00", "2024-03-05T15:25:00+00:00"),
    ("2024-03-05T14:25:00.120+00:00", "2024-03-05T14:25:00.120+00:00"),
    ("2024-03-05 14:25:00", "2000-01-01T00:00:00+00:00"),
])
def test_bucket_start_readings(analytics, seed, stored, shown):
    seed.order("1.00", stored)
    [r] = analytics.revenue_by_period("all", "year")
    assert r.period_start == shown


@pytest.mark.parametrize("stored", [
    "{6F9619FF-8B86-4011-B42D-00C04FC964FF}", "6f9619ff8b864011b42d00c04fc964ff",
    "urn:uuid:6f9619ff-8b86-4011-b42d-00c04fc964ff",
])
def test_product_id_forms(analytics, seed, stored):
    seed.item(seed.order("1.00", ago(days=2)), "P", 1, "1", "1", product_id=stored)
    assert analytics.top_products()[0].product_id == "6f9619ff-8b86-4011-b42d-00c04fc964ff"
    assert analytics.product_performance()[0].product_id == "6f9619ff-8b86-4011-b42d-00c04fc964ff"


def test_too_many_skus_is_the_databases_error(analytics):
    with pytest.raises(RuntimeError) as info:
        analytics.demand_forecast(["S%d" % n for n in range(300000)])
    assert str(info.value).startswith("Failed to get demand forecast: Database error: ")


def test_records_have_no_constructor_and_read_only_fields(mappings):
    for name in ["SalesSummary", "TopProduct", "FraudAssessment", "IntegrationMapping", "IntegrationFieldMapping"]:
        with pytest.raises(TypeError):
            getattr(ke, name)()
    m = mappings.create("i", "g", "f", "e", "v")
    with pytest.raises(AttributeError):
        m.internal_value = "w"


def test_signals_of_a_generator_are_refused(fraud):
    with pytest.raises(TypeError) as info:
        fraud.create_assessment(new_id(), (ke.FraudSignalInput("proxy_vpn", 1, "") for _ in range(1)))
    assert "'generator' object is not an instance of 'Sequence'" in str(info.value)
    with pytest.raises(TypeError) as info:
        fraud.create_assessment(new_id(), [ke.FraudSignalInput("proxy_vpn", 1, ""), 3])
    assert "'int' object is not an instance of 'FraudSignalInput'" in str(info.value)
