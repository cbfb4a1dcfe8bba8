"""Fraud assessments scored from their signals, reviews, list filters and rules."""
import json
import math

import pytest
from analytics_fraud_mappings_support import RFC3339_UTC, UUID_TEXT, new_id, raises

import kestrune_embedded as ke
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)


def sig(kind="velocity_spike", score=0.5, details="d"):
    return ke.FraudSignalInput(kind, score, details)


@pytest.mark.parametrize("scores, risk, decision", [
    ([], 0.0, "accept"),
    ([0.8], 0.8, "review"),
    ([math.nextafter(0.8, 0)], math.nextafter(0.8, 0), "accept"),
    ([0.3, 0.95, 0.5], 0.95, "review"),
    ([-0.5, -2.0], 0.0, "accept"),
    ([3.5], 3.5, "review"),
    ([0.79, 0.2], 0.79, "accept"),
])
def test_scoring(fraud, raw, scores, risk, decision):
    oid = new_id()
    a = fraud.create_assessment(oid, [sig(score=s, details="n%d" % i) for i, s in enumerate(scores)])
    assert (a.order_id, a.risk_score, a.decision, a.reviewed_by, a.review_notes) == (oid, risk, decision, None, None)
    assert a.needs_review == (decision == "review")
    assert [(s.order_id, s.score, s.details) for s in a.signals] == [
        (oid, s, "n%d" % i) for i, s in enumerate(scores)]
    assert a.created_at == a.updated_at and RFC3339_UTC.match(a.created_at)
    row = raw.execute("SELECT risk_score, decision, signals FROM fraud_assessments WHERE order_id = ?",
                      (oid,)).fetchone()
    assert row[:2] == (risk, decision)
    stored = json.loads(row[2])
    assert [list(s) for s in stored] == [["order_id", "signal_type", "score", "details", "detected_at"]] * len(scores)
    assert [s["score"] for s in stored] == scores
    if scores:
        assert row[2].startswith('[{"order_id":"%s","signal_type":"velocity_spike","score":' % oid)
        assert {s["detected_at"] for s in stored} == {stored[0]["detected_at"]}
        assert stored[0]["detected_at"].endswith("Z")
    else:
        assert row[2] == "[]"


def test_duplicate_assessment(fraud):
    oid = new_id()
    fraud.create_assessment(oid, [sig(score=0.9)])
    raises(RuntimeError,
           "Failed to create fraud assessment: Conflict: UNIQUE constraint failed: fraud_assessments.order_id",
           fraud.create_assessment, oid, [])
    assert fraud.get_assessment(oid).risk_score == 0.9


def test_signal_types_parse_before_the_order_id(fraud, raw):
    raises(ValueError, "Invalid fraud signal type: nope", fraud.create_assessment, "bad-id",
           [sig("proxy_vpn"), sig("nope"), sig("also bad")])
    raises(ValueError, "Invalid fraud signal type:  proxy_vpn", fraud.create_assessment, new_id(),
           [sig(" proxy_vpn")])
    with pytest.raises(ValueError) as info:
        fraud.create_assessment("bad-id", (sig("PROXY_VPN"),))
    assert str(info.value).startswith("Invalid order_id UUID: ")
    assert raw.execute("SELECT COUNT(*) FROM fraud_assessments").fetchone() == (0,)
    a = fraud.create_assessment(new_id(), (sig("PROXY_VPN"),))
    assert a.signals[0].signal_type == "proxy_vpn"


@pytest.mark.parametrize("score", [float("nan"), float("inf")])
def test_non_finite_score_stores_nothing(fraud, raw, score):
    oid = new_id()
    with pytest.raises(RuntimeError) as info:
        fraud.create_assessment(oid, [sig(score=0.2), sig(score=score)])
    assert str(info.value).startswith("Failed to create fraud assessment: ")
    assert raw.execute("SELECT COUNT(*) FROM fraud_assessments").fetchone() == (0,)


def test_review(fraud):
    oid = new_id()
    before = fraud.create_assessment(oid, [sig(score=0.85)])
    a = fraud.review_assessment(oid, "review", "", "looked")
    assert (a.decision, a.reviewed_by, a.review_notes, a.needs_review, a.risk_score) == (
        "review", "", "looked", False, 0.85)
    a = fraud.review_assessment(oid, "REJECT", "kim")
    assert (a.decision, a.reviewed_by, a.review_notes) == ("reject", "kim", None)
    assert a.created_at == before.created_at and a.updated_at > before.created_at
    assert [(s.signal_type, s.score) for s in a.signals] == [("velocity_spike", 0.85)]
    raises(ValueError, "Invalid fraud decision: maybe", fraud.review_assessment, oid, "maybe", "kim")
    raises(RuntimeError, "Failed to review fraud assessment: Record not found",
           fraud.review_assessment, new_id(), "accept", "kim")


def test_list_filters(fraud):
    low, high, exact, reviewed = (new_id() for _ in range(4))
    fraud.create_assessment(low, [sig(score=0.1)])
    fraud.create_assessment(high, [sig(score=0.9)])
    fraud.create_assessment(exact, [sig(score=0.8)])
    fraud.create_assessment(reviewed, [sig(score=0.95)])
    fraud.review_assessment(reviewed, "reject", "kim")

    def ids(**kw):
        return sorted(a.order_id for a in fraud.list_assessments(**kw))

    assert ids() == sorted([low, high, exact, reviewed])
    assert ids(min_risk_score=0.8) == sorted([high, exact, reviewed])
    assert ids(decision="REVIEW", unreviewed_only=True) == sorted([high, exact])
    assert ids(unreviewed_only=False) == ids()
    assert ids(decision="reject") == [reviewed]
    assert ids(min_risk_score=float("nan")) == []
    assert ids(limit=0) == [] and len(ids(limit=2)) == 2 and len(ids(offset=3)) == 1
    raises(ValueError, "Invalid fraud decision: maybe", fraud.list_assessments, "maybe")
    with pytest.raises(TypeError):
        fraud.list_assessments(unreviewed_only=1)
    with pytest.raises(OverflowError):
        fraud.list_assessments(limit=-1)


def test_list_is_newest_first(fraud, raw):
    ids = [new_id() for _ in range(3)]
    for n, oid in enumerate(ids):
        fraud.create_assessment(oid, [])
        raw.execute("UPDATE fraud_assessments SET created_at = ? WHERE order_id = ?",
                    ("2025-01-0%dT10:00:00+00:00" % (n + 1), oid))
    assert [a.order_id for a in fraud.list_assessments()] == ids[::-1]


def test_get_assessment(fraud):
    assert fraud.get_assessment(new_id()) is None
    with pytest.raises(ValueError) as info:
        fraud.get_assessment("not-a-uuid")
    assert str(info.value).startswith("Invalid order_id UUID: ")
    assert fraud.is_supported() is True


def test_rules(fraud, raw):
    r = fraud.create_rule("big", "Geo_Ip_Anomaly", 2.5, "Review")
    assert (r.name, r.description, r.signal_type, r.threshold, r.action, r.enabled) == (
        "big", None, "geo_ip_anomaly", 2.5, "review", True)
    assert UUID_TEXT.match(r.id) and r.created_at == r.updated_at
    assert raw.execute("SELECT signal_type, action, enabled, threshold FROM fraud_rules WHERE id = ?",
                       (r.id,)).fetchone() == ("geo_ip_anomaly", "review", 1, 2.5)
    other = fraud.create_rule("", "proxy_vpn", -1.0, "reject", "why")
    assert (other.name, other.description, other.threshold) == ("", "why", -1.0)
    assert sorted(x.id for x in fraud.get_active_rules()) == sorted([r.id, other.id])

    u = fraud.update_rule(other.id, description=None, enabled=False)
    assert (u.description, u.enabled, u.name, u.threshold) == ("why", False, "", -1.0)
    assert u.updated_at >= u.created_at == other.created_at
    assert [x.id for x in fraud.get_active_rules()] == [r.id]
    assert [x.id for x in fraud.list_rules(enabled=False)] == [other.id]
    assert [x.id for x in fraud.list_rules(signal_type="PROXY_VPN", action="reject", enabled=False)] == [other.id]
    assert fraud.list_rules(signal_type="proxy_vpn", enabled=True) == []
    assert fraud.list_rules(limit=0) == []

    raises(ValueError, "Invalid fraud decision: block", fraud.create_rule, "x", "proxy_vpn", 0.5, "block")
    raises(ValueError, "Invalid fraud signal type: nope", fraud.create_rule, "x", "nope", 0.5, "block")
    with pytest.raises(ValueError) as info:
        fraud.get_rule("123")
    assert str(info.value).startswith("Invalid fraud_rule UUID: ")
    missing = new_id()
    assert fraud.get_rule(missing) is None
    raises(RuntimeError, "Failed to update fraud rule: Record not found", fraud.update_rule, missing, name="n")
    raises(RuntimeError,
           "Failed to create fraud rule: Validation error: NOT NULL constraint failed: fraud_rules.threshold",
           fraud.create_rule, "nan", "proxy_vpn", float("nan"), "review")
    with pytest.raises(TypeError):
        fraud.list_rules(enabled=0)
    assert fraud.delete_rule(other.id) is None and fraud.delete_rule(other.id) is None
    assert fraud.get_rule(other.id) is None


def test_stored_upper_case_texts(fraud, raw):
    r = fraud.create_rule("r", "proxy_vpn", 0.5, "review")
    raw.execute("UPDATE fraud_rules SET signal_type = 'PROXY_VPN', action = 'REJECT' WHERE id = ?", (r.id,))
    got = fraud.get_rule(r.id)
    assert (got.signal_type, got.action) == ("proxy_vpn", "reject")
    assert fraud.list_rules(action="reject") == []
    oid = new_id()
    fraud.create_assessment(oid, [])
    raw.execute("UPDATE fraud_assessments SET decision = 'REVIEW', signals = 'not json' WHERE order_id = ?",
                (oid,))
    with pytest.raises(RuntimeError) as info:
        fraud.get_assessment(oid)
    assert str(info.value).startswith(
        "Failed to get fraud assessment: Database error: ")
    assert "Invalid JSON for fraud_assessment.signals: 'not json...' - " in str(info.value)
