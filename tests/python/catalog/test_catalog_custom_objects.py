"""CustomObjectsApi record methods: creation with value validation, handles
unique per type, owner pairs, updates that replace parts, listing with
filters and paging, deletion, JSON argument errors and nesting limits."""

import json

import pytest

import kestrune_embedded
from kestrune_embedded import CustomFieldDefinitionInput as Field

from catalog_support import NIL_UUID, RFC3339_UTC

OWNER_PAIR = "Invalid input: custom_object.owner - owner_type and owner_id must be provided together"


@pytest.fixture
def api(commerce):
    api = commerce.custom_objects
    api.create_type(
        "item",
        "Item",
        fields=[
            Field("name", "string", required=True),
            Field("qty", "integer"),
            Field("price", "decimal"),
            Field("tags", "string", list=True),
            Field("extra", "json"),
            Field("when", "datetime"),
            Field("ref", "uuid"),
            Field("flag", "bool"),
        ],
    )
    api.create_type("note", "Note")
    return api


def test_create_and_read_back(api, sql):
    o = api.create_object("item", '{"qty": 2, "name": "Bolt", "price": 12.50}', handle="main",
                          owner_type="customer", owner_id="not-a-uuid")
    assert (o.type_handle, o.handle, o.owner_type, o.owner_id, o.version) == ("item", "main", "customer",
                                                                              "not-a-uuid", 1)
    assert o.values_json == '{"name":"Bolt","price":12.5,"qty":2}'
    assert RFC3339_UTC.match(o.created_at) and o.created_at == o.updated_at
    assert o.type_id == api.get_type_by_handle("item").id
    assert sql("SELECT values_json, version FROM custom_object_records") == [('{"name":"Bolt","price":12.5,"qty":2}', 1)]
    got = api.get_object(o.id)
    assert (got.id, got.values_json, got.created_at) == (o.id, o.values_json, o.created_at)
    assert api.get_object_by_handle("item", "main").id == o.id
    assert api.get_object(NIL_UUID) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        api.get_object("123")


@pytest.mark.parametrize(
    "values, message",
    [
        ("[]", "Invalid input: custom_object.values - must be a JSON object"),
        ("null", "Invalid input: custom_object.values - must be a JSON object"),
        ("{}", "Invalid input: custom_object.values.name - is required"),
        ('{"name": null}', "Invalid input: custom_object.values.name - is required"),
        ('{"b": 1, "a": 2, "name": "x"}', "Invalid input: custom_object.values.a - unknown field"),
        ('{"name": "  "}', "Invalid input: custom_object.values.name - cannot be empty"),
        ('{"name": 5}', "Invalid input: custom_object.values.name - must be a string"),
        ('{"name": "x", "qty": 42.0}', "Invalid input: custom_object.values.qty - must be an integer"),
        ('{"name": "x", "qty": "4_2"}', "Invalid input: custom_object.values.qty - must be an integer"),
        ('{"name": "x", "price": 1e300}', "Invalid input: custom_object.values.price - must be a decimal"),
        ('{"name": "x", "tags": "a"}', "Invalid input: custom_object.values.tags - must be an array"),
        ('{"name": "x", "tags": ["a", null]}', "Invalid input: custom_object.values.tags[1] - cannot be null"),
        ('{"name": "x", "tags": ["a", " "]}', "Invalid input: custom_object.values.tags[1] - cannot be empty"),
        # A json field that is not a list takes an object but no array, and
        # its refusal is the same text as every other type's.
        ('{"name": "x", "extra": [1]}', "Invalid input: custom_object.values.extra - must be a scalar value"),
        ('{"name": "x", "qty": [1]}', "Invalid input: custom_object.values.qty - must be a scalar value"),
        ('{"name": "x", "when": "2024-01-01"}',
         "Invalid input: custom_object.values.when - must be an RFC3339 datetime string"),
        ('{"name": "x", "ref": "nope"}', "Invalid input: custom_object.values.ref - must be a UUID string"),
        ('{"name": "x", "flag": "true"}', "Invalid input: custom_object.values.flag - must be a boolean"),
    ],
)
def test_value_validation(api, sql, values, message):
    with pytest.raises(RuntimeError) as e:
        api.create_object("item", values)
    assert str(e.value) == "Failed to create custom object: " + message
    assert sql("SELECT COUNT(*) FROM custom_object_records") == [(0,)]


def test_values_are_stored_as_given_apart_from_key_order(api):
    o = api.create_object(
        "item",
        '{"name": "  a  ", "qty": "+42", "price": "12.50", "tags": [], "flag": false, '
        '"ref": "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "when": "2024-03-01 10:00:00.5-05:30", '
        '"extra": {"z": 1, "a": [true, null], "z": 2}}',
    )
    assert json.loads(o.values_json) == {
        "name": "  a  ", "qty": "+42", "price": "12.50", "tags": [], "flag": False,
        "ref": "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "when": "2024-03-01 10:00:00.5-05:30",
        "extra": {"a": [True, None], "z": 2},
    }
    assert o.values_json.startswith('{"extra":{"a":[true,null],"z":2},"flag":false,')
    kept_null = api.create_object("item", '{"name": "n", "qty": null}')
    assert kept_null.values_json == '{"name":"n","qty":null}'


def test_values_json_argument_errors_touch_nothing(api, sql):
    for bad in ("{", '{"name": "x"} x', ""):
        with pytest.raises(ValueError) as e:
            api.create_object("item", bad)
        assert str(e.value).startswith("Invalid values_json: ")
    assert api.create_object("item", '  {"name": "x"}\n').values_json == '{"name":"x"}'
    def nested(depth):  # the outer object, then objects down to `depth` levels
        return '{"extra": ' + '{"a":' * (depth - 2) + "{}" + "}" * (depth - 2) + ', "name": "deep"}'

    assert api.create_object("item", nested(127)).values_json.startswith('{"extra":{"a":{"a":')
    depth_128 = nested(128)
    with pytest.raises(ValueError, match="^Invalid values_json: "):
        api.create_object("item", depth_128)
    with pytest.raises(ValueError, match="^Invalid values_json: "):
        api.update_object(api.list_objects()[0].id, values_json=depth_128)
    assert sql("SELECT COUNT(*) FROM custom_object_records") == [(2,)]


def test_create_checks_before_storage(api, sql):
    cases = [
        (("nope", "{}"), {}, "Record not found"),
        (("   ", "{}"), {}, "Invalid input: custom_object.type_handle - cannot be empty"),
        (("t" * 101, "{}"), {}, "Invalid input: custom_object.type_handle - cannot exceed 100 characters"),
        (("note", "{}"), {"owner_type": "customer"}, OWNER_PAIR),
        (("note", "{}"), {"owner_id": "c1"}, OWNER_PAIR),
        (("note", "{}"), {"handle": "a b"},
         "Validation error: SKU can only contain alphanumeric characters, hyphens, and underscores"),
        (("Note", "{}"), {}, "Record not found"),
    ]
    for args, kwargs, message in cases:
        with pytest.raises(RuntimeError) as e:
            api.create_object(*args, **kwargs)
        assert str(e.value) == "Failed to create custom object: " + message
    assert sql("SELECT COUNT(*) FROM custom_object_records") == [(0,)]


def test_handles_are_unique_within_a_type(api):
    api.create_object("note", "{}", handle="main")
    with pytest.raises(RuntimeError) as e:
        api.create_object("note", "{}", handle="main")
    assert str(e.value) == "Failed to create custom object: Conflict: custom_object.handle already exists for type note: main"
    api.create_object("item", '{"name": "x"}', handle="main")
    api.create_object("note", "{}")
    api.create_object("note", "{}")
    spaced = api.create_object("note", "{}", handle=" main ")
    assert spaced.handle == " main "
    assert api.get_object_by_handle("note", " main ").id == spaced.id
    assert api.get_object_by_handle("note", "main").id != spaced.id
    assert [o.handle for o in api.list_objects(type_handle="note", handle=" main ")] == ["main"]


def test_update_object(api, sql):
    o = api.create_object("item", '{"name": "x", "qty": 1}', handle="h1", owner_type="customer", owner_id="c1")
    api.create_object("item", '{"name": "y"}', handle="taken")
    touched = api.update_object(o.id)
    assert (touched.version, touched.handle, touched.values_json) == (2, "h1", o.values_json)
    same_handle = api.update_object(o.id, handle="h1")
    assert same_handle.version == 3
    replaced = api.update_object(o.id, values_json='{"name": "z"}', owner_type="product", owner_id="p9")
    assert (replaced.values_json, replaced.owner_type, replaced.owner_id) == ('{"name":"z"}', "product", "p9")
    assert replaced.created_at == o.created_at and replaced.version == 4

    failures = [
        ({"handle": "taken"}, "Conflict: custom_object.handle already exists for type item: taken"),
        ({"values_json": '{"qty": 3}'}, "Invalid input: custom_object.values.name - is required"),
        ({"owner_type": "x"}, OWNER_PAIR),
        ({"handle": ""}, "Validation error: SKU cannot be empty"),
    ]
    for kwargs, message in failures:
        with pytest.raises(RuntimeError) as e:
            api.update_object(o.id, **kwargs)
        assert str(e.value) == "Failed to update custom object: " + message
    assert api.get_object(o.id).version == 4
    with pytest.raises(RuntimeError, match="^Failed to update custom object: Record not found$"):
        api.update_object(NIL_UUID, handle="x")
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        api.update_object("x")


def test_list_objects(api, sql):
    a = api.create_object("note", "{}", owner_type="customer", owner_id="c1")
    b = api.create_object("note", "{}", handle="b")
    c = api.create_object("item", '{"name": "n"}', owner_type="customer", owner_id="c1")
    sql("UPDATE custom_object_records SET created_at = '2024-01-01T00:00:0' || "
        "CASE id WHEN ? THEN '1' WHEN ? THEN '2' ELSE '3' END || 'Z'", (a.id, b.id))
    assert [o.id for o in api.list_objects()] == [c.id, b.id, a.id]
    assert [o.id for o in api.list_objects(type_handle=" note ")] == [b.id, a.id]
    assert [o.id for o in api.list_objects(type_handle="   ")] == [c.id, b.id, a.id]
    assert [o.id for o in api.list_objects(owner_type="customer", owner_id="c1")] == [c.id, a.id]
    assert [o.id for o in api.list_objects(handle="b")] == [b.id]
    assert [o.id for o in api.list_objects(limit=1, offset=1)] == [b.id]
    assert api.list_objects(limit=0) == []
    assert api.list_objects(type_handle="missing") == []
    assert api.get_object(a.id).created_at == "2024-01-01T00:00:01+00:00"
    with pytest.raises(RuntimeError) as e:
        api.list_objects(owner_type="customer")
    assert str(e.value) == "Failed to list custom objects: " + OWNER_PAIR
    with pytest.raises(OverflowError):
        api.list_objects(limit=-1)
    with pytest.raises(OverflowError):
        api.list_objects(offset=2**32)


def test_list_objects_page_sizes(api, sql):
    type_id = api.get_type_by_handle("note").id
    sql(
        "INSERT INTO custom_object_records (id, type_id, values_json, created_at, updated_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), ?, '{}', '2024-01-01 00:00:00', "
        "'2024-01-01 00:00:00' FROM n",
        (type_id,),
    )
    assert len(api.list_objects()) == 100
    assert len(api.list_objects(limit=5000)) == 1000


def test_delete_object(api):
    o = api.create_object("note", "{}")
    assert api.delete_object(o.id) is None
    assert api.get_object(o.id) is None
    for _ in range(2):
        with pytest.raises(RuntimeError) as e:
            api.delete_object(o.id)
        assert str(e.value) == "Failed to delete custom object: Record not found"
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        api.delete_object("nope")


def test_stored_values_that_do_not_read(api, sql):
    o = api.create_object("note", "{}")
    sql("UPDATE custom_object_records SET values_json = '{oops'")
    with pytest.raises(RuntimeError) as e:
        api.get_object(o.id)
    assert str(e.value).startswith(
        "Failed to get custom object: Database error: Conversion error from type Text at index: 0, "
        "Invalid JSON for custom_object.values_json: '{oops...' - "
    )


def test_records_persist_across_engines(db_path):
    first = kestrune_embedded.Commerce(db_path).custom_objects
    first.create_type("kept", "Kept", fields=[Field("n", "integer", required=True)])
    made = first.create_object("kept", '{"n": 7}', handle="seven")
    del first
    again = kestrune_embedded.Commerce(db_path).custom_objects.get_object_by_handle("kept", "seven")
    assert (again.id, again.values_json) == (made.id, '{"n":7}')
