"""The names of the fixed sets of texts (`OrderStatus`, `PaymentMethod`, ...)
are type aliases of the stub that a program can use: each is the Literal of
its set's texts, the parameters that take a set are typed with its name, the
module has the same names at run time, as the same Literals (out of its
`__all__`), and a strict checker accepts a helper module that imports them
for its own parameters, tables, variables and results (at run time, or
under TYPE_CHECKING), while it reports misspelled texts given to them."""
import ast
import re
import subprocess
import sys
import typing

import pytest

import kestrune_embedded as ke
from stub_file import stub_text
from stub_and_values_support import ROOT
from typing_support import pyright_errors, strict_mypy_files

sys.path.insert(0, str(ROOT / "scripts"))
import write_stub  # noqa: E402


@pytest.fixture(scope="module")
def tables():
    return write_stub.read_tables(ke.__file__)


@pytest.fixture(scope="module")
def stub():
    return ast.parse(stub_text())


def declared_sets(tables):
    sets = {}
    for decl in tables["classes"]:
        for enum in decl.get("enums") or []:
            sets[enum["name"]] = list(enum["values"])
    return sets


def stub_aliases(stub):
    """name -> the texts of every `Name: TypeAlias = Literal[...]`."""
    found = {}
    for node in stub.body:
        if isinstance(node, ast.AnnAssign) and ast.unparse(node.annotation) == "TypeAlias":
            value = node.value
            assert isinstance(value, ast.Subscript) and ast.unparse(value.value) == "Literal", ast.unparse(node)
            items = value.slice.elts if isinstance(value.slice, ast.Tuple) else [value.slice]
            found[node.target.id] = [ast.literal_eval(item) for item in items]
    return found


def test_every_set_is_an_alias_of_exactly_its_texts(tables, stub):
    sets = declared_sets(tables)
    assert len(sets) > 50
    assert stub_aliases(stub) == sets


def test_the_module_has_the_names_at_run_time_as_the_stubs_literals(tables, stub):
    # Each name is typing.Literal of the texts its stub alias lists, in the
    # same order; neither __all__ lists the names, and no class or function
    # of the module is named like a set.
    sets = declared_sets(tables)
    classes = {node.name for node in stub.body if isinstance(node, ast.ClassDef)}
    assert not set(sets) & classes
    assert not set(sets) & set(ke.__all__)
    aliases = stub_aliases(stub)
    for name in sets:
        alias = getattr(ke, name)
        assert typing.get_origin(alias) is typing.Literal, name
        assert list(typing.get_args(alias)) == aliases[name], name
        assert getattr(ke, name) is alias, name  # made once, then kept
    assert typing.get_args(ke.PaymentMethod)[0] == "credit_card"
    with pytest.raises(AttributeError, match="^module 'kestrune_embedded' has no attribute 'PaymentMethods'$"):
        getattr(ke, "PaymentMethods")
    assert not hasattr(ke, "__version__")


def test_importing_the_module_builds_no_alias_and_imports_no_typing():
    # The names are made on first use: an import that never asks for one
    # costs nothing for them.
    code = ("import sys, kestrune_embedded as ke\n"
            "print('typing' in sys.modules, 'PaymentMethod' in vars(ke))\n"
            "from kestrune_embedded import PaymentMethod\n"
            "print('PaymentMethod' in vars(ke), PaymentMethod is ke.PaymentMethod)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["False", "False", "True", "True"]


def stub_callables(stub):
    for node in stub.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    yield f"{node.name}.{item.name}", item


def test_parameters_that_take_a_set_are_typed_with_its_name(tables, stub):
    # Read from the rows: "status: str | None @OrderStatus" must be typed
    # "OrderStatus | None", and no signature spells a Literal out.
    expected = {}
    for decl in tables["classes"]:
        rows = [(m["name"], m.get("types")) for m in decl["methods"]]
        rows.append(("__init__", decl.get("init_types")))
        for method, types in rows:
            for item in write_stub.split_top((types or "").split("->")[0], ","):
                name, _, type_text = item.partition(":")
                if "@" in type_text:
                    plain, _, set_name = type_text.partition("@")
                    expected[(f"{decl['name']}.{method}", name.strip())] = plain.strip().replace(
                        "str", set_name.strip().lstrip("!"), 1)
    assert len(expected) > 100
    seen = {}
    for where, fn in stub_callables(stub):
        for arg in fn.args.posonlyargs + fn.args.args + fn.args.kwonlyargs:
            if arg.annotation is not None:
                annotation = ast.unparse(arg.annotation)
                assert "Literal" not in annotation, f"{where}({arg.arg}): {annotation}"
                seen[(where, arg.arg)] = annotation
    assert {key: seen.get(key) for key in expected} == expected


HELPER = '''\
from __future__ import annotations

from typing import TYPE_CHECKING

import kestrune_embedded as ke

if TYPE_CHECKING:
    from kestrune_embedded import AnalyticsPeriod, OrderStatus, PaymentMethod

METHODS: dict[str, PaymentMethod] = {"card": "credit_card", "bank": "bank_transfer"}
NEXT: dict[OrderStatus, OrderStatus] = {"pending": "confirmed", "confirmed": "processing"}


def revenue(shop: ke.Commerce, period: AnalyticsPeriod) -> float:
    return shop.analytics.sales_summary(period).total_revenue


def take(shop: ke.Commerce, amount: str, how: str) -> str:
    return shop.payments.create_exact(amount, payment_method=METHODS[how]).id


def advance(shop: ke.Commerce, order: ke.Order, status: OrderStatus) -> OrderStatus:
    shop.orders.update_status(order.id, NEXT[status])
    return NEXT[status]


def default_period() -> AnalyticsPeriod:
    return "this_month"


def report(shop: ke.Commerce) -> float:
    period: AnalyticsPeriod = "last_7_days"
    return revenue(shop, period) + revenue(shop, default_period())
'''

# The same helper importing the names as the program runs, its annotations
# evaluated.
RUN_TIME_HELPER = HELPER.replace(
    "from __future__ import annotations\n\nfrom typing import TYPE_CHECKING\n\n", "").replace(
    "if TYPE_CHECKING:\n    from kestrune_embedded", "from kestrune_embedded")
assert "TYPE_CHECKING" not in RUN_TIME_HELPER and "__future__" not in RUN_TIME_HELPER

# Each line misspells a text where a set's name types it; the checker must
# report that line.
MISSPELLED = [
    'period: AnalyticsPeriod = "this_mnth"',
    'methods: dict[str, PaymentMethod] = {"card": "credit_crd"}',
    'statuses: list[OrderStatus] = ["pending", "shiped"]',
    'revenue(shop, "last_7days")',
    'take_status("cancelld")',
]

MISTAKES = HELPER + '''

def take_status(status: OrderStatus) -> None: ...


def wrong_status() -> OrderStatus:
    return "deliverd"


shop = ke.Commerce(":memory:")
''' + "".join(f"{line}\n" for line in MISSPELLED)


def misspelled_lines():
    """Line numbers (from 1) of the misspelled texts in MISTAKES."""
    lines = MISTAKES.splitlines()
    found = [lines.index(line) + 1 for line in MISSPELLED]
    found.append(lines.index('    return "deliverd"') + 1)
    return sorted(found)


@pytest.fixture(scope="module")
def mypy_reports(tmp_path_factory):
    return strict_mypy_files(tmp_path_factory.mktemp("set_names"), {
        "helper.py": HELPER, "run_time_helper.py": RUN_TIME_HELPER, "mistakes.py": MISTAKES})


def test_mypy_strict_accepts_a_helper_typed_with_the_set_names(mypy_reports):
    reported, stderr = mypy_reports
    assert stderr == ""
    assert reported.get("helper.py", []) == []
    assert reported.get("run_time_helper.py", []) == []


def test_mypy_strict_reports_misspelled_texts_given_to_set_names(mypy_reports):
    reported, _ = mypy_reports
    assert sorted(line for line, _ in reported.get("mistakes.py", [])) == misspelled_lines()


def test_pyright_strict_agrees_and_names_the_set(tmp_path):
    reported = pyright_errors(tmp_path, {"helper.py": HELPER, "run_time_helper.py": RUN_TIME_HELPER,
                                         "mistakes.py": MISTAKES})
    assert reported.get("helper.py", []) == []
    assert reported.get("run_time_helper.py", []) == []
    mistakes = reported.get("mistakes.py", [])
    assert sorted(line for line, _ in mistakes) == misspelled_lines()
    # Its message says which set the text is not in, by the set's name.
    for line, message in mistakes:
        assert re.search(r'type "(AnalyticsPeriod|PaymentMethod|OrderStatus)"', message), message


@pytest.mark.parametrize("helper", [HELPER, RUN_TIME_HELPER], ids=["type-checking-import", "run-time-import"])
def test_the_helper_runs(helper):
    namespace: dict[str, object] = {}
    exec(compile(helper, "helper.py", "exec"), namespace)
    shop = ke.Commerce(":memory:")
    assert namespace["report"](shop) == 0.0
    payment = shop.payments.get(namespace["take"](shop, "12.50", "card"))
    assert payment is not None and payment.payment_method == "credit_card"


def test_a_pydantic_model_checks_a_set_name_as_the_program_runs():
    # The run-time alias is what a framework reading annotations needs: the
    # set's texts pass, any other text (one the engine would read as a
    # default) is refused by the model, before the engine sees it.
    pydantic = pytest.importorskip("pydantic")
    from kestrune_embedded import OrderStatus, PaymentMethod

    class Request(pydantic.BaseModel):
        method: PaymentMethod = "credit_card"
        status: typing.Optional[OrderStatus] = None

    for method in typing.get_args(PaymentMethod):
        assert Request(method=method).method == method
    assert Request().method == "credit_card"
    for method, status in [("cash", None), ("Credit_Card", None), ("credit_card ", None), ("credit_card", "shiped")]:
        with pytest.raises(pydantic.ValidationError) as refused:
            Request(method=method, status=status)
        [error] = refused.value.errors()
        assert error["type"] == "literal_error" and error["loc"] == (("method",) if status is None else ("status",))
