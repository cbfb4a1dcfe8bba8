"""UnitsOfMeasure: unit classes, units with exact factors, base unit
switching, conversion rules with their type/product pairing, and the deletes
that refuse while something still depends on the unit or class."""

import pytest

import kestrune_embedded

from catalog_support import NIL_UUID, RFC3339_UTC

PRODUCT = "6f9619ff-8b86-d011-b42d-00c04fc964ff"


@pytest.fixture
def uom(commerce):
    return commerce.units_of_measure


def test_is_supported(uom):
    assert uom.is_supported() is True


def test_classes(uom, sql):
    weight = uom.create_class("Weight")
    assert (weight.name, weight.description, weight.base_uom_id) == ("Weight", None, None)
    assert RFC3339_UTC.match(weight.created_at) and weight.created_at == weight.updated_at
    assert uom.create_class("Length", "").description == ""
    uom.create_class("Weight", "again")
    assert [c.name for c in uom.list_classes()] == ["Length", "Weight", "Weight"]
    assert sql("SELECT description FROM unit_classes WHERE id = ?", (weight.id,)) == [(None,)]


def test_units_keep_their_factor_text(uom, sql):
    weight = uom.create_class("Weight")
    kg = uom.create_uom(weight.id, "Kilogram", "kg", "1.50")
    assert (kg.unit_class_id, kg.name, kg.abbreviation, kg.factor, kg.is_base) == (weight.id, "Kilogram", "kg",
                                                                                  "1.50", False)
    uom.create_uom(weight.id, "Zero", "z", "0")
    uom.create_uom(weight.id, "Negative", "n", "-2.125")
    assert [(u.name, u.factor) for u in uom.list_uoms()] == [("Kilogram", "1.50"), ("Negative", "-2.125"),
                                                             ("Zero", "0")]
    assert sql("SELECT factor FROM units_of_measure ORDER BY name") == [("1.50",), ("-2.125",), ("0",)]
    with pytest.raises(ValueError, match="^Invalid factor decimal$"):
        uom.create_uom(weight.id, "Bad", "b", "1e3")
    with pytest.raises(TypeError):
        uom.create_uom(weight.id, "Float", "f", 1.5)
    with pytest.raises(ValueError) as e:
        uom.create_uom("nope", "Bad", "b", "1")
    assert str(e.value).startswith("Invalid unit_class_id UUID: ")


def test_unit_of_an_unknown_class_is_refused_at_commit(uom):
    with pytest.raises(RuntimeError) as e:
        uom.create_uom(NIL_UUID, "Orphan", "o", "1")
    assert str(e.value) == "Failed to create unit of measure: Validation error: FOREIGN KEY constraint failed"
    assert uom.list_uoms() == []


def test_base_unit_switching(uom, sql):
    weight = uom.create_class("Weight")
    a = uom.create_uom(weight.id, "A", "a", "1")
    b = uom.create_uom(weight.id, "B", "b", "1000")
    other = uom.create_class("Other")
    c = uom.create_uom(other.id, "C", "c", "1")
    first = uom.set_base_uom(a.id)
    assert first.is_base and first.factor == "1"
    second = uom.set_base_uom(b.id)
    assert second.is_base and second.factor == "1000"
    units = {u.name: u for u in uom.list_uoms(class_id=weight.id)}
    assert (units["A"].is_base, units["B"].is_base) == (False, True)
    assert units["A"].updated_at == units["B"].updated_at == second.updated_at
    assert {cl.name: cl.base_uom_id for cl in uom.list_classes()} == {"Weight": b.id, "Other": None}
    assert [u.is_base for u in uom.list_uoms(class_id=other.id)] == [False]
    assert uom.list_uoms(class_id=other.id)[0].updated_at == c.updated_at
    # Deleting the base unit leaves the class pointing at it.
    uom.delete_uom(b.id)
    assert {cl.name: cl.base_uom_id for cl in uom.list_classes()}["Weight"] == b.id
    assert [u.is_base for u in uom.list_uoms(class_id=weight.id)] == [False]
    with pytest.raises(RuntimeError) as e:
        uom.set_base_uom(NIL_UUID)
    assert str(e.value) == "Failed to set base unit of measure: Record not found"
    with pytest.raises(ValueError) as e:
        uom.set_base_uom("x")
    assert str(e.value).startswith("Invalid unit_of_measure UUID: ")


def test_delete_class_refuses_while_it_has_units(uom):
    weight = uom.create_class("Weight")
    kg = uom.create_uom(weight.id, "Kilogram", "kg", "1")
    with pytest.raises(RuntimeError) as e:
        uom.delete_class(weight.id)
    assert str(e.value) == "Failed to delete unit class: Conflict: unit class still has units of measure"
    assert uom.delete_uom(kg.id) is None
    assert uom.delete_class(weight.id) is None
    assert uom.list_classes() == []
    assert uom.delete_class(NIL_UUID) is None
    assert uom.delete_uom(NIL_UUID) is None
    with pytest.raises(ValueError) as e:
        uom.delete_class("x")
    assert str(e.value).startswith("Invalid unit_class UUID: ")


def test_list_uoms_paging(uom, sql):
    cls = uom.create_class("Count")
    sql(
        "INSERT INTO units_of_measure (id, unit_class_id, name, abbreviation) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), ?, printf('U%04d', i), 'u' FROM n",
        (cls.id,),
    )
    assert len(uom.list_uoms()) == 500
    assert len(uom.list_uoms(limit=5000)) == 1000
    assert uom.list_uoms(limit=0) == []
    skipped = uom.list_uoms(offset=10)
    assert len(skipped) == 500 and skipped[0].name == "U0011"
    assert uom.list_uoms(class_id=uom.create_class("Empty").id) == []
    with pytest.raises(ValueError, match="^Invalid class_id UUID$"):
        uom.list_uoms(class_id="nope")
    with pytest.raises(OverflowError):
        uom.list_uoms(limit=-1)
    with pytest.raises(OverflowError):
        uom.list_uoms(offset=2**32)


def test_rules(uom, sql):
    a, b = "11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222"
    sku = uom.create_rule("sku", a, b, "12", PRODUCT.upper())
    assert (sku.rule_type, sku.product_id, sku.from_uom_id, sku.to_uom_id, sku.factor) == ("SKU", PRODUCT, a, b, "12")
    assert sku.created_at == sku.updated_at
    same = uom.create_rule("System", a, a, "2.50")
    assert (same.rule_type, same.product_id, same.factor) == ("SYSTEM", None, "2.50")
    uom.create_rule("SYSTEM", a, b, "0")
    uom.create_rule("SYSTEM", a, b, "-1.5")
    sql("UPDATE unit_conversion_rules SET created_at = '2030-01-01T00:00:00Z' WHERE id = ?", (sku.id,))
    listed = uom.list_rules()
    assert len(listed) == 4 and listed[0].id == sku.id
    assert sql("SELECT rule_type FROM unit_conversion_rules WHERE id = ?", (same.id,)) == [("SYSTEM",)]

    failures = [
        (("SKU", a, b, "1"), {}, "Validation error: SKU conversion rules require a product_id"),
        (("SYSTEM", a, b, "1"), {"product_id": PRODUCT},
         "Validation error: SYSTEM conversion rules must not carry a product_id"),
    ]
    for args, kwargs, message in failures:
        with pytest.raises(RuntimeError) as e:
            uom.create_rule(*args, **kwargs)
        assert str(e.value) == "Failed to create conversion rule: " + message
    with pytest.raises(ValueError, match="^Invalid conversion rule type: both$"):
        uom.create_rule("both", "x", "y", "z")
    with pytest.raises(ValueError, match="^Invalid product_id UUID$"):
        uom.create_rule("SKU", a, b, "1", "")
    with pytest.raises(ValueError, match="^Invalid from_uom_id UUID: "):
        uom.create_rule("SKU", "x", b, "1", PRODUCT)
    with pytest.raises(ValueError, match="^Invalid to_uom_id UUID: "):
        uom.create_rule("SKU", a, "y", "1", PRODUCT)
    with pytest.raises(ValueError, match="^Invalid factor decimal$"):
        uom.create_rule("SKU", a, b, "one", PRODUCT)
    with pytest.raises(TypeError):
        uom.create_rule("SKU", a, b, 1.0, PRODUCT)
    assert len(uom.list_rules()) == 4

    assert uom.delete_rule(sku.id) is None
    assert uom.delete_rule(sku.id) is None
    assert len(uom.list_rules()) == 3
    with pytest.raises(ValueError) as e:
        uom.delete_rule("x")
    assert str(e.value).startswith("Invalid unit_conversion_rule UUID: ")


def test_rules_keep_their_units(uom):
    cls = uom.create_class("Weight")
    a = uom.create_uom(cls.id, "A", "a", "1")
    b = uom.create_uom(cls.id, "B", "b", "2")
    rule = uom.create_rule("SYSTEM", a.id, b.id, "2")
    for unit in (a, b):
        with pytest.raises(RuntimeError) as e:
            uom.delete_uom(unit.id)
        assert str(e.value) == ("Failed to delete unit of measure: Conflict: unit of measure is still referenced "
                                "by a conversion rule")
    uom.delete_rule(rule.id)
    uom.delete_uom(a.id)
    uom.delete_uom(b.id)
    assert uom.list_uoms() == []


def test_stored_rules_that_do_not_read(uom, sql):
    rule = uom.create_rule("SKU", PRODUCT, PRODUCT, "1", PRODUCT)
    sql("UPDATE unit_conversion_rules SET rule_type = 'sku', product_id = ''")
    [read] = uom.list_rules()
    assert (read.id, read.rule_type, read.product_id) == (rule.id, "SKU", None)
    sql("UPDATE unit_conversion_rules SET rule_type = 'BOTH'")
    with pytest.raises(RuntimeError) as e:
        uom.list_rules()
    assert str(e.value) == (
        "Failed to list conversion rules: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::unit_of_measure::ConversionRuleType for conversion_rule.rule_type: "
        "'BOTH' - Matching variant not found"
    )


def test_units_persist_across_engines(db_path):
    first = kestrune_embedded.Commerce(db_path).units_of_measure
    cls = first.create_class("Weight")
    kg = first.create_uom(cls.id, "Kilogram", "kg", "1.000")
    first.set_base_uom(kg.id)
    del first
    again = kestrune_embedded.Commerce(db_path).units_of_measure
    assert [(u.name, u.factor, u.is_base) for u in again.list_uoms()] == [("Kilogram", "1.000", True)]
    assert again.list_classes()[0].base_uom_id == kg.id
