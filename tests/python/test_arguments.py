"""Argument taking and plain value conversion, driven through the module
functions, Commerce and the input-class constructors (the entry points that
exist in every build)."""
import pytest

import kestrune_embedded as ke


def raised(exc_type, fn, *args, **kwargs):
    with pytest.raises(exc_type) as e:
        fn(*args, **kwargs)
    return e.value


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: ke.jcs_canonicalize("{}", "{}"), "jcs_canonicalize() takes 1 positional arguments but 2 were given"),
        (lambda: ke.payload_plain_hash("{}", None, 3), "payload_plain_hash() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda: ke.jcs_canonicalize("{}", json_str="{}"), "jcs_canonicalize() got multiple values for argument 'json_str'"),
        (lambda: ke.jcs_canonicalize(text="{}"), "jcs_canonicalize() got an unexpected keyword argument 'text'"),
        (lambda: ke.jcs_canonicalize(), "jcs_canonicalize() missing 1 required positional argument: 'json_str'"),
        (lambda: ke.Commerce(), "Commerce.__new__() missing 1 required positional argument: 'db_path'"),
        (lambda: ke.Commerce(":memory:", ":memory:"), "Commerce.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: ke.Commerce(path=":memory:"), "Commerce.__new__() got an unexpected keyword argument 'path'"),
        (
            lambda: ke.CreateOrderItemInput(),
            "CreateOrderItemInput.__new__() missing 4 required positional arguments: 'sku', 'name', 'quantity', and 'unit_price'",
        ),
        (
            lambda: ke.CycleCountLineInput(expected_quantity=1),
            "CycleCountLineInput.__new__() missing 1 required positional argument: 'sku'",
        ),
        (
            lambda: ke.CreateReturnItemInput(),
            "CreateReturnItemInput.__new__() missing 2 required positional arguments: 'order_item_id' and 'quantity'",
        ),
    ],
)
def test_argument_taking_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_method_argument_errors_name_the_method(commerce):
    e = raised(TypeError, commerce.execute_kernel_command)
    assert str(e) == (
        "Commerce.execute_kernel_command() missing 2 required positional arguments: 'command_json' and 'policy_json'"
    )
    e = raised(TypeError, commerce.vector, "a", "b")
    assert str(e) == "Commerce.vector() takes 1 positional arguments but 2 were given"
    e = raised(TypeError, commerce.vector, openai_api_key="a", key="b")
    assert str(e) == "Commerce.vector() got an unexpected keyword argument 'key'"


@pytest.mark.parametrize(
    "value, type_name",
    [(1, "int"), (None, "NoneType"), (b":memory:", "bytes"), (["x"], "list")],
)
def test_text_conversion_error_carries_note(value, type_name):
    e = raised(TypeError, ke.Commerce, value)
    assert str(e) == f"'{type_name}' object is not an instance of 'str'"
    assert e.__notes__ == ["while processing 'db_path'"]


def test_notes_name_each_parameter(commerce):
    e = raised(TypeError, commerce.execute_kernel_command, "{}", 5)
    assert e.__notes__ == ["while processing 'policy_json'"]
    e = raised(TypeError, commerce.execute_kernel_command, command_json=5, policy_json="{}")
    assert e.__notes__ == ["while processing 'command_json'"]
    e = raised(TypeError, commerce.vector, None)
    assert e.__notes__ == ["while processing 'openai_api_key'"]


def test_str_subclass_is_text(tmp_path):
    class Path(str):
        pass

    assert isinstance(ke.Commerce(Path(":memory:")), ke.Commerce)


def test_input_constructors_take_their_fields():
    field = ke.SearchFieldInput("title", 1)
    assert (field.field_name, field.weight, field.tokenizer, field.enabled) == ("title", 1, None, None)
    entry = ke.CreateReturnItemInput("id", 1)
    assert (entry.order_item_id, entry.quantity) == ("id", 1)
    e = raised(TypeError, ke.CreateReturnItemInput, "id")
    assert "quantity" in str(e)
    line = ke.VendorReturnItemInput("id", "1", "2.0")
    assert (line.product_id, line.quantity, line.unit_cost, line.reason) == ("id", "1", "2.0", None)
    e = raised(TypeError, ke.VendorReturnItemInput, "id", 1, "2.0")
    assert e.__notes__ == ["while processing 'quantity'"]


def test_explicit_none_means_default():
    assert ke.payload_plain_hash("{}", salt=None) == ke.payload_plain_hash("{}")


def test_methods_without_parameters_are_plain_no_argument_methods(commerce):
    # Such methods take the interpreter's no-argument convention, whose texts
    # are the interpreter's own.
    with pytest.raises(TypeError) as e:
        commerce.customers.count(1)
    assert str(e.value) == "Customers.count() takes no arguments (1 given)"
    with pytest.raises(TypeError) as e:
        commerce.reviews.is_supported(x=1)
    assert str(e.value) == "Reviews.is_supported() takes no keyword arguments"
