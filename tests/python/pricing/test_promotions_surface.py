"""Black-box checks of the promotions API: signatures, records, defaults,
argument reading and the storage errors Python sees."""
import math
import re
import types
import uuid

import pytest

import kestrune_embedded as ke
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

NIL = "00000000-0000-0000-0000-000000000000"
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def attribute_names(cls):
    return [k for k, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType)]


SIGNATURES = [
    ("create", METHODS["PromotionsApi"]["create"]),
    ("get", METHODS["PromotionsApi"]["get"]),
    ("get_by_code", METHODS["PromotionsApi"]["get_by_code"]),
    ("list", METHODS["PromotionsApi"]["list"]),
    ("activate", METHODS["PromotionsApi"]["activate"]),
    ("deactivate", METHODS["PromotionsApi"]["deactivate"]),
    ("delete", METHODS["PromotionsApi"]["delete"]),
    ("get_active", METHODS["PromotionsApi"]["get_active"]),
    ("create_coupon", METHODS["PromotionsApi"]["create_coupon"]),
    ("get_coupon", METHODS["PromotionsApi"]["get_coupon"]),
    ("get_coupon_by_code", METHODS["PromotionsApi"]["get_coupon_by_code"]),
    ("list_coupons", METHODS["PromotionsApi"]["list_coupons"]),
    ("validate_coupon", METHODS["PromotionsApi"]["validate_coupon"]),
    ("apply", METHODS["PromotionsApi"]["apply"]),
    ("record_usage", METHODS["PromotionsApi"]["record_usage"]),
]


def test_method_table_signatures_and_order():
    methods = [k for k, v in vars(ke.PromotionsApi).items() if not k.startswith("__")]
    assert methods == [name for name, _ in SIGNATURES]
    for name, sig in SIGNATURES:
        method = getattr(ke.PromotionsApi, name)
        assert method.__text_signature__ == sig, name
        assert not method.__doc__, name


def test_record_classes_attribute_order():
    assert attribute_names(ke.Promotion) == [
        "id", "code", "name", "description", "promotion_type", "trigger", "target", "stacking", "status",
        "percentage_off", "fixed_amount_off", "max_discount_amount", "buy_quantity", "get_quantity",
        "starts_at", "ends_at", "total_usage_limit", "per_customer_limit", "usage_count", "currency",
        "priority", "created_at", "updated_at",
    ]
    assert attribute_names(ke.Coupon) == [
        "id", "promotion_id", "code", "status", "usage_limit", "per_customer_limit", "usage_count",
        "starts_at", "ends_at", "created_at", "updated_at",
    ]
    assert attribute_names(ke.ApplyPromotionsResult) == [
        "original_subtotal", "total_discount", "discounted_subtotal", "original_shipping",
        "shipping_discount", "final_shipping", "grand_total", "applied_promotions",
    ]
    assert attribute_names(ke.AppliedPromotion) == [
        "promotion_id", "promotion_name", "coupon_code", "discount_amount", "discount_type",
    ]
    assert attribute_names(ke.PromotionUsage) == [
        "id", "promotion_id", "coupon_id", "customer_id", "order_id", "cart_id", "discount_amount",
        "currency", "used_at",
    ]
    assert ke.Promotion.__doc__ == "Promotion output"
    assert ke.Coupon.__doc__ == "Coupon code output"
    assert ke.ApplyPromotionsResult.__doc__ == "Result of applying promotions"
    assert ke.AppliedPromotion.__doc__ == "An applied promotion"
    assert ke.PromotionUsage.__doc__ == "Promotion usage record"
    assert ke.PromotionsApi.__doc__ == "Promotions API for managing discounts and coupon codes"


def test_create_defaults(com):
    p = com.promotions.create("Plain")
    assert re.fullmatch(r"PROMO-\d{1,6}-\d{4}", p.code)
    assert uuid.UUID(p.id).version == 4 and p.id == str(uuid.UUID(p.id))
    assert (p.name, p.description) == ("Plain", None)
    assert (p.promotion_type, p.trigger, p.target, p.stacking, p.status) == (
        "percentageoff", "automatic", "order", "stackable", "draft")
    assert (p.percentage_off, p.fixed_amount_off, p.max_discount_amount) == (None, None, None)
    assert (p.buy_quantity, p.get_quantity, p.total_usage_limit, p.per_customer_limit) == (None,) * 4
    assert (p.usage_count, p.currency, p.priority, p.ends_at) == (0, "USD", 0, None)
    assert INSTANT.match(p.starts_at) and INSTANT.match(p.created_at) and INSTANT.match(p.updated_at)
    assert p.starts_at == p.created_at
    with pytest.raises(AttributeError):
        p.name = "x"


@pytest.mark.parametrize(
    "kwargs, shown",
    [
        (dict(promotion_type="buy_x_get_y", trigger="coupon_code", target="line_item", stacking="selective_stack"),
         ("buyxgety", "couponcode", "lineitem", "selectivestack")),
        (dict(promotion_type="BOGO", trigger="Coupon_Code", target="SHIPPING", stacking="Exclusive"),
         ("buyxgety", "couponcode", "shipping", "exclusive")),
        (dict(promotion_type="fixed_amount_off", trigger="both", target="category"),
         ("fixedamountoff", "both", "category", "stackable")),
        (dict(promotion_type="free_shipping", target="product"), ("freeshipping", "automatic", "product", "stackable")),
        (dict(promotion_type="tiered_discount"), ("tiereddiscount", "automatic", "order", "stackable")),
        (dict(promotion_type="bundle_discount"), ("bundlediscount", "automatic", "order", "stackable")),
        # Forms the record class shows, and types this API cannot choose, fall back to percentage_off.
        (dict(promotion_type="buyxgety"), ("percentageoff", "automatic", "order", "stackable")),
        (dict(promotion_type="first_order_discount"), ("percentageoff", "automatic", "order", "stackable")),
        (dict(promotion_type="gift_with_purchase"), ("percentageoff", "automatic", "order", "stackable")),
        (dict(target="lineitem", stacking="selectivestack"), ("percentageoff", "automatic", "order", "stackable")),
    ],
)
def test_create_enumeration_words(com, kwargs, shown):
    p = com.promotions.create("E", **kwargs)
    assert (p.promotion_type, p.trigger, p.target, p.stacking) == shown


def test_create_values_and_conversions(com):
    p = com.promotions.create(
        "Full", "percentage_off", None, None, None, 0.2, 5, 12.5, 2, 1,
        "2025-06-01T12:00:00+02:00", "2030-01-01 00:00:00.25Z", 10, 3, "eur", 7,
    )
    assert (p.percentage_off, p.fixed_amount_off, p.max_discount_amount) == (0.2, 5.0, 12.5)
    assert (p.buy_quantity, p.get_quantity, p.total_usage_limit, p.per_customer_limit) == (2, 1, 10, 3)
    assert p.starts_at == "2025-06-01T10:00:00+00:00"
    assert p.ends_at == "2030-01-01T00:00:00.250+00:00"
    assert (p.currency, p.priority) == ("EUR", 7)
    assert com.promotions.create("Int", percentage_off=10).percentage_off == 10.0


def test_create_lenient_currency_strict_start(com):
    p = com.promotions.create("L", currency="EURO")
    assert p.currency == "USD"
    assert p.starts_at == p.created_at
    with pytest.raises(ValueError, match="^Invalid starts_at RFC 3339 timestamp$"):
        com.promotions.create("L", starts_at="tomorrow")


@pytest.mark.parametrize("name", ["percentage_off", "fixed_amount_off", "max_discount_amount"])
@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf, 1e30])
def test_create_rejects_non_finite_amounts(com, name, bad):
    with pytest.raises(ValueError) as err:
        com.promotions.create("Bad", **{name: bad})
    assert str(err.value) == f"Invalid {name}: expected a finite decimal value"
    assert com.promotions.list() == []


def test_create_amount_errors_in_argument_order(com):
    with pytest.raises(ValueError, match="^Invalid percentage_off: "):
        com.promotions.create("Bad", percentage_off=math.nan, fixed_amount_off=math.nan)
    with pytest.raises(ValueError, match="^Invalid fixed_amount_off: "):
        com.promotions.create("Bad", fixed_amount_off=math.nan, max_discount_amount=math.nan)


def test_create_argument_types(com):
    with pytest.raises(OverflowError):
        com.promotions.create("Big", priority=2**31)
    with pytest.raises(TypeError) as err:
        com.promotions.create("T", percentage_off="0.1")
    assert "while processing 'percentage_off'" in getattr(err.value, "__notes__", [])
    with pytest.raises(TypeError) as err:
        com.promotions.create(5)
    assert "while processing 'name'" in err.value.__notes__
    with pytest.raises(TypeError, match=r"^PromotionsApi\.create\(\) missing 1 required positional argument: 'name'$"):
        com.promotions.create()
    with pytest.raises(TypeError, match=r"^PromotionsApi\.get\(\) got an unexpected keyword argument 'code'$"):
        com.promotions.get(code="x")
    assert com.promotions.list() == []


@pytest.mark.parametrize("method", ["get", "activate", "deactivate", "delete", "get_coupon"])
def test_id_argument_must_be_uuid(com, method):
    with pytest.raises(ValueError) as err:
        getattr(com.promotions, method)("not-a-uuid")
    assert str(err.value) == "Invalid UUID"


def test_get_forms_of_the_id(com):
    p = com.promotions.create("Forms")
    u = uuid.UUID(p.id)
    for form in (p.id.upper(), u.hex, "{" + p.id + "}", "urn:uuid:" + p.id):
        assert com.promotions.get(form).id == p.id
    assert com.promotions.get(NIL) is None
    with pytest.raises(ValueError):
        com.promotions.get(" " + p.id)


def test_get_by_code_exact(com):
    p = com.promotions.create("Code")
    assert com.promotions.get_by_code(p.code).id == p.id
    assert com.promotions.get_by_code(p.code.lower()) is None
    assert com.promotions.get_by_code(p.code + " ") is None


def test_activate_deactivate_and_errors(com):
    p = com.promotions.create("Life")
    a = com.promotions.activate(p.id)
    assert a.status == "active" and p.status == "draft"
    d = com.promotions.deactivate(p.id)
    assert d.status == "paused"
    assert com.promotions.activate(p.id).status == "active"
    with pytest.raises(RuntimeError) as err:
        com.promotions.activate(NIL)
    assert str(err.value) == "Failed to activate promotion: Record not found"
    with pytest.raises(RuntimeError) as err:
        com.promotions.deactivate(NIL)
    assert str(err.value) == "Failed to deactivate promotion: Record not found"


def test_delete_removes_coupons_and_unknown_is_none(com):
    p = com.promotions.create("Del")
    c = com.promotions.create_coupon(p.id, "gone1")
    assert com.promotions.delete(p.id) is None
    assert com.promotions.get(p.id) is None
    assert com.promotions.get_coupon(c.id) is None
    assert com.promotions.delete(p.id) is None


def test_list_order_and_filters(com):
    low = com.promotions.create("Low", priority=-1)
    a = com.promotions.create("A", priority=5)
    b = com.promotions.create("B", priority=5, promotion_type="fixed_amount_off")
    ids = [p.id for p in com.promotions.list()]
    assert ids == [low.id, b.id, a.id]
    com.promotions.activate(a.id)
    assert [p.id for p in com.promotions.list(status="ACTIVE")] == [a.id]
    assert [p.id for p in com.promotions.list(promotion_type="fixed_amount_off")] == [b.id]
    assert [p.id for p in com.promotions.list(promotion_type="nonsense")] == [low.id, a.id]
    assert [p.id for p in com.promotions.list(is_active=False)] == ids
    assert [p.id for p in com.promotions.list(is_active=True)] == [a.id]
    assert [p.id for p in com.promotions.get_active()] == [a.id]
    assert [p.id for p in com.promotions.list(limit=1, offset=1)] == [b.id]
    assert [p.id for p in com.promotions.list(limit=-1)] == ids
    assert com.promotions.list(offset=-1) == []
    with pytest.raises(TypeError):
        com.promotions.list(is_active=1)


def test_get_active_leaves_out_future_and_ended(com):
    future = com.promotions.create("Future", starts_at="2999-01-01T00:00:00Z")
    ended = com.promotions.create("Ended", starts_at="2000-01-01T00:00:00Z", ends_at="2001-01-01T00:00:00Z")
    now = com.promotions.create("Now", starts_at="2000-01-01T00:00:00Z")
    for p in (future, ended, now):
        com.promotions.activate(p.id)
    assert [p.id for p in com.promotions.get_active()] == [now.id]


def test_coupon_create_and_read(com):
    p = com.promotions.create("Coup")
    c = com.promotions.create_coupon(p.id.upper(), "save20")
    assert (c.code, c.status, c.usage_count, c.promotion_id) == ("SAVE20", "active", 0, p.id)
    assert (c.usage_limit, c.per_customer_limit, c.starts_at, c.ends_at) == (None,) * 4
    assert INSTANT.match(c.created_at) and c.created_at == c.updated_at
    assert com.promotions.get_coupon(c.id).code == "SAVE20"
    assert com.promotions.get_coupon_by_code("Save20").id == c.id
    assert com.promotions.get_coupon_by_code("SAVE20 ") is None
    assert com.promotions.get_coupon(NIL) is None
    sharp = com.promotions.create_coupon(p.id, "straße", 5, 1, "2020-01-01T00:00:00Z", "2999-01-01T00:00:00+01:00")
    assert sharp.code == "STRASSE"
    assert (sharp.usage_limit, sharp.per_customer_limit) == (5, 1)
    assert (sharp.starts_at, sharp.ends_at) == ("2020-01-01T00:00:00+00:00", "2998-12-31T23:00:00+00:00")
    assert com.promotions.get_coupon_by_code("ﬁx") is None
    com.promotions.create_coupon(p.id, "ﬁx")
    assert com.promotions.get_coupon_by_code("fix").code == "FIX"


def test_coupon_create_errors(com):
    p = com.promotions.create("Coup")
    com.promotions.create_coupon(p.id, "save20")
    with pytest.raises(RuntimeError) as err:
        com.promotions.create_coupon(p.id, "Save20")
    assert str(err.value).startswith("Failed to create coupon: Database error: Insert error: ")
    assert "UNIQUE" in str(err.value) and "coupon_codes.code" in str(err.value)
    with pytest.raises(RuntimeError) as err:
        com.promotions.create_coupon(NIL, "orphan")
    assert str(err.value).startswith("Failed to create coupon: Database error: Insert error: ")
    assert "FOREIGN KEY" in str(err.value)
    assert com.promotions.get_coupon_by_code("orphan") is None
    with pytest.raises(ValueError) as err:
        com.promotions.create_coupon("nope", "x")
    assert str(err.value) == "Invalid promotion UUID"


def test_coupon_for_draft_promotion_is_active(com):
    p = com.promotions.create("Draft")
    assert com.promotions.create_coupon(p.id, "d1").status == "active"


def test_list_coupons(com):
    p1 = com.promotions.create("P1")
    p2 = com.promotions.create("P2")
    c1 = com.promotions.create_coupon(p1.id, "a1")
    c2 = com.promotions.create_coupon(p1.id, "a2")
    c3 = com.promotions.create_coupon(p2.id, "b1")
    assert [c.id for c in com.promotions.list_coupons(promotion_id=p1.id)] == [c2.id, c1.id]
    assert [c.id for c in com.promotions.list_coupons()] == [c3.id, c2.id, c1.id]
    assert [c.id for c in com.promotions.list_coupons(status="active", limit=1)] == [c3.id]
    assert com.promotions.list_coupons(status="disabled") == []
    assert [c.id for c in com.promotions.list_coupons(offset=2)] == [c1.id]
