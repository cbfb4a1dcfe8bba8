"""Search configurations through SearchConfigs: the stored JSON byte for
byte, the defaults and enumeration texts of the inputs, unreadable rows,
the name filter and which configuration is active."""
import re

import pytest
from search_support import new_id

import kestrune_embedded as ke


def stored(raw, config_id, column):
    return raw.execute("SELECT %s FROM search_configs WHERE id = ?" % column, (config_id,)).fetchone()[0]


def test_only_a_name_stores_empty_lists_inactive(sc, raw):
    config = sc.create("Default")
    assert (config.description, config.is_active, config.created_at) == (None, False, config.updated_at)
    assert [stored(raw, config.id, c) for c in ("searchable_fields", "facets", "synonyms", "boost_rules")] == ["[]"] * 4
    assert sc.is_supported() is True


def test_lists_are_stored_byte_exact(sc, raw):
    config = sc.create(
        "Full", "desc",
        searchable_fields=[ke.SearchFieldInput("title", 2), ke.SearchFieldInput("body", 0.1, "NGRAM", False)],
        facets=[ke.FacetConfigInput("brand", "Brand"), ke.FacetConfigInput("price", "Price", "RANGE", -3, 12)],
        synonyms=(ke.SynonymGroupInput("tv", ["television", "télé \"box\""]),),
        boost_rules=[ke.BoostRuleInput("brand", "acme", 1e20)])
    assert stored(raw, config.id, "searchable_fields") == (
        '[{"field_name":"title","weight":2.0,"tokenizer":"standard","enabled":true},'
        '{"field_name":"body","weight":0.1,"tokenizer":"ngram","enabled":false}]')
    assert stored(raw, config.id, "facets") == (
        '[{"field_name":"brand","facet_type":"value","display_name":"Brand","sort_order":0,"max_values":null},'
        '{"field_name":"price","facet_type":"range","display_name":"Price","sort_order":-3,"max_values":12}]')
    assert stored(raw, config.id, "synonyms") == '[{"canonical":"tv","synonyms":["television","télé \\"box\\""]}]'
    assert stored(raw, config.id, "boost_rules") == '[{"field":"brand","value_match":"acme","boost_factor":1e20}]'
    fields = config.searchable_fields
    assert [(f.field_name, f.weight, f.tokenizer, f.enabled) for f in fields] == [
        ("title", 2.0, "standard", True), ("body", 0.1, "ngram", False)]
    assert [(f.facet_type, f.sort_order, f.max_values) for f in config.facets] == [("value", 0, None), ("range", -3, 12)]
    assert config.synonyms[0].synonyms == ["television", 'télé "box"']
    assert config.searchable_fields is not fields


@pytest.mark.parametrize("kwargs, message", [
    (dict(searchable_fields=[ke.SearchFieldInput("t", 1, "fuzzy")]), "Invalid tokenizer 'fuzzy'"),
    (dict(searchable_fields=[ke.SearchFieldInput("t", 1, "Ngram "), ke.SearchFieldInput("u", 1, "x")]),
     "Invalid tokenizer 'Ngram '"),
    (dict(facets=[ke.FacetConfigInput("f", "F", "ranges")]), "Invalid facet type 'ranges'"),
])
def test_unknown_enumeration_texts_store_nothing(sc, raw, kwargs, message):
    with pytest.raises(ValueError, match="^%s$" % re.escape(message)):
        sc.create("X", **kwargs)
    assert raw.execute("SELECT COUNT(*) FROM search_configs").fetchone() == (0,)


@pytest.mark.parametrize("value", [float("nan"), float("inf")])
def test_non_finite_weight_is_refused_at_the_read_back(sc, raw, value):
    with pytest.raises(RuntimeError, match=r"^Failed to create search config: Database error: Conversion error from "
                                           r"type Text at index: 0, Invalid JSON for search_config\.searchable_fields: "):
        sc.create("X", searchable_fields=[ke.SearchFieldInput("t", value)])
    assert raw.execute("SELECT COUNT(*) FROM search_configs").fetchone() == (0,)


@pytest.mark.parametrize("column, text, reason", [
    ("searchable_fields", '[{"field_name":"t","weight":1,"tokenizer":"Standard","enabled":true}]',
     "unknown variant `Standard`, expected one of `standard`, `ngram`, `edge`, `keyword` at line 1 column 52"),
    ("facets", '[{"field_name":"f","facet_type":"ranges","display_name":"F","sort_order":0}]',
     "unknown variant `ranges`, expected one of `value`, `range`, `hierarchical` at line 1 column 40"),
    ("facets", '[{"field_name":"f","facet_type":"value","sort_order":0}]',
     "missing field `display_name` at line 1 column 55"),
    ("searchable_fields", '[{"field_name":"t","weight":1,"tokenizer":"edge"}]',
     "missing field `enabled` at line 1 column 49"),
    ("boost_rules", '[{"field":"a","field":"b","value_match":"x","boost_factor":1}]',
     "duplicate field `field` at line 1 column 21"),
])
def test_unreadable_stored_lists_name_column_and_position(sc, raw, column, text, reason):
    config = sc.create("X")
    raw.execute("UPDATE search_configs SET %s = ? WHERE id = ?" % column, (text, config.id))
    shown = text if len(text.encode()) <= 50 else text.encode()[:50].decode()
    with pytest.raises(RuntimeError) as err:
        sc.get(config.id)
    assert str(err.value) == (
        "Failed to get search config: Database error: Conversion error from type Text at index: 0, Invalid JSON for "
        "search_config.%s: '%s...' - %s" % (column, shown, reason))


def test_tolerated_stored_forms(sc, raw):
    config = sc.create("X")
    raw.execute("UPDATE search_configs SET facets = ?, searchable_fields = ? WHERE id = ?", (
        ' [{"field_name":"f","facet_type":{"range":null},"display_name":"F","sort_order":1,"extra":[1]}] ',
        '[["t", 3, "edge", false]]', config.id))
    read = sc.get(config.id)
    assert [(f.facet_type, f.max_values) for f in read.facets] == [("range", None)]
    assert [(f.field_name, f.weight, f.tokenizer, f.enabled) for f in read.searchable_fields] == [
        ("t", 3.0, "edge", False)]


def test_update_changes_only_what_is_given(sc, raw):
    config = sc.create("A", "keep", synonyms=[ke.SynonymGroupInput("a", ["b"])])
    same = sc.update(config.id)
    assert (same.name, same.description, len(same.synonyms)) == ("A", "keep", 1)
    emptied = sc.update(config.id, synonyms=[], description=None, name="B")
    assert (emptied.name, emptied.description, stored(raw, config.id, "synonyms")) == ("B", "keep", "[]")
    with pytest.raises(RuntimeError, match="^Failed to update search config: Record not found$"):
        sc.update(new_id(), name="x")
    with pytest.raises(ValueError, match="^Invalid search_config UUID: "):
        sc.get("not-a-uuid")


def test_set_active_leaves_exactly_one(sc, raw):
    a, b, c = sc.create("a"), sc.create("b"), sc.create("c")
    sc.set_active(b.id)
    active = sc.set_active(a.id)
    assert active.is_active and active.id == a.id
    flags = dict(raw.execute("SELECT id, is_active FROM search_configs").fetchall())
    assert flags == {a.id: 1, b.id: 0, c.id: 0}
    stamps = {row[0] for row in raw.execute("SELECT updated_at FROM search_configs")}
    assert len(stamps) == 1
    with pytest.raises(RuntimeError, match="^Failed to set active search config: Record not found$"):
        sc.set_active(new_id())
    assert sc.get_active().id == a.id
    # update may make a second one active; set_active clears the others again.
    sc.update(c.id, is_active=True)
    assert {x.id for x in sc.list(is_active=True)} == {a.id, c.id}
    sc.delete(a.id)
    sc.delete(a.id)
    assert sc.get_active().id == c.id
    sc.delete(c.id)
    assert sc.get_active() is None


def test_name_filter_takes_wildcards_literally(sc):
    for name in ("Summer Sale", "SALE 2", "abc", "a_c", "50%"):
        sc.create(name)
    assert sorted(c.name for c in sc.list(name="sale")) == ["SALE 2", "Summer Sale"]
    assert [c.name for c in sc.list(name="a_c")] == ["a_c"]
    assert [c.name for c in sc.list(name="%")] == ["50%"]
    assert len(sc.list(limit=0)) == 0
    assert len(sc.list(limit=2, offset=4)) == 1


@pytest.mark.parametrize("call, error", [
    (lambda sc: sc.create("x", searchable_fields="title"), "Can't extract `str` to `Vec`"),
    (lambda sc: sc.list(limit=-1), "out of range integral type conversion attempted"),
    (lambda sc: ke.FacetConfigInput("f", "F", max_values=-1), "out of range integral type conversion attempted"),
    (lambda sc: ke.SynonymGroupInput("a", "bc"), "Can't extract `str` to `Vec`"),
])
def test_argument_errors(sc, call, error):
    with pytest.raises((TypeError, OverflowError), match=re.escape(error)):
        call(sc)


def test_inputs_keep_unchecked_texts_and_convert_on_assignment():
    field = ke.SearchFieldInput("t", 1)
    assert (field.tokenizer, field.enabled) == (None, None)
    field.tokenizer = "whatever"
    field.weight = 3
    assert (field.tokenizer, field.weight) == ("whatever", 3.0)
    with pytest.raises(TypeError):
        field.field_name = None
