"""Evaluation and reading of promotion rows written outside the Python API:
conditions, targeting, the types the API cannot choose, and unreadable columns."""
import uuid

import pytest
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)


def active(com, name, **kw):
    p = com.promotions.create(name, **kw)
    return com.promotions.activate(p.id)


def add_condition(raw, promotion_id, ctype, op, value, required=1):
    raw.execute(
        "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        (str(uuid.uuid4()), promotion_id, ctype, op, value, required),
    )


@pytest.mark.parametrize(
    "ctype, op, value, holds",
    [
        # The Python call carries no lines: quantities and line counts are 0.
        ("minimum_quantity", "less_than", "1", True),
        ("minimum_quantity", "equals", "+0", True),
        ("cart_item_count", "equals", "0", True),
        ("minimum_quantity", "contains", "0", False),
        ("minimum_subtotal", "less_than_or_equal", "100", True),
        ("minimum_subtotal", "in", "100", False),
        ("first_order", "equals", "true", False),
        ("shipping_country", "not_equals", "US", False),
        ("shipping_state", "not_in", "CA", False),
        ("customer_group", "equals", "vip", False),
        ("sku_in_cart", "equals", "A", False),
    ],
)
def test_single_required_condition(com, raw, ctype, op, value, holds):
    p = active(com, "c", percentage_off=0.1)
    add_condition(raw, p.id, ctype, op, value)
    r = com.promotions.apply(100.0)
    assert r.total_discount == (10.0 if holds else 0.0)


@pytest.mark.parametrize(
    "value, reason",
    [
        (" 0", "invalid digit found in string"),
        ("", "cannot parse integer from empty string"),
        ("-", "invalid digit found in string"),
        ("99999999999", "number too large to fit in target type"),
        ("-99999999999", "number too small to fit in target type"),
    ],
)
def test_unreadable_integer_condition(com, raw, value, reason):
    p = active(com, "q", percentage_off=0.1)
    add_condition(raw, p.id, "minimum_quantity", "equals", value)
    with pytest.raises(RuntimeError) as err:
        com.promotions.apply(100.0)
    assert str(err.value) == (
        f"Failed to apply promotions: Database error: Invalid promotion condition value for MinimumQuantity: '{value}' - {reason}")


def test_optional_conditions_need_one_that_holds(com, raw):
    p = active(com, "one of", percentage_off=0.1)
    add_condition(raw, p.id, "minimum_subtotal", "greater_than", "500", 0)
    add_condition(raw, p.id, "minimum_subtotal", "greater_than", "50", 0)
    assert com.promotions.apply(100.0).total_discount == 10.0
    q = active(com, "none of", percentage_off=0.5, priority=1)
    add_condition(raw, q.id, "minimum_subtotal", "greater_than", "500", 0)
    add_condition(raw, q.id, "first_order", "equals", "x", 0)
    assert com.promotions.apply(100.0).total_discount == 10.0


def test_bad_value_after_failed_required_condition_is_not_read(com, raw):
    p = active(com, "short", percentage_off=0.1)
    add_condition(raw, p.id, "minimum_subtotal", "greater_than", "500", 1)
    add_condition(raw, p.id, "minimum_subtotal", "greater_than", "lots", 1)
    assert com.promotions.apply(100.0).applied_promotions == []


def test_customer_lists_without_a_customer(com, raw):
    p = active(com, "listed", percentage_off=0.1)
    raw.execute("UPDATE promotions SET eligible_customer_ids = ? WHERE id = ?", (f'["{uuid.uuid4()}"]', p.id))
    assert com.promotions.apply(100.0).applied_promotions == []
    raw.execute("UPDATE promotions SET eligible_customer_groups = '[\"vip\"]' WHERE id = ?", (p.id,))
    assert com.promotions.apply(100.0).applied_promotions == []


def test_targeted_promotions_without_lines(com, raw):
    pct = active(com, "pct", percentage_off=0.1)
    fixed = active(com, "fixed", promotion_type="fixed_amount_off", fixed_amount_off=5)
    ship = active(com, "ship", promotion_type="free_shipping", target="shipping")
    for p in (pct, fixed, ship):
        raw.execute("UPDATE promotions SET applicable_skus = '[\"A\"]' WHERE id = ?", (p.id,))
    r = com.promotions.apply(100.0, shipping_amount=4.0)
    assert [a.promotion_name for a in r.applied_promotions] == ["ship"]
    assert (r.total_discount, r.shipping_discount) == (0.0, 4.0)


@pytest.mark.parametrize(
    "assignments, amount, shown",
    [
        ("promotion_type = 'bundle_discount', bundle_discount = '7.125'", 7.12, "bundlediscount"),
        ("promotion_type = 'first_order_discount', percentage_off = '0.15'", 15.0, "firstorderdiscount"),
        ("promotion_type = 'gift_with_purchase'", None, None),
        ("promotion_type = 'buy_x_get_y', buy_quantity = 1, get_quantity = 1, get_discount_percent = '1'", None, None),
        ("promotion_type = 'FixedAmountOff', fixed_amount_off = '2.50'", 2.5, "fixedamountoff"),
    ],
)
def test_types_written_outside_the_api(com, raw, assignments, amount, shown):
    p = active(com, "stored", percentage_off=0.1)
    raw.execute(f"UPDATE promotions SET {assignments} WHERE id = ?", (p.id,))
    r = com.promotions.apply(100.0)
    if amount is None:
        assert r.applied_promotions == []
    else:
        assert [(a.discount_amount, a.discount_type) for a in r.applied_promotions] == [(amount, shown)]


def test_exclusive_coupon_before_exclusive_automatic(com):
    active(com, "auto x", percentage_off=0.1, stacking="exclusive")
    cx = active(com, "coupon x", percentage_off=0.5, stacking="exclusive", trigger="coupon_code", priority=-1)
    com.promotions.create_coupon(cx.id, "XX")
    r = com.promotions.apply(100.0, ["xx"])
    assert [(a.promotion_name, a.coupon_code, a.discount_amount) for a in r.applied_promotions] == [
        ("coupon x", "xx", 50.0)]


@pytest.mark.parametrize(
    "column, stored, message",
    [
        ("promotion_type", "'bogus'",
         "Conversion error from type Text at index: 0, Invalid kestrune_core::models::promotion::PromotionType "
         "for promotion.promotion_type: 'bogus' - Matching variant not found"),
        ("tiers", "'" + "x" * 80 + "'",
         "Conversion error from type Text at index: 0, Invalid JSON for promotion.tiers: '" + "x" * 50 + "...' - "),
        ("tiers", "'[{\"percentage_off\":\"0.1\"}]'",
         "Conversion error from type Text at index: 0, Invalid JSON for promotion.tiers: "
         "'[{\"percentage_off\":\"0.1\"}]...' - missing field `min_value`"),
        ("percentage_off", "'abc'",
         "Conversion error from type Text at index: 0, Invalid decimal for promotion.percentage_off: 'abc' - "),
    ],
)
def test_unreadable_promotion_columns(com, raw, column, stored, message):
    p = com.promotions.create("bad row")
    raw.execute(f"UPDATE promotions SET {column} = {stored} WHERE id = ?", (p.id,))
    with pytest.raises(RuntimeError) as err:
        com.promotions.get(p.id)
    assert str(err.value).startswith("Failed to get promotion: Database error: " + message)
    with pytest.raises(RuntimeError) as err:
        com.promotions.list()
    assert str(err.value).startswith("Failed to list promotions: Database error: " + message)


def test_readable_odd_columns(com, raw):
    p = com.promotions.create("odd", percentage_off=0.2)
    raw.execute("UPDATE promotions SET percentage_off = '', currency = 'eur', trigger = 'CouponCode', "
                "target = 'LINEITEM', tiers = '[]' WHERE id = ?", (p.id,))
    g = com.promotions.get(p.id)
    assert (g.percentage_off, g.currency, g.trigger, g.target) == (None, "EUR", "couponcode", "lineitem")


def test_coupon_status_column_reading(com, raw):
    p = com.promotions.create("c")
    c = com.promotions.create_coupon(p.id, "abc")
    raw.execute("UPDATE coupon_codes SET status = ' Expired ' WHERE id = ?", (c.id,))
    assert com.promotions.get_coupon(c.id).status == "expired"
    assert com.promotions.validate_coupon("abc") is None
    raw.execute("UPDATE coupon_codes SET status = 'gone ' WHERE id = ?", (c.id,))
    with pytest.raises(RuntimeError) as err:
        com.promotions.get_coupon(c.id)
    assert str(err.value) == (
        "Failed to get coupon: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::promotion::CouponStatus for coupon_code.status: 'gone ' - "
        "Unknown coupon status: gone ")
    raw.execute("UPDATE coupon_codes SET status = 'disabled' WHERE id = ?", (c.id,))
    assert [x.status for x in com.promotions.list_coupons(status="DISABLED")] == ["disabled"]
