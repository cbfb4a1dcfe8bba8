"""The order in which a method call fails: argument taking, then conversion
(with its note), then value parsing, then storage; and that a failed call
leaves the object usable."""
import pytest

import kestrune_embedded as ke
from db_template import migrated_copy

NIL = "00000000-0000-0000-0000-000000000000"
OVERFLOW = "out of range integral type conversion attempted"


@pytest.fixture
def c(tmp_path):
    return ke.Commerce(migrated_copy(tmp_path / "road.db"))


def raised(exc_type, fn, *args, **kwargs):
    with pytest.raises(exc_type) as e:
        fn(*args, **kwargs)
    return e.value


def notes(exc):
    return getattr(exc, "__notes__", [])


@pytest.mark.parametrize(
    "area, method, args, kwargs, exc_type, message, note",
    [
        ("customers", "get", (1,), {}, TypeError, "'int' object is not an instance of 'str'", "id"),
        ("customers", "create", ("a@b.co", "A", "B", 5), {}, TypeError, "'int' object is not an instance of 'str'", "phone"),
        ("customers", "create", ("a@b.co", "A", "B"), {"accepts_marketing": 1}, TypeError, "'int' object is not an instance of 'bool'", "accepts_marketing"),
        ("wishlists", "add_item", (NIL, NIL), {"quantity": -1}, OverflowError, OVERFLOW, "quantity"),
        ("wishlists", "add_item", (NIL, NIL), {"priority": 2**31}, OverflowError, OVERFLOW, "priority"),
        ("reviews", "create", (NIL, NIL, -1), {}, OverflowError, OVERFLOW, "rating"),
        ("reviews", "list", (), {"limit": 2**32}, OverflowError, OVERFLOW, "limit"),
        ("companies", "create", ("Acme",), {"payment_terms_days": 2**31}, OverflowError, OVERFLOW, "payment_terms_days"),
        ("companies", "create", ("Acme",), {"tags": {"a": 1}}, TypeError, "'dict' object is not an instance of 'Sequence'", "tags"),
        ("products", "create", ("P",), {"variants": [{"sku": "x"}]}, TypeError, "'dict' object is not an instance of 'CreateProductVariantInput'", "variants"),
        ("segments", "create", ("S",), {"rules": (1,)}, TypeError, "'int' object is not an instance of 'SegmentRuleInput'", "rules"),
        ("channels", "set_lock", (NIL, 1), {}, TypeError, "'int' object is not an instance of 'bool'", "locked"),
    ],
)
def test_conversion_errors_carry_their_note(c, area, method, args, kwargs, exc_type, message, note):
    e = raised(exc_type, getattr(getattr(c, area), method), *args, **kwargs)
    assert str(e) == message
    assert notes(e) == [f"while processing '{note}'"]


def test_list_argument_refuses_str_with_note(c):
    e = raised(TypeError, c.companies.create, "Acme", tags="vip")
    assert notes(e) == ["while processing 'tags'"]
    assert c.companies.list() == []


def test_conversion_before_value_parsing_in_declaration_order(c):
    # A bad UUID text in a first parameter loses to a wrongly typed later one:
    # every conversion runs before any value is parsed.
    e = raised(TypeError, c.reviews.create, "not-a-uuid", "also-not", "5")
    assert notes(e) == ["while processing 'rating'"]
    # Two bad conversions: the first declared parameter is reported.
    e = raised(TypeError, c.wishlists.add_item, NIL, NIL, variant_id=1, note=2)
    assert notes(e) == ["while processing 'variant_id'"]


def test_argument_taking_before_conversion(c):
    # an unknown keyword wins over a wrongly typed positional value
    e = raised(TypeError, c.customers.get, 1, bogus=2)
    assert str(e) == "Customers.get() got an unexpected keyword argument 'bogus'"
    assert notes(e) == []
    e = raised(TypeError, c.customers.create, 1, 2)
    assert str(e) == "Customers.create() missing 1 required positional argument: 'last_name'"


@pytest.mark.parametrize(
    "area, method, args, kwargs, message",
    [
        ("customers", "get", ("nope",), {}, "Invalid UUID"),
        ("products", "get", (NIL + " ",), {}, "Invalid UUID"),
        ("reviews", "create", ("x", "y", 9), {}, "Invalid product UUID"),
        ("reviews", "create", (NIL, "y", 9), {}, "Invalid customer UUID"),
        ("reviews", "create", (NIL, NIL, 9), {}, "rating must be between 1 and 5"),
        ("reviews", "update", ("x",), {"status": "nope"}, "Invalid UUID"),
        ("reviews", "update", (NIL,), {"rating": 0, "status": "nope"}, "rating must be between 1 and 5"),
        ("reviews", "update", (NIL,), {"status": "approve"}, "Invalid review status"),
        ("reviews", "list", (), {"min_rating": 256}, "min_rating out of range"),
        ("companies", "get", ("abc",), {}, "Invalid company UUID: invalid length: expected length 32 for simple format, found 3"),
        ("companies", "create", ("Acme",), {"currency": "EURO", "metadata": "{"}, "Invalid currency code"),
        ("companies", "update", (NIL,), {"status": "gone"}, "Invalid company status: gone"),
        ("segments", "create", ("S",), {"segment_type": "x"}, "Invalid segment_type (use static or dynamic)"),
        ("segments", "list", (), {"segment_type": "x"}, "Invalid segment_type"),
        ("segments", "create", ("S",), {"rules": [ke.SegmentRuleInput("f", "zz", "v")]}, "Invalid segment operator 'zz'"),
        ("wishlists", "add_item", ("w", "p"), {}, "Invalid wishlist UUID"),
        ("wishlists", "add_item", (NIL, "p"), {}, "Invalid product UUID"),
        ("channels", "create", ("C", "sales_channel"), {"default_warehouse_id": "x"}, "Invalid default_warehouse_id UUID"),
        ("products", "create", ("P",), {"variants": [ke.CreateProductVariantInput("S-1", float("nan"))]}, "Invalid price: expected a finite decimal value"),
        ("companies", "update", ("bad",), {"metadata": "{"}, "Invalid company UUID: invalid length: expected length 32 for simple format, found 3"),
        ("companies", "update", (NIL,), {"currency": "x", "metadata": "{", "status": "zz"}, "Invalid metadata JSON: EOF while parsing an object at line 1 column 1"),
        ("companies", "update", (NIL,), {"currency": "x", "status": "zz"}, "Invalid currency code"),
        ("channels", "create", ("C", "zz"), {"default_warehouse_id": "x", "metadata": "{"}, "Invalid channel type: zz"),
        ("channels", "update", (NIL,), {"status": "zz", "default_warehouse_id": "x"}, "Invalid channel status: zz"),
        ("channels", "list", (), {"channel_type": "zz", "status": "yy"}, "Invalid channel type: zz"),
        ("segments", "create", ("S",), {"segment_type": "x", "rules": [ke.SegmentRuleInput("f", "zz", "v")]}, "Invalid segment_type (use static or dynamic)"),
        ("segments", "update", ("x",), {"rules": [ke.SegmentRuleInput("f", "zz", "v")]}, "Invalid UUID"),
        ("segments", "add_member", ("x", "y"), {}, "Invalid segment UUID"),
        ("segments", "add_member", (NIL, "y"), {}, "Invalid customer UUID"),
        ("reviews", "list", (), {"product_id": "x", "customer_id": "y", "status": "z", "min_rating": 300}, "Invalid product UUID"),
        ("reviews", "list", (), {"customer_id": "y", "status": "z", "min_rating": 300}, "Invalid customer UUID"),
        ("reviews", "list", (), {"status": "z", "min_rating": 300}, "Invalid review status"),
        ("custom_objects", "create_object", ("t", "{"), {}, "Invalid values_json: EOF while parsing an object at line 1 column 1"),
        ("custom_objects", "update_object", ("x",), {"values_json": "{"}, "Invalid UUID"),
        ("custom_objects", "update_object", (NIL,), {"values_json": "[1] 2"}, "Invalid values_json: trailing characters at line 1 column 5"),
        ("units_of_measure", "create_uom", ("x", "n", "a", "zz"), {}, "Invalid unit_class_id UUID: invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `x` at 1"),
        ("units_of_measure", "create_uom", (NIL, "n", "a", "1e5"), {}, "Invalid factor decimal"),
        ("activity_logs", "record", ("order", "bad", "a", "s"), {"actor_kind": "robot", "metadata": "{"}, "Invalid actor kind: robot"),
        ("activity_logs", "record", ("order", "bad", "a", "s"), {"metadata": "[1] x"}, "Invalid metadata JSON: trailing characters at line 1 column 5"),
        ("activity_logs", "record", ("order", "bad", "a", "s"), {}, "Invalid subject_id UUID: invalid length: expected length 32 for simple format, found 3"),
        ("activity_logs", "list", (), {"subject_id": "x", "actor_kind": "robot"}, "Invalid subject_id UUID"),
        ("activity_logs", "get", (" " + NIL,), {}, "Invalid activity_log UUID: invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found ` ` at 1"),
    ],
)
def test_value_parsing_errors_store_nothing(c, area, method, args, kwargs, message):
    api = getattr(c, area)
    e = raised(ValueError, getattr(api, method), *args, **kwargs)
    assert str(e) == message
    assert notes(e) == []
    assert c.reviews.list() == [] and c.companies.list() == [] and c.segments.list() == []
    assert c.products.count() == 0 and c.channels.list() == []
    assert c.activity_logs.list() == []


def test_missing_records_give_none_and_engine_errors_carry_prefix(c):
    assert c.customers.get(NIL) is None
    assert c.customers.get_by_email("x@example.com") is None
    assert c.products.get(NIL) is None
    assert c.products.get_variant_by_sku("NOPE") is None
    assert c.companies.get(NIL) is None
    assert c.reviews.get(NIL) is None
    assert c.wishlists.get(NIL) is None
    assert c.segments.get(NIL) is None
    assert c.channels.get(NIL) is None
    assert c.reviews.delete(NIL) is None
    assert c.reviews.mark_helpful(NIL) is None
    e = raised(RuntimeError, c.reviews.update, NIL, title="t")
    assert str(e) == "Failed to update review: Record not found"
    e = raised(RuntimeError, c.companies.update, NIL, name="n")
    assert str(e) == "Failed to update company: Record not found"
    e = raised(RuntimeError, c.wishlists.update, NIL, name="n")
    assert str(e) == "Failed to update wishlist: Record not found"
    e = raised(RuntimeError, c.segments.update, NIL, name="n")
    assert str(e) == "Failed to update segment: Record not found"
    e = raised(RuntimeError, c.channels.set_lock, NIL, True)
    assert str(e) == "Failed to set channel lock: Record not found"
    e = raised(RuntimeError, c.segments.add_member, NIL, NIL)
    assert str(e) == "Failed to add segment member: Validation error: FOREIGN KEY constraint failed"
    assert c.segments.is_member(NIL, NIL) is False
    assert c.activity_logs.get(NIL) is None
    assert c.custom_objects.get_object(NIL) is None
    assert c.custom_objects.get_object_by_handle("t", "h") is None
    e = raised(RuntimeError, c.custom_objects.delete_object, NIL)
    assert str(e) == "Failed to delete custom object: Record not found"
    e = raised(RuntimeError, c.units_of_measure.create_uom, NIL, "gram", "g", "1.50")
    assert str(e) == "Failed to create unit of measure: Validation error: FOREIGN KEY constraint failed"


def test_failures_do_not_poison_later_calls(c):
    a = c.customers.create("dup@example.com", "D", "Up")
    for _ in range(3):
        e = raised(RuntimeError, c.customers.create, "dup@example.com", "D", "Up")
        assert str(e) == "Failed to create customer: Email already exists: dup@example.com"
        raised(ValueError, c.customers.get, "bad")
        raised(TypeError, c.customers.get, 1)
        raised(TypeError, c.customers.get)
        raised(OverflowError, c.reviews.list, limit=-1)
        assert c.customers.get(a.id).email == "dup@example.com"
        assert c.customers.count() == 1
    e = raised(RuntimeError, c.customers.create, "", "A", "B")
    assert str(e) == "Failed to create customer: Invalid input: email - cannot be empty"
    # another API object of the same Commerce works as well
    assert c.customers.list()[0].id == a.id


def test_input_object_copied_at_call(c):
    v = ke.CreateProductVariantInput("SKU-1", 19.99)
    p = c.products.create("Shirt", variants=[v])
    v.sku = "SKU-2"
    assert c.products.get_variant_by_sku("SKU-1").product_id == p.id
    assert c.products.get_variant_by_sku("SKU-2") is None


@pytest.mark.parametrize(
    "call, exc_type, with_note",
    [
        (lambda c: c.customers.get("x"), ValueError, False),
        (lambda c: c.customers.get(1), TypeError, True),
        (lambda c: c.customers.get(), TypeError, False),
        (lambda c: c.companies.update(NIL, name="n"), RuntimeError, False),
        (lambda c: c.reviews.list(limit=-1), OverflowError, True),
    ],
)
def test_raised_exceptions_are_plain_and_unchained(c, call, exc_type, with_note):
    with pytest.raises(BaseException) as e:
        call(c)
    assert type(e.value) is exc_type
    assert e.value.__cause__ is None and e.value.__context__ is None
    assert len(e.value.args) == 1 and isinstance(e.value.args[0], str)
    assert len(notes(e.value)) == (1 if with_note else 0)


class LengthFails:
    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        return f"x{i}"


class FailsMidway:
    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i == 1:
            raise KeyError("midway")
        return "a"


def test_list_arguments(c):
    # a failing length is only a size hint
    assert c.companies.create("A", tags=LengthFails()).tags == ["x0", "x1"]
    for tags, exc_type, message in [
        (type("Text", (str,), {})("ab"), TypeError, None),
        (b"ab", TypeError, "'int' object is not an instance of 'str'"),
        (FailsMidway(), KeyError, "'midway'"),
        (["a", None], TypeError, "'NoneType' object is not an instance of 'str'"),
        (range(2), TypeError, "'int' object is not an instance of 'str'"),
    ]:
        e = raised(exc_type, c.companies.create, "B", tags=tags)
        if message is not None:
            assert str(e) == message
        assert notes(e) == ["while processing 'tags'"]
    assert [x.name for x in c.companies.list()] == ["A"]
