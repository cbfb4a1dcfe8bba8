"""How API methods take their arguments: the exact TypeError texts for too
many, missing, duplicate and unknown arguments, defaults, keywords and None."""
import pytest

import kestrune_embedded as ke
from db_template import migrated_copy

NIL = "00000000-0000-0000-0000-000000000000"


@pytest.fixture
def c(tmp_path):
    return ke.Commerce(migrated_copy(tmp_path / "road.db"))


def type_error(fn, *args, **kwargs):
    with pytest.raises(TypeError) as e:
        fn(*args, **kwargs)
    return str(e.value)


@pytest.mark.parametrize(
    "area, method, args, kwargs, message",
    [
        # one required parameter
        ("customers", "get", (), {}, "Customers.get() missing 1 required positional argument: 'id'"),
        ("customers", "get", (NIL, NIL), {}, "Customers.get() takes 1 positional arguments but 2 were given"),
        ("customers", "get", (NIL,), {"id": NIL}, "Customers.get() got multiple values for argument 'id'"),
        ("customers", "get", (), {"uuid": NIL}, "Customers.get() got an unexpected keyword argument 'uuid'"),
        ("products", "get_variant_by_sku", (), {}, "Products.get_variant_by_sku() missing 1 required positional argument: 'sku'"),
        # required and optional parameters
        ("customers", "create", (), {}, "Customers.create() missing 3 required positional arguments: 'email', 'first_name', and 'last_name'"),
        ("customers", "create", ("a@b.co",), {}, "Customers.create() missing 2 required positional arguments: 'first_name' and 'last_name'"),
        ("customers", "create", ("a@b.co", "A"), {}, "Customers.create() missing 1 required positional argument: 'last_name'"),
        ("customers", "create", (), {"first_name": "A"}, "Customers.create() missing 2 required positional arguments: 'email' and 'last_name'"),
        (
            "customers", "create", ("a@b.co", "A", "B", None, None, 1), {},
            "Customers.create() takes from 3 to 5 positional arguments but 6 were given",
        ),
        ("customers", "create", ("a@b.co", "A", "B"), {"email": "x@y.co"}, "Customers.create() got multiple values for argument 'email'"),
        ("customers", "create", ("a@b.co", "A", "B"), {"marketing": True}, "Customers.create() got an unexpected keyword argument 'marketing'"),
        # only optional parameters
        ("companies", "list", (None, None, None, None, None), {}, "Companies.list() takes from 0 to 4 positional arguments but 5 were given"),
        ("reviews", "list", (None,) * 8, {}, "Reviews.list() takes from 0 to 7 positional arguments but 8 were given"),
        ("wishlists", "list", (None,), {"customer_id": None}, "Wishlists.list() got multiple values for argument 'customer_id'"),
        ("segments", "list", (), {"kind": "static"}, "Segments.list() got an unexpected keyword argument 'kind'"),
        # parameters whose default is not None
        ("wishlists", "create", (), {}, "Wishlists.create() missing 2 required positional arguments: 'customer_id' and 'name'"),
        ("wishlists", "create", (NIL, "w", False, 1), {}, "Wishlists.create() takes from 2 to 3 positional arguments but 4 were given"),
        ("wishlists", "create", (NIL, "w", False), {"is_public": True}, "Wishlists.create() got multiple values for argument 'is_public'"),
        (
            "reviews", "create", (NIL,), {},
            "Reviews.create() missing 2 required positional arguments: 'customer_id' and 'rating'",
        ),
        (
            "reviews", "create", (NIL, NIL, 5, None, None, False, 1), {},
            "Reviews.create() takes from 3 to 6 positional arguments but 7 were given",
        ),
        ("segments", "create", (), {}, "Segments.create() missing 1 required positional argument: 'name'"),
        ("segments", "create", ("s", None, None, [], 1), {}, "Segments.create() takes from 1 to 4 positional arguments but 5 were given"),
        # two required parameters
        ("wishlists", "remove_item", (NIL,), {}, "Wishlists.remove_item() missing 1 required positional argument: 'product_id'"),
        ("segments", "is_member", (), {}, "Segments.is_member() missing 2 required positional arguments: 'segment_id' and 'customer_id'"),
        ("activity_logs", "history_for_subject", ("order", NIL, 1), {}, "ActivityLogs.history_for_subject() takes 2 positional arguments but 3 were given"),
        (
            "activity_logs", "record", (), {},
            "ActivityLogs.record() missing 4 required positional arguments: 'subject_type', 'subject_id', 'action', and 'summary'",
        ),
        ("custom_objects", "get_object_by_handle", ("t",), {}, "CustomObjectsApi.get_object_by_handle() missing 1 required positional argument: 'object_handle'"),
        ("channels", "set_lock", (NIL,), {}, "Channels.set_lock() missing 1 required positional argument: 'locked'"),
    ],
)
def test_argument_taking_texts(c, area, method, args, kwargs, message):
    assert type_error(getattr(getattr(c, area), method), *args, **kwargs) == message


@pytest.mark.parametrize("keyword, shown", [
    ("email\x00", "'email\\x00'"),  # not cut short at the NUL into the known 'email'
    ("email\n", "'email\\n'"),
    ("\ud800", "'\\ud800'"),  # a lone surrogate, which has no UTF-8 form
    ("e-mail", "'e-mail'"),
    ("café", "'café'"),
])
def test_an_unexpected_keyword_is_shown_as_given(c, keyword, shown):
    # By its repr, in the methods' road and in a constructor's.
    assert type_error(c.customers.create, "a@b.co", "A", "B", **{keyword: 1}) == (
        f"Customers.create() got an unexpected keyword argument {shown}")
    with pytest.raises(TypeError) as e:
        ke.CartAddress("A", "B", "1 Main St", "Town", "1", "US", **{keyword: 1})
    assert str(e.value) == f"CartAddress.__new__() got an unexpected keyword argument {shown}"


@pytest.mark.parametrize(
    "area, method",
    [("customers", "list"), ("customers", "count"), ("products", "list"), ("products", "count"),
     ("companies", "is_supported"), ("reviews", "is_supported"), ("wishlists", "is_supported"),
     ("segments", "is_supported"), ("channels", "is_supported")],
)
def test_methods_without_parameters_refuse_arguments(c, area, method):
    fn = getattr(getattr(c, area), method)
    prefix = f"{type(getattr(c, area)).__name__}.{method}() "
    assert type_error(fn, 1).startswith(prefix)
    assert type_error(fn, None, None).startswith(prefix)
    assert type_error(fn, limit=1).startswith(prefix)
    # an empty keyword set is no argument, and the method still works afterwards
    fn(**{})
    fn()


@pytest.mark.parametrize(
    "area", ["companies", "reviews", "wishlists", "segments", "channels", "activity_logs", "units_of_measure"]
)
def test_is_supported_true(c, area):
    assert getattr(c, area).is_supported() is True


@pytest.mark.parametrize("area", ["customers", "products", "custom_objects"])
def test_modules_that_are_always_present_have_no_capability_question(c, area):
    assert not hasattr(getattr(c, area), "is_supported")


def test_explicit_none_means_absent(c):
    cust = c.customers.create("n@example.com", "N", "One", None, None)
    assert cust.phone is None and cust.accepts_marketing is False
    assert [x.id for x in c.companies.list(None, None, None, None)] == [x.id for x in c.companies.list()]
    assert c.reviews.list(limit=None, offset=None) == [] == c.reviews.list()
    assert c.wishlists.list(customer_id=None, is_public=None) == []


def test_keywords_in_any_order_equal_positions(c):
    a = c.customers.create(last_name="Lee", email="ann@example.com", first_name="Ann", accepts_marketing=True)
    assert (a.email, a.first_name, a.last_name, a.accepts_marketing) == ("ann@example.com", "Ann", "Lee", True)
    assert c.customers.get(id=a.id).id == a.id
    assert c.customers.get_by_email(email="ann@example.com").id == a.id
    w = c.wishlists.create(name="w", customer_id=a.id)
    assert w.is_public is False
    w2 = c.wishlists.create(a.id, "w2", is_public=True)
    assert w2.is_public is True


def test_non_none_defaults_refuse_explicit_none(c):
    # is_public defaults to False and is a plain bool: None is refused
    with pytest.raises(TypeError) as e:
        c.wishlists.create(NIL, "w", None)
    assert "while processing 'is_public'" in getattr(e.value, "__notes__", [])
    with pytest.raises(TypeError) as e:
        c.reviews.create(NIL, NIL, 5, verified_purchase=None)
    assert "while processing 'verified_purchase'" in getattr(e.value, "__notes__", [])
    # rules has a default shown as "...": omitted means no rules, None is refused
    assert c.segments.create("no rules").rules == []
    with pytest.raises(TypeError):
        c.segments.create("none rules", rules=None)
    assert [s.name for s in c.segments.list()] == ["no rules"]


class bool_:  # stands in for a NumPy boolean scalar: same type name and module
    __module__ = "numpy"

    def __init__(self, value):
        self.value = value

    def __bool__(self):
        return self.value


def test_boolean_arguments_take_numpy_scalars_by_truth_value(c):
    cust = c.customers.create("np@example.com", "N", "P")
    assert c.wishlists.create(cust.id, "yes", bool_(True)).is_public is True
    assert c.wishlists.create(cust.id, "no", is_public=bool_(False)).is_public is False
    no_slot = type("bool", (), {"__module__": "numpy"})
    with pytest.raises(TypeError) as e:
        c.wishlists.create(cust.id, "none", no_slot())
    assert str(e.value) == "object of type 'bool' does not define a '__bool__' conversion"
    assert e.value.__notes__ == ["while processing 'is_public'"]
    other = type("Flag", (), {"__module__": "elsewhere", "__bool__": lambda self: True})
    with pytest.raises(TypeError) as e:
        c.wishlists.create(cust.id, "other", other())
    assert str(e.value) == "'Flag' object is not an instance of 'bool'"
    assert sorted(w.name for w in c.wishlists.list()) == ["no", "yes"]
