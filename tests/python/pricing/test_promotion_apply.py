import pytest

from pricing_support import new_id


def active(commerce, name="p", **kwargs):
    p = commerce.promotions.create(name, **kwargs)
    return commerce.promotions.activate(p.id)


def test_nothing_applies(commerce):
    r = commerce.promotions.apply(100.0)
    assert (r.original_subtotal, r.total_discount, r.discounted_subtotal) == (100.0, 0.0, 100.0)
    assert (r.original_shipping, r.shipping_discount, r.final_shipping, r.grand_total) == (0.0, 0.0, 0.0, 100.0)
    assert r.applied_promotions == []
    assert commerce.promotions.apply(100.0, ["unknown"], currency="nonsense").applied_promotions == []


CASES = [
    # (name, promotions, subtotal, shipping, codes, total_discount, shipping_discount, amounts)
    ("stacked percentages", [dict(percentage_off=0.1), dict(percentage_off=0.1)], 100, 0, [], 19.0, 0.0, [10.0, 9.0]),
    ("fixed above subtotal", [dict(promotion_type="fixed_amount_off", fixed_amount_off=50)], 30, 0, [], 30.0, 0.0, [50.0]),
    ("free shipping", [dict(promotion_type="free_shipping", target="shipping")], 100, 7.5, [], 0.0, 7.5, [7.5]),
    ("free shipping on the order", [dict(promotion_type="free_shipping")], 100, 7.5, [], 7.5, 0.0, [7.5]),
    ("cap", [dict(percentage_off=0.5, max_discount_amount=12.5)], 100, 0, [], 12.5, 0.0, [12.5]),
    ("half even", [dict(percentage_off=0.1)], 11.25, 0, [], 1.12, 0.0, [1.12]),
    ("exclusive then stackable", [dict(percentage_off=0.2, stacking="exclusive", priority=0), dict(percentage_off=0.5, priority=1)], 100, 0, [], 60.0, 0.0, [20.0, 40.0]),
    ("two exclusives", [dict(percentage_off=0.2, stacking="exclusive", priority=0), dict(percentage_off=0.5, stacking="exclusive", priority=1)], 100, 0, [], 20.0, 0.0, [20.0]),
    ("priority first", [dict(percentage_off=0.5, priority=5), dict(promotion_type="fixed_amount_off", fixed_amount_off=10, priority=1)], 100, 0, [], 55.0, 0.0, [10.0, 45.0]),
    ("bogo without lines", [dict(promotion_type="bogo", buy_quantity=2, get_quantity=1)], 100, 0, [], 0.0, 0.0, []),
]


@pytest.mark.parametrize("name,promotions,subtotal,shipping,codes,total,ship,amounts", CASES, ids=[c[0] for c in CASES])
def test_apply_table(commerce, name, promotions, subtotal, shipping, codes, total, ship, amounts):
    for i, kwargs in enumerate(promotions):
        active(commerce, "p%d" % i, **kwargs)
    r = commerce.promotions.apply(subtotal, codes, shipping)
    assert r.total_discount == pytest.approx(total)
    assert r.shipping_discount == pytest.approx(ship)
    assert [a.discount_amount for a in r.applied_promotions] == pytest.approx(amounts)
    assert r.grand_total == pytest.approx(subtotal - total + shipping - ship)


def test_coupon_promotions_need_their_code(commerce):
    promos = commerce.promotions
    p = active(commerce, percentage_off=0.25, trigger="coupon_code")
    promos.create_coupon(p.id, "QUARTER")
    assert promos.apply(80.0).applied_promotions == []
    r = promos.apply(80.0, ("quarter",))
    assert [(a.promotion_id, a.coupon_code, a.discount_amount, a.discount_type) for a in r.applied_promotions] == [
        (p.id, "quarter", 20.0, "percentageoff")]
    with pytest.raises(TypeError):
        promos.apply(80.0, "quarter")


def test_a_promotion_applies_once_per_call(commerce):
    # A code entered twice, or the code of a promotion also found as automatic, used to double it.
    promos = commerce.promotions
    p = active(commerce, percentage_off=0.1, trigger="both")
    promos.create_coupon(p.id, "TEN")
    r = promos.apply(100.0, ["ten", "TEN"])
    assert len(r.applied_promotions) == 1
    assert r.total_discount == 10.0


def test_nan_amounts(commerce):
    with pytest.raises(ValueError, match="^Invalid subtotal: expected a finite decimal value$"):
        commerce.promotions.apply(float("nan"))
    with pytest.raises(ValueError, match="^Invalid shipping_amount: expected a finite decimal value$"):
        commerce.promotions.apply(float("nan"), shipping_amount=float("inf"))


def test_bad_condition_value_fails_the_call(commerce, raw):
    p = active(commerce, percentage_off=0.1)
    raw.execute("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value) "
                "VALUES (?, ?, 'minimum_subtotal', 'greater_than', 'lots')", (new_id(), p.id))
    with pytest.raises(RuntimeError, match="^Failed to apply promotions: Database error: Invalid promotion "
                       "condition value for MinimumSubtotal: 'lots' - "):
        commerce.promotions.apply(10.0)


def test_conditions_without_their_data_do_not_grant(commerce, raw):
    # Conditions on the customer or the cart cannot be shown to hold by a call that carries neither.
    p = active(commerce, percentage_off=0.1)
    raw.execute("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value) "
                "VALUES (?, ?, 'customer_group', 'equals', 'vip')", (new_id(), p.id))
    assert commerce.promotions.apply(100.0).applied_promotions == []


def test_customer_groups_are_not_granted_blindly(commerce, raw):
    p = active(commerce, percentage_off=0.1)
    raw.execute("UPDATE promotions SET eligible_customer_groups = '[\"vip\"]' WHERE id = ?", (p.id,))
    assert commerce.promotions.apply(100.0).applied_promotions == []


def test_validate_coupon(commerce, raw):
    promos = commerce.promotions
    p = active(commerce, percentage_off=0.1)
    c = promos.create_coupon(p.id, "once", usage_limit=1)
    assert promos.validate_coupon("ONCE").code == "ONCE"
    assert promos.validate_coupon("missing") is None
    raw.execute("UPDATE coupon_codes SET usage_count = 1")
    assert promos.validate_coupon("once") is None
    raw.execute("UPDATE coupon_codes SET usage_count = 0")
    future = promos.create_coupon(p.id, "later", starts_at="2999-01-01T00:00:00Z")
    assert promos.validate_coupon(future.code) is None
    assert c.usage_count == 0


def test_validate_coupon_of_an_inactive_promotion(commerce):
    # The code of a paused promotion unlocks nothing.
    promos = commerce.promotions
    p = active(commerce, percentage_off=0.1)
    promos.create_coupon(p.id, "PAUSED")
    promos.deactivate(p.id)
    assert promos.validate_coupon("paused") is None


def test_record_usage_limits(commerce, raw):
    promos = commerce.promotions
    p = active(commerce, percentage_off=0.1, total_usage_limit=2)
    u = promos.record_usage(p.id, 1.5, "usd")
    assert (u.promotion_id, u.discount_amount, u.currency, u.customer_id) == (p.id, 1.5, "USD", None)
    assert u.used_at.endswith("+00:00")
    promos.record_usage(p.id, 1.5, "USDX")
    with pytest.raises(RuntimeError, match="^Failed to record usage: Validation error: Promotion not found or usage limit reached$"):
        promos.record_usage(p.id, 1.5, "USD")
    assert promos.get(p.id).usage_count == 2
    assert raw.execute("SELECT currency FROM promotion_usage ORDER BY currency").fetchall() == [("USDX",), ("usd",)]
    r = promos.apply(100.0)
    assert r.applied_promotions == []
    with pytest.raises(ValueError, match="^Invalid promotion UUID$"):
        promos.record_usage("x", 1.0, "USD")
    with pytest.raises(ValueError, match="^Invalid discount_amount: expected a finite decimal value$"):
        promos.record_usage(p.id, float("nan"), "USD")


def test_record_usage_customer_rules(commerce):
    promos = commerce.promotions
    customer = commerce.customers.create("a@example.com", "A", "B")
    p = active(commerce, percentage_off=0.1, per_customer_limit=1)
    # A malformed customer id is refused: dropped, it would escape the per-customer limit.
    with pytest.raises(ValueError, match="^Invalid customer UUID$"):
        promos.record_usage(p.id, 1.0, "USD", customer_id="someone")
    # Without a customer the per-customer limit could not hold.
    with pytest.raises(RuntimeError, match="^Failed to record usage: Validation error: A customer is required"):
        promos.record_usage(p.id, 1.0, "USD")
    assert promos.record_usage(p.id, 1.0, "USD", customer_id=customer.id).customer_id == customer.id
    with pytest.raises(RuntimeError, match="Per-customer promotion usage limit reached$"):
        promos.record_usage(p.id, 1.0, "USD", customer_id=customer.id)
    assert promos.record_usage(active(commerce, percentage_off=0.1).id, 1.0, "USD", order_id="not-a-uuid").order_id is None


def test_record_usage_checks_the_coupon_belongs(commerce):
    promos = commerce.promotions
    a = active(commerce, percentage_off=0.1)
    b = active(commerce, percentage_off=0.1)
    c = promos.create_coupon(b.id, "B")
    with pytest.raises(RuntimeError, match="^Failed to record usage: Validation error: Coupon does not belong to the promotion$"):
        promos.record_usage(a.id, 1.0, "USD", coupon_id=c.id)
    assert promos.get(a.id).usage_count == 0
    assert promos.record_usage(b.id, 1.0, "USD", coupon_id=c.id).coupon_id == c.id
    assert promos.get_coupon(c.id).usage_count == 1


def test_each_call_sees_what_is_stored_now(commerce, raw):
    # Whoever changed the promotions between two calls, the second evaluates the stored rows.
    promos = commerce.promotions
    p = active(commerce, percentage_off=0.1)
    steps = [
        (lambda: None, 10.0),
        (lambda: raw.execute("UPDATE promotions SET percentage_off = '0.25' WHERE id = ?", (p.id,)), 25.0),
        (lambda: raw.execute("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value) "
                             "VALUES (?, ?, 'minimum_subtotal', 'greater_than', '500')", (new_id(), p.id)), 0.0),
        (lambda: raw.execute("DELETE FROM promotion_conditions"), 25.0),
        (lambda: promos.deactivate(p.id), 0.0),
        (lambda: promos.activate(p.id), 25.0),
        (lambda: active(commerce, "second", promotion_type="fixed_amount_off", fixed_amount_off=5, priority=9), 30.0),
        (lambda: raw.execute("UPDATE promotions SET starts_at = '2999-01-01T00:00:00+00:00' WHERE id = ?", (p.id,)), 5.0),
        (lambda: promos.delete(p.id), 5.0),
    ]
    for i, (change, discount) in enumerate(steps):
        change()
        assert promos.apply(100.0).total_discount == discount, i
        assert promos.apply(100.0).total_discount == discount, i
