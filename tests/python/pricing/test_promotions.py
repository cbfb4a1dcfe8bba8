import re

import pytest

from pricing_support import new_id


def test_create_defaults(commerce):
    p = commerce.promotions.create("Spring")
    assert re.fullmatch(r"PROMO-\d{1,6}-\d{4}", p.code)
    assert (p.promotion_type, p.trigger, p.target, p.stacking, p.status) == (
        "percentageoff", "automatic", "order", "stackable", "draft")
    assert p.percentage_off is None and p.currency == "USD" and p.priority == 0 and p.usage_count == 0
    assert p.ends_at is None and p.starts_at.endswith("+00:00")


def test_create_reads_enumerations_by_their_rules(commerce):
    promos = commerce.promotions
    p = promos.create("B", promotion_type="BOGO", trigger="Coupon_Code", target="line_item", stacking="selective_stack")
    assert (p.promotion_type, p.trigger, p.target, p.stacking) == ("buyxgety", "couponcode", "lineitem", "selectivestack")
    for text in ("buyxgety", "first_order_discount", "gift_with_purchase", "nonsense"):
        assert promos.create("x", promotion_type=text).promotion_type == "percentageoff"
    assert promos.create("x", target="nowhere", stacking="odd").target == "order"


def test_unknown_trigger_is_refused(commerce):
    # Read as "automatic", a mistyped coupon-only trigger would grant the discount to everyone.
    with pytest.raises(ValueError, match="^Invalid trigger: couponcode$"):
        commerce.promotions.create("x", trigger="couponcode")
    assert commerce.promotions.list() == []


def test_create_values_and_errors(commerce):
    promos = commerce.promotions
    with pytest.raises(ValueError, match="^Invalid percentage_off: expected a finite decimal value$"):
        promos.create("x", percentage_off=float("nan"))
    with pytest.raises(ValueError, match="^Invalid max_discount_amount: expected a finite decimal value$"):
        promos.create("x", max_discount_amount=float("inf"))
    with pytest.raises(OverflowError):
        promos.create("x", priority=2**31)
    assert promos.list() == []
    p = promos.create("x", percentage_off=10, starts_at="2025-06-01T12:00:00+02:00", currency="eur")
    assert p.percentage_off == 10.0 and p.starts_at == "2025-06-01T10:00:00+00:00" and p.currency == "EUR"
    assert promos.create("y", currency="EURO").currency == "USD"


def test_unreadable_end_is_refused(commerce):
    # Taken as "no end", a mistyped end would keep the discount open for ever.
    with pytest.raises(ValueError, match="^Invalid ends_at RFC 3339 timestamp$"):
        commerce.promotions.create("x", ends_at="2025-13-01T00:00:00Z")
    p = commerce.promotions.create("x")
    with pytest.raises(ValueError, match="^Invalid ends_at RFC 3339 timestamp$"):
        commerce.promotions.create_coupon(p.id, "c", ends_at="soon")


@pytest.mark.parametrize("text", ["2031-06-01", "tomorrow", "2031-06-01T00:00:00", "2031-13-01T00:00:00Z", ""])
def test_unreadable_start_is_refused(commerce, text):
    # Taken as "now", a start meant for later would run the discount at once.
    with pytest.raises(ValueError) as e:
        commerce.promotions.create("June", percentage_off=0.1, starts_at=text)
    assert str(e.value) == "Invalid starts_at RFC 3339 timestamp"
    # The start is read before the end, as the arguments come.
    with pytest.raises(ValueError, match="^Invalid starts_at RFC 3339 timestamp$"):
        commerce.promotions.create("June", starts_at=text, ends_at="soon")
    assert commerce.promotions.list() == []


def test_get_activate_deactivate_delete(commerce):
    promos = commerce.promotions
    p = promos.create("x")
    assert promos.get(p.id.upper().replace("-", "")).id == p.id
    assert promos.get("{" + p.id + "}").id == p.id
    assert promos.get("urn:uuid:" + p.id).id == p.id
    assert promos.get(new_id()) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        promos.get("nope")
    assert promos.activate(p.id).status == "active"
    assert p.status == "draft"
    assert promos.deactivate(p.id).status == "paused"
    with pytest.raises(RuntimeError, match="^Failed to activate promotion: Record not found$"):
        promos.activate(new_id())
    assert promos.get_by_code(p.code).id == p.id
    assert promos.get_by_code(p.code.lower()) is None
    c = promos.create_coupon(p.id, "gone")
    assert promos.delete(p.id) is None
    assert promos.delete(p.id) is None
    assert promos.get_coupon(c.id) is None


def test_list_filters(commerce):
    promos = commerce.promotions
    a = promos.create("a", priority=2)
    b = promos.create("b", priority=1, promotion_type="free_shipping")
    later = promos.create("later", starts_at="2999-01-01T00:00:00Z")
    promos.activate(a.id)
    promos.activate(later.id)
    assert [p.name for p in promos.list(status="Active")] == ["later", "a"]
    assert [p.name for p in promos.list()] == ["later", "b", "a"]
    assert [p.id for p in promos.get_active()] == [a.id]
    assert [p.id for p in promos.list(is_active=True)] == [a.id]
    assert [p.id for p in promos.list(promotion_type="free_shipping")] == [b.id]
    assert len(promos.list(is_active=False)) == 3
    assert promos.list(offset=-1) == []
    assert len(promos.list(limit=1)) == 1
    with pytest.raises(TypeError):
        promos.list(is_active=1)


def test_unknown_status_filter_is_refused(commerce):
    # Read as "draft", a mistyped filter would answer a different question.
    with pytest.raises(ValueError, match="^Invalid status: actve$"):
        commerce.promotions.list(status="actve")
    with pytest.raises(ValueError, match="^Invalid status: used$"):
        commerce.promotions.list_coupons(status="used")


def test_coupons(commerce):
    promos = commerce.promotions
    p = promos.create("x")
    c = promos.create_coupon(p.id.upper(), "save20", usage_limit=5)
    assert (c.code, c.status, c.promotion_id, c.usage_limit, c.starts_at, c.ends_at) == ("SAVE20", "active", p.id, 5, None, None)
    with pytest.raises(RuntimeError, match="^Failed to create coupon: Database error: Insert error: UNIQUE constraint failed"):
        promos.create_coupon(p.id, "Save20")
    with pytest.raises(RuntimeError, match="^Failed to create coupon: Database error: Insert error: FOREIGN KEY"):
        promos.create_coupon(new_id(), "other")
    with pytest.raises(ValueError, match="^Invalid promotion UUID$"):
        promos.create_coupon("x", "other")
    assert promos.get_coupon_by_code("save20").id == c.id
    assert promos.get_coupon_by_code("save20 ") is None
    assert promos.get_coupon(c.id).code == "SAVE20"
    assert promos.get_coupon(new_id()) is None
    assert [x.id for x in promos.list_coupons(promotion_id=p.id, status="active")] == [c.id]
    assert promos.list_coupons(status="disabled") == []


def test_coupon_codes_use_full_unicode_upper_casing(commerce):
    promos = commerce.promotions
    p = promos.create("x")
    c = promos.create_coupon(p.id, "stra\u00dfe\ufb01")
    assert c.code == "STRASSEFI"
    assert promos.get_coupon_by_code("Strasse\ufb01").id == c.id


def test_malformed_promotion_id_filter_is_refused(commerce):
    # Dropped, the filter would list the coupons of every promotion.
    with pytest.raises(ValueError, match="^Invalid promotion UUID$"):
        commerce.promotions.list_coupons(promotion_id="not-a-uuid")


def test_records_are_read_only(commerce):
    p = commerce.promotions.create("x")
    with pytest.raises(AttributeError):
        p.name = "y"
    import kestrune_embedded
    with pytest.raises(TypeError):
        kestrune_embedded.Promotion()
