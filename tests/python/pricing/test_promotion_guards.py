"""Rules of the promotions API that guard against doubled discounts, silent
defaults and unchecked references."""
import uuid

import pytest
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)


def active(com, name, **kw):
    p = com.promotions.create(name, **kw)
    return com.promotions.activate(p.id)


def test_code_entered_twice_applies_once(com):
    p = active(com, "twice", percentage_off=0.1, trigger="coupon_code")
    com.promotions.create_coupon(p.id, "DOUBLE")
    r = com.promotions.apply(100.0, ["DOUBLE", "double"])
    assert [a.discount_amount for a in r.applied_promotions] == [10.0]
    assert r.total_discount == 10.0


def test_automatic_promotion_also_entered_by_code_applies_once(com):
    p = active(com, "both", percentage_off=0.1, trigger="both")
    com.promotions.create_coupon(p.id, "BOTH")
    r = com.promotions.apply(100.0, ["both"])
    assert len(r.applied_promotions) == 1
    assert r.total_discount == 10.0


def test_unknown_trigger_is_refused(com):
    with pytest.raises(ValueError, match="trigger"):
        com.promotions.create("bad trigger", trigger="sometimes")
    assert com.promotions.list() == []


def test_unknown_status_filter_is_refused(com):
    com.promotions.create("x")
    with pytest.raises(ValueError, match="status"):
        com.promotions.list(status="nonsense")
    with pytest.raises(ValueError, match="status"):
        com.promotions.list_coupons(status="nonsense")


def test_unreadable_ends_at_is_refused(com):
    with pytest.raises(ValueError, match="ends_at"):
        com.promotions.create("bad end", ends_at="2025-13-01T00:00:00Z")
    assert com.promotions.list() == []


def test_list_coupons_with_bad_promotion_id_is_refused(com):
    p = com.promotions.create("x")
    com.promotions.create_coupon(p.id, "X1")
    with pytest.raises(ValueError):
        com.promotions.list_coupons(promotion_id="not-a-uuid")


def test_record_usage_refuses_malformed_customer(com):
    p = active(com, "cust", percentage_off=0.1)
    with pytest.raises(ValueError):
        com.promotions.record_usage(p.id, 1.0, "USD", customer_id="not-a-uuid")
    assert com.promotions.get(p.id).usage_count == 0


def test_record_usage_needs_customer_under_per_customer_limit(com):
    p = active(com, "per", percentage_off=0.1, per_customer_limit=1)
    with pytest.raises((ValueError, RuntimeError)):
        com.promotions.record_usage(p.id, 1.0, "USD")
    assert com.promotions.get(p.id).usage_count == 0


def test_record_usage_refuses_coupon_of_other_promotion(com):
    p1 = active(com, "p1", percentage_off=0.1)
    p2 = active(com, "p2", percentage_off=0.1)
    c2 = com.promotions.create_coupon(p2.id, "OTHER")
    with pytest.raises((ValueError, RuntimeError)):
        com.promotions.record_usage(p1.id, 1.0, "USD", coupon_id=c2.id)
    assert com.promotions.get(p1.id).usage_count == 0
    assert com.promotions.get_coupon(c2.id).usage_count == 0


def test_validate_coupon_refuses_coupon_of_inactive_promotion(com):
    p = com.promotions.create("paused", percentage_off=0.1)
    com.promotions.create_coupon(p.id, "SLEEPY")
    assert com.promotions.validate_coupon("sleepy") is None
    com.promotions.activate(p.id)
    assert com.promotions.validate_coupon("sleepy") is not None
    com.promotions.deactivate(p.id)
    assert com.promotions.validate_coupon("sleepy") is None


def test_unevaluated_condition_is_not_met(com, raw):
    p = active(com, "needs product", percentage_off=0.1)
    raw.execute(
        "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
        "VALUES (?, ?, 'product_in_cart', 'equals', ?, 1)",
        (str(uuid.uuid4()), p.id, str(uuid.uuid4())),
    )
    assert com.promotions.apply(100.0).applied_promotions == []


def test_minimum_subtotal_condition(com, raw):
    p = active(com, "over fifty", percentage_off=0.1)
    raw.execute(
        "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
        "VALUES (?, ?, 'minimum_subtotal', 'greater_than_or_equal', '50', 1)",
        (str(uuid.uuid4()), p.id),
    )
    assert com.promotions.apply(49.99).applied_promotions == []
    assert com.promotions.apply(50.0).total_discount == 5.0


def test_unreadable_condition_value_fails_the_call(com, raw):
    p = active(com, "broken", percentage_off=0.1)
    raw.execute(
        "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
        "VALUES (?, ?, 'minimum_subtotal', 'greater_than', 'lots', 1)",
        (str(uuid.uuid4()), p.id),
    )
    with pytest.raises(RuntimeError) as err:
        com.promotions.apply(100.0)
    assert str(err.value).startswith(
        "Failed to apply promotions: Database error: Invalid promotion condition value for MinimumSubtotal: 'lots' - ")


@pytest.mark.parametrize(
    "tiers, expected",
    [
        ('[{"min_value":"0","max_value":"100","percentage_off":"0.05","fixed_amount_off":null},'
         '{"min_value":"50","max_value":null,"percentage_off":"0.1","fixed_amount_off":null}]', 8.0),
        ('[{"min_value":"50","max_value":null,"percentage_off":"0.1","fixed_amount_off":null},'
         '{"min_value":"0","max_value":"100","percentage_off":"0.05","fixed_amount_off":null}]', 4.0),
        ('[{"min_value":100,"fixed_amount_off":"7.5","label":"x"}]', 0.0),
        ('[{"min_value":10,"fixed_amount_off":"7.5"}]', 7.5),
    ],
)
def test_tier_choice_follows_stored_order(com, raw, tiers, expected):
    p = active(com, "tiers", promotion_type="tiered_discount")
    raw.execute("UPDATE promotions SET tiers = ? WHERE id = ?", (tiers, p.id))
    assert com.promotions.apply(80.0).total_discount == expected


@pytest.mark.parametrize(
    "kwargs",
    [
        dict(starts_at="2999-01-01T00:00:00Z"),
        dict(starts_at="1999-01-01T00:00:00Z", ends_at="2000-01-01T00:00:00Z"),
    ],
)
def test_validate_coupon_refuses_promotion_outside_its_window(com, kwargs):
    p = active(com, "window", percentage_off=0.1, **kwargs)
    com.promotions.create_coupon(p.id, "WIN")
    assert com.promotions.validate_coupon("win") is None


def test_validate_coupon_refuses_used_up_promotion(com):
    p = active(com, "used", percentage_off=0.1, total_usage_limit=1)
    com.promotions.create_coupon(p.id, "USED")
    assert com.promotions.validate_coupon("used") is not None
    com.promotions.record_usage(p.id, 1.0, "USD")
    assert com.promotions.validate_coupon("used") is None


@pytest.mark.parametrize("text", ["", " active", "enabled"])
def test_status_filter_texts_refused(com, text):
    with pytest.raises(ValueError) as err:
        com.promotions.list(status=text)
    assert str(err.value) == f"Invalid status: {text}"


def test_recognised_words_still_read(com):
    p = com.promotions.create("t", trigger="BOTH")
    assert p.trigger == "both"
    assert [x.id for x in com.promotions.list(status="Draft")] == [p.id]
