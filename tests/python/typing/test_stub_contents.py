"""The type stub written next to the module at build time: it parses, it
declares exactly what the live module has, its signatures are the text
signatures, and the attribute types it gives are the types the attributes
hold."""
import ast
import inspect
import math
import typing
from pathlib import Path

import pytest

import kestrune_embedded as ke
import stub_file


def module_dir() -> Path:
    return Path(ke.__file__).parent


@pytest.fixture(scope="module")
def stub_text() -> str:
    return stub_file.stub_text()


@pytest.fixture(scope="module")
def stub(stub_text):
    return ast.parse(stub_text)


def stub_all(tree: ast.Module) -> list[str]:
    for node in tree.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets if isinstance(t, ast.Name)] == ["__all__"]:
            return ast.literal_eval(node.value)
    raise AssertionError("the stub has no __all__")


def stub_classes(tree: ast.Module) -> dict[str, ast.ClassDef]:
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def stub_functions(tree: ast.Module) -> dict[str, ast.FunctionDef]:
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def decorators(fn: ast.FunctionDef) -> set[str]:
    return {ast.unparse(d).removeprefix("builtins.") for d in fn.decorator_list}


def members(cls: ast.ClassDef) -> dict[str, ast.AST]:
    out: dict[str, ast.AST] = {}
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            out[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            out[node.target.id] = node
    return out


def attribute_annotations(cls: ast.ClassDef) -> dict[str, ast.expr]:
    """Attribute name -> annotation: writable ones are annotated names,
    read-only ones properties."""
    out = {}
    for name, node in members(cls).items():
        if isinstance(node, ast.AnnAssign):
            out[name] = node.annotation
        elif isinstance(node, ast.FunctionDef) and "property" in decorators(node):
            out[name] = node.returns
    return out


def test_stub_py_typed_and_stub_package_are_written_beside_the_module(stub_text):
    # The marker belongs to the stub package: at the top of site-packages it
    # would mark nothing and could clash with another distribution's.
    assert not (module_dir() / "py.typed").exists()
    assert (module_dir() / "kestrune_embedded-stubs" / "py.typed").is_file()
    package_copy = module_dir() / "kestrune_embedded-stubs" / "__init__.pyi"
    assert package_copy.read_text(encoding="utf-8") == stub_text


def test_stub_declares_the_modules_names_in_order(stub):
    assert stub_all(stub) == ke.__all__
    classes, functions = stub_classes(stub), stub_functions(stub)
    for name in ke.__all__:
        live = getattr(ke, name)
        if isinstance(live, type):
            assert name in classes, name
            assert any(ast.unparse(d) == "final" for d in classes[name].decorator_list), name
        else:
            assert name in functions, name
    assert set(classes) | set(functions) == set(ke.__all__)


def test_every_public_member_of_every_class_is_in_the_stub_and_nothing_else(stub):
    classes = stub_classes(stub)
    mismatches = {}
    for name in ke.__all__:
        live = getattr(ke, name)
        if not isinstance(live, type):
            continue
        live_names = {n for n in dir(live) if not n.startswith("_")}
        stub_names = {n for n in members(classes[name]) if not n.startswith("_")}
        if live_names != stub_names:
            mismatches[name] = (sorted(live_names - stub_names), sorted(stub_names - live_names))
    assert mismatches == {}


def live_parameters(obj) -> list[tuple[str, str, str]]:
    out = []
    for p in inspect.signature(obj).parameters.values():
        default = "" if p.default is inspect.Parameter.empty else repr(p.default)
        out.append((p.name, p.kind.name, default))
    return out


def stub_parameters(fn: ast.FunctionDef, drop_first: bool) -> list[tuple[str, str, str]]:
    args = fn.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    out = []
    for index, (arg, default) in enumerate(zip(positional, defaults)):
        kind = "POSITIONAL_ONLY" if index < len(args.posonlyargs) else "POSITIONAL_OR_KEYWORD"
        out.append((arg.arg, kind, "" if default is None else repr(ast.literal_eval(default))))
    if args.vararg is not None:
        out.append((args.vararg.arg, "VAR_POSITIONAL", ""))
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        out.append((arg.arg, "KEYWORD_ONLY", "" if default is None else repr(ast.literal_eval(default))))
    if args.kwarg is not None:
        out.append((args.kwarg.arg, "VAR_KEYWORD", ""))
    annotated = fn.args.posonlyargs + fn.args.args + fn.args.kwonlyargs
    for arg in annotated[1:] if drop_first else annotated:
        assert arg.annotation is not None, f"{fn.name}: parameter {arg.arg} has no annotation"
    assert fn.returns is not None, f"{fn.name} has no return annotation"
    return out[1:] if drop_first else out


def test_signatures_agree_with_the_text_signatures(stub):
    classes, functions = stub_classes(stub), stub_functions(stub)
    disagreements = {}
    checked = 0

    def compare(label, live_obj, fn, drop_first, live_drop_first):
        nonlocal checked
        live = live_parameters(live_obj)
        live = live[1:] if live_drop_first else live
        declared = stub_parameters(fn, drop_first)
        checked += 1
        if live != declared:
            disagreements[label] = (live, declared)

    for name, fn in functions.items():
        compare(name, getattr(ke, name), fn, False, False)
    for name, cls in classes.items():
        live_cls = getattr(ke, name)
        stub_members = members(cls)
        if live_cls.__text_signature__ is not None:
            assert "__init__" in stub_members, f"{name} is constructible but has no __init__"
            compare(f"{name}()", live_cls, stub_members["__init__"], True, False)
        else:
            assert "__init__" not in stub_members, name
        for member_name, node in stub_members.items():
            if not isinstance(node, ast.FunctionDef) or member_name == "__init__":
                continue
            if "property" in decorators(node):
                continue
            live_member = inspect.getattr_static(live_cls, member_name)
            is_static = isinstance(live_member, staticmethod)
            assert ("staticmethod" in decorators(node)) == is_static, f"{name}.{member_name}"
            compare(f"{name}.{member_name}", getattr(live_cls, member_name), node,
                    not is_static, not is_static)
    assert disagreements == {}
    assert checked > len(classes)


def test_read_only_attributes_are_properties_and_writable_ones_plain(stub, commerce):
    """A plain annotation would let mypy accept an assignment that raises."""
    classes = stub_classes(stub)
    objects = shop_records(commerce) + [
        ke.CreateOrderItemInput("TEA-1", "Tea", 2, 4.5),
        ke.AddCartItemInput("TEA-1", "Tea", 1, "4.50"),
        ke.CustomFieldDefinitionInput("size", "text"),
        ke.SegmentRuleInput("total_spent", "gt", "100"),
    ]
    wrong = []
    writable_seen = 0
    for obj in objects:
        cls_name = type(obj).__name__
        for attr, node in members(classes[cls_name]).items():
            if not isinstance(node, ast.AnnAssign) and not (
                isinstance(node, ast.FunctionDef) and "property" in decorators(node)
            ):
                continue
            try:
                setattr(obj, attr, getattr(obj, attr))
                writable = True
            except AttributeError:
                writable = False
            writable_seen += writable
            if writable != isinstance(node, ast.AnnAssign):
                wrong.append(f"{cls_name}.{attr}")
    assert wrong == []
    assert writable_seen > 0


def test_no_attribute_is_typed_any(stub):
    untyped = sorted(
        f"{cls_name}.{attr}"
        for cls_name, cls in stub_classes(stub).items()
        for attr, annotation in attribute_annotations(cls).items()
        if "Any" in ast.unparse(annotation)
    )
    assert untyped == []


def holds(value, annotation: ast.expr) -> bool:
    """Whether `value` is of the stub's type `annotation`."""
    if isinstance(annotation, ast.BinOp) and isinstance(annotation.op, ast.BitOr):
        return holds(value, annotation.left) or holds(value, annotation.right)
    if isinstance(annotation, ast.Constant) and annotation.value is None:
        return value is None
    if isinstance(annotation, ast.Subscript):
        assert ast.unparse(annotation.value).removeprefix("builtins.") == "list"
        return isinstance(value, list) and all(holds(item, annotation.slice) for item in value)
    name = ast.unparse(annotation).removeprefix("builtins.")
    if name == "Any":
        return True  # test_no_attribute_is_typed_any counts these
    if name == "bool":
        return type(value) is bool
    if name == "int":
        return type(value) is int
    if name == "float":
        return type(value) is float and not math.isnan(value)
    if name == "str":
        return type(value) is str
    found = getattr(ke, name)
    if typing.get_origin(found) is typing.Literal:
        # A fixed set of texts the attribute reads: one of them, exactly.
        return type(value) is str and value in typing.get_args(found)
    return type(value) is found


def shop_records(commerce):
    """One record of each of several record classes, with nested lists and
    optional fields both set and absent."""
    customer = commerce.customers.create("ada@example.com", "Ada", "Lovelace")
    product = commerce.products.create(
        "Tea", variants=[ke.CreateProductVariantInput("TEA-1", 4.5, compare_at_price=5.0)]
    )
    variant = product.variants[0] if hasattr(product, "variants") and product.variants else None
    order = commerce.orders.create(customer.id, [ke.CreateOrderItemInput("TEA-1", "Tea", 2, 4.5)])
    cart = commerce.carts.create(customer_id=customer.id)
    cart = commerce.carts.add_item(cart.id, ke.AddCartItemInput("TEA-1", "Tea", 1, "4.50"))
    records = [customer, product, order, *order.items, cart, *cart.items]
    # Areas whose attributes are typed by hand beside their getters.
    records += [
        commerce.lots.create_lot("TEA-1", "L1", 10.0, "2027-01-01T00:00:00Z"),
        commerce.loyalty.create_program("Beans", 10),
        commerce.subscriptions.create_plan("M", "Monthly", 9.5, setup_fee=1.0),
        commerce.invoices.create(customer.id),
        commerce.production_batches.create("B1", scheduled_start="2027-01-01T00:00:00Z"),
        commerce.fraud.create_rule("r", "velocity_spike", 0.5, "review"),
        commerce.warranties.create(customer.id, duration_months=12),
    ]
    return [r for r in records + [variant] if r is not None]


def test_attribute_values_have_the_types_the_stub_gives(stub, commerce):
    classes = stub_classes(stub)
    wrong = {}
    seen = set()
    for record in shop_records(commerce):
        cls_name = type(record).__name__
        for attr, annotation in attribute_annotations(classes[cls_name]).items():
            value = getattr(record, attr)
            seen.add(cls_name)
            if not holds(value, annotation):
                wrong[f"{cls_name}.{attr}"] = (ast.unparse(annotation), repr(value))
    assert wrong == {}
    assert {"Customer", "Product", "Order", "OrderItem", "Cart", "CartItem", "Lot", "LoyaltyProgram",
            "SubscriptionPlan", "Invoice", "ProductionBatch", "FraudRule", "Warranty"} <= seen


@pytest.mark.parametrize(
    "value, annotation, expected",
    [
        (True, "int", False),
        (1, "float", False),
        ("1", "int", False),
        (None, "str | None", True),
        (None, "str", False),
        ([1, 2], "list[int]", True),
        ([1, "2"], "list[int]", False),
        (1.5, "float | None", True),
        ("active", "WarrantyStatus", True),
        ("Active", "WarrantyStatus", False),
    ],
)
def test_the_type_check_helper_is_strict(value, annotation, expected):
    assert holds(value, ast.parse(annotation, mode="eval").body) is expected
