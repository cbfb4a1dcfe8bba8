"""The permitted texts the stub lists for arguments whose reader takes every
unknown text as a default: each listed text is read as a value of its own
(not the default, unless it is the default's own text), in any case, and a
stored text the reader does not tell apart falls to the default, so the
list says exactly which texts matter."""
import ast
import json
import re

import pytest

import kestrune_embedded as ke
from stub_file import stub_text


def permitted(method: str, param: str) -> list[str]:
    """The texts the stub's docstring of `Class.method` lists for `param`."""
    cls_name, name = method.split(".")
    tree = ast.parse(stub_text())
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == cls_name)
    fn = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == name)
    doc = ast.get_docstring(fn) or ""
    match = re.search(rf"^\s*{param}: one of (.*?) \(", doc, re.M)
    assert match, f"{method} lists no permitted texts for {param}"
    return json.loads(f"[{match.group(1)}]")


def joined(text: str) -> str:
    return text.replace("_", "")


@pytest.fixture
def order_id(commerce) -> str:
    customer = commerce.customers.create("ann@example.com", "Ann", "Lee")
    item = ke.CreateOrderItemInput("SKU-1", "Tee", 1, 10.0)
    return commerce.orders.create(customer.id, [item]).id


@pytest.mark.parametrize(
    ("param", "default", "unlisted"),
    [("carrier", "other", ["on_trac", "laser_ship"]), ("shipping_method", "standard", ["two_day", "freight"])],
)
def test_shipment_texts_listed_are_the_ones_create_tells_apart(commerce, order_id, param, default, unlisted):
    texts = permitted("Shipments.create", param)
    assert default in texts and len(texts) > 1
    for text in texts:
        shipment = commerce.shipments.create(order_id, "Ann", "1 Main St", **{param: text.upper()})
        assert joined(getattr(shipment, param)) == joined(text)
    for text in unlisted:
        assert text not in texts
        shipment = commerce.shipments.create(order_id, "Ann", "1 Main St", **{param: text})
        assert getattr(shipment, param) == default


def test_payment_methods_listed_are_the_ones_the_float_road_tells_apart(commerce):
    texts = permitted("Payments.create", "payment_method")
    full = permitted("Payments.create_exact", "payment_method")
    assert "credit_card" in texts and set(texts) < set(full)
    for text in texts:
        made = commerce.payments.create(1.0, payment_method=text.upper()).payment_method
        exact = commerce.payments.create_exact("1.00", payment_method=text).payment_method
        assert made == exact
    for text in set(full) - set(texts):
        assert commerce.payments.create(1.0, payment_method=text).payment_method == "credit_card"
        assert commerce.payments.create_exact("1.00", payment_method=text).payment_method != "credit_card"


def test_exemption_types_listed_are_each_read_as_their_own(commerce):
    customer = commerce.customers.create("bo@example.com", "Bo", "Ng")
    texts = permitted("TaxApi.create_exemption", "exemption_type")
    assert {"non_profit", "nonprofit", "other"} <= set(texts)
    for text in texts:
        made = commerce.tax.create_exemption(customer.id, text.upper(), "2026-01-01")
        assert joined(made.exemption_type) == joined(text)
