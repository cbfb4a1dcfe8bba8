"""Promotion evaluation, coupon validation and usage recording through Python."""
import math
import uuid

import pytest
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)

NIL = "00000000-0000-0000-0000-000000000000"


def active(com, name, **kw):
    p = com.promotions.create(name, **kw)
    return com.promotions.activate(p.id)


def totals(r):
    return (r.original_subtotal, r.total_discount, r.discounted_subtotal, r.original_shipping,
            r.shipping_discount, r.final_shipping, r.grand_total)


def applied(r):
    return [(a.promotion_name, a.coupon_code, a.discount_amount, a.discount_type) for a in r.applied_promotions]


def test_apply_nothing_active(com):
    com.promotions.create("draft only", percentage_off=0.5)
    r = com.promotions.apply(100.0)
    assert totals(r) == (100.0, 0.0, 100.0, 0.0, 0.0, 0.0, 100.0)
    assert r.applied_promotions == []
    r = com.promotions.apply(100, None, 7.5, "whatever")
    assert totals(r) == (100.0, 0.0, 100.0, 7.5, 0.0, 7.5, 107.5)


def test_apply_percentages_compound_on_what_is_left(com):
    a = active(com, "ten a", percentage_off=0.10)
    active(com, "ten b", percentage_off=0.10, priority=1)
    r = com.promotions.apply(100.0)
    assert applied(r) == [("ten a", None, 10.0, "percentageoff"), ("ten b", None, 9.0, "percentageoff")]
    assert totals(r)[:3] == (100.0, 19.0, 81.0)
    assert r.applied_promotions[0].promotion_id == a.id


def test_fixed_amount_larger_than_subtotal(com):
    active(com, "fifty", promotion_type="fixed_amount_off", fixed_amount_off=50)
    r = com.promotions.apply(30.0)
    assert applied(r) == [("fifty", None, 50.0, "fixedamountoff")]
    assert totals(r)[:3] == (30.0, 30.0, 0.0)


@pytest.mark.parametrize(
    "target, cap, expected",
    [
        ("shipping", None, (100.0, 0.0, 100.0, 12.0, 12.0, 0.0, 100.0)),
        ("shipping", 5.0, (100.0, 0.0, 100.0, 12.0, 5.0, 7.0, 107.0)),
        ("order", None, (100.0, 12.0, 88.0, 12.0, 0.0, 12.0, 100.0)),
    ],
)
def test_free_shipping_target_decides(com, target, cap, expected):
    active(com, "ship", promotion_type="free_shipping", target=target, max_discount_amount=cap)
    r = com.promotions.apply(100.0, shipping_amount=12.0)
    assert totals(r) == expected
    assert r.applied_promotions[0].discount_type == "freeshipping"


@pytest.mark.parametrize(
    "subtotal, share, expected",
    [
        (11.25, 0.1, 1.12),   # 1.125 -> 1.12
        (11.35, 0.1, 1.14),   # 1.135 -> 1.14
        (0.05, 0.1, 0.0),     # rounds to zero: neither applied nor rejected
        (33.33, 0.5, 16.66),  # 16.665 -> 16.66
    ],
)
def test_discount_rounded_half_even_to_the_cent(com, subtotal, share, expected):
    active(com, "pct", percentage_off=share)
    r = com.promotions.apply(subtotal)
    if expected:
        assert [a.discount_amount for a in r.applied_promotions] == [expected]
    else:
        assert r.applied_promotions == []
    assert r.total_discount == expected


def test_max_discount_caps_percentage(com):
    active(com, "capped", percentage_off=0.5, max_discount_amount=20)
    assert com.promotions.apply(100.0).total_discount == 20.0


def test_stacking_rules(com):
    active(com, "s1", percentage_off=0.1, priority=1)
    active(com, "x1", percentage_off=0.1, priority=2, stacking="exclusive")
    active(com, "s2", percentage_off=0.1, priority=3)
    active(com, "x2", percentage_off=0.1, priority=4, stacking="exclusive")
    r = com.promotions.apply(1000.0)
    assert [a[0] for a in applied(r)] == ["s1", "x1", "s2"]
    assert r.total_discount == 100.0 + 90.0 + 81.0


def test_coupon_applies_for_automatic_and_coupon_only_promotions(com):
    auto = active(com, "auto", percentage_off=0.1)
    coupon_only = active(com, "only", percentage_off=0.2, trigger="coupon_code", priority=1)
    com.promotions.create_coupon(coupon_only.id, "TWENTY")
    r = com.promotions.apply(100.0)
    assert applied(r) == [("auto", None, 10.0, "percentageoff")]
    r = com.promotions.apply(100.0, ["twenty"])
    assert applied(r) == [("auto", None, 10.0, "percentageoff"), ("only", "twenty", 18.0, "percentageoff")]
    assert auto.trigger == "automatic"


def test_priority_ties_automatic_before_coupons_in_code_order(com):
    active(com, "auto", percentage_off=0.1)
    p1 = active(com, "c1", percentage_off=0.1, trigger="coupon_code")
    p2 = active(com, "c2", percentage_off=0.1, trigger="coupon_code")
    com.promotions.create_coupon(p1.id, "ONE")
    com.promotions.create_coupon(p2.id, "TWO")
    r = com.promotions.apply(1000.0, ("two", "one"))
    assert [(a[0], a[1]) for a in applied(r)] == [("auto", None), ("c2", "two"), ("c1", "one")]


def test_unusable_codes_contribute_nothing(com):
    p = active(com, "cp", percentage_off=0.1, trigger="coupon_code")
    com.promotions.create_coupon(p.id, "LATER", starts_at="2999-01-01T00:00:00Z")
    com.promotions.create_coupon(p.id, "OVER", ends_at="2000-01-01T00:00:00Z")
    com.promotions.create_coupon(p.id, "NONE", usage_limit=0)
    r = com.promotions.apply(100.0, ["unknown", "later", "over", "none"])
    assert r.applied_promotions == [] and r.total_discount == 0.0
    paused = com.promotions.create("paused", percentage_off=0.1, trigger="coupon_code")
    com.promotions.create_coupon(paused.id, "PAUSED")
    assert com.promotions.apply(100.0, ["paused"]).applied_promotions == []


def test_promotion_total_usage_limit_stops_application(com):
    p = active(com, "once", percentage_off=0.1, total_usage_limit=1)
    assert len(com.promotions.apply(100.0).applied_promotions) == 1
    com.promotions.record_usage(p.id, 10.0, "USD")
    assert com.promotions.apply(100.0).applied_promotions == []


def test_apply_argument_errors(com):
    with pytest.raises(ValueError) as err:
        com.promotions.apply(math.nan)
    assert str(err.value) == "Invalid subtotal: expected a finite decimal value"
    with pytest.raises(ValueError) as err:
        com.promotions.apply(math.nan, shipping_amount=math.inf)
    assert str(err.value) == "Invalid shipping_amount: expected a finite decimal value"
    with pytest.raises(TypeError):
        com.promotions.apply(10.0, "SAVE")
    with pytest.raises(TypeError):
        com.promotions.apply(10.0, [1])
    with pytest.raises(TypeError):
        com.promotions.apply("10")


def test_apply_result_is_read_only(com):
    active(com, "pct", percentage_off=0.1)
    r = com.promotions.apply(10.0)
    with pytest.raises(AttributeError):
        r.grand_total = 1.0
    with pytest.raises(AttributeError):
        r.applied_promotions[0].discount_amount = 1.0
    assert r.applied_promotions is not r.applied_promotions


def test_validate_coupon(com):
    p = active(com, "v", percentage_off=0.1)
    c = com.promotions.create_coupon(p.id, "VAL", usage_limit=1)
    got = com.promotions.validate_coupon("val")
    assert got.id == c.id and got.code == "VAL"
    assert com.promotions.validate_coupon("nothing") is None
    com.promotions.create_coupon(p.id, "FUTURE", starts_at="2999-01-01T00:00:00Z")
    assert com.promotions.validate_coupon("future") is None
    com.promotions.record_usage(p.id, 1.0, "USD", coupon_id=c.id)
    assert com.promotions.validate_coupon("VAL") is None


def test_record_usage_counts_and_limits(com):
    p = active(com, "lim", percentage_off=0.1, total_usage_limit=2)
    u = com.promotions.record_usage(p.id, 2.5, "usd")
    assert (u.promotion_id, u.coupon_id, u.customer_id, u.order_id, u.cart_id) == (p.id, None, None, None, None)
    assert (u.discount_amount, u.currency) == (2.5, "USD")
    assert uuid.UUID(u.id).version == 4
    com.promotions.record_usage(p.id, 2.5, "EURO")
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(p.id, 2.5, "USD")
    assert str(err.value) == "Failed to record usage: Validation error: Promotion not found or usage limit reached"
    assert com.promotions.get(p.id).usage_count == 2


def test_record_usage_shows_currency_rule(com):
    p = active(com, "cur", percentage_off=0.1)
    assert com.promotions.record_usage(p.id, 1, "EURO").currency == "USD"
    assert com.promotions.record_usage(p.id, 1, "").currency == "USD"
    assert com.promotions.record_usage(p.id, 1, "gbp").currency == "GBP"


def test_record_usage_coupon_limit_rolls_back_promotion_count(com):
    p = active(com, "cl", percentage_off=0.1)
    c = com.promotions.create_coupon(p.id, "ONCE", usage_limit=1)
    com.promotions.record_usage(p.id, 1.0, "USD", coupon_id=c.id)
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(p.id, 1.0, "USD", coupon_id=c.id)
    assert str(err.value) == "Failed to record usage: Validation error: Coupon not found or usage limit reached"
    assert com.promotions.get(p.id).usage_count == 1
    assert com.promotions.get_coupon(c.id).usage_count == 1


def test_record_usage_argument_errors(com):
    p = active(com, "args", percentage_off=0.1)
    with pytest.raises(ValueError) as err:
        com.promotions.record_usage("nope", 1.0, "USD")
    assert str(err.value) == "Invalid promotion UUID"
    with pytest.raises(ValueError) as err:
        com.promotions.record_usage(p.id, math.nan, "USD")
    assert str(err.value) == "Invalid discount_amount: expected a finite decimal value"
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(NIL, 1.0, "USD")
    assert str(err.value) == "Failed to record usage: Validation error: Promotion not found or usage limit reached"
    assert com.promotions.get(p.id).usage_count == 0


def test_record_usage_unknown_customer_fails_at_commit(com):
    p = active(com, "fk", percentage_off=0.1)
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(p.id, 1.0, "USD", customer_id=str(uuid.uuid4()))
    assert str(err.value).startswith("Failed to record usage: Validation error: ")
    assert "FOREIGN KEY" in str(err.value)
    assert com.promotions.get(p.id).usage_count == 0


def test_fixed_amount_leaves_nothing_for_later_percentages(com):
    active(com, "fixed", promotion_type="fixed_amount_off", fixed_amount_off=50)
    active(com, "pct", percentage_off=0.1, priority=1)
    r = com.promotions.apply(30.0)
    assert applied(r) == [("fixed", None, 50.0, "fixedamountoff")]
    assert totals(r) == (30.0, 30.0, 0.0, 0.0, 0.0, 0.0, 0.0)


def test_fixed_amount_capped_and_rounded(com):
    capped = active(com, "capped", promotion_type="fixed_amount_off", fixed_amount_off=50, max_discount_amount=20)
    assert com.promotions.apply(100.0).total_discount == 20.0
    com.promotions.delete(capped.id)
    active(com, "odd", promotion_type="fixed_amount_off", fixed_amount_off=5.555)
    assert com.promotions.apply(100.0).total_discount == 5.56


def test_free_shipping_without_shipping_is_not_applied(com):
    active(com, "ship", promotion_type="free_shipping", target="shipping")
    assert com.promotions.apply(100.0).applied_promotions == []


def test_coupon_codes_argument_forms(com):
    with pytest.raises(TypeError) as err:
        com.promotions.apply(10.0, (x for x in ["a"]))
    assert str(err.value) == "'generator' object is not an instance of 'Sequence'"
    assert "while processing 'coupon_codes'" in err.value.__notes__
    assert com.promotions.apply(10.0, ("a",)).grand_total == 10.0


def test_amounts_shown_as_nearest_float(com):
    assert com.promotions.create("x", percentage_off=0.1 + 0.2).percentage_off == 0.3
    assert com.promotions.create("y", fixed_amount_off=1e20).fixed_amount_off == 1e20


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        (dict(percentage_off=-0.1), (0.0, 0.0, 110.0, [])),
        (dict(percentage_off=1.5), (100.0, 0.0, 10.0, [100.0])),
        (dict(promotion_type="fixed_amount_off", fixed_amount_off=-5), (0.0, 0.0, 110.0, [])),
        (dict(percentage_off=0.5, max_discount_amount=0), (0.0, 0.0, 110.0, [])),
        (dict(promotion_type="free_shipping", target="shipping", max_discount_amount=20), (0.0, 10.0, 100.0, [10.0])),
        # The record keeps its amount although the shipping total is lowered to the shipping charge.
        (dict(promotion_type="fixed_amount_off", fixed_amount_off=25, target="shipping"), (0.0, 10.0, 100.0, [25.0])),
        (dict(promotion_type="buy_x_get_y", buy_quantity=1, get_quantity=1), (0.0, 0.0, 110.0, [])),
        (dict(promotion_type="tiered_discount"), (0.0, 0.0, 110.0, [])),
        (dict(promotion_type="bundle_discount"), (0.0, 0.0, 110.0, [])),
    ],
)
def test_amount_edges(com, kwargs, expected):
    active(com, "edge", **kwargs)
    r = com.promotions.apply(100.0, None, 10.0)
    assert (r.total_discount, r.shipping_discount, r.grand_total,
            [a.discount_amount for a in r.applied_promotions]) == expected


def test_memory_database(tmp_path, monkeypatch):
    import kestrune_embedded as ke

    monkeypatch.setenv("TMPDIR", str(tmp_path))
    com = ke.Commerce(":memory:")
    p = com.promotions.create("mem", percentage_off=0.25)
    com.promotions.activate(p.id)
    assert com.promotions.apply(8.0).total_discount == 2.0


def test_record_usage_per_customer_limits(com):
    customer = com.customers.create("shopper@example.com", "Sam", "Shopper").id
    p = active(com, "per customer", percentage_off=0.1, per_customer_limit=1)
    c = com.promotions.create_coupon(p.id, "PC1", per_customer_limit=1)
    u = com.promotions.record_usage(p.id, 1.0, "USD", c.id, customer)
    assert (u.coupon_id, u.customer_id) == (c.id, customer)
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(p.id, 1.0, "USD", c.id, customer)
    assert str(err.value) == "Failed to record usage: Validation error: Per-customer promotion usage limit reached"
    q = active(com, "coupon per customer", percentage_off=0.1)
    zero = com.promotions.create_coupon(q.id, "PC0", per_customer_limit=0)
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(q.id, 1.0, "USD", zero.id, customer)
    assert str(err.value) == "Failed to record usage: Validation error: Per-customer coupon usage limit reached"
    with pytest.raises(RuntimeError) as err:
        com.promotions.record_usage(str(uuid.uuid4()), 1.0, "USD", None, customer)
    assert str(err.value) == "Failed to record usage: Record not found"
    assert com.promotions.get(q.id).usage_count == 0
    assert com.promotions.get_coupon(zero.id).usage_count == 0
