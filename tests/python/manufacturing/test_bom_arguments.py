"""Bills of materials through Commerce.bom: argument checks, the float to
exact-decimal conversion of quantities, stored rows and the read-backs."""
import math
import re

import pytest

from manufacturing_files_support import new_id
from manufacturing_files_support import db_path, shop, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

BOM_NUMBER = re.compile(r"^BOM-\d{17}-[0-9a-f]{8}$")
BAD_QUANTITY = "Invalid quantity: expected a finite decimal value"


def test_signatures_and_attributes(shop):
    import kestrune_embedded as ke

    api = shop.bom
    assert type(api).__name__ == "BomApi"
    assert api.create.__text_signature__ == METHODS["BomApi"]["create"]
    assert api.add_component.__text_signature__ == METHODS["BomApi"]["add_component"]
    assert api.list.__text_signature__ == METHODS["BomApi"]["list"]
    assert not hasattr(api, "is_supported")
    bom = api.create("Frame", new_id())
    assert {n for n in dir(ke.Bom) if not n.startswith("_")} == {
        "id", "bom_number", "name", "product_id", "status", "revision", "created_at"}
    comp = api.add_component(bom.id, "Tube", 1)
    assert {n for n in dir(ke.BomComponent) if not n.startswith("_")} == {
        "id", "bom_id", "component_sku", "name", "quantity", "unit_of_measure"}
    assert isinstance(comp.quantity, float)


@pytest.mark.parametrize("form", [str.upper, lambda u: "{" + u + "}", lambda u: u.replace("-", ""),
                                  lambda u: "urn:uuid:" + u])
def test_create_defaults_and_product_forms(shop, raw, form):
    product = new_id()
    bom = shop.bom.create("Frame", form(product))
    assert (bom.status, bom.revision, bom.name, bom.product_id) == ("draft", "A", "Frame", product)
    assert BOM_NUMBER.match(bom.bom_number)
    assert bom.created_at.endswith("+00:00")
    row = raw.execute("SELECT product_id, status, revision, description, updated_by, created_at, updated_at "
                      "FROM manufacturing_boms WHERE id = ?", (bom.id,)).fetchone()
    assert row[:5] == (product, "draft", "A", None, None)
    assert row[5] == row[6]


def test_create_revision_and_description(shop, raw):
    bom = shop.bom.create("Frame", new_id(), description="steel", revision="B")
    assert bom.revision == "B"
    assert not hasattr(bom, "description")
    assert raw.execute("SELECT description FROM manufacturing_boms").fetchone() == ("steel",)


@pytest.mark.parametrize("call, message", [
    (lambda api: api.create("Frame", "not-a-uuid"), "Invalid product UUID"),
    (lambda api: api.get("nope"), "Invalid UUID"),
    (lambda api: api.activate("nope"), "Invalid UUID"),
    (lambda api: api.add_component("nope", "Tube", 1.0), "Invalid BOM UUID"),
    (lambda api: api.add_component("nope", "Tube", float("nan")), "Invalid BOM UUID"),
    (lambda api: api.get_components("nope"), "Invalid BOM UUID"),
])
def test_value_errors(shop, raw, call, message):
    with pytest.raises(ValueError) as e:
        call(shop.bom)
    assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM manufacturing_boms").fetchone() == (0,)


@pytest.mark.parametrize("quantity, stored, back", [
    (0.1, "0.1", 0.1),
    (0.3, "0.3", 0.3),
    (2.50, "2.5", 2.5),
    (2, "2", 2.0),
    (2 / 3, "0.666666666666667", 0.666666666666667),
    (1 / 3, "0.3333333333333333", 0.3333333333333333),
    (-1.25, "-1.25", -1.25),
    (1e20, "100000000000000000000", 1e20),
])
def test_quantity_conversion(shop, raw, quantity, stored, back):
    bom = shop.bom.create("Frame", new_id())
    comp = shop.bom.add_component(bom.id, "Tube", quantity)
    assert (comp.quantity, comp.component_sku, comp.unit_of_measure, comp.bom_id) == (back, None, "each", bom.id)
    assert raw.execute("SELECT quantity FROM manufacturing_bom_components WHERE id = ?",
                       (comp.id,)).fetchone() == (stored,)
    assert [c.quantity for c in shop.bom.get_components(bom.id)] == [back]


@pytest.mark.parametrize("quantity", [math.nan, math.inf, -math.inf, 1e30, -1e30])
def test_quantity_refused(shop, raw, quantity):
    bom = shop.bom.create("Frame", new_id())
    with pytest.raises(ValueError) as e:
        shop.bom.add_component(bom.id, "Tube", quantity)
    assert str(e.value) == BAD_QUANTITY
    assert raw.execute("SELECT COUNT(*) FROM manufacturing_bom_components").fetchone() == (0,)


@pytest.mark.parametrize("args", [("Frame",), (1, "x"), ("Frame", None)])
def test_create_type_errors(shop, args):
    with pytest.raises(TypeError):
        shop.bom.create(*args)


def test_quantity_of_wrong_type(shop):
    bom = shop.bom.create("Frame", new_id())
    with pytest.raises(TypeError):
        shop.bom.add_component(bom.id, "Tube", "2")


def test_add_component_unknown_bom(shop):
    with pytest.raises(RuntimeError) as e:
        shop.bom.add_component(new_id(), "Tube", 1.0)
    assert str(e.value).startswith("Failed to add component: Database error: ")
    assert "FOREIGN KEY" in str(e.value)


def test_component_sku_and_unit_and_order(shop, raw):
    bom = shop.bom.create("Frame", new_id())
    a = shop.bom.add_component(bom.id, "Tube", 2.0, component_sku="T-1", unit_of_measure="m")
    b = shop.bom.add_component(bom_id=bom.id, name="Bolt", quantity=0.25)
    assert (a.component_sku, a.unit_of_measure) == ("T-1", "m")
    # No position given: creation order.
    assert [c.id for c in shop.bom.get_components(bom.id)] == [a.id, b.id]
    assert repr(a) == "BomComponent(name='Tube', qty=2)"
    assert repr(b) == "BomComponent(name='Bolt', qty=0.25)"
    c = shop.bom.add_component(bom.id, "Nut", 2 / 3)
    assert repr(c) == "BomComponent(name='Nut', qty=0.666666666666667)"


def test_get_unknown_and_empty_components(shop):
    bom = shop.bom.create("Frame", new_id())
    assert shop.bom.get(new_id()) is None
    assert shop.bom.get_components(bom.id) == []
    assert shop.bom.get_components(new_id()) == []


def test_repr_and_get(shop):
    bom = shop.bom.create("Frame", new_id())
    assert repr(bom) == "Bom(number='" + bom.bom_number + "', name='Frame', status='draft')"
    again = shop.bom.get(bom.id.upper())
    assert (again.id, again.bom_number, again.created_at) == (bom.id, bom.bom_number, bom.created_at)


def test_activate(shop, raw):
    bom = shop.bom.create("Frame", new_id())
    assert shop.bom.activate(bom.id).status == "active"
    raw.execute("UPDATE manufacturing_boms SET status = 'obsolete', updated_by = ? WHERE id = ?", (new_id(), bom.id))
    assert shop.bom.activate(bom.id).status == "active"
    assert raw.execute("SELECT status, updated_by FROM manufacturing_boms").fetchone() == ("active", None)
    with pytest.raises(RuntimeError) as e:
        shop.bom.activate(new_id())
    assert str(e.value) == "Failed to activate BOM: Record not found"


def test_list_newest_hundred_and_count(shop, raw):
    ids = [shop.bom.create("B%d" % i, new_id()).id for i in range(150)]
    for i, bom_id in enumerate(ids):
        raw.execute("UPDATE manufacturing_boms SET created_at = ?, status = ? WHERE id = ?",
                    ("2026-01-01T00:%02d:%02d+00:00" % (i // 60, i % 60), "obsolete" if i % 2 else "draft", bom_id))
    listed = shop.bom.list()
    assert [b.id for b in listed] == list(reversed(ids))[:100]
    assert shop.bom.count() == 150


def test_stored_status_in_capitals_reads(shop, raw):
    bom = shop.bom.create("Frame", new_id())
    raw.execute("UPDATE manufacturing_boms SET status = 'ACTIVE'")
    assert shop.bom.get(bom.id).status == "active"
    assert [b.status for b in shop.bom.list()] == ["active"]


def test_stored_bogus_status(shop, raw):
    bom = shop.bom.create("Frame", new_id())
    raw.execute("UPDATE manufacturing_boms SET status = 'bogus'")
    with pytest.raises(RuntimeError) as e:
        shop.bom.get(bom.id)
    assert str(e.value) == "Failed to get BOM: Database error: Invalid bom.status 'bogus': Matching variant not found"
    with pytest.raises(RuntimeError) as e:
        shop.bom.list()
    assert str(e.value) == (
        "Failed to list BOMs: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::manufacturing::BomStatus for bom.status: 'bogus' - Matching variant not found")
    # Activating writes first and fails on the read-back; the write must not stay behind.
    with pytest.raises(RuntimeError) as e:
        shop.bom.activate(bom.id)
    assert str(e.value).startswith("Failed to activate BOM: ")
    assert raw.execute("SELECT status FROM manufacturing_boms").fetchone() == ("bogus",)
