"""BomApi, Bom and BomComponent on a shop in a database file."""
import math
import re
import uuid

import pytest

PRODUCT = "5B1E0C8A-3F4D-4E6A-9C1B-2D3E4F5A6B7C"


@pytest.fixture
def bom(commerce):
    return commerce.bom


def test_create_gives_a_draft_with_revision_a_and_a_generated_number(bom):
    created = bom.create("Frame", "{%s}" % PRODUCT)
    assert (created.name, created.status, created.revision) == ("Frame", "draft", "A")
    assert created.product_id == PRODUCT.lower()
    assert re.fullmatch(r"BOM-\d{17}-[0-9a-f]{8}", created.bom_number)
    assert created.created_at.endswith("+00:00")
    assert repr(created) == "Bom(number='%s', name='Frame', status='draft')" % created.bom_number
    assert bom.create(name="Seat", product_id=PRODUCT, revision="B", description="d").revision == "B"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda b: b.create("Frame", "not-a-uuid"), ValueError, "Invalid product UUID"),
        (lambda b: b.get("nope"), ValueError, "Invalid UUID"),
        (lambda b: b.activate("nope"), ValueError, "Invalid UUID"),
        (lambda b: b.get_components("nope"), ValueError, "Invalid BOM UUID"),
        (lambda b: b.add_component("nope", "leg", 1.0), ValueError, "Invalid BOM UUID"),
    ],
)
def test_bad_ids_are_value_errors_without_the_value(bom, call, error, message):
    with pytest.raises(error) as e:
        call(bom)
    assert str(e.value) == message


@pytest.mark.parametrize("quantity", [math.nan, math.inf, -math.inf, 1e30])
def test_quantities_must_be_finite_decimals(bom, raw, quantity):
    frame = bom.create("Frame", PRODUCT)
    with pytest.raises(ValueError) as e:
        bom.add_component(frame.id, "leg", quantity)
    assert str(e.value) == "Invalid quantity: expected a finite decimal value"
    assert raw.execute("SELECT COUNT(*) FROM manufacturing_bom_components").fetchone() == (0,)


def test_a_text_quantity_is_a_type_error(bom):
    frame = bom.create("Frame", PRODUCT)
    with pytest.raises(TypeError):
        bom.add_component(frame.id, "leg", "2")


@pytest.mark.parametrize(
    "quantity, stored, shown",
    [
        (2 / 3, "0.666666666666667", "0.666666666666667"),
        (1 / 3, "0.3333333333333333", "0.3333333333333333"),
        (0.1, "0.1", "0.1"),
        (2.0, "2", "2"),
        (3, "3", "3"),
    ],
)
def test_float_quantities_are_stored_as_exact_decimals(bom, raw, quantity, stored, shown):
    frame = bom.create("Frame", PRODUCT)
    part = bom.add_component(frame.id, "leg", quantity)
    assert raw.execute("SELECT quantity FROM manufacturing_bom_components").fetchone() == (stored,)
    assert repr(part) == "BomComponent(name='leg', qty=%s)" % shown
    assert (part.component_sku, part.unit_of_measure, part.bom_id) == (None, "each", frame.id)


def test_components_come_by_position_and_an_unknown_bom_has_none(bom, raw):
    frame = bom.create("Frame", PRODUCT)
    for name in ("a", "b", "c"):
        bom.add_component(frame.id, name, 1.0, component_sku="S-" + name, unit_of_measure="pcs")
    raw.execute("UPDATE manufacturing_bom_components SET position = CASE name WHEN 'a' THEN '2' WHEN 'b' THEN '10'"
                " ELSE NULL END")
    assert [c.name for c in bom.get_components(frame.id)] == ["c", "b", "a"]
    assert bom.get_components(str(uuid.uuid4())) == []
    with pytest.raises(RuntimeError, match="^Failed to add component: Database error: "):
        bom.add_component(str(uuid.uuid4()), "leg", 1.0)


def test_list_count_activate_and_unknown_ids(bom):
    first = bom.create("Frame", PRODUCT)
    second = bom.create("Seat", PRODUCT)
    assert [b.id for b in bom.list()] == [second.id, first.id]
    assert bom.count() == 2
    assert bom.activate(first.id).status == "active"
    assert bom.get(first.id).status == "active"
    unknown = str(uuid.uuid4())
    assert bom.get(unknown) is None
    with pytest.raises(RuntimeError) as e:
        bom.activate(unknown)
    assert str(e.value) == "Failed to activate BOM: Record not found"


def test_list_gives_the_newest_hundred(bom, raw):
    for i in range(150):
        raw.execute("INSERT INTO manufacturing_boms (id, bom_number, product_id, name, status, created_at,"
                    " updated_at) VALUES (?, ?, ?, ?, 'obsolete', ?, ?)",
                    (str(uuid.uuid4()), "BOM-%03d" % i, PRODUCT.lower(), "b%03d" % i,
                     "2026-01-01T00:%02d:%02d+00:00" % (i // 60, i % 60), "2026-01-01T00:00:00+00:00"))
    listed = bom.list()
    assert len(listed) == 100
    assert listed[0].name == "b149" and listed[-1].name == "b050"
    assert bom.count() == 150


def test_a_stored_status_outside_the_three_words_fails_the_reads(bom, raw):
    frame = bom.create("Frame", PRODUCT)
    raw.execute("UPDATE manufacturing_boms SET status = 'ACTIVE'")
    assert bom.get(frame.id).status == "active"
    raw.execute("UPDATE manufacturing_boms SET status = 'bogus'")
    with pytest.raises(RuntimeError) as e:
        bom.get(frame.id)
    assert str(e.value) == "Failed to get BOM: Database error: Invalid bom.status 'bogus': Matching variant not found"
    with pytest.raises(RuntimeError) as e:
        bom.list()
    assert str(e.value) == (
        "Failed to list BOMs: Database error: Conversion error from type Text at index: 0, Invalid "
        "kestrune_core::models::manufacturing::BomStatus for bom.status: 'bogus' - Matching variant not found")
    with pytest.raises(RuntimeError, match="^Failed to activate BOM: "):
        bom.activate(frame.id)
    assert raw.execute("SELECT status FROM manufacturing_boms").fetchone() == ("bogus",)
