"""The Python face of carts: classes, their places, attributes and documentation."""
import uuid

import pytest
import kestrune_embedded as ke

from cart_flow_helpers import ADDRESS_KEYS, address, line, shop
from text_signatures import CONSTRUCTORS

CLASSES = [  # name, registration position, public attribute count
    ("Carts", 78, 32),
    ("Cart", 79, 30),
    ("CartItem", 80, 21),
    ("CartAddress", 81, 11),
    ("AddCartItemInput", 82, 11),
    ("ShippingRate", 83, 8),
    ("CheckoutResult", 84, 7),
]


def _public(cls):
    return [a for a in dir(cls) if not a.startswith("_")]


@pytest.mark.parametrize("name,position,count", CLASSES)
def test_cart_classes_are_registered_in_place_with_their_attribute_counts(name, position, count):
    # Commerce is position 1 and follows the three module functions in __all__.
    assert ke.__all__.index("Commerce") == 3
    assert ke.__all__.index(name) == position + 2
    cls = getattr(ke, name)
    assert cls.__doc__ and cls.__doc__.strip()
    assert len(_public(cls)) == count


@pytest.mark.parametrize("name", ["Carts", "Cart", "CartItem", "ShippingRate", "CheckoutResult"])
def test_system_made_cart_classes_cannot_be_built_from_python(name):
    with pytest.raises(TypeError):
        getattr(ke, name)()


def test_every_carts_method_documents_itself(tmp_path):
    c, _ = shop(tmp_path)
    carts = c.carts
    assert type(carts) is ke.Carts
    for name in _public(ke.Carts):
        method = getattr(carts, name)
        assert method.__text_signature__.startswith("($self"), name
        assert method.__doc__ and method.__doc__.strip(), name


def test_input_signatures_are_the_documented_ones():
    assert ke.CartAddress.__text_signature__ == CONSTRUCTORS["CartAddress"]
    assert ke.AddCartItemInput.__text_signature__ == CONSTRUCTORS["AddCartItemInput"]


def test_cart_address_attributes_are_read_only():
    a = ke.CartAddress("Ann", "Lee", "1 Main", "Town", "111", "US", company="Co", line2="Apt 2",
                       state="IL", phone="555", email="a@b.io")
    assert [getattr(a, k) for k in ADDRESS_KEYS] == [
        "Ann", "Lee", "Co", "1 Main", "Apt 2", "Town", "IL", "111", "US", "555", "a@b.io"]
    for key in ADDRESS_KEYS:
        with pytest.raises(AttributeError):
            setattr(a, key, "x")
        with pytest.raises(AttributeError):
            delattr(a, key)
    assert a.city == "Town"
    assert ke.CartAddress("A", "B", "l", "c", "p", "US").company is None


def test_add_cart_item_input_attributes_are_writable_and_type_checked():
    item = ke.AddCartItemInput("SKU", "Name", 2, "9.99")
    item.sku = "OTHER"
    item.quantity = 5
    item.requires_shipping = False
    item.description = None
    assert (item.sku, item.quantity, item.requires_shipping, item.description) == ("OTHER", 5, False, None)
    with pytest.raises(TypeError) as err:
        item.sku = 7
    assert "while processing 'sku'" in getattr(err.value, "__notes__", [])
    assert item.sku == "OTHER"
    with pytest.raises(OverflowError):
        item.quantity = 2 ** 31
    assert item.quantity == 5
    with pytest.raises(AttributeError, match="property has no deleter"):
        del item.name


@pytest.mark.parametrize("cls_name", ["Cart", "CartItem", "CheckoutResult"])
def test_record_attributes_refuse_assignment(tmp_path, cls_name):
    c, _ = shop(tmp_path)
    cart = c.carts.add_item(c.carts.create(customer_email="a@b.io").id, line())
    c.carts.set_shipping_address(cart.id, address())
    obj = {"Cart": cart, "CartItem": cart.items[0],
           "CheckoutResult": c.carts.complete(cart.id)}[cls_name]
    before = obj.currency if cls_name != "CartItem" else obj.sku
    with pytest.raises(AttributeError):
        if cls_name == "CartItem":
            obj.sku = "X"
        else:
            obj.currency = "EUR"
    assert (obj.currency if cls_name != "CartItem" else obj.sku) == before


@pytest.mark.parametrize("status", ["active", "ready_for_payment", "payment_pending", "completed",
                                    "abandoned", "cancelled", "expired"])
def test_every_cart_status_name_filters_lists_and_counts(tmp_path, status):
    c, _ = shop(tmp_path)
    c.carts.create()
    expected = 1 if status == "active" else 0
    assert c.carts.count(status=status) == expected
    assert len(c.carts.list(status=status)) == expected


@pytest.mark.parametrize("bad", ["bogus", "Completed ", "ready-for-payment", ""])
def test_unknown_status_names_are_refused(tmp_path, bad):
    c, _ = shop(tmp_path)
    with pytest.raises(ValueError):
        c.carts.count(status=bad)
    with pytest.raises(ValueError):
        c.carts.list(status=bad)


def test_new_cart_record_has_documented_defaults(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.create(customer_email="a@b.io")
    assert cart.status == "active"
    assert cart.currency == "USD"
    assert cart.items == [] and cart.item_count == 0
    assert cart.billing_same_as_shipping is True
    assert cart.shipping_address is None and cart.billing_address is None
    assert cart.order_id is None and cart.order_number is None and cart.completed_at is None
    for name in ["subtotal", "discount_amount", "shipping_amount", "tax_amount", "grand_total"]:
        assert getattr(cart, name) == 0.0
        assert getattr(cart, name + "_exact") == "0.00"
    assert repr(cart).startswith("Cart(")
    uuid.UUID(cart.id)


def test_cart_ids_must_be_uuids_and_unknown_ids_are_reported(tmp_path):
    c, _ = shop(tmp_path)
    with pytest.raises(ValueError, match="Invalid UUID"):
        c.carts.get("not-a-uuid")
    assert c.carts.get(str(uuid.uuid4())) is None
    with pytest.raises(RuntimeError, match="Record not found"):
        c.carts.add_item(str(uuid.uuid4()), line())


@pytest.mark.parametrize("call", ["get_items", "clear", "recalculate", "abandon", "cancel", "reactivate",
                                  "mark_ready_for_payment", "get_shipping_rates", "remove_discount"])
def test_methods_on_an_unknown_cart_report_that_it_is_not_found(tmp_path, call):
    c, path = shop(tmp_path)
    with pytest.raises((ValueError, RuntimeError), match="not found"):
        getattr(c.carts, call)(str(uuid.uuid4()))
    with pytest.raises(ValueError, match="Invalid UUID"):
        getattr(c.carts, call)("not-a-uuid")


def test_every_method_that_returns_a_cart_returns_it_with_its_lines(tmp_path):
    c, _ = shop(tmp_path)
    ann = c.customers.create("ann@example.com", "Ann", "Lee")
    cart = c.carts.create(customer_id=ann.id)
    c.carts.add_item(cart.id, line("A", 2, "1.00"))
    c.carts.add_item(cart.id, line("B", 1, "3.00"))
    calls = [
        lambda: c.carts.get(cart.id),
        lambda: c.carts.list()[0],
        lambda: c.carts.get_active_for_customer(ann.id),
        lambda: c.carts.set_notes(cart.id, "n"),
        lambda: c.carts.set_metadata(cart.id, "{}"),
        lambda: c.carts.set_email(cart.id, "x@example.com"),
        lambda: c.carts.set_customer(cart.id, ann.id),
        lambda: c.carts.extend_expiry(cart.id, 3),
        lambda: c.carts.set_shipping_address(cart.id, address()),
        lambda: c.carts.set_billing_address(cart.id, address(city="B")),
        lambda: c.carts.set_billing_same_as_shipping(cart.id, True),
        lambda: c.carts.set_shipping(cart.id, "Ground", "1.00"),
        lambda: c.carts.recalculate(cart.id),
        lambda: c.carts.remove_discount(cart.id),
        lambda: c.carts.mark_ready_for_payment(cart.id),
        lambda: c.carts.mark_payment_pending(cart.id),
        lambda: c.carts.reactivate(cart.id),
        lambda: c.carts.abandon(cart.id),
        lambda: c.carts.reactivate(cart.id),
        lambda: c.carts.cancel(cart.id),
    ]
    for call in calls:
        got = call()
        assert got.id == cart.id
        assert sorted((i.sku, i.quantity) for i in got.items) == [("A", 2), ("B", 1)]
        assert got.item_count == 3 and got.subtotal_exact == "5.00"
    assert [(i.sku, i.quantity) for i in c.carts.get_items(cart.id)] == [("A", 2), ("B", 1)]
