"""Shipping zones through the Python surface: the records, the list filter,
destination matching over a table of patterns, and the argument faults."""
import pytest

from shipping_files_support import INSTANT, UUID4, insert_zone, new_id, notes_of, raises

import kestrune_embedded as ke
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)


def names(zones):
    return [z.name for z in zones]


def test_create_with_only_a_name(commerce):
    z = commerce.shipping_zones.create("Home")
    assert UUID4.match(z.id)
    assert (z.name, z.countries, z.regions, z.postal_codes, z.priority, z.is_active) == ("Home", [], [], [], 0, True)
    assert INSTANT.match(z.created_at) and z.created_at == z.updated_at
    assert type(z.priority) is int and type(z.is_active) is bool


def test_create_stores_any_sequence_in_order_unchecked(commerce, raw):
    z = commerce.shipping_zones.create("", ("US", "CA"), ["ny", " NY "], ("AB1*", ""), -7)
    assert (z.name, z.countries, z.regions, z.postal_codes, z.priority) == (
        "", ["US", "CA"], ["ny", " NY "], ["AB1*", ""], -7)
    row = raw.execute("SELECT countries, regions, postal_codes FROM shipping_zones WHERE id = ?", (z.id,)).fetchone()
    assert row == ('["US","CA"]', '["ny"," NY "]', '["AB1*",""]')
    again = commerce.shipping_zones.create("", ("US", "CA"))
    assert again.id != z.id   # names repeat freely


def test_list_attributes_are_fresh_lists(commerce):
    z = commerce.shipping_zones.create("a", ["US"])
    first = z.countries
    first.append("XX")
    assert z.countries == ["US"] and z.countries is not z.countries


@pytest.mark.parametrize("call, exc, arg", [
    (lambda zs: zs.create("a", "US"), TypeError, "countries"),
    (lambda zs: zs.create("a", regions="NY"), TypeError, "regions"),
    (lambda zs: zs.create("a", postal_codes=[1]), TypeError, "postal_codes"),
    (lambda zs: zs.create("a", priority=2 ** 31), OverflowError, "priority"),
    (lambda zs: zs.create("a", priority=-2 ** 31 - 1), OverflowError, "priority"),
    (lambda zs: zs.create("a", priority="1"), TypeError, "priority"),
    (lambda zs: zs.create(None), TypeError, "name"),
    (lambda zs: zs.list(limit=-1), OverflowError, "limit"),
    (lambda zs: zs.list(offset=2 ** 32), OverflowError, "offset"),
    (lambda zs: zs.list(is_active="yes"), TypeError, "is_active"),
    (lambda zs: zs.list(country=1), TypeError, "country"),
    (lambda zs: zs.update(new_id(), countries="US"), TypeError, "countries"),
    (lambda zs: zs.find_matching_zones(None), TypeError, "country"),
    (lambda zs: zs.find_matching_zones("US", region=1), TypeError, "region"),
    (lambda zs: zs.find_matching_zones("US", postal_code=b"1"), TypeError, "postal_code"),
])
def test_argument_faults_name_the_argument(commerce, call, exc, arg):
    with pytest.raises(exc) as info:
        call(commerce.shipping_zones)
    assert notes_of(info.value) == ["while processing '%s'" % arg]


def test_plain_string_for_a_list_has_the_binding_text(commerce):
    raises(TypeError, "Can't extract `str` to `Vec`", commerce.shipping_zones.create, "a", "US")


def test_extreme_priorities_pass(commerce):
    assert commerce.shipping_zones.create("a", priority=2 ** 31 - 1).priority == 2 ** 31 - 1
    assert commerce.shipping_zones.create("b", priority=-2 ** 31).priority == -2 ** 31


@pytest.mark.parametrize("method", ["get", "update", "delete"])
@pytest.mark.parametrize("bad", ["abc", "", "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"])
def test_bad_zone_ids_carry_the_parser_reason(commerce, method, bad):
    with pytest.raises(ValueError) as info:
        getattr(commerce.shipping_zones, method)(bad)
    text = str(info.value)
    assert text.startswith("Invalid shipping_zone UUID: ") and len(text) > len("Invalid shipping_zone UUID: ")


def test_unknown_zone_ids(commerce):
    zs = commerce.shipping_zones
    unknown = new_id()
    assert zs.get(unknown) is None
    raises(RuntimeError, "Failed to update shipping zone: Record not found", zs.update, unknown)
    raises(RuntimeError, "Failed to update shipping zone: Record not found", zs.update, unknown, name="x")
    assert zs.delete(unknown) is None
    assert zs.list() == []


def test_update_replaces_only_given_fields(commerce):
    zs = commerce.shipping_zones
    z = zs.create("a", ["US"], ["NY"], ["1*"], 3)
    u = zs.update(z.id.upper(), is_active=False)
    assert (u.name, u.countries, u.regions, u.postal_codes, u.priority, u.is_active) == (
        "a", ["US"], ["NY"], ["1*"], 3, False)
    assert u.created_at == z.created_at
    u2 = zs.update(z.id, name="b", countries=[], regions=(), postal_codes=["9"], priority=-1, is_active=True)
    assert (u2.name, u2.countries, u2.regions, u2.postal_codes, u2.priority, u2.is_active) == (
        "b", [], [], ["9"], -1, True)
    bare = zs.update(z.id)
    assert (bare.name, bare.postal_codes, bare.priority) == ("b", ["9"], -1)
    assert bare.updated_at >= u2.updated_at


def test_delete_removes_the_zone_and_leaves_its_methods(commerce):
    zs = commerce.shipping_zones
    z = zs.create("a")
    m = zs.create_method(z.id, "m", "flat", "1", "USD")
    assert zs.delete(z.id) is None
    assert zs.get(z.id) is None
    assert zs.get_method(m.id).zone_id == z.id
    assert [x.id for x in zs.list_methods(zone_id=z.id)] == [m.id]


@pytest.mark.parametrize("country, expected", [
    ("US", ["us-zone", "mixed"]),
    ("us", ["us-zone", "mixed"]),
    ("uS", ["us-zone", "mixed"]),
    ("U", []),
    ("S", []),
    ("u_", []),
    ("%", []),
    ("US%", []),
    ('"US"', []),
    ('US","CA', []),
    ("ca", ["mixed"]),
    ("é", ["accent-lower"]),
    ("É", []),          # only ASCII letters fold
    ("", ["blank"]),
])
def test_list_country_filter_tests_membership_ascii_case_insensitively(commerce, country, expected):
    zs = commerce.shipping_zones
    zs.create("us-zone", ["US"], priority=1)
    zs.create("mixed", ["ca", "US"], priority=2)
    zs.create("other", ["USA", "GB"], priority=3)
    zs.create("accent-lower", ["é"], priority=4)
    zs.create("blank", [""], priority=5)
    zs.create("none", [], priority=6)
    assert names(zs.list(country=country)) == expected


def test_list_orders_by_priority_then_newest_and_filters_activity(commerce, raw):
    zs = commerce.shipping_zones
    insert_zone(raw, priority=5, created_at="2026-01-01T00:00:00+00:00", name="p5-old")
    insert_zone(raw, priority=5, created_at="2026-01-02T00:00:00+00:00", name="p5-new")
    insert_zone(raw, priority=-1, created_at="2026-01-01T00:00:00+00:00", name="neg")
    insert_zone(raw, priority=1, active=0, created_at="2026-01-03T00:00:00+00:00", name="off")
    assert names(zs.list()) == ["neg", "off", "p5-new", "p5-old"]
    assert names(zs.list(is_active=True)) == ["neg", "p5-new", "p5-old"]
    assert names(zs.list(is_active=False)) == ["off"]
    assert names(zs.list(limit=2)) == ["neg", "off"]
    assert names(zs.list(limit=2, offset=1)) == ["off", "p5-new"]
    assert names(zs.list(offset=3)) == ["p5-old"]
    assert zs.list(limit=0) == []


def test_list_pages_by_500_and_at_most_1000(commerce, raw):
    raw.execute("BEGIN")
    for n in range(1100):
        insert_zone(raw, priority=n)
    raw.execute("COMMIT")
    zs = commerce.shipping_zones
    assert len(zs.list()) == 500
    assert len(zs.list(limit=5000)) == 1000
    assert len(zs.list(limit=2 ** 32 - 1)) == 1000


# (countries, regions, postal_codes) of one zone, then destinations that
# match and destinations that do not: (country, region, postal_code)
PATTERNS = [
    (([], [], []), [("US", None, None), ("xx", "r", "p"), ("", "", "")], []),
    ((["US"], [], []), [("US", None, None), ("US", "NY", "1")], [("us", None, None), ("USA", None, None),
                                                                ("", None, None), (" US", None, None)]),
    (([], ["NY"], []), [("US", "NY", None)], [("US", None, None), ("US", "ny", None), ("US", "NY ", None)]),
    (([], [], ["AB1*"]), [("X", None, "AB12"), ("X", None, "AB1X"), ("X", None, "AB1")],
     [("X", None, None), ("X", None, "AB"), ("X", None, "AC12"), ("X", None, "ab12")]),
    (([], [], ["*"]), [("X", None, ""), ("X", None, "anything")], [("X", None, None)]),
    (([], [], ["AB12"]), [("X", None, "AB12")], [("X", None, "AB1"), ("X", None, "AB123"), ("X", None, "")]),
    (([], [], [""]), [("X", None, "")], [("X", None, "A"), ("X", None, None)]),
    (([], [], ["A*B"]), [("X", None, "A*B")], [("X", None, "AxB")]),
    (([], [], ["A**"]), [("X", None, "A*"), ("X", None, "A*9")], [("X", None, "A"), ("X", None, "AB")]),
    ((["US", "CA"], ["ON", "NY"], ["K*", "10001"]), [("CA", "ON", "K1A"), ("US", "NY", "10001")],
     [("CA", "ON", "10002"), ("CA", "QC", "K1A"), ("MX", "ON", "K1A"), ("CA", None, "K1A")]),
    ((["é"], [], []), [("é", None, None)], [("É", None, None), ("e", None, None)]),
]


@pytest.mark.parametrize("lists, hits, misses", PATTERNS)
def test_find_matching_zones_pattern_table(commerce, lists, hits, misses):
    zs = commerce.shipping_zones
    z = zs.create("z", *lists)
    for country, region, postal in hits:
        assert [x.id for x in zs.find_matching_zones(country, region, postal)] == [z.id], (country, region, postal)
    for country, region, postal in misses:
        assert zs.find_matching_zones(country, region=region, postal_code=postal) == [], (country, region, postal)


def test_matching_order_and_inactive_zones(commerce, raw):
    zs = commerce.shipping_zones
    insert_zone(raw, ["US"], priority=5, created_at="2026-01-01T00:00:00+00:00", name="p5")
    insert_zone(raw, ["US"], priority=1, created_at="2026-01-01T00:00:00+00:00", name="p1-old")
    insert_zone(raw, ["US"], priority=1, created_at="2026-01-02T00:00:00+00:00", name="p1-new")
    insert_zone(raw, [], priority=0, active=0, name="off")
    assert names(zs.find_matching_zones("US")) == ["p1-new", "p1-old", "p5"]
    z = zs.create("late", ["US"], priority=9)
    zs.update(z.id, is_active=False)
    assert "late" not in names(zs.find_matching_zones("US"))


def test_matching_considers_every_active_zone(commerce, raw):
    raw.execute("BEGIN")
    for n in range(600):
        insert_zone(raw, ["GB"], priority=n, name="gb%d" % n)
    insert_zone(raw, ["US"], priority=10_000, name="far")
    raw.execute("COMMIT")
    zs = commerce.shipping_zones
    assert names(zs.find_matching_zones("US")) == ["far"]
    assert len(zs.find_matching_zones("GB")) == 600


@pytest.mark.parametrize("column, text, start", [
    ("countries", "US", "Invalid JSON for shipping_zone.countries: 'US...' - "),
    ("regions", "[1]", "Invalid JSON for shipping_zone.regions: '[1]...' - "),
    ("postal_codes", "{}", "Invalid JSON for shipping_zone.postal_codes: '{}...' - "),
    ("countries", '["' + "x" * 60 + '"', "Invalid JSON for shipping_zone.countries: '[\"" + "x" * 48 + "...' - "),
    ("countries", "[" + "é" * 30, "Invalid JSON for shipping_zone.countries: '[" + "é" * 24 + "...' - "),
    ("countries", '["' + "é" * 30 + "", "Invalid JSON for shipping_zone.countries: '[\"" + "é" * 24 + "...' - "),
])
def test_unreadable_list_columns(commerce, raw, column, text, start):
    zs = commerce.shipping_zones
    z = zs.create("a")
    raw.execute("UPDATE shipping_zones SET %s = ? WHERE id = ?" % column, (text, z.id))
    for prefix, call in [("Failed to get shipping zone: ", lambda: zs.get(z.id)),
                         ("Failed to list shipping zones: ", lambda: zs.list()),
                         ("Failed to update shipping zone: ", lambda: zs.update(z.id, name="b")),
                         ("Failed to find matching zones: ", lambda: zs.find_matching_zones("US"))]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith(
            prefix + "Database error: Conversion error from type Text at index: 0, " + start), str(info.value)


def test_is_supported_and_record_classes(commerce):
    zs = commerce.shipping_zones
    assert zs.is_supported() is True
    for cls in (ke.ShippingZone, ke.ZoneShippingMethod, ke.ZoneShippingRate):
        with pytest.raises(TypeError):
            cls()
    z = zs.create("a")
    with pytest.raises(AttributeError):
        z.name = "b"
    assert repr(z).startswith("<") and "ShippingZone" in repr(z)


def test_country_filter_pages_over_the_matching_zones_only(commerce, raw):
    raw.execute("BEGIN")
    for n in range(600):
        insert_zone(raw, ["GB"], priority=n)
    for n in range(5):
        insert_zone(raw, ["us"], priority=1000 + n, name="us%d" % n)
    raw.execute("COMMIT")
    zs = commerce.shipping_zones
    assert names(zs.list(country="US")) == ["us0", "us1", "us2", "us3", "us4"]
    assert names(zs.list(country="US", limit=2, offset=1)) == ["us1", "us2"]
    assert names(zs.list(country="US", is_active=False)) == []
    assert len(zs.list(country="gb", limit=1000)) == 600


@pytest.mark.parametrize("value", [{"US"}, {"US": 1}, (c for c in ["US"]), b"US", 5])
def test_list_arguments_want_sequences_of_str(commerce, value):
    with pytest.raises(TypeError) as info:
        commerce.shipping_zones.create("a", value)
    assert notes_of(info.value) == ["while processing 'countries'"]


def test_keyword_faults(commerce):
    zs = commerce.shipping_zones
    with pytest.raises(TypeError):
        zs.get(new_id(), id=new_id())
    with pytest.raises(TypeError):
        zs.create(name="a", colour="red")
    with pytest.raises(TypeError):
        zs.find_matching_zones()


@pytest.mark.parametrize("stored, asked, found", [
    ("K", "\u212a", False),      # Kelvin sign folds to k only under Unicode rules
    ("\u212a", "k", False),
    ("S", "\u017f", False),      # long s
    ("SS", "ß", False),
    ("ǅ", "ǆ", False),
    ("Ab", "aB", True),
    ("Ab", "Ab", True),
])
def test_country_filter_folds_ascii_letters_only(commerce, stored, asked, found):
    zs = commerce.shipping_zones
    z = zs.create("z", [stored])
    assert [x.id for x in zs.list(country=asked)] == ([z.id] if found else [])
