"""SearchConfigs on a database file: the stored JSON byte for byte, defaults
and enumeration texts, refused stored rows with their messages, updates,
activation, the name filter, paging and argument conversion."""
import json
import re

import pytest

import kestrune_embedded as ke
from cost_revenue_search_support import CONVERSION, RFC3339_UTC, UUID_TEXT, new_id, raises, scalar
from cost_revenue_search_support import service, vs, commerce, db_path, raw  # noqa: F401 (fixtures)

SF, FC, SG, BR = ke.SearchFieldInput, ke.FacetConfigInput, ke.SynonymGroupInput, ke.BoostRuleInput
LISTS = ("searchable_fields", "facets", "synonyms", "boost_rules")


@pytest.fixture
def sc(commerce):
    return commerce.search_config


def row(raw, cid, columns="searchable_fields, facets, synonyms, boost_rules"):
    return raw.execute("SELECT %s FROM search_configs WHERE id = ?" % columns, (cid,)).fetchone()


def test_a_bare_configuration(sc, raw):
    config = sc.create("Default")
    assert UUID_TEXT.match(config.id)
    assert (config.name, config.description, config.is_active) == ("Default", None, False)
    assert (config.searchable_fields, config.facets, config.synonyms, config.boost_rules) == ([], [], [], [])
    assert RFC3339_UTC.match(config.created_at) and config.created_at == config.updated_at
    assert row(raw, config.id, "searchable_fields, facets, synonyms, boost_rules, is_active, description, created_at") \
        == ("[]", "[]", "[]", "[]", 0, None, config.created_at)


@pytest.mark.parametrize("kwargs, column, text", [
    (dict(searchable_fields=[SF("title", 2)]), "searchable_fields",
     '[{"field_name":"title","weight":2.0,"tokenizer":"standard","enabled":true}]'),
    (dict(searchable_fields=(SF("title", 0.5, "NGRAM", False), SF("body", -1.25, "Edge"), SF("k", 100, "keyword"))),
     "searchable_fields",
     '[{"field_name":"title","weight":0.5,"tokenizer":"ngram","enabled":false},'
     '{"field_name":"body","weight":-1.25,"tokenizer":"edge","enabled":true},'
     '{"field_name":"k","weight":100.0,"tokenizer":"keyword","enabled":true}]'),
    (dict(facets=[FC("brand", "Brand")]), "facets",
     '[{"field_name":"brand","facet_type":"value","display_name":"Brand","sort_order":0,"max_values":null}]'),
    (dict(facets=[FC("price", "Price", "RANGE", -3, 4294967295), FC("cat", "Category", "Hierarchical", 7, 0)]),
     "facets",
     '[{"field_name":"price","facet_type":"range","display_name":"Price","sort_order":-3,"max_values":4294967295},'
     '{"field_name":"cat","facet_type":"hierarchical","display_name":"Category","sort_order":7,"max_values":0}]'),
    (dict(synonyms=[SG("tv", ["television", "telly"]), SG("x", ())]), "synonyms",
     '[{"canonical":"tv","synonyms":["television","telly"]},{"canonical":"x","synonyms":[]}]'),
    (dict(boost_rules=[BR("brand", "acme", 1.5), BR("tag", "", 3)]), "boost_rules",
     '[{"field":"brand","value_match":"acme","boost_factor":1.5},'
     '{"field":"tag","value_match":"","boost_factor":3.0}]'),
    (dict(synonyms=[SG('q"u\\o\te', ["caf\u00e9\n", "\u0001"])]), "synonyms",
     '[{"canonical":"q\\"u\\\\o\\te","synonyms":["caf\u00e9\\n","\\u0001"]}]'),
])
def test_lists_are_stored_as_compact_json(sc, raw, kwargs, column, text):
    config = sc.create("C", **kwargs)
    stored = dict(zip(LISTS, row(raw, config.id)))
    assert stored[column] == text
    for other in LISTS:
        if other != column:
            assert stored[other] == "[]"
    # and they read back as they were given (with defaults filled in)
    again = sc.get(config.id)
    assert json.loads(text) == [
        {k: getattr(item, k) for k in json.loads(text)[0]} for item in getattr(again, column)]


def test_record_values_and_defaults(sc):
    config = sc.create("C", "about", [SF("title", 2)], [FC("brand", "Brand", sort_order=-2)],
                       [SG("tv", ["television"])], [BR("brand", "acme", 1.5)])
    [field], [facet], [group], [rule] = config.searchable_fields, config.facets, config.synonyms, config.boost_rules
    assert (field.field_name, field.weight, field.tokenizer, field.enabled) == ("title", 2.0, "standard", True)
    assert type(field.weight) is float
    assert (facet.field_name, facet.facet_type, facet.display_name, facet.sort_order, facet.max_values) == (
        "brand", "value", "Brand", -2, None)
    assert (group.canonical, group.synonyms) == ("tv", ["television"])
    assert (rule.field, rule.value_match, rule.boost_factor) == ("brand", "acme", 1.5)
    assert config.description == "about"
    assert config.searchable_fields is not config.searchable_fields
    fields = config.searchable_fields
    fields.clear()
    assert len(config.searchable_fields) == 1
    with pytest.raises(AttributeError):
        config.name = "x"


@pytest.mark.parametrize("kwargs, text", [
    (dict(searchable_fields=[SF("a", 1, "standard"), SF("b", 1, "fuzzy")]), "Invalid tokenizer 'fuzzy'"),
    (dict(searchable_fields=[SF("a", 1, "Standard ")]), "Invalid tokenizer 'Standard '"),
    (dict(searchable_fields=[SF("a", 1, "")]), "Invalid tokenizer ''"),
    (dict(searchable_fields=[SF("a", 1, "\u017ftandard")]), "Invalid tokenizer '\u017ftandard'"),
    (dict(searchable_fields=[SF("a", 1, "x")], facets=[FC("f", "F", "y")]), "Invalid tokenizer 'x'"),
    (dict(facets=[FC("f", "F", "ranges")]), "Invalid facet type 'ranges'"),
    (dict(facets=[FC("f", "F", "Value"), FC("g", "G", "VALUES")]), "Invalid facet type 'VALUES'"),
])
def test_unknown_enumeration_words_store_nothing(sc, raw, kwargs, text):
    raises(ValueError, text, sc.create, "C", **kwargs)
    assert scalar(raw, "SELECT COUNT(*) FROM search_configs") == 0


@pytest.mark.parametrize("make, exc, text, note", [
    (lambda: FC("f", "F", max_values=-1), OverflowError, "out of range integral type conversion attempted",
     "max_values"),
    (lambda: FC("f", "F", sort_order=2 ** 31), OverflowError, "out of range integral type conversion attempted",
     "sort_order"),
    (lambda: FC("f", "F", max_values=2 ** 32), OverflowError, "out of range integral type conversion attempted",
     "max_values"),
    (lambda: SG("c", "abc"), TypeError, "Can't extract `str` to `Vec`", "synonyms"),
    (lambda: SF("f", "1.0"), TypeError, None, "weight"),
    (lambda: SF(5, 1.0), TypeError, "'int' object is not an instance of 'str'", "field_name"),
])
def test_input_construction_errors(make, exc, text, note):
    with pytest.raises(exc) as info:
        make()
    if text:
        assert str(info.value) == text
    assert "while processing '%s'" % note in getattr(info.value, "__notes__", [])


def test_input_attributes_convert_like_the_constructor():
    field = SF("f", 1)
    field.weight = 3
    assert field.weight == 3.0 and type(field.weight) is float
    field.tokenizer = "anything"
    field.tokenizer = None
    field.enabled = None
    with pytest.raises(TypeError):
        field.field_name = None
    facet = FC("f", "F")
    with pytest.raises(OverflowError) as info:
        facet.max_values = -1
    assert "while processing 'max_values'" in info.value.__notes__
    group = SG("c", ["a"])
    got = group.synonyms
    got.append("b")
    assert group.synonyms == ["a"]


@pytest.mark.parametrize("value, text", [
    ("abc", "Can't extract `str` to `Vec`"),
    (5, "'int' object is not an instance of 'Sequence'"),
    # the binding layer's generic wording holds for None items too
    ([SF("a", 1), None], "'NoneType' object is not an instance of 'SearchFieldInput'"),
    ([FC("a", "A")], "'FacetConfigInput' object is not an instance of 'SearchFieldInput'"),
])
def test_list_arguments(sc, raw, value, text):
    with pytest.raises(TypeError) as info:
        sc.create("C", searchable_fields=value)
    assert str(info.value) == text
    assert "while processing 'searchable_fields'" in info.value.__notes__
    assert scalar(raw, "SELECT COUNT(*) FROM search_configs") == 0


@pytest.mark.parametrize("kwargs, column", [
    (dict(searchable_fields=[SF("t", float("nan"))]), "searchable_fields"),
    (dict(boost_rules=[BR("t", "v", float("inf"))]), "boost_rules"),
])
def test_a_non_finite_number_fails_the_read_back_and_stores_nothing(sc, raw, kwargs, column):
    with pytest.raises(RuntimeError) as info:
        sc.create("C", **kwargs)
    text = str(info.value)
    assert text.startswith("Failed to create search config: " + CONVERSION + "Invalid JSON for search_config."
                           + column + ": '"), text
    assert re.search(r" at line 1 column \d+$", text), text
    assert scalar(raw, "SELECT COUNT(*) FROM search_configs") == 0
    config = sc.create("D")
    with pytest.raises(RuntimeError) as info:
        sc.update(config.id, **kwargs)
    assert str(info.value).startswith("Failed to update search config: " + CONVERSION)
    assert row(raw, config.id) == ("[]", "[]", "[]", "[]")


# --------------------------------------------------------------- stored rows


def corrupt(sc, raw, column, text):
    config = sc.create("Bad")
    raw.execute("UPDATE search_configs SET %s = ? WHERE id = ?" % column, (text, config.id))
    return config.id


def read_error(sc, cid):
    with pytest.raises(RuntimeError) as info:
        sc.get(cid)
    return str(info.value)


@pytest.mark.parametrize("column, stored, reads", [
    ("facets", '[{"field_name":"f","facet_type":"value","display_name":"F","sort_order":1}]', None),
    ("searchable_fields", '[{"weight":1,"field_name":"f","enabled":false,"extra":[1,2],"tokenizer":"edge"}]', None),
    ("searchable_fields", '[["f", 2, "keyword", true]]', None),
    ("searchable_fields", '[{"field_name":"f","weight":1,"tokenizer":{"ngram":null},"enabled":true}]', None),
    ("searchable_fields", ' \n [ ] \t', None),
])
def test_stored_texts_that_read(sc, raw, column, stored, reads):
    cid = corrupt(sc, raw, column, stored)
    config = sc.get(cid)
    if column == "facets":
        assert config.facets[0].max_values is None
    elif stored.strip() != "[ ]":
        assert len(config.searchable_fields) == 1


@pytest.mark.parametrize("column, stored, message", [
    ("searchable_fields", '[{"field_name":"f","weight":1,"tokenizer":"Standard","enabled":true}]',
     "unknown variant `Standard`, expected one of `standard`, `ngram`, `edge`, `keyword`"),
    ("facets", '[{"field_name":"f","facet_type":"ranges","display_name":"F","sort_order":1}]',
     "unknown variant `ranges`, expected one of `value`, `range`, `hierarchical`"),
    ("facets", '[{"field_name":"f","facet_type":"value","sort_order":1}]', "missing field `display_name`"),
    ("searchable_fields", '[{"field_name":"f","weight":1,"tokenizer":"edge"}]', "missing field `enabled`"),
    ("searchable_fields", '[{"field_name":"f","weight":1,"weight":2,"tokenizer":"edge","enabled":true}]',
     "duplicate field `weight`"),
    ("boost_rules", '[{"field":"f","value_match":"v","boost_factor":null}]', None),
    ("facets", '[{"field_name":"f","facet_type":"value","display_name":"F","sort_order":1,"max_values":-1}]', None),
    ("facets", '[{"field_name":"f","facet_type":"value","display_name":"F","sort_order":2147483648}]', None),
    ("synonyms", '[{"canonical":"c","synonyms":"a"}]', None),
    ("synonyms", '{"canonical":"c","synonyms":[]}', None),
    ("synonyms", '[] []', None),
    ("boost_rules", '', None),
    ("searchable_fields", '[{"field_name":"f","weight":1,"tokenizer":"edge","enabled":1}]', None),
    ("searchable_fields", '[{"field_name":"f","weight":1,"tokenizer":{"edge":1},"enabled":true}]', None),
    ("facets", '[{"field_name":"f","facet_type":"value","display_name":"F","sort_order":1.5}]', None),
    ("facets", '[{"field_name":"f","facet_type":"value","display_name":"F","sort_order":1,"max_values":4294967296}]',
     None),
    ("searchable_fields", '[["f", 2, "keyword"]]', None),
])
def test_stored_texts_that_are_refused(sc, raw, column, stored, message):
    cid = corrupt(sc, raw, column, stored)
    text = read_error(sc, cid)
    shown = stored.encode()[:50].decode("utf-8", "ignore")
    assert text.startswith("Failed to get search config: " + CONVERSION + "Invalid JSON for search_config.%s: '%s...' - "
                           % (column, shown)), text
    assert re.search(r" at line \d+ column \d+$", text), text
    if message:
        assert message in text
    # every read of the row fails the same way
    with pytest.raises(RuntimeError) as info:
        sc.list()
    assert str(info.value).startswith("Failed to list search configs: " + CONVERSION)


@pytest.mark.parametrize("prefix_bytes", [48, 49, 50])
def test_a_long_refused_text_is_cut_at_a_character(sc, raw, prefix_bytes):
    # a two-byte character placed so that byte 50 and 51 may fall inside it
    stored = '[{"canonical":"' + "x" * (prefix_bytes - 15) + "\u00e9" + "y" * 150
    assert len(stored.encode()) > 50
    cid = corrupt(sc, raw, "synonyms", stored)
    text = read_error(sc, cid)
    cut = stored.encode()[:50]
    while True:
        try:
            shown = cut.decode()
            break
        except UnicodeDecodeError:
            cut = cut[:-1]
    assert ("search_config.synonyms: '%s...' - " % shown) in text, text


def test_other_unreadable_columns(sc, raw):
    cid = corrupt(sc, raw, "created_at", "yesterday")
    assert read_error(sc, cid) == ("Failed to get search config: " + CONVERSION + "Invalid datetime for"
                                   " search_config.created_at: 'yesterday' - expected RFC3339 or SQLite datetime")
    raw.execute("UPDATE search_configs SET created_at = '2025-01-02 03:04:05'")
    assert sc.get(cid).created_at == "2025-01-02T03:04:05+00:00"
    raw.execute("UPDATE search_configs SET created_at = '2025-01-02T03:04:05.120Z'")
    assert sc.get(cid).created_at == "2025-01-02T03:04:05.120+00:00"
    raw.execute("UPDATE search_configs SET created_at = '2025-01-02T03:04:05.000001+00:00'")
    assert sc.get(cid).created_at == "2025-01-02T03:04:05.000001+00:00"


# ------------------------------------------------------- update and activate


def test_update(sc, raw):
    config = sc.create("C", "about", [SF("t", 1)], synonyms=[SG("a", ["b"])])
    same = sc.update(config.id)
    assert (same.name, same.description, len(same.searchable_fields), same.created_at) == (
        "C", "about", 1, config.created_at)
    assert same.updated_at >= config.updated_at
    changed = sc.update(config.id, name="D", description=None, synonyms=[], searchable_fields=[SF("u", 2, "EDGE")])
    assert (changed.name, changed.description, changed.synonyms) == ("D", "about", [])
    assert [(f.field_name, f.tokenizer) for f in changed.searchable_fields] == [("u", "edge")]
    assert row(raw, config.id, "synonyms, description") == ("[]", "about")
    raises(ValueError, "Invalid tokenizer 'z'", sc.update, config.id, name="E", searchable_fields=[SF("u", 2, "z")])
    assert row(raw, config.id, "name")[0] == "D"
    raises(RuntimeError, "Failed to update search config: Record not found", sc.update, new_id(), name="x")


def test_set_active_is_the_only_sole_activation(sc, raw):
    a, b, c = sc.create("A"), sc.create("B"), sc.create("C")
    assert sc.get_active() is None
    sc.update(b.id, is_active=True)
    sc.update(a.id, is_active=True)
    assert {x.id for x in sc.list(is_active=True)} == {a.id, b.id}
    assert sc.get_active().id in (a.id, b.id)
    active = sc.set_active(c.id)
    assert active.is_active is True and active.id == c.id
    rows = raw.execute("SELECT id, is_active, updated_at FROM search_configs").fetchall()
    assert {r[0]: r[1] for r in rows} == {a.id: 0, b.id: 0, c.id: 1}
    assert len({r[2] for r in rows}) == 1
    raises(RuntimeError, "Failed to set active search config: Record not found", sc.set_active, new_id())
    assert {r[0]: r[1] for r in raw.execute("SELECT id, is_active FROM search_configs")} == {
        a.id: 0, b.id: 0, c.id: 1}
    assert sc.update(c.id, is_active=False).is_active is False
    assert sc.get_active() is None
    sc.set_active(a.id)
    assert sc.delete(a.id) is None
    assert sc.get_active() is None
    assert sc.delete(new_id()) is None
    assert sc.get(a.id) is None


@pytest.mark.parametrize("call", ["get", "update", "delete", "set_active"])
def test_malformed_ids(sc, call):
    with pytest.raises(ValueError) as info:
        getattr(sc, call)("not-a-uuid")
    assert str(info.value).startswith("Invalid search_config UUID: ")
    assert str(info.value) != "Invalid search_config UUID: "


# ------------------------------------------------------------------ listing


def test_the_name_filter_matches_text_literally(sc):
    names = ["Summer Sale", "SALE 2", "abc", "a_c", "50%", "x\\y", "plain"]
    ids = {n: sc.create(n).id for n in names}

    def found(text):
        return {c.name for c in sc.list(name=text)}

    assert found("sale") == {"Summer Sale", "SALE 2"}
    assert found("a_c") == {"a_c"}
    assert found("%") == {"50%"}
    assert found("_") == {"a_c"}
    assert found("\\") == {"x\\y"}
    assert found("") == set(names)
    assert len(ids) == len(names)


def test_paging_and_order(sc, raw):
    made = [sc.create("N%d" % n) for n in range(5)]
    for n, config in enumerate(made):
        raw.execute("UPDATE search_configs SET created_at = ? WHERE id = ?", ("2025-01-0%dT00:00:00+00:00" % (n + 1),
                                                                              config.id))
    assert [c.name for c in sc.list()] == ["N4", "N3", "N2", "N1", "N0"]
    assert [c.name for c in sc.list(limit=2, offset=1)] == ["N3", "N2"]
    assert [c.name for c in sc.list(offset=3)] == ["N1", "N0"]
    assert sc.list(limit=0) == []
    assert [c.name for c in sc.list(is_active=False, limit=5000)] == ["N4", "N3", "N2", "N1", "N0"]
    with pytest.raises(OverflowError) as info:
        sc.list(limit=-1)
    assert "while processing 'limit'" in info.value.__notes__
    with pytest.raises(TypeError):
        sc.list(is_active="yes")


def test_the_list_is_capped(sc, raw):
    rows = [(new_id(), "Bulk", "2025-01-01T00:00:00+00:00", "2025-01-01T00:00:00+00:00") for _ in range(1100)]
    raw.executemany("INSERT INTO search_configs (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)", rows)
    assert len(sc.list()) == 500
    assert len(sc.list(limit=5000)) == 1000
    assert len(sc.list(offset=1000)) == 100
    assert sc.is_supported() is True


@pytest.mark.parametrize("weight", [1e300, 5e-324, -1e-7, 123456789.125, 0.1 + 0.2, 2.0 ** 53, -0.0])
def test_weights_round_trip_through_their_shortest_text(sc, raw, weight):
    import math

    config = sc.create("W", searchable_fields=[SF("t", weight)], boost_rules=[BR("f", "v", weight)])
    fields_text, rules_text = row(raw, config.id, "searchable_fields, boost_rules")
    written = re.search(r'"weight":([^,]+),', fields_text).group(1)
    assert float(written) == weight and math.copysign(1, float(written)) == math.copysign(1, weight)
    assert len(written) <= len(repr(weight)) + 1, written
    if abs(weight) >= 1e100 or 0 < abs(weight) < 1e-100:
        assert "e" in written.lower(), written
    elif weight == int(weight) and abs(weight) < 1e15:
        assert written.endswith(".0"), written
    back = sc.get(config.id)
    assert back.searchable_fields[0].weight == weight and back.boost_rules[0].boost_factor == weight
    assert math.copysign(1, back.searchable_fields[0].weight) == math.copysign(1, weight)


def test_the_reported_position_counts_lines(sc, raw):
    stored = '[\n  {"field_name":"f","weight":1,\n   "tokenizer":"Edge","enabled":true}\n]'
    cid = corrupt(sc, raw, "searchable_fields", stored)
    text = read_error(sc, cid)
    assert "unknown variant `Edge`" in text
    assert re.search(r" at line 3 column \d+$", text), text
