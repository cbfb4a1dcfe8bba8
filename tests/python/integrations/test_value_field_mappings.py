"""Integration value mappings and field mappings: exact keys, activity,
bulk writes all or nothing, and groups."""
import pytest
from analytics_fraud_mappings_support import RFC3339_UTC, UUID_TEXT, new_id, raises, take_table_away

import kestrune_embedded as ke
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)

KEY = ("shopx", "carrier", "name", "UPS Ground")


def test_create_and_resolve_exact_keys(mappings):
    m = mappings.create(*KEY, "ups_ground")
    assert (m.integration, m.mapping_group, m.field_name, m.external_value, m.internal_value, m.is_active) == (
        *KEY, "ups_ground", True)
    assert UUID_TEXT.match(m.id) and m.created_at == m.updated_at and RFC3339_UTC.match(m.created_at)
    mappings.create("", "", "", "", "")
    assert mappings.resolve(*KEY) == "ups_ground"
    assert mappings.resolve("", "", "", "") == ""
    assert mappings.resolve(*KEY[:3], "ups ground") is None
    assert mappings.resolve(*KEY[:3], "UPS Ground ") is None
    with pytest.raises(RuntimeError) as info:
        mappings.create(*KEY, "other")
    assert str(info.value).startswith("Failed to create integration mapping: Conflict: ")
    assert mappings.resolve(*KEY) == "ups_ground"
    assert mappings.is_supported() is True


def test_id_forms_and_missing_rows(mappings):
    m = mappings.create(*KEY, "v")
    assert mappings.get(m.id.upper()).id == m.id
    assert mappings.get("{%s}" % m.id).id == m.id
    assert mappings.get("urn:uuid:" + m.id).id == m.id
    assert mappings.get(m.id.replace("-", "")).id == m.id
    raises(ValueError, "Invalid UUID", mappings.get, "nope")
    assert mappings.get(new_id()) is None
    assert mappings.delete(new_id()) is None
    raises(RuntimeError, "Failed to update integration mapping: Record not found", mappings.update, new_id())


def test_inactive_mapping_does_not_resolve(mappings):
    m = mappings.create(*KEY, "v")
    u = mappings.update(m.id)
    assert (u.internal_value, u.is_active, u.created_at) == ("v", True, m.created_at)
    u = mappings.update(m.id, is_active=False)
    assert mappings.resolve(*KEY) is None
    assert mappings.get(m.id).is_active is False
    assert [x.id for x in mappings.list(is_active=False)] == [m.id]
    assert mappings.list(is_active=True) == []


def test_bulk_upsert_keeps_id_and_created_at(mappings, raw):
    m = mappings.create(*KEY, "old")
    mappings.update(m.id, is_active=False)
    raw.execute("UPDATE integration_mappings SET created_at = '2024-01-01T00:00:00+00:00' WHERE id = ?", (m.id,))
    items = [ke.CreateIntegrationMappingInput(*KEY, "mid"), ke.CreateIntegrationMappingInput(*KEY, "new")]
    count = mappings.bulk_upsert(items)
    assert count == "2" and type(count) is str
    got = mappings.get(m.id)
    assert (got.internal_value, got.is_active, got.created_at) == ("new", True, "2024-01-01T00:00:00+00:00")
    assert raw.execute("SELECT COUNT(*) FROM integration_mappings").fetchone() == (1,)
    assert mappings.resolve(*KEY) == "new"
    assert mappings.bulk_upsert([]) == "0"


def test_bulk_upsert_is_all_or_nothing(mappings, raw):
    good = ke.CreateIntegrationMappingInput("a", "g", "f", "x", "y")
    with pytest.raises(TypeError):
        mappings.bulk_upsert([good, "nope"])
    with pytest.raises(TypeError):
        mappings.bulk_upsert("abc")
    raw.execute("CREATE TRIGGER no_z BEFORE INSERT ON integration_mappings WHEN NEW.external_value = 'z'"
                " BEGIN SELECT RAISE(ABORT, 'z refused'); END")
    with pytest.raises(RuntimeError) as info:
        mappings.bulk_upsert([good, ke.CreateIntegrationMappingInput("a", "g", "f", "z", "y")])
    assert str(info.value).startswith("Failed to bulk upsert integration mappings: ")
    assert raw.execute("SELECT COUNT(*) FROM integration_mappings").fetchone() == (0,)
    good.internal_value = "assigned"
    assert mappings.bulk_upsert([good]) == "1"
    assert mappings.resolve("a", "g", "f", "x") == "assigned"
    with pytest.raises(TypeError):
        good.internal_value = 5


def test_bulk_upsert_takes_more_than_a_thousand(mappings, raw):
    items = [ke.CreateIntegrationMappingInput("a", "g", "f", str(n), "v") for n in range(1200)]
    assert mappings.bulk_upsert(items) == "1200"
    assert raw.execute("SELECT COUNT(DISTINCT id), COUNT(DISTINCT created_at) FROM integration_mappings"
                       ).fetchone() == (1200, 1)


def test_list_order_and_pages(mappings):
    for group, field, ext in [("b", "f", "1"), ("a", "g", "1"), ("a", "f", "2"), ("a", "f", "10")]:
        mappings.create("i", group, field, ext, "v")
    assert [(m.mapping_group, m.field_name, m.external_value) for m in mappings.list()] == [
        ("a", "f", "10"), ("a", "f", "2"), ("a", "g", "1"), ("b", "f", "1")]
    assert mappings.list(limit=0) == []
    assert len(mappings.list(mapping_group="a", limit=2, offset=1)) == 2
    with pytest.raises(OverflowError):
        mappings.list(limit=-1)


def test_resolve_raises_when_the_query_fails(mappings, raw):
    mappings.create(*KEY, "v")
    assert mappings.resolve(*KEY) == "v"
    take_table_away(raw, "integration_mappings")
    with pytest.raises(RuntimeError) as info:
        mappings.resolve(*KEY)
    assert str(info.value).startswith("Failed to resolve integration mapping: ")


def test_field_mapping_create_and_update(field_mappings, raw):
    m = field_mappings.create("acct", "orders", "a.b", "x")
    assert (m.integration_account, m.mapping_group, m.source_field, m.destination_field, m.template,
            m.transform, m.fallback, m.is_active) == ("acct", "orders", "a.b", "x", None, "none", None, True)
    assert m.created_at == m.updated_at and RFC3339_UTC.match(m.created_at) and UUID_TEXT.match(m.id)
    t = field_mappings.create("", "", "", "", template="", transform="TRIM", fallback="")
    assert (t.template, t.transform, t.fallback) == ("", "trim", "")
    assert raw.execute("SELECT transform, template, fallback FROM integration_field_mappings WHERE id = ?",
                       (t.id,)).fetchone() == ("trim", "", "")
    for bad in ["", " trim", "title"]:
        raises(ValueError, "Invalid field transform: " + bad, field_mappings.create, "a", "g", "s", "d",
               transform=bad)
    u = field_mappings.update(t.id, template="T{x}")
    assert (u.template, u.fallback, u.transform, u.created_at) == ("T{x}", "", "trim", t.created_at)
    u = field_mappings.update(t.id, template=None, is_active=False, transform="Uppercase")
    assert (u.template, u.is_active, u.transform) == ("T{x}", False, "uppercase")
    assert [x.id for x in field_mappings.list(is_active=True)] == [m.id]
    raises(RuntimeError, "Failed to update integration field mapping: Record not found",
           field_mappings.update, new_id())
    with pytest.raises(ValueError) as info:
        field_mappings.get("nope")
    assert str(info.value).startswith("Invalid integration_field_mapping UUID: ")
    assert field_mappings.get(new_id()) is None and field_mappings.delete(new_id()) is None
    assert field_mappings.is_supported() is True


def test_field_mapping_bulk_create_all_or_nothing(field_mappings, raw):
    New = ke.NewIntegrationFieldMapping
    raises(ValueError, "Invalid field transform: shout", field_mappings.bulk_create,
           [New("a", "g", "s1", "d"), New("a", "g", "s2", "d", transform="shout")])
    with pytest.raises(TypeError):
        field_mappings.bulk_create([New("a", "g", "s", "d", transform="shout"), "x"])
    with pytest.raises(TypeError):
        field_mappings.bulk_create("abc")
    assert raw.execute("SELECT COUNT(*) FROM integration_field_mappings").fetchone() == (0,)
    assert field_mappings.bulk_create([]) == 0
    same = New("a", "g", "s", "d", fallback="")
    assert field_mappings.bulk_create([same, same, New("a", "h", "s", "d", transform="LOWERCASE")]) == 3
    rows = raw.execute("SELECT COUNT(DISTINCT id), COUNT(DISTINCT created_at), MIN(created_at = updated_at),"
                       " MIN(is_active) FROM integration_field_mappings").fetchone()
    assert rows == (3, 1, 1, 1)
    raw.execute("CREATE TRIGGER no_z BEFORE INSERT ON integration_field_mappings WHEN NEW.source_field = 'z'"
                " BEGIN SELECT RAISE(ABORT, 'z refused'); END")
    with pytest.raises(RuntimeError) as info:
        field_mappings.bulk_create([New("b", "g", "ok", "d"), New("b", "g", "z", "d")])
    assert str(info.value).startswith("Failed to bulk create integration field mappings: ")
    assert raw.execute("SELECT COUNT(*) FROM integration_field_mappings").fetchone() == (3,)
    assert field_mappings.bulk_create([New("c", "g", str(n), "d") for n in range(1100)]) == 1100


def test_field_mapping_bulk_delete(field_mappings):
    a = field_mappings.create("acct", "g", "s", "d")
    b = field_mappings.create("acct", "g", "t", "d")
    c = field_mappings.create("acct", "g", "u", "d")
    with pytest.raises(ValueError) as info:
        field_mappings.bulk_delete([a.id, b.id, "bad"])
    assert str(info.value).startswith("Invalid integration_field_mapping UUID: ")
    assert len(field_mappings.list()) == 3
    assert field_mappings.bulk_delete([a.id, b.id, new_id(), a.id]) == 2
    assert field_mappings.bulk_delete([]) == 0
    assert [x.id for x in field_mappings.list()] == [c.id]
    with pytest.raises(TypeError):
        field_mappings.bulk_delete(c.id)


def test_distinct_groups(field_mappings):
    field_mappings.create("acct", "b", "s", "d")
    field_mappings.create("acct", "a", "s", "d")
    x = field_mappings.create("acct", "a", "t", "d")
    field_mappings.update(x.id, is_active=False)
    field_mappings.create("other", "c", "s", "d")
    assert field_mappings.distinct_groups("acct") == ["a", "b"]
    assert field_mappings.distinct_groups("ACCT") == []
    assert field_mappings.distinct_groups(integration_account="none") == []


def test_new_field_mapping_holder():
    n = ke.NewIntegrationFieldMapping("a", "g", "s", "d", transform="odd")
    assert (n.template, n.transform, n.fallback) == (None, "odd", None)
    n.transform = None
    assert n.transform is None
    with pytest.raises(TypeError):
        n.template = 3
    assert n.template is None
    with pytest.raises(AttributeError) as info:
        del n.fallback
    assert "property has no deleter" in str(info.value)
