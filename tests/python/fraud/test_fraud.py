"""Fraud assessments scored from their signals, manual reviews, the
assessment filters and the stored rules."""
import math
import pytest

import kestrune_embedded as k
from file_shop import new_id


@pytest.fixture
def fraud(commerce):
    return commerce.fraud


def signal(score, kind="velocity_spike", details="seen"):
    return k.FraudSignalInput(kind, score, details)


BELOW = math.nextafter(0.8, 0.0)


@pytest.mark.parametrize(
    "scores,risk,decision",
    [
        ([], 0.0, "accept"),
        ([0.8], 0.8, "review"),
        ([BELOW], BELOW, "accept"),
        ([0.3, 0.95, 0.5], 0.95, "review"),
        ([-0.5, -1.0], 0.0, "accept"),
        ([3.5], 3.5, "review"),
        ([0.2, 1], 1.0, "review"),
    ],
)
def test_risk_and_decision_come_from_the_highest_score(fraud, scores, risk, decision):
    order_id = new_id()
    a = fraud.create_assessment(order_id, [signal(s) for s in scores])
    assert (a.risk_score, a.decision, a.needs_review) == (risk, decision, decision == "review")
    assert [s.score for s in a.signals] == [float(s) for s in scores]
    assert {s.order_id for s in a.signals} <= {order_id}
    assert {s.detected_at for s in a.signals} <= {a.created_at}
    assert a.created_at == a.updated_at
    assert (a.reviewed_by, a.review_notes) == (None, None)
    again = fraud.get_assessment(order_id)
    assert (again.risk_score, again.decision, [s.score for s in again.signals]) == (
        risk, decision, [s.score for s in a.signals])


def test_signals_come_back_in_order_with_their_type_and_details(fraud, raw):
    order_id = new_id()
    fraud.create_assessment(order_id, (signal(0.1, "VELOCITY_SPIKE", "x"), signal(0.2, "proxy_vpn", 'q"uote')))
    a = fraud.get_assessment(order_id)
    assert [(s.signal_type, s.details) for s in a.signals] == [("velocity_spike", "x"), ("proxy_vpn", 'q"uote')]
    stored = raw.execute("SELECT signals FROM fraud_assessments").fetchone()[0]
    assert stored.startswith('[{"order_id":"%s","signal_type":"velocity_spike","score":0.1,' % order_id)


def test_a_second_assessment_of_an_order_is_refused(fraud):
    order_id = new_id()
    fraud.create_assessment(order_id, [signal(0.9)])
    with pytest.raises(RuntimeError) as failure:
        fraud.create_assessment(order_id, [])
    assert str(failure.value) == (
        "Failed to create fraud assessment: Conflict: UNIQUE constraint failed: fraud_assessments.order_id")
    assert fraud.get_assessment(order_id).risk_score == 0.9


@pytest.mark.parametrize("bad", [float("nan"), float("inf")])
def test_a_score_that_is_no_number_stores_nothing(fraud, bad):
    order_id = new_id()
    with pytest.raises(RuntimeError, match="^Failed to create fraud assessment: "):
        fraud.create_assessment(order_id, [signal(0.1), signal(bad)])
    assert fraud.get_assessment(order_id) is None


def test_values_are_parsed_signal_types_first(fraud):
    with pytest.raises(ValueError, match="^Invalid fraud signal type: nope$"):
        fraud.create_assessment("not-a-uuid", [signal(0.1), signal(0.2, "nope")])
    with pytest.raises(ValueError, match="^Invalid order_id UUID: "):
        fraud.create_assessment("not-a-uuid", [signal(0.1)])
    assert fraud.list_assessments() == []


@pytest.mark.parametrize("signals", ["abc", 5, [signal(0.1), "x"]])
def test_signals_must_be_a_sequence_of_inputs(fraud, signals):
    with pytest.raises(TypeError):
        fraud.create_assessment(new_id(), signals)


def test_signal_input_checks_only_types():
    s = k.FraudSignalInput("unknown", 7, "")
    assert (s.signal_type, s.score, s.details) == ("unknown", 7.0, "")
    with pytest.raises(AttributeError):
        s.score = 1.0
    with pytest.raises(TypeError):
        k.FraudSignalInput(1, 0.5, "x")


def test_review_replaces_decision_reviewer_and_notes(fraud):
    order_id = new_id()
    fraud.create_assessment(order_id, [signal(0.9)])
    first = fraud.review_assessment(order_id, "REVIEW", "ann", "looked twice")
    assert (first.decision, first.reviewed_by, first.review_notes, first.needs_review) == (
        "review", "ann", "looked twice", False)
    second = fraud.review_assessment(order_id, "reject", "")
    assert (second.decision, second.reviewed_by, second.review_notes) == ("reject", "", None)
    assert second.risk_score == 0.9 and second.updated_at > second.created_at
    assert fraud.list_assessments(unreviewed_only=True) == []


def test_review_of_an_unknown_order_and_a_bad_decision(fraud):
    with pytest.raises(RuntimeError, match="^Failed to review fraud assessment: Record not found$"):
        fraud.review_assessment(new_id(), "accept", "ann")
    with pytest.raises(ValueError, match="^Invalid fraud decision: maybe$"):
        fraud.review_assessment(new_id(), "maybe", "ann")
    assert fraud.get_assessment(new_id()) is None


def test_list_filters(fraud):
    high, exact, low, reviewed = (new_id() for _ in range(4))
    fraud.create_assessment(high, [signal(0.95)])
    fraud.create_assessment(exact, [signal(0.8)])
    fraud.create_assessment(low, [signal(0.2)])
    fraud.create_assessment(reviewed, [signal(0.9)])
    fraud.review_assessment(reviewed, "review", "bob")

    def ids(**kw):
        return {a.order_id for a in fraud.list_assessments(**kw)}

    assert ids() == {high, exact, low, reviewed}
    assert ids(min_risk_score=0.8) == {high, exact, reviewed}
    assert ids(decision="review", unreviewed_only=True) == {high, exact}
    assert ids(decision="ACCEPT") == {low}
    assert ids(unreviewed_only=False) == ids()
    assert ids(min_risk_score=float("nan")) == set()
    assert fraud.list_assessments(limit=0) == []
    assert len(fraud.list_assessments(limit=2, offset=1)) == 2
    with pytest.raises(TypeError):
        fraud.list_assessments(unreviewed_only=1)
    with pytest.raises(OverflowError):
        fraud.list_assessments(limit=-1)


def test_rules_are_stored_and_filtered(fraud):
    r = fraud.create_rule("fast", "velocity_spike", 0.7, "Review")
    assert (r.name, r.description, r.signal_type, r.threshold, r.action, r.enabled) == (
        "fast", None, "velocity_spike", 0.7, "review", True)
    assert r.created_at == r.updated_at
    other = fraud.create_rule("vpn", "PROXY_VPN", 2.5, "reject", description="block them")
    assert [x.id for x in fraud.get_active_rules()] == [other.id, r.id]

    off = fraud.update_rule(r.id, enabled=False, threshold=-1.0)
    assert (off.enabled, off.threshold, off.name, off.action) == (False, -1.0, "fast", "review")
    assert [x.id for x in fraud.get_active_rules()] == [other.id]
    assert [x.id for x in fraud.list_rules(enabled=False)] == [r.id]
    assert [x.id for x in fraud.list_rules(signal_type="proxy_vpn", action="reject", enabled=True)] == [other.id]

    kept = fraud.update_rule(other.id, description=None)
    assert kept.description == "block them"
    assert fraud.update_rule(other.id, description="new").description == "new"


def test_rule_faults(fraud):
    with pytest.raises(ValueError, match="^Invalid fraud decision: block$"):
        fraud.create_rule("x", "proxy_vpn", 0.5, "block")
    with pytest.raises(ValueError, match="^Invalid fraud signal type: vpn$"):
        fraud.create_rule("x", "vpn", 0.5, "block")
    with pytest.raises(RuntimeError, match="^Failed to create fraud rule: Validation error: NOT NULL constraint"):
        fraud.create_rule("x", "proxy_vpn", float("nan"), "review")
    with pytest.raises(RuntimeError, match="^Failed to update fraud rule: Record not found$"):
        fraud.update_rule(new_id(), name="y")
    with pytest.raises(ValueError, match="^Invalid fraud_rule UUID: "):
        fraud.get_rule("123")
    with pytest.raises(TypeError):
        fraud.list_rules(enabled=0)
    assert fraud.get_rule(new_id()) is None
    gone = fraud.create_rule("x", "unusual_time", 0.5, "accept")
    assert fraud.delete_rule(gone.id) is None
    assert fraud.delete_rule(gone.id) is None
    assert fraud.get_rule(gone.id) is None
    assert fraud.list_rules(limit=0) == []
    assert fraud.is_supported() is True


def test_a_signal_type_stored_in_capitals_fails_the_read(fraud, raw):
    order_id = new_id()
    fraud.create_assessment(order_id, [signal(0.1)])
    raw.execute("UPDATE fraud_assessments SET signals = replace(signals, 'velocity_spike', 'Velocity_spike')")
    with pytest.raises(RuntimeError, match="Invalid JSON for fraud_assessment.signals: '"):
        fraud.get_assessment(order_id)
    raw.execute("UPDATE fraud_assessments SET signals = '[]', decision = 'REVIEW'")
    assert fraud.get_assessment(order_id).decision == "review"
