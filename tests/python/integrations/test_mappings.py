"""Integration value mappings (resolved on request) and field mappings
(stored, never applied), with their bulk operations and groups."""
import uuid

import pytest

import kestrune_embedded as k
from file_shop import new_id


@pytest.fixture
def mappings(commerce):
    return commerce.integration_mappings


@pytest.fixture
def fields(commerce):
    return commerce.integration_field_mappings


KEY = ("shopify", "carrier", "name")


def test_resolve_needs_the_exact_key_of_an_active_mapping(mappings):
    m = mappings.create(*KEY, "UPS Ground", "ups_ground")
    assert (m.is_active, m.created_at == m.updated_at, m.id == str(uuid.UUID(m.id))) == (True, True, True)
    assert mappings.resolve(*KEY, "UPS Ground") == "ups_ground"
    for other in ("ups ground", "UPS Ground ", "UPS"):
        assert mappings.resolve(*KEY, other) is None
    assert mappings.resolve("Shopify", "carrier", "name", "UPS Ground") is None
    mappings.create(*KEY, "", "empty")
    assert mappings.resolve(*KEY, "") == "empty"


def test_an_inactive_mapping_does_not_resolve_until_upserted(mappings):
    m = mappings.create(*KEY, "DHL", "dhl")
    off = mappings.update(m.id, is_active=False)
    assert off.is_active is False and off.updated_at > m.updated_at
    assert mappings.resolve(*KEY, "DHL") is None
    assert mappings.get(m.id).internal_value == "dhl"
    assert [x.id for x in mappings.list(is_active=False)] == [m.id]
    count = mappings.bulk_upsert([k.CreateIntegrationMappingInput(*KEY, "DHL", "dhl_express"),
                                  k.CreateIntegrationMappingInput(*KEY, "FedEx", "fedex")])
    assert count == "2"
    back = mappings.get(m.id)
    assert (back.id, back.created_at, back.internal_value, back.is_active) == (m.id, m.created_at, "dhl_express", True)
    assert mappings.resolve(*KEY, "DHL") == "dhl_express"


def test_bulk_upsert_counts_every_item_and_the_later_value_wins(mappings):
    assert mappings.bulk_upsert([]) == "0"
    same = [k.CreateIntegrationMappingInput(*KEY, "X", "first"), k.CreateIntegrationMappingInput(*KEY, "X", "second")]
    assert mappings.bulk_upsert(same) == "2"
    assert mappings.resolve(*KEY, "X") == "second"
    item = k.CreateIntegrationMappingInput(*KEY, "Y", "y")
    item.internal_value = "assigned"
    mappings.bulk_upsert((item,))
    assert mappings.resolve(*KEY, "Y") == "assigned"
    with pytest.raises(TypeError):
        item.internal_value = 5
    with pytest.raises(TypeError):
        mappings.bulk_upsert("abc")
    with pytest.raises(TypeError):
        mappings.bulk_upsert([k.CreateIntegrationMappingInput(*KEY, "Z", "z"), object()])
    assert mappings.resolve(*KEY, "Z") is None


def test_create_refuses_an_existing_key(mappings):
    mappings.create(*KEY, "A", "a")
    with pytest.raises(RuntimeError, match="^Failed to create integration mapping: Conflict: UNIQUE constraint"):
        mappings.create(*KEY, "A", "other")
    assert mappings.resolve(*KEY, "A") == "a"


def test_ids_lists_and_deletes(mappings):
    m = mappings.create(*KEY, "A", "a")
    assert mappings.get(m.id.upper()).id == m.id
    assert mappings.get("{%s}" % m.id).id == m.id
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        mappings.get("nope")
    assert mappings.get(new_id()) is None
    with pytest.raises(RuntimeError, match="^Failed to update integration mapping: Record not found$"):
        mappings.update(new_id())
    assert mappings.delete(new_id()) is None
    mappings.create("amazon", "b-group", "f", "B", "b")
    mappings.create("amazon", "a-group", "f", "C", "c")
    assert [x.external_value for x in mappings.list()] == ["C", "B", "A"]
    assert [x.external_value for x in mappings.list(integration="amazon", limit=1, offset=1)] == ["B"]
    assert mappings.list(limit=0) == []
    with pytest.raises(OverflowError):
        mappings.list(limit=-1)
    mappings.delete(m.id)
    assert mappings.get(m.id) is None
    assert mappings.is_supported() is True


def test_resolve_fails_when_the_lookup_cannot_run(mappings, raw):
    mappings.create(*KEY, "A", "a")
    raw.execute("ALTER TABLE integration_mappings RENAME TO integration_mappings_gone")
    with pytest.raises(RuntimeError, match="^Failed to resolve integration mapping: Database error: .*no such table"):
        mappings.resolve(*KEY, "A")


# ---- Field mappings ----


def test_field_mapping_create_and_update(fields):
    m = fields.create("acct", "orders", "billing.name", "customer_name")
    assert (m.transform, m.template, m.fallback, m.is_active, m.created_at == m.updated_at) == (
        "none", None, None, True, True)
    t = fields.create("acct", "orders", "billing.name", "name2", template="", transform="TRIM", fallback="")
    assert (t.transform, t.template, t.fallback) == ("trim", "", "")
    assert t.id != m.id
    u = fields.update(t.id, template="{{x}}")
    assert (u.template, u.fallback, u.transform, u.updated_at > t.updated_at) == ("{{x}}", "", "trim", True)
    same = fields.update(t.id, template=None)
    assert same.template == "{{x}}"
    off = fields.update(m.id, is_active=False, transform="Uppercase")
    assert (off.is_active, off.transform) == (False, "uppercase")
    assert [x.id for x in fields.list(is_active=True)] == [t.id]


@pytest.mark.parametrize("transform", ["", "upper", " trim"])
def test_a_bad_transform_writes_nothing(fields, transform):
    with pytest.raises(ValueError, match="^Invalid field transform: %s$" % transform):
        fields.create("acct", "g", "s", "d", transform=transform)
    assert fields.list() == []


def test_field_mapping_faults(fields):
    with pytest.raises(ValueError, match="^Invalid integration_field_mapping UUID: "):
        fields.get("nope")
    assert fields.get(new_id()) is None
    with pytest.raises(RuntimeError, match="^Failed to update integration field mapping: Record not found$"):
        fields.update(new_id())
    assert fields.delete(new_id()) is None
    with pytest.raises(OverflowError):
        fields.list(limit=2**32)
    assert fields.is_supported() is True


def new_mapping(group="g", transform=None, account="acct"):
    return k.NewIntegrationFieldMapping(account, group, "src", "dst", transform=transform)


def test_bulk_create_is_all_or_nothing(fields):
    assert fields.bulk_create([]) == 0
    assert fields.bulk_create([new_mapping(), new_mapping(), new_mapping(transform="Lowercase")]) == 3
    made = fields.list()
    assert len({m.id for m in made}) == 3
    assert len({(m.created_at, m.updated_at) for m in made}) == 1
    assert {m.transform for m in made} == {"none", "lowercase"}
    with pytest.raises(ValueError, match="^Invalid field transform: shout$"):
        fields.bulk_create([new_mapping("x"), new_mapping("y", transform="shout")])
    with pytest.raises(TypeError):
        fields.bulk_create([new_mapping("x", transform="shout"), "not a mapping"])
    with pytest.raises(TypeError):
        fields.bulk_create("abc")
    assert len(fields.list()) == 3
    assert fields.bulk_create([new_mapping("many")] * 1500) == 1500


def test_bulk_delete(fields):
    fields.bulk_create([new_mapping("a"), new_mapping("b"), new_mapping("c")])
    a, b, c = (m.id for m in fields.list())
    with pytest.raises(ValueError, match="^Invalid integration_field_mapping UUID: "):
        fields.bulk_delete([a, b, "nope"])
    assert len(fields.list()) == 3
    assert fields.bulk_delete([a, b, new_id(), a]) == 2
    assert [m.id for m in fields.list()] == [c]
    assert fields.bulk_delete([]) == 0


def test_distinct_groups(fields):
    fields.bulk_create([new_mapping("b"), new_mapping("a"), new_mapping("a"), new_mapping("z", account="other")])
    inactive = [m for m in fields.list(mapping_group="a")][0]
    fields.update(inactive.id, is_active=False)
    assert fields.distinct_groups("acct") == ["a", "b"]
    assert fields.distinct_groups("ACCT") == []
    assert fields.distinct_groups("none") == []


def test_new_field_mapping_input():
    n = k.NewIntegrationFieldMapping("acct", "g", "s", "d", template="t")
    assert (n.template, n.transform, n.fallback) == ("t", None, None)
    n.transform = "bogus"
    n.template = None
    assert (n.transform, n.template) == ("bogus", None)
    with pytest.raises(TypeError):
        n.source_field = None
    with pytest.raises(AttributeError, match="property has no deleter"):
        del n.fallback


@pytest.fixture
def refuse(raw):
    """A trigger that refuses one value, so a batch fails in the middle."""

    def install(table, column, value):
        raw.execute("CREATE TRIGGER refuse_%s BEFORE INSERT ON %s WHEN NEW.%s = '%s' BEGIN "
                    "SELECT RAISE(ABORT, 'refused by test'); END" % (table, table, column, value))

    return install


def test_a_bulk_upsert_that_fails_midway_writes_nothing(mappings, refuse):
    mappings.create(*KEY, "KEEP", "kept")
    refuse("integration_mappings", "external_value", "BAD")
    items = [k.CreateIntegrationMappingInput(*KEY, "KEEP", "changed"), k.CreateIntegrationMappingInput(*KEY, "NEW", "n"),
             k.CreateIntegrationMappingInput(*KEY, "BAD", "b")]
    with pytest.raises(RuntimeError, match="^Failed to bulk upsert integration mappings: .*refused by test"):
        mappings.bulk_upsert(items)
    assert [(m.external_value, m.internal_value) for m in mappings.list()] == [("KEEP", "kept")]


def test_a_bulk_create_that_fails_midway_writes_nothing(fields, refuse):
    refuse("integration_field_mappings", "source_field", "bad")
    items = [new_mapping("a"), k.NewIntegrationFieldMapping("acct", "b", "bad", "dst")]
    with pytest.raises(RuntimeError, match="^Failed to bulk create integration field mappings: .*refused by test"):
        fields.bulk_create(items)
    assert fields.list() == []


def test_bulk_upsert_takes_more_than_a_thousand(mappings):
    items = [k.CreateIntegrationMappingInput(*KEY, "E%04d" % n, "i%04d" % n) for n in range(1500)]
    assert mappings.bulk_upsert(items) == "1500"
    assert mappings.resolve(*KEY, "E1499") == "i1499"
