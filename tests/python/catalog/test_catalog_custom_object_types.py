"""CustomObjectsApi type methods and the field-definition classes: creation
checks, lenient field types, updates, listing with search and paging, deletion
with its records, and the stored fields_json."""

import json

import pytest

import kestrune_embedded
from kestrune_embedded import CustomFieldDefinitionInput as Field

from catalog_support import NIL_UUID, RFC3339_UTC
from text_signatures import CONSTRUCTORS

SKU_CHARS = "Validation error: SKU can only contain alphanumeric characters, hyphens, and underscores"


def test_custom_states_is_the_same_api(commerce):
    assert type(commerce.custom_states) is type(commerce.custom_objects)
    assert type(commerce.custom_objects).__name__ == "CustomObjectsApi"
    made = commerce.custom_states.create_type("color", "Color")
    assert commerce.custom_objects.get_type(made.id).handle == "color"


def test_create_type_defaults(commerce, sql):
    t = commerce.custom_objects.create_type("color", "Color")
    assert (t.handle, t.display_name, t.description, t.fields, t.version) == ("color", "Color", "", [], 1)
    assert RFC3339_UTC.match(t.created_at) and t.created_at == t.updated_at
    assert sql("SELECT fields_json FROM custom_object_types") == [("[]",)]
    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.create_type("color", "Other")
    assert str(e.value) == "Failed to create custom object type: Conflict: custom_object_type.handle already exists: color"
    assert sql("SELECT COUNT(*) FROM custom_object_types") == [(1,)]


def test_handles_are_case_sensitive_and_kept_as_given(commerce):
    commerce.custom_objects.create_type("Color", "A")
    commerce.custom_objects.create_type("color", "B")
    assert commerce.custom_objects.get_type_by_handle("COLOR") is None
    assert commerce.custom_objects.get_type_by_handle("Color").display_name == "A"
    spaced = commerce.custom_objects.create_type(" padded", "P")
    assert spaced.handle == " padded"
    assert commerce.custom_objects.get_type_by_handle("padded") is None


@pytest.mark.parametrize(
    "handle, display_name, message",
    [
        ("my type", "T", SKU_CHARS),
        ("h" * 101, "T", "Validation error: SKU cannot exceed 100 characters"),
        ("", "T", "Validation error: SKU cannot be empty"),
        ("ok", "   ", "Invalid input: custom_object_type.display_name - cannot be empty"),
        ("ok", "d" * 129, "Invalid input: custom_object_type.display_name - cannot exceed 128 characters"),
    ],
)
def test_create_type_checks(commerce, sql, handle, display_name, message):
    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.create_type(handle, display_name)
    assert str(e.value) == "Failed to create custom object type: " + message
    assert sql("SELECT COUNT(*) FROM custom_object_types") == [(0,)]


def test_limits_are_inclusive(commerce):
    commerce.custom_objects.create_type("h" * 100, "d" * 128)


def test_field_types_are_parsed_leniently(commerce, sql):
    given = ["Integer", "INT", "int", "Number", "DateTime", "datetime", "DATE_TIME", "Bool", "string", "UUID", "Json"]
    fields = [Field(f"f{i}", t) for i, t in enumerate(given)]
    t = commerce.custom_objects.create_type("typed", "Typed", fields=fields)
    expected = ["integer", "integer", "integer", "decimal", "date_time", "date_time", "date_time", "boolean",
                "string", "uuid", "json"]
    assert [f.field_type for f in t.fields] == expected
    stored = json.loads(sql("SELECT fields_json FROM custom_object_types")[0][0])
    assert [f["field_type"] for f in stored] == expected
    for bad in ("float", " string"):
        with pytest.raises(ValueError) as e:
            commerce.custom_objects.create_type("bad", "Bad", fields=[Field("k", bad)])
        assert str(e.value) == f"Invalid custom field type '{bad}': Matching variant not found"
    assert sql("SELECT COUNT(*) FROM custom_object_types") == [(1,)]


def test_field_definitions_round_trip(commerce, sql):
    fields = [
        Field("qty", "integer", required=True),
        Field("tags", "string", list=True, description=""),
        Field(" size", "string", description="Größe"),
    ]
    t = commerce.custom_objects.create_type("item", "Item", "About items", fields)
    assert [(f.key, f.field_type, f.required, f.list, f.description) for f in t.fields] == [
        ("qty", "integer", True, False, None),
        ("tags", "string", False, True, ""),
        (" size", "string", False, False, "Größe"),
    ]
    assert sql("SELECT fields_json FROM custom_object_types")[0][0] == (
        '[{"key":"qty","field_type":"integer","required":true,"list":false,"description":null},'
        '{"key":"tags","field_type":"string","required":false,"list":true,"description":""},'
        '{"key":" size","field_type":"string","required":false,"list":false,"description":"Größe"}]'
    )
    again = commerce.custom_objects.get_type(t.id)
    assert [f.key for f in again.fields] == ["qty", "tags", " size"]
    assert again.fields is not again.fields  # a new list of new objects on every read


@pytest.mark.parametrize(
    "keys, message",
    [
        (["size", "Size"], None),
        (["size", "size"], "Invalid input: custom_object_type.fields - duplicate field key: size"),
        (["size!"], SKU_CHARS),
        (["a", "bad key", "a"], SKU_CHARS),
        (["k" * 101], "Validation error: SKU cannot exceed 100 characters"),
    ],
)
def test_field_key_rules(commerce, keys, message):
    fields = [Field(k, "string") for k in keys]
    if message is None:
        commerce.custom_objects.create_type("t", "T", fields=fields)
        return
    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.create_type("t", "T", fields=fields)
    assert str(e.value) == "Failed to create custom object type: " + message


def test_stored_fields_json_that_does_not_read(commerce, sql):
    t = commerce.custom_objects.create_type("t", "T", fields=[Field("a", "string")])
    sql("UPDATE custom_object_types SET fields_json = ?",
        ('[{"key":"a","field_type":"string","required":true,"list":false}]',))
    assert commerce.custom_objects.get_type(t.id).fields[0].description is None
    capitalised = '[{"key":"a","field_type":"String","required":true,"list":false}]'
    sql("UPDATE custom_object_types SET fields_json = ?", (capitalised,))
    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.get_type(t.id)
    assert str(e.value).startswith(
        "Failed to get custom object type: Database error: Conversion error from type Text at index: 0, "
        "Invalid JSON for custom_object_type.fields_json: '" + capitalised[:50] + "...' - "
    )
    with pytest.raises(RuntimeError, match="^Failed to list custom object types: "):
        commerce.custom_objects.list_types()


def test_update_type(commerce, sql):
    t = commerce.custom_objects.create_type("t", "T", "desc", [Field("a", "string")])
    commerce.custom_objects.create_object("t", '{"a":"kept"}')
    same = commerce.custom_objects.update_type(t.id)
    assert (same.version, same.display_name, same.description) == (2, "T", "desc")
    assert same.updated_at >= t.updated_at and same.created_at == t.created_at
    cleared = commerce.custom_objects.update_type(t.id, description="")
    assert cleared.description == "" and cleared.version == 3
    no_fields = commerce.custom_objects.update_type(t.id, fields=[])
    assert no_fields.fields == [] and no_fields.handle == "t"
    # Records keep their values whatever the new definitions say.
    assert sql("SELECT values_json FROM custom_object_records") == [('{"a":"kept"}',)]
    renamed = commerce.custom_objects.update_type(t.id, display_name="New", fields=[Field("b", "Int")])
    assert (renamed.display_name, [f.field_type for f in renamed.fields]) == ("New", ["integer"])

    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.update_type(t.id, display_name=" ")
    assert str(e.value) == "Failed to update custom object type: Invalid input: custom_object_type.display_name - cannot be empty"
    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.update_type(NIL_UUID, display_name="x")
    assert str(e.value) == "Failed to update custom object type: Record not found"
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        commerce.custom_objects.update_type("nope")
    with pytest.raises(ValueError, match="^Invalid custom field type 'real': Matching variant not found$"):
        commerce.custom_objects.update_type(t.id, fields=[Field("x", "real")])
    assert commerce.custom_objects.get_type(t.id).version == 5


def test_list_types(commerce):
    for handle, name in [("size", "Size"), ("color", "Colour"), ("Weight", "Heavy"), ("c_l", "Other")]:
        commerce.custom_objects.create_type(handle, name)
    api = commerce.custom_objects
    assert [t.handle for t in api.list_types()] == ["Weight", "c_l", "color", "size"]
    assert [t.handle for t in api.list_types(search="   ")] == ["Weight", "c_l", "color", "size"]
    assert [t.handle for t in api.list_types(search="COL")] == ["color"]
    assert [t.handle for t in api.list_types(search="c_l")] == ["c_l", "color"]  # "_" is a wildcard
    assert [t.handle for t in api.list_types(search="heavy")] == ["Weight"]
    assert api.list_types(limit=0) == []
    assert [t.handle for t in api.list_types(limit=2, offset=1)] == ["c_l", "color"]
    for bad in (-1, 2**32):
        with pytest.raises(OverflowError):
            api.list_types(limit=bad)
    with pytest.raises(OverflowError):
        api.list_types(offset=-1)
    with pytest.raises(TypeError):
        api.list_types(limit="5")


def test_list_types_page_sizes(commerce, sql):
    sql(
        "INSERT INTO custom_object_types (id, handle, display_name, fields_json, created_at, updated_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('h%05d', i), 'T', '[]', "
        "'2024-01-01 00:00:00', '2024-01-01T00:00:00Z' FROM n"
    )
    assert len(commerce.custom_objects.list_types()) == 100
    assert len(commerce.custom_objects.list_types(limit=5000)) == 1000
    assert commerce.custom_objects.list_types(limit=1)[0].created_at == "2024-01-01T00:00:00+00:00"


def test_delete_type_removes_its_records(commerce, sql):
    t = commerce.custom_objects.create_type("t", "T")
    record = commerce.custom_objects.create_object("t", "{}")
    assert commerce.custom_objects.delete_type(t.id) is None
    assert commerce.custom_objects.get_type(t.id) is None
    assert commerce.custom_objects.get_object(record.id) is None
    assert sql("SELECT COUNT(*) FROM custom_object_records") == [(0,)]
    with pytest.raises(RuntimeError) as e:
        commerce.custom_objects.delete_type(t.id)
    assert str(e.value) == "Failed to delete custom object type: Record not found"
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        commerce.custom_objects.get_type("abc")
    assert commerce.custom_objects.get_type(NIL_UUID) is None


def test_field_definition_input_class():
    f = Field("k", "no-such-type")
    assert (f.key, f.field_type, f.required, f.list, f.description) == ("k", "no-such-type", False, False, None)
    f.field_type = "still not a type"
    f.required = True
    f.description = "d"
    f.description = None
    assert (f.field_type, f.required, f.description) == ("still not a type", True, None)
    with pytest.raises(TypeError):
        Field("k", "string", required=1)
    with pytest.raises(TypeError):
        Field("k", "string", list=None)
    with pytest.raises(TypeError):
        Field("k")
    with pytest.raises(TypeError):
        f.required = 0
    with pytest.raises(AttributeError):
        del f.key
    assert Field.__text_signature__ == CONSTRUCTORS["CustomFieldDefinitionInput"]
    assert Field.__doc__ == "Input for defining a custom field in a type schema."


def test_type_arguments_must_be_typed(commerce):
    with pytest.raises(TypeError):
        commerce.custom_objects.create_type("t", "T", fields="string")
    with pytest.raises(TypeError):
        commerce.custom_objects.create_type("t", "T", fields=[("k", "string")])
    with pytest.raises(TypeError):
        commerce.custom_objects.create_type("t", None)


def test_types_persist_across_engines(db_path):
    kestrune_embedded.Commerce(db_path).custom_objects.create_type("kept", "Kept", fields=[Field("a", "json")])
    t = kestrune_embedded.Commerce(db_path).custom_objects.get_type_by_handle("kept")
    assert [f.field_type for f in t.fields] == ["json"]
