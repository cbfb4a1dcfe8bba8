"""Properties every class's type object has: final, no instance dictionary or
weak references, reported under "builtins", constructible only where a
constructor is declared, with the declared text signatures and documentation."""
import weakref

import pytest

import kestrune_embedded as ke
from registry_data import API_CLASSES, CLASSES, CONSTRUCTORS, UNDOCUMENTED, WITH_REPR
from text_signatures import METHODS

ALL = [getattr(ke, name) for name in CLASSES]


@pytest.mark.parametrize("cls", ALL, ids=CLASSES)
def test_type_object_shape(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__bases__ == (object,)
    assert "__dict__" not in dir(cls)
    assert "__weakref__" not in dir(cls)
    assert not cls.__flags__ & (1 << 14)  # not garbage collected: instances hold native values only
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


DISALLOW_INSTANTIATION = 1 << 7


def test_exactly_the_declared_classes_are_constructible():
    constructible = {name for name in CLASSES if not getattr(ke, name).__flags__ & DISALLOW_INSTANTIATION}
    assert constructible == set(CONSTRUCTORS)
    assert len(constructible) == 29
    for name in CLASSES:
        if name in CONSTRUCTORS:
            continue
        with pytest.raises(TypeError):
            getattr(ke, name)()


@pytest.mark.parametrize("name", sorted(CONSTRUCTORS))
def test_constructor_text_signature(name):
    assert getattr(ke, name).__text_signature__ == CONSTRUCTORS[name]


def test_undocumented_classes_have_no_doc():
    assert len(UNDOCUMENTED) == 69
    for name in UNDOCUMENTED:
        assert getattr(ke, name).__doc__ is None, name
    assert ke.GiftCard.__doc__ is None


def test_loyalty_tier_input_doc_is_only_its_signature():
    assert ke.LoyaltyTierInput.__doc__ == ""
    assert ke.LoyaltyTierInput.__text_signature__ == CONSTRUCTORS["LoyaltyTierInput"]


def test_commerce_documentation():
    assert ke.Commerce.__text_signature__ == CONSTRUCTORS["Commerce"]
    assert ke.Commerce.__doc__ == (
        "Main Commerce instance for local commerce operations.\n\n"
        "Example:\n"
        '    commerce = Commerce("./store.db")\n'
        '    commerce = Commerce(":memory:")  # In-memory database'
    )


def test_repr_only_where_declared():
    # Classes without their own __repr__ inherit object's.
    for name in CLASSES:
        own = getattr(ke, name).__repr__ is not object.__repr__
        if name not in WITH_REPR:
            assert not own, name


def test_instances_are_closed(commerce):
    for obj in [commerce, commerce.orders, commerce.vector("")]:
        with pytest.raises(AttributeError):
            obj.not_an_attribute = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)
        assert not hasattr(obj, "__dict__")


def test_methods_carry_self_text_signatures():
    assert ke.Commerce.execute_kernel_command.__text_signature__ == METHODS["Commerce"]["execute_kernel_command"]
    assert ke.Commerce.vector.__text_signature__ == METHODS["Commerce"]["vector"]
    assert ke.GiftCards.is_supported.__text_signature__ == METHODS["GiftCards"]["is_supported"]
    assert ke.Commerce.execute_kernel_command.__doc__ == (
        "Execute a versioned commerce kernel command under host-supplied policy.\n\n"
        "Both arguments and the returned durable receipt use JSON so every\n"
        "decimal and contract field crosses the language boundary losslessly."
    )
    assert ke.Commerce.vector.__doc__.startswith("Get the vector search API for semantic search operations.")


def test_api_classes_have_no_constructor_except_commerce_and_sync_runtime():
    assert {n for n in API_CLASSES if n in CONSTRUCTORS} == {"Commerce", "SyncRuntime"}
