"""mypy in strict mode with the stub, found the way an installed module's is
(the stub-only package beside the module on the import path): the demo and
the Python blocks of the README and of the chapters moved from it into
docs/ pass, and deliberately wrong calls are reported with mypy's own
message. One mypy run covers all of them."""
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "scripts"))
import write_stub  # noqa: E402

import kestrune_embedded as ke
from stub_file import stub_text
from markdown_blocks import README_PAGES

ROOT = Path(__file__).resolve().parents[3]

# Each line is a mistake mypy must report on that line, with its message.
WRONG_CALLS = [
    ('shop.products.create("Tea", descripton="x")',
     'Unexpected keyword argument "descripton" for "create" of "Products"'),
    ('shop.customers.create("ada@example.com", "Ada")',
     'Missing positional argument "last_name" in call to "create" of "Customers"'),
    ("shop.orders.lst()", '"Orders" has no attribute "lst"'),
    ('ke.Commerce()', 'Missing positional argument "db_path" in call to "Commerce"'),
    ("ke.merkle_root([], [])", 'Too many arguments for "merkle_root"'),
    ('ke.TaxApi.is_eu_country("DE", "FR")', 'Too many arguments for "is_eu_country" of "TaxApi"'),
    ("shop.cart.create()", '"Commerce" has no attribute "cart"; maybe "carts"?'),
    ("order.totl_amount", '"Order" has no attribute "totl_amount"'),
    ('order.id = "x"', 'Property "id" defined in "Order" is read-only'),
    ("order.total_amount.upper()", '"float" has no attribute "upper"'),
    ("order.items[0].sku.hex()", '"str" has no attribute "hex"'),
    ('ke.CreateOrderItemInput("S", "N", 1, 2.0).quantity = "many"',
     'Incompatible types in assignment (expression has type "str", variable has type "int")'),
    # Methods and constructors carry the types of their arguments and results.
    ("shop.orders.get(5)", 'Argument 1 to "get" of "Orders" has incompatible type "int"; expected "str"'),
    ('shop.orders.create("c-1", "not a list")',
     'Argument 2 to "create" of "Orders" has incompatible type "str"; expected "Sequence[CreateOrderItemInput]"'),
    ("shop.orders.update_status(order.id)",
     'Missing positional argument "status" in call to "update_status" of "Orders"'),
    ("shop.orders.list()[0].total_exact", '"Order" has no attribute "total_exact"'),
    ("shop.orders.count().upper()", '"int" has no attribute "upper"'),
    ('ke.CreateOrderItemInput("S", "N", "two", 2.0)',
     'Argument 3 to "CreateOrderItemInput" has incompatible type "str"; expected "int"'),
    ("shop.orders.cancel(order)", 'Argument 1 to "cancel" of "Orders" has incompatible type "Order"; expected "str"'),
    ('shop.products.create(123, None, "not a list")',
     'Argument 1 to "create" of "Products" has incompatible type "int"; expected "str"'),
    ('shop.carts.create(currency="USD").total_exact', '"Cart" has no attribute "total_exact"'),
    ('shop.customers.create("ann@example.com", "Ann", 7)',
     'Argument 3 to "create" of "Customers" has incompatible type "int"; expected "str"'),
]

WRONG_PROLOGUE = """\
import kestrune_embedded as ke

shop = ke.Commerce("shop.db")


def mistakes(order: ke.Order) -> None:
"""


def readme_python() -> dict[str, str]:
    # Each block is a program of its own (the README test runs each in a fresh
    # interpreter), so each is checked as its own module, named for its page.
    blocks: dict[str, str] = {}
    for page in README_PAGES:
        stem = Path(page).stem.lower()
        for number, block in enumerate(re.findall(r"^```python\n(.*?)^```", (ROOT / page).read_text("utf-8"),
                                                  flags=re.S | re.M), 1):
            blocks[f"{stem}_block_{number}.py"] = block
    assert "readme_block_1.py" in blocks and len(blocks) >= 10
    return blocks


@pytest.fixture(scope="module")
def mypy_run(tmp_path_factory):
    work = tmp_path_factory.mktemp("mypy")
    readme = []
    for name, block in readme_python().items():
        readme.append(work / name)
        readme[-1].write_text(block, encoding="utf-8")
    # The stub found through the package is an installed one, whose own
    # errors mypy keeps quiet: a copy under another name is checked itself.
    own = work / "stub_itself.pyi"
    own.write_text(stub_text(),
                   encoding="utf-8")
    wrong = work / "wrong_calls.py"
    wrong.write_text(WRONG_PROLOGUE + "".join(f"    {line}\n" for line, _ in WRONG_CALLS), encoding="utf-8")
    first_line = WRONG_PROLOGUE.count("\n") + 1
    env = dict(os.environ)
    env.pop("MYPYPATH", None)
    env["PYTHONPATH"] = str(Path(ke.__file__).parent)
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--show-error-codes",
         "--cache-dir", str(work / "cache"), str(ROOT / "examples" / "quickstart.py"),
         str(ROOT / "examples" / "backup_restore.py"), *map(str, readme), str(own),
         str(wrong)],
        cwd=work, env=env, capture_output=True, text=True, timeout=300,
    )
    messages: dict[str, list[tuple[int, str]]] = {}
    for line in result.stdout.splitlines():
        match = re.match(r"(.+?):(\d+): (error|note): (.*)", line)
        if match and match.group(3) == "error":
            messages.setdefault(Path(match.group(1)).name, []).append((int(match.group(2)), match.group(4)))
    return result, messages, first_line


def test_the_demo_the_readme_blocks_and_the_stub_pass_strict_mode(mypy_run):
    result, messages, _ = mypy_run
    assert result.stderr == ""
    assert messages.get("quickstart.py", []) == []
    assert messages.get("backup_restore.py", []) == []
    names = set(readme_python())
    blocks = {name: found for name, found in messages.items() if name in names}
    assert blocks == {}
    assert messages.get("stub_itself.pyi", []) == []
    assert "wrong_calls.py" in messages  # the run did check files, and found mistakes


def test_each_deliberate_mistake_is_reported_on_its_line(mypy_run):
    _, messages, first_line = mypy_run
    reported = messages.get("wrong_calls.py", [])
    missing = []
    for offset, (line, message) in enumerate(WRONG_CALLS):
        on_line = [text for number, text in reported if number == first_line + offset]
        if not any(text.startswith(message) for text in on_line):
            missing.append((line, message, on_line))
    assert missing == []
    # Nothing else in the file is reported: the correct lines around them pass.
    assert {number for number, _ in reported} == set(range(first_line, first_line + len(WRONG_CALLS)))


def test_no_method_parameter_or_result_is_left_untyped():
    # Every row of the declaration tables gives its types; what is left `Any`
    # is listed here by name.
    assert write_stub.untyped_members(write_stub.read_tables(ke.__file__)) == []
