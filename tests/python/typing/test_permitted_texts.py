"""The permitted texts of arguments: the sets come from the declaration
tables (listed from the engine's parse tables), the stub documents them on
each method that takes one, and the reference page lists every set with the
parameters that take it."""
import ast
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke
from stub_file import stub_text

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "scripts"))
import permitted_texts_page as permitted_texts  # noqa: E402
import write_stub  # noqa: E402


@pytest.fixture(scope="module")
def tables():
    return write_stub.read_tables(ke.__file__)


@pytest.fixture(scope="module")
def stub_tree():
    return ast.parse(stub_text())


def method_doc(tree, cls, method):
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and node.name == cls:
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and item.name == method:
                    return ast.get_docstring(item) or ""
    raise AssertionError(f"{cls}.{method} not in the stub")


def test_every_set_is_listed_with_the_parameters_that_take_it(tables):
    entries = permitted_texts.collect(tables)
    names = [name for name, _, _, _ in entries]
    assert "OrderStatus" in names and len(names) == len(set(names))
    page = permitted_texts.render(entries)
    for name, texts, _, users in entries:
        assert texts, f"{name} lists no text"
        assert f'<section id="{name}">' in page
        for text in texts:
            assert f"<code>{text}</code>" in page
        assert users, f"{name} is taken by no parameter and read by no attribute"
    status = dict((n, (t, u)) for n, t, _, u in entries)["OrderStatus"]
    assert "Orders.update_status(status)" in status[1]


def test_the_stub_documents_the_set_on_the_method(tables, stub_tree):
    for decl in tables["classes"]:
        for method in decl["methods"]:
            if "@" not in (method.get("types") or ""):
                continue
            doc = method_doc(stub_tree, decl["name"], method["name"])
            assert "Permitted texts:" in doc, f"{decl['name']}.{method['name']}"


def test_listed_order_statuses_are_exactly_what_the_engine_accepts(tables):
    # The list comes from the same table the method parses with: every text
    # listed is accepted, and a text beside them is refused.
    listed = dict((n, t) for n, t, _, _ in permitted_texts.collect(tables))["OrderStatus"]
    shop = ke.Commerce(":memory:")
    customer = shop.customers.create("ann@example.com", "Ann", "Lee")
    for text in listed:
        order = shop.orders.create(customer.id, [ke.CreateOrderItemInput("S-1", "Tee", 1, 5.0)])
        try:
            shop.orders.update_status(order.id, text)
        except RuntimeError as e:  # a move the status machine refuses is still a known text
            assert "Invalid status" not in str(e)
    order = shop.orders.create(customer.id, [ke.CreateOrderItemInput("S-1", "Tee", 1, 5.0)])
    with pytest.raises(ValueError, match="Invalid status: partially_shipped"):
        shop.orders.update_status(order.id, "partially_shipped")


# (set, a filter that refuses any text it does not take, another spelling it takes)
OTHER_SPELLINGS = [
    ("WorkOrderStatus", lambda shop, text: shop.work_orders.list(status=text), "inprogress"),
    ("WorkOrderStatus", lambda shop, text: shop.work_orders.list(status=text), "partiallycompleted"),
    ("WorkOrderStatus", lambda shop, text: shop.work_orders.list(status=text), "canceled"),
    ("WorkOrderStatus", lambda shop, text: shop.work_orders.list(status=text), "onhold"),
    ("PurchaseOrderStatus", lambda shop, text: shop.purchase_orders.list(status=text), "canceled"),
    ("SubscriptionStatus", lambda shop, text: shop.subscriptions.list(status=text), "trialing"),
]


@pytest.mark.parametrize("name, call, spelling", OTHER_SPELLINGS)
def test_other_spellings_the_engine_takes_are_listed(tables, name, call, spelling):
    # The stub's Literal is the listed set: a spelling the engine takes but
    # the list leaves out would make a checker refuse a working call.
    shop = ke.Commerce(":memory:")
    with pytest.raises(ValueError):
        call(shop, "not_a_status")
    assert call(shop, spelling) == []
    assert spelling in dict((n, t) for n, t, _, _ in permitted_texts.collect(tables))[name]
