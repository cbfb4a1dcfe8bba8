"""Zone shipping methods and rate quotes through the Python surface:
conditions, argument order of faults, the per-method rate rule, and which
methods a destination and currency select."""
import json

import pytest

from shipping_files_support import INSTANT, UUID4, new_id, notes_of, raises

import kestrune_embedded as ke
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)

Cond = ke.ShippingCondition


@pytest.fixture
def zs(commerce):
    return commerce.shipping_zones


@pytest.fixture
def zone(zs):
    return zs.create("everywhere")


def rates(zs, *args, **kwargs):
    return [(r.method_name, r.rate) for r in zs.calculate_rates(*args, **kwargs)]


def test_shipping_condition_value_class(commerce):
    c = Cond("abc")
    assert (c.rate, c.min_weight, c.max_weight, c.min_price, c.max_price) == ("abc", None, None, None, None)
    c = Cond("1", "2", "3", "4", "5")
    assert (c.min_weight, c.max_weight, c.min_price, c.max_price, c.rate) == ("2", "3", "4", "5", "1")
    c = Cond(max_price="9", rate="0.10")
    assert (c.rate, c.max_price) == ("0.10", "9")
    with pytest.raises(AttributeError):
        c.rate = "2"
    with pytest.raises(TypeError) as info:
        Cond(1)
    assert notes_of(info.value) == ["while processing 'rate'"]
    with pytest.raises(TypeError) as info:
        Cond("1", min_weight=1.5)
    assert notes_of(info.value) == ["while processing 'min_weight'"]
    with pytest.raises(TypeError):
        Cond()


def test_create_method_keeps_scales_and_defaults(zs, zone, raw):
    m = zs.create_method(zone.id, "Std", "Weight_Based", "5.00", "usd",
                         conditions=[Cond("4.50", max_weight="2"), Cond("0", min_price="-1.000")])
    assert UUID4.match(m.id) and m.zone_id == zone.id
    assert (m.name, m.carrier, m.method_type, m.base_rate, m.currency) == ("Std", None, "weight_based", "5.00", "USD")
    assert (m.min_delivery_days, m.max_delivery_days, m.is_active) == (None, None, True)
    assert INSTANT.match(m.created_at) and m.created_at == m.updated_at
    first, second = m.conditions
    assert (first.rate, first.max_weight, first.min_weight, first.min_price, first.max_price) == (
        "4.50", "2", None, None, None)
    assert (second.rate, second.min_price) == ("0", "-1.000")
    assert type(first) is Cond and m.conditions[0] is not m.conditions[0]
    stored = raw.execute("SELECT conditions, base_rate, currency, carrier FROM zone_shipping_methods WHERE id = ?",
                         (m.id,)).fetchone()
    assert stored == ('[{"min_weight":null,"max_weight":"2","min_price":null,"max_price":null,"rate":"4.50"},'
                      '{"min_weight":null,"max_weight":null,"min_price":"-1.000","max_price":null,"rate":"0"}]',
                      "5.00", "USD", None)
    got = zs.get_method(m.id.upper())
    assert (got.base_rate, [c.rate for c in got.conditions]) == ("5.00", ["4.50", "0"])


def test_create_method_stores_unchecked_values(zs):
    m = zs.create_method(new_id(), "", "free", "-3", "eur", "any carrier", -2, -5, ())
    assert (m.name, m.base_rate, m.currency, m.carrier, m.min_delivery_days, m.max_delivery_days, m.conditions) == (
        "", "-3", "EUR", "any carrier", -2, -5, [])


@pytest.mark.parametrize("args, text", [
    (("abc", "n", "bogus", "x", "US"), None),   # zone_id first, whatever else is wrong
    ((None, "n", "weight-based", "x", "US"), "Invalid shipping method type: weight-based"),
    ((None, "n", " flat", "x", "US"), "Invalid shipping method type:  flat"),
    ((None, "n", "flat", "x", "US"), "Invalid base_rate decimal"),
    ((None, "n", "flat", "1,5", "USD"), "Invalid base_rate decimal"),
    ((None, "n", "flat", "1", "US"), "Invalid currency code"),
    ((None, "n", "flat", "1", "USDT"), "Invalid currency code"),
    ((None, "n", "flat", "1", "U$D"), "Invalid currency code"),
    ((None, "n", "flat", "1", "ÜSD"), "Invalid currency code"),
])
def test_create_method_value_faults_in_order(zs, zone, raw, args, text):
    args = (args[0] or zone.id,) + args[1:]
    with pytest.raises(ValueError) as info:
        zs.create_method(*args, conditions=[Cond("bad")])
    if text is None:
        assert str(info.value).startswith("Invalid zone_id UUID: ")
    else:
        assert str(info.value) == text
    assert raw.execute("SELECT COUNT(*) FROM zone_shipping_methods").fetchone()[0] == 0


@pytest.mark.parametrize("cond, text", [
    (Cond("abc"), "Invalid rate decimal"),
    (Cond("1", min_weight="1,5"), "Invalid min_weight decimal"),
    (Cond("1", max_weight="x"), "Invalid max_weight decimal"),
    (Cond("1", min_price=""), "Invalid min_price decimal"),
    (Cond("x", max_price="y"), "Invalid max_price decimal"),
    (Cond("x", min_weight="y", max_weight="z"), "Invalid min_weight decimal"),
])
def test_condition_faults_store_nothing(zs, zone, raw, cond, text):
    raises(ValueError, text, zs.create_method, zone.id, "n", "flat", "1", "USD", conditions=[Cond("1"), cond])
    assert raw.execute("SELECT COUNT(*) FROM zone_shipping_methods").fetchone()[0] == 0


@pytest.mark.parametrize("conditions, arg", [
    ([1], "conditions"), ("abc", "conditions"), ([Cond("1"), "x"], "conditions"),
])
def test_foreign_conditions_raise_type_error(zs, zone, conditions, arg):
    with pytest.raises(TypeError) as info:
        zs.create_method(zone.id, "n", "flat", "1", "USD", conditions=conditions)
    assert notes_of(info.value) == ["while processing '%s'" % arg]


@pytest.mark.parametrize("call, exc, arg", [
    (lambda z: z.create_method(new_id(), "n", "flat", "1", "USD", min_delivery_days=2 ** 31), OverflowError,
     "min_delivery_days"),
    (lambda z: z.create_method(new_id(), "n", "flat", 1, "USD"), TypeError, "base_rate"),
    (lambda z: z.list_methods(limit=-1), OverflowError, "limit"),
    (lambda z: z.list_methods(is_active=1), TypeError, "is_active"),
    (lambda z: z.calculate_rates("US", "USD", weight=1.5), TypeError, "weight"),
    (lambda z: z.calculate_rates("US", "USD", order_total=10), TypeError, "order_total"),
    (lambda z: z.calculate_rates("US", None), TypeError, "currency"),
])
def test_method_argument_faults(zs, call, exc, arg):
    with pytest.raises(exc) as info:
        call(zs)
    assert notes_of(info.value) == ["while processing '%s'" % arg]


def test_method_ids(zs):
    for method in ("get_method", "delete_method"):
        with pytest.raises(ValueError) as info:
            getattr(zs, method)("abc")
        assert str(info.value).startswith("Invalid shipping_method UUID: ")
    raises(ValueError, "Invalid zone_id UUID", zs.list_methods, zone_id="abc")
    raises(ValueError, "Invalid shipping method type: bogus", zs.list_methods, method_type="bogus")
    assert zs.get_method(new_id()) is None
    assert zs.delete_method(new_id()) is None


def test_list_methods_filters_and_order(zs, zone, raw):
    other = zs.create("other")
    a = zs.create_method(zone.id, "a", "flat", "1", "USD", carrier="UPS")
    b = zs.create_method(zone.id, "b", "free", "1", "USD", carrier="ups")
    c = zs.create_method(other.id, "c", "flat", "1", "EUR")
    for mid, at in [(a.id, "2026-01-01T00:00:00+00:00"), (b.id, "2026-01-02T00:00:00+00:00"),
                    (c.id, "2026-01-03T00:00:00+00:00")]:
        raw.execute("UPDATE zone_shipping_methods SET created_at = ? WHERE id = ?", (at, mid))
    ids = lambda ms: [m.name for m in ms]   # noqa: E731
    assert ids(zs.list_methods()) == ["c", "b", "a"]
    assert ids(zs.list_methods(zone_id=zone.id.upper())) == ["b", "a"]
    assert ids(zs.list_methods(carrier="UPS")) == ["a"]
    assert ids(zs.list_methods(method_type="FLAT")) == ["c", "a"]
    assert ids(zs.list_methods(is_active=False)) == []
    assert ids(zs.list_methods(limit=1, offset=1)) == ["b"]
    zs.delete_method(b.id)
    assert ids(zs.list_methods()) == ["c", "a"]


@pytest.fixture
def tiers(zs, zone):
    zs.create_method(zone.id, "weight", "weight_based", "12", "USD",
                     conditions=[Cond("5", max_weight="1"), Cond("8", min_weight="1", max_weight="5")])
    zs.create_method(zone.id, "price", "price_based", "7.50", "USD", conditions=[Cond("0", min_price="100")])
    zs.create_method(zone.id, "flat", "flat", "3.10", "USD", conditions=[Cond("99")])
    zs.create_method(zone.id, "calc", "calculated", "4", "USD", conditions=[Cond("99")])
    zs.create_method(zone.id, "free", "free", "9.99", "USD", conditions=[Cond("99")])


@pytest.mark.parametrize("weight, total, expected", [
    ("1", None, ["5", "7.50", "3.10", "4", "0"]),
    ("1.000", "100", ["5", "0", "3.10", "4", "0"]),
    ("3", "99.99", ["8", "7.50", "3.10", "4", "0"]),
    ("5.00", "100.00", ["8", "0", "3.10", "4", "0"]),
    ("7", "1000", ["12", "0", "3.10", "4", "0"]),
    (None, None, ["12", "7.50", "3.10", "4", "0"]),
    ("-1", "-5", ["5", "7.50", "3.10", "4", "0"]),
    ("0", "0", ["5", "7.50", "3.10", "4", "0"]),
])
def test_rate_rule_table(zs, tiers, weight, total, expected):
    got = rates(zs, "US", "usd", weight=weight, order_total=total)
    assert [r for _, r in got] == expected
    assert [n for n, _ in got] == ["weight", "price", "flat", "calc", "free"]


def test_rate_records_carry_the_method_values(zs, zone):
    m = zs.create_method(zone.id, "Express", "flat", "5.000", "eur", "DHL", 1, 3)
    (r,) = zs.calculate_rates("DE", "EUR")
    assert (r.method_id, r.method_name, r.carrier, r.rate, r.currency, r.min_delivery_days, r.max_delivery_days) == (
        m.id, "Express", "DHL", "5.000", "EUR", 1, 3)
    with pytest.raises(TypeError):
        ke.ZoneShippingRate()


def test_unbounded_condition_shadows_later_ones(zs, zone):
    zs.create_method(zone.id, "w", "weight_based", "1", "USD",
                     conditions=[Cond("2"), Cond("3", max_weight="100")])
    assert rates(zs, "US", "USD", weight="5") == [("w", "2")]


@pytest.mark.parametrize("kwargs, text", [
    (dict(currency="US"), "Invalid currency code"),
    (dict(currency="USDT"), "Invalid currency code"),
    (dict(currency="U$D"), "Invalid currency code"),
    (dict(currency="ÜSD"), "Invalid currency code"),
    (dict(currency="US", weight="abc"), "Invalid weight decimal"),
    (dict(currency="US", order_total="abc"), "Invalid order_total decimal"),
    (dict(currency="USD", weight="abc", order_total="abc"), "Invalid weight decimal"),
    (dict(currency="USD", weight="1,5"), "Invalid weight decimal"),
])
def test_rate_request_faults_in_order(zs, kwargs, text):
    raises(ValueError, text, zs.calculate_rates, "US", **kwargs)


def test_selection_by_matching_zone_and_currency(zs, raw):
    us = zs.create("us", ["US"], priority=5)
    ny = zs.create("ny", ["US"], ["NY"], priority=1)
    gb = zs.create("gb", ["GB"])
    off = zs.create("off", ["US"])
    zs.update(off.id, is_active=False)
    gone = zs.create("gone", ["US"])
    zs.create_method(us.id, "us-usd", "flat", "1", "USD")
    zs.create_method(ny.id, "ny-usd", "flat", "2", "USD")
    zs.create_method(us.id, "us-eur", "flat", "3", "EUR")
    zs.create_method(gb.id, "gb-usd", "flat", "4", "USD")
    zs.create_method(off.id, "off-usd", "flat", "5", "USD")
    zs.create_method(gone.id, "gone-usd", "flat", "6", "USD")
    zs.create_method(new_id(), "nowhere-usd", "flat", "7", "USD")
    dead = zs.create_method(us.id, "inactive-usd", "flat", "8", "USD")
    raw.execute("UPDATE zone_shipping_methods SET is_active = 0 WHERE id = ?", (dead.id,))
    zs.delete(gone.id)
    # methods in the order they were stored, not in zone priority order
    assert rates(zs, "US", "usd", region="NY") == [("us-usd", "1"), ("ny-usd", "2")]
    assert rates(zs, "US", "USD") == [("us-usd", "1")]
    assert rates(zs, "US", "EUR") == [("us-eur", "3")]
    assert rates(zs, "GB", "USD") == [("gb-usd", "4")]
    assert rates(zs, "us", "USD") == []
    assert rates(zs, "FR", "USD") == []
    assert rates(zs, "US", "JPY") == []


def test_selection_reaches_zones_beyond_the_first_500(zs, raw):
    from shipping_files_support import insert_zone
    raw.execute("BEGIN")
    for n in range(550):
        insert_zone(raw, ["GB"], priority=n)
    far = insert_zone(raw, ["US"], priority=100_000)
    raw.execute("COMMIT")
    zs.create_method(far, "far", "flat", "1", "USD")
    assert rates(zs, "US", "USD") == [("far", "1")]


@pytest.mark.parametrize("stored, rate_at_3", [
    ('[{"rate":"4","max_weight":5,"extra":true}]', "4"),
    ('[{"rate":4.5}]', "4.5"),
    ('[ [null, "2", null, null, "6"] , {"rate":"1"} ]', "1"),
    ('[[null, "5", null, null, "6"]]', "6"),
])
def test_tolerant_condition_reader(zs, zone, raw, stored, rate_at_3):
    m = zs.create_method(zone.id, "w", "weight_based", "9", "USD")
    raw.execute("UPDATE zone_shipping_methods SET conditions = ? WHERE id = ?", (stored, m.id))
    assert rates(zs, "US", "USD", weight="3") == [("w", rate_at_3)]


@pytest.mark.parametrize("stored, start", [
    ('[{"max_weight":"5"}]', "Invalid JSON for zone_shipping_method.conditions: '[{\"max_weight\":\"5\"}]...' - "),
    ('[{"rate":"1","rate":"2"}]', "Invalid JSON for zone_shipping_method.conditions: '[{\"rate\":\"1\",\"rate\":\"2\"}]...' - "),
    ('[] x', "Invalid JSON for zone_shipping_method.conditions: '[] x...' - "),
])
def test_unreadable_conditions_fail_every_read(zs, zone, raw, stored, start):
    m = zs.create_method(zone.id, "w", "weight_based", "9", "USD")
    raw.execute("UPDATE zone_shipping_methods SET conditions = ? WHERE id = ?", (stored, m.id))
    for prefix, call in [("Failed to get shipping method: ", lambda: zs.get_method(m.id)),
                         ("Failed to list shipping methods: ", lambda: zs.list_methods()),
                         ("Failed to calculate shipping rates: ", lambda: zs.calculate_rates("US", "USD"))]:
        with pytest.raises(RuntimeError) as info:
            call()
        text = str(info.value)
        assert text.startswith(prefix + "Database error: ") and start in text, text


def test_unreadable_method_type(zs, zone, raw):
    m = zs.create_method(zone.id, "w", "flat", "9", "USD")
    raw.execute("UPDATE zone_shipping_methods SET method_type = 'weight-based' WHERE id = ?", (m.id,))
    with pytest.raises(RuntimeError) as info:
        zs.calculate_rates("US", "USD")
    assert ("Invalid kestrune_core::models::shipping_zone::ShippingMethodType for zone_shipping_method.method_type:"
            " 'weight-based' - Matching variant not found") in str(info.value)
    raw.execute("UPDATE zone_shipping_methods SET method_type = 'PRICE_BASED' WHERE id = ?", (m.id,))
    assert zs.get_method(m.id).method_type == "price_based"


def test_every_selected_method_is_quoted(zs, zone, raw):
    stamp = "2026-01-01T00:00:00+00:00"
    raw.execute("BEGIN")
    for n in range(1200):
        raw.execute("INSERT INTO zone_shipping_methods (id, zone_id, name, method_type, base_rate, currency,"
                    " conditions, is_active, created_at, updated_at) VALUES (?, ?, ?, 'flat', ?, 'USD', '[]', 1,"
                    " ?, ?)", (new_id(), zone.id, "m%04d" % n, str(n), stamp, stamp))
    raw.execute("COMMIT")
    quoted = rates(zs, "US", "USD")
    assert quoted == [("m%04d" % n, str(n)) for n in range(1200)]
    assert len(zs.list_methods()) == 500
    assert len(zs.list_methods(limit=5000)) == 1000


def test_bad_rows_and_what_they_fail(zs, zone, raw):
    gb = zs.create("gb", ["GB"])
    good = zs.create_method(zone.id, "good", "flat", "1", "USD")
    idle = zs.create_method(zone.id, "idle", "flat", "1", "USD")
    raw.execute("UPDATE zone_shipping_methods SET is_active = 0, conditions = 'x' WHERE id = ?", (idle.id,))
    # an inactive row is never read for a quote
    assert rates(zs, "US", "USD") == [("good", "1")]
    far = zs.create_method(gb.id, "far", "flat", "1", "EUR")
    raw.execute("UPDATE zone_shipping_methods SET base_rate = 'lots' WHERE id = ?", (far.id,))
    # one bad active row fails the whole quote, wherever its zone and currency
    with pytest.raises(RuntimeError) as info:
        zs.calculate_rates("US", "USD")
    text = str(info.value)
    assert text.startswith("Failed to calculate shipping rates: ") and "zone_shipping_method.base_rate" in text, text
    assert zs.get_method(good.id).name == "good"


def test_an_inactive_bad_zone_does_not_stop_matching(zs, raw):
    from shipping_files_support import insert_zone
    bad = insert_zone(raw, ["US"], active=0)
    raw.execute("UPDATE shipping_zones SET countries = 'nope' WHERE id = ?", (bad,))
    ok = zs.create("ok", ["US"])
    assert [z.id for z in zs.find_matching_zones("US")] == [ok.id]
    zs.create_method(ok.id, "m", "flat", "2", "USD")
    assert rates(zs, "US", "USD") == [("m", "2")]


@pytest.mark.parametrize("method_type, conditions, weight, total, expected", [
    # the other kind of bound plays no part: a weight tier with only price bounds fits every weight
    ("weight_based", [Cond("1", min_price="100")], "5", "1", "1"),
    ("weight_based", [Cond("1", min_price="100", max_weight="2")], "5", "500", "9"),
    ("price_based", [Cond("2", max_weight="0.1")], "50", "10", "2"),
    ("price_based", [Cond("2", max_price="5", min_weight="100")], "1", "5.000", "2"),
    ("price_based", [Cond("2", min_price="5.01")], None, "5.001", "9"),
    ("weight_based", [Cond("3", min_weight="-2", max_weight="-1")], "-1.5", None, "3"),
    ("weight_based", [], "1", None, "9"),
])
def test_tiers_read_only_their_own_bounds(zs, zone, method_type, conditions, weight, total, expected):
    zs.create_method(zone.id, "m", method_type, "9", "USD", conditions=conditions)
    assert rates(zs, "US", "USD", weight=weight, order_total=total) == [("m", expected)]


def test_postal_code_narrows_the_quote(zs):
    city = zs.create("city", ["GB"], [], ["SW1*"], priority=1)
    land = zs.create("land", ["GB"], priority=2)
    zs.create_method(land.id, "land", "flat", "5", "GBP")
    zs.create_method(city.id, "city", "flat", "3", "GBP")
    assert rates(zs, "GB", "gbp", postal_code="SW1A 1AA") == [("land", "5"), ("city", "3")]
    assert rates(zs, "GB", "GBP", postal_code="sw1a") == [("land", "5")]
    assert rates(zs, "GB", "GBP") == [("land", "5")]
