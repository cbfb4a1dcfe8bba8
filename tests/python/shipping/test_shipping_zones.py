import json

import pytest

from shipping_support import insert_zone, new_id


def test_create_get_update_delete(commerce, raw):
    zones = commerce.shipping_zones
    assert zones.is_supported() is True
    z = zones.create("Domestic")
    assert (z.name, z.countries, z.regions, z.postal_codes, z.priority, z.is_active) == (
        "Domestic", [], [], [], 0, True)
    assert z.created_at == z.updated_at
    two = zones.create("North America", countries=("US", "CA"), postal_codes=["9*"], priority=-3)
    assert (two.countries, two.postal_codes, two.priority) == (["US", "CA"], ["9*"], -3)
    assert raw.execute("SELECT countries, regions FROM shipping_zones WHERE id = ?", (two.id,)).fetchone() == (
        '["US","CA"]', "[]")
    assert zones.get(two.id).countries == ["US", "CA"]
    assert zones.get(new_id()) is None

    off = zones.update(two.id, is_active=False)
    assert (off.is_active, off.countries, off.postal_codes, off.name) == (False, ["US", "CA"], ["9*"], "North America")
    renamed = zones.update(two.id, name="NA", regions=["ON"], priority=7)
    assert (renamed.name, renamed.regions, renamed.priority, renamed.is_active) == ("NA", ["ON"], 7, False)
    touched = zones.update(z.id)
    assert touched.name == "Domestic" and touched.updated_at >= z.updated_at
    with pytest.raises(RuntimeError) as e:
        zones.update(new_id(), name="x")
    assert str(e.value) == "Failed to update shipping zone: Record not found"
    assert raw.execute("SELECT COUNT(*) FROM shipping_zones").fetchone()[0] == 2

    m = zones.create_method(two.id, "Ground", "flat", "5", "USD")
    assert zones.delete(two.id) is None and zones.get(two.id) is None
    assert zones.delete(new_id()) is None
    # The zone's methods stay.
    assert zones.get_method(m.id).zone_id == two.id
    assert [x.id for x in zones.list_methods(zone_id=two.id)] == [m.id]


def test_zone_argument_errors(commerce):
    zones = commerce.shipping_zones
    with pytest.raises(TypeError):
        zones.create("x", countries="US")
    with pytest.raises(OverflowError):
        zones.create("x", priority=2147483648)
    with pytest.raises(OverflowError):
        zones.list(limit=-1)
    for call in (zones.get, zones.update, zones.delete):
        with pytest.raises(ValueError) as e:
            call("abc")
        assert str(e.value).startswith("Invalid shipping_zone UUID: ") and len(str(e.value)) > 28
    for call in (zones.get_method, zones.delete_method):
        with pytest.raises(ValueError) as e:
            call("abc")
        assert str(e.value).startswith("Invalid shipping_method UUID: ")


# (patterns, postal code given, expected match)
POSTAL_CASES = [
    (["AB1*"], "AB12", True),
    (["AB1*"], "AB1X", True),
    (["AB1*"], "AB1", True),
    (["AB1*"], "AB", False),
    (["AB1*"], "AC12", False),
    (["AB1*"], "ab12", False),
    (["AB1*"], None, False),
    (["*"], "ZZ9", True),
    (["*"], "", True),
    (["*"], None, False),
    (["AB12"], "AB12", True),
    (["AB12"], "AB123", False),
    ([""], "", True),
    ([""], "X", False),
    (["A*B"], "A*B", True),
    (["A*B"], "AxB", False),
    (["AB**"], "AB*1", True),
    (["AB**"], "AB1", False),
    (["X9", "AB1*"], "AB19", True),
    ([], None, True),
    ([], "anything", True),
]


def test_postal_patterns(commerce):
    zones = commerce.shipping_zones
    made = [zones.create("p%d" % i, postal_codes=patterns) for i, (patterns, _, _) in enumerate(POSTAL_CASES)]
    for zone, (patterns, postal, expected) in zip(made, POSTAL_CASES):
        found = {z.id for z in zones.find_matching_zones("US", postal_code=postal)}
        assert (zone.id in found) == expected, (patterns, postal)


def test_countries_regions_case_priority_and_activity(commerce):
    zones = commerce.shipping_zones
    everywhere = zones.create("everywhere")
    us = zones.create("us", countries=["US"], priority=5)
    us_first = zones.create("us first", countries=["US"], priority=1)
    ontario = zones.create("ontario", countries=["CA"], regions=["ON"])
    off = zones.create("off", countries=["US"])
    zones.update(off.id, is_active=False)
    newer_everywhere = zones.create("everywhere too")

    def match(*args, **kw):
        return [z.id for z in zones.find_matching_zones(*args, **kw)]

    # Priority ascending, newest first within one priority; the inactive zone never matches.
    assert match("US") == [newer_everywhere.id, everywhere.id, us_first.id, us.id]
    assert match("US", region="TX", postal_code="1") == [newer_everywhere.id, everywhere.id, us_first.id, us.id]
    assert match("us") == [newer_everywhere.id, everywhere.id]
    assert match("US ") == [newer_everywhere.id, everywhere.id]
    assert match("CA") == [newer_everywhere.id, everywhere.id]
    assert match("CA", region="ON") == [newer_everywhere.id, ontario.id, everywhere.id]
    assert match("CA", region="on") == [newer_everywhere.id, everywhere.id]
    matched = zones.find_matching_zones("CA", "ON")
    assert (matched[1].regions, matched[1].name, matched[1].countries) == (["ON"], "ontario", ["CA"])
    with pytest.raises(TypeError):
        zones.find_matching_zones(None)


def test_every_active_zone_takes_part_in_matching(commerce, raw):
    # 600 earlier zones by priority that do not take the destination; the
    # one that does comes after them.
    raw.execute("BEGIN")
    for i in range(600):
        insert_zone(raw, countries=["DE"], priority=i)
    late = insert_zone(raw, countries=["FR"], priority=10_000)
    raw.execute("COMMIT")
    assert [z.id for z in commerce.shipping_zones.find_matching_zones("FR")] == [late]
    m = commerce.shipping_zones.create_method(late, "Colissimo", "flat", "7.50", "EUR")
    assert [r.method_id for r in commerce.shipping_zones.calculate_rates("FR", "EUR")] == [m.id]


def test_list_filters_by_country_membership(commerce):
    zones = commerce.shipping_zones
    us = zones.create("us", countries=["US"], priority=2)
    gb = zones.create("gb", countries=["GB", "IE"], priority=1)
    usa = zones.create("usa", countries=["USA"])
    odd = zones.create("odd", countries=['A"B', "50%"])
    off = zones.create("off", countries=["us"])
    zones.update(off.id, is_active=False)

    def listed(**kw):
        return [z.id for z in zones.list(**kw)]

    assert listed(country="us") == [off.id, us.id]
    assert listed(country="US", is_active=True) == [us.id]
    assert listed(country="Ie") == [gb.id]
    assert listed(country="USA") == [usa.id]
    # Wildcards and quotes are ordinary characters of a country.
    assert listed(country="%") == []
    assert listed(country="U_") == []
    assert listed(country="S") == []
    assert listed(country='A"B') == [odd.id]
    assert listed(country="50%") == [odd.id]
    assert listed(country='US","GB') == []
    # Paging applies to the zones that list the country.
    assert listed(country="us", limit=1) == [off.id]
    assert listed(country="us", offset=1) == [us.id]
    assert listed(country="us", limit=0) == []
    assert listed() == [off.id, odd.id, usa.id, gb.id, us.id]
    assert listed(limit=2, offset=1) == [odd.id, usa.id]
    assert listed(is_active=False) == [off.id]


def test_a_bad_zone_row_fails_reads(commerce, raw):
    z = commerce.shipping_zones.create("bad", countries=["US"])
    raw.execute("UPDATE shipping_zones SET countries = '{\"US\"}' WHERE id = ?", (z.id,))
    for call in (lambda: commerce.shipping_zones.get(z.id), commerce.shipping_zones.list,
                 lambda: commerce.shipping_zones.find_matching_zones("US")):
        with pytest.raises(RuntimeError) as e:
            call()
        assert "Invalid JSON for shipping_zone.countries: '{\"US\"}...' - " in str(e.value)


def test_create_method_and_its_conversions(commerce, raw):
    zones = commerce.shipping_zones
    zone = zones.create("z")
    Cond = __import__("kestrune_embedded").ShippingCondition
    m = zones.create_method(zone.id, "Tiers", "Weight_Based", "5.00", "usd", carrier="UPS", min_delivery_days=2,
                            max_delivery_days=4, conditions=[Cond("4.50", max_weight="2")])
    assert (m.zone_id, m.name, m.method_type, m.base_rate, m.currency, m.carrier) == (
        zone.id, "Tiers", "weight_based", "5.00", "USD", "UPS")
    assert (m.min_delivery_days, m.max_delivery_days, m.is_active, m.created_at == m.updated_at) == (2, 4, True, True)
    (c,) = m.conditions
    assert (c.rate, c.max_weight, c.min_weight, c.min_price, c.max_price) == ("4.50", "2", None, None, None)
    assert raw.execute("SELECT conditions FROM zone_shipping_methods WHERE id = ?", (m.id,)).fetchone()[0] == (
        '[{"min_weight":null,"max_weight":"2","min_price":null,"max_price":null,"rate":"4.50"}]')
    assert m.conditions is not m.conditions and m.conditions[0] is not m.conditions[0]
    plain = zones.create_method(zone.id, "Flat", "FLAT", "-1", "EUR")
    assert (plain.conditions, plain.carrier, plain.min_delivery_days) == ([], None, None)
    assert [x.id for x in zones.list_methods(method_type="flat")] == [plain.id]
    assert [x.id for x in zones.list_methods(zone_id=zone.id, carrier="UPS")] == [m.id]
    assert [x.id for x in zones.list_methods(is_active=False)] == []
    assert [x.id for x in zones.list_methods(limit=1)] == [plain.id]
    assert zones.get_method(new_id()) is None and zones.delete_method(new_id()) is None
    assert zones.delete_method(plain.id) is None and zones.get_method(plain.id) is None


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (("abc", "n", "bogus", "x", "US"), {}, "Invalid zone_id UUID: "),
        ((None, "n", "weight-based", "5", "USD"), {}, "Invalid shipping method type: weight-based"),
        ((None, "n", "flat", "abc", "US"), {}, "Invalid base_rate decimal"),
        ((None, "n", "flat", "1", "US"), {}, "Invalid currency code"),
        ((None, "n", "flat", "1", "USDT"), {}, "Invalid currency code"),
        ((None, "n", "flat", "1", "USD"), {"conditions": lambda C: [C("abc")]}, "Invalid rate decimal"),
        ((None, "n", "flat", "1", "USD"), {"conditions": lambda C: [C("1", min_weight="1,5")]}, "Invalid min_weight decimal"),
        ((None, "n", "flat", "1", "USD"), {"conditions": lambda C: [C("2"), C("1", max_price="x", min_price="y")]},
         "Invalid min_price decimal"),
    ],
)
def test_create_method_value_errors_store_nothing(commerce, raw, args, kwargs, message):
    import kestrune_embedded

    zone = commerce.shipping_zones.create("z")
    args = tuple(zone.id if a is None else a for a in args)
    if "conditions" in kwargs:
        kwargs = {"conditions": kwargs["conditions"](kestrune_embedded.ShippingCondition)}
    with pytest.raises(ValueError) as e:
        commerce.shipping_zones.create_method(*args, **kwargs)
    assert str(e.value).startswith(message), str(e.value)
    assert raw.execute("SELECT COUNT(*) FROM zone_shipping_methods").fetchone()[0] == 0


def test_method_argument_types(commerce):
    import kestrune_embedded

    zones = commerce.shipping_zones
    zone = zones.create("z")
    assert kestrune_embedded.ShippingCondition("abc").rate == "abc"
    with pytest.raises(TypeError):
        zones.create_method(zone.id, "n", "flat", "1", "USD", conditions=[1])
    with pytest.raises(TypeError):
        kestrune_embedded.ShippingCondition(5)
    with pytest.raises(ValueError) as e:
        zones.list_methods(zone_id="abc")
    assert str(e.value) == "Invalid zone_id UUID"
    with pytest.raises(ValueError) as e:
        zones.list_methods(method_type="teleport")
    assert str(e.value) == "Invalid shipping method type: teleport"


def cond(**kw):
    import kestrune_embedded

    return kestrune_embedded.ShippingCondition(**kw)


def test_rate_tiers_with_inclusive_bounds(commerce):
    zones = commerce.shipping_zones
    zone = zones.create("z")
    weight = zones.create_method(zone.id, "weight", "weight_based", "12", "USD", conditions=[
        cond(rate="5", max_weight="1"), cond(rate="8", min_weight="1", max_weight="5")])
    price = zones.create_method(zone.id, "price", "price_based", "9.99", "USD", conditions=[
        cond(rate="0", min_price="100")])
    free = zones.create_method(zone.id, "free", "free", "15", "USD", conditions=[cond(rate="3")])
    flat = zones.create_method(zone.id, "flat", "flat", "4.00", "USD", conditions=[cond(rate="1")])
    calc = zones.create_method(zone.id, "calc", "calculated", "6", "USD", conditions=[cond(rate="1")])
    shadow = zones.create_method(zone.id, "shadow", "weight_based", "9", "USD", conditions=[
        cond(rate="2", min_price="1000"), cond(rate="7", max_weight="0")])

    def rates(**kw):
        return {r.method_name: r.rate for r in zones.calculate_rates("US", "USD", **kw)}

    cases = [
        ({"weight": "1"}, "5"), ({"weight": "1.000"}, "5"), ({"weight": "3"}, "8"), ({"weight": "5"}, "8"),
        ({"weight": "5.01"}, "12"), ({"weight": "-2"}, "5"), ({}, "12"),
    ]
    for kw, expected in cases:
        assert rates(**kw)["weight"] == expected, kw
    assert [rates(order_total=t)["price"] for t in ("100", "100.00", "99.99", "250")] == ["0", "0", "9.99", "0"]
    assert rates()["price"] == "9.99"
    got = rates(weight="2", order_total="5000")
    assert (got["free"], got["flat"], got["calc"], got["shadow"]) == ("0", "4.00", "6", "2")
    # Stored order, the method's id, name, carrier, currency and window.
    listed = zones.calculate_rates("US", "USD")
    assert [r.method_id for r in listed] == [weight.id, price.id, free.id, flat.id, calc.id, shadow.id]
    assert (listed[0].currency, listed[0].carrier, listed[0].min_delivery_days) == ("USD", None, None)


def test_rate_selection_by_zone_and_currency(commerce):
    zones = commerce.shipping_zones
    us = zones.create("us", countries=["US"], postal_codes=["9*"])
    ca = zones.create("ca", countries=["CA"])
    everywhere = zones.create("all")
    off = zones.create("off", countries=["US"])
    usd = zones.create_method(us.id, "US ground", "flat", "5", "USD", carrier="UPS", min_delivery_days=1,
                              max_delivery_days=3)
    zones.create_method(us.id, "US euro", "flat", "5", "EUR")
    zones.create_method(ca.id, "Canada", "flat", "5", "USD")
    world = zones.create_method(everywhere.id, "World", "flat", "20", "USD")
    zones.create_method(off.id, "Off", "flat", "1", "USD")
    zones.update(off.id, is_active=False)
    orphan = zones.create_method(new_id(), "No zone", "flat", "1", "USD")

    r = zones.calculate_rates("US", "usd", postal_code="90210")
    assert [x.method_id for x in r] == [usd.id, world.id]
    assert (r[0].method_name, r[0].carrier, r[0].rate, r[0].currency, r[0].min_delivery_days,
            r[0].max_delivery_days) == ("US ground", "UPS", "5", "USD", 1, 3)
    assert [x.method_id for x in zones.calculate_rates("US", "USD", postal_code="10001")] == [world.id]
    assert [x.method_name for x in zones.calculate_rates("US", "EUR", postal_code="9")] == ["US euro"]
    assert [x.method_id for x in zones.calculate_rates("CA", "JPY")] == []
    zones.delete(everywhere.id)
    assert [x.method_id for x in zones.calculate_rates("US", "USD", postal_code="9")] == [usd.id]
    assert orphan.id not in {x.method_id for x in zones.calculate_rates("XX", "USD")}


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"currency": "US"}, ValueError, "Invalid currency code"),
        ({"currency": "USDT"}, ValueError, "Invalid currency code"),
        ({"currency": "U$D"}, ValueError, "Invalid currency code"),
        ({"currency": "USÉ"}, ValueError, "Invalid currency code"),
        ({"currency": "US", "weight": "abc"}, ValueError, "Invalid weight decimal"),
        ({"currency": "USD", "order_total": "1e3"}, ValueError, "Invalid order_total decimal"),
        ({"currency": "USD", "weight": 1.5}, TypeError, None),
    ],
)
def test_rate_argument_errors(commerce, kwargs, error, message):
    with pytest.raises(error) as e:
        commerce.shipping_zones.calculate_rates("US", **kwargs)
    if message:
        assert str(e.value) == message


def test_stored_conditions_are_read_tolerantly(commerce, raw):
    zones = commerce.shipping_zones
    zone = zones.create("z")
    m = zones.create_method(zone.id, "hand", "weight_based", "10", "USD")
    raw.execute("UPDATE zone_shipping_methods SET conditions = ? WHERE id = ?",
                (' [ {"extra": 1, "rate": 3, "max_weight": 2.5}, ["4", null, null, null, "6"] ] ', m.id))
    got = zones.get_method(m.id)
    assert [(c.min_weight, c.max_weight, c.rate) for c in got.conditions] == [(None, "2.5", "3"), ("4", None, "6")]
    assert zones.calculate_rates("US", "USD", weight="2.5")[0].rate == "3"
    assert zones.calculate_rates("US", "USD", weight="4")[0].rate == "6"

    raw.execute("UPDATE zone_shipping_methods SET conditions = ? WHERE id = ?", ('[{"max_weight": "1"}]', m.id))
    for call, prefix in ((lambda: zones.get_method(m.id), "Failed to get shipping method: "),
                         (zones.list_methods, "Failed to list shipping methods: "),
                         (lambda: zones.calculate_rates("US", "USD"), "Failed to calculate shipping rates: ")):
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value).startswith(prefix), str(e.value)
        assert "Invalid JSON for zone_shipping_method.conditions: '[{\"max_weight\": \"1\"}]...' - missing field `rate`" in str(e.value)
    raw.execute("UPDATE zone_shipping_methods SET conditions = '[]', method_type = 'teleport' WHERE id = ?", (m.id,))
    with pytest.raises(RuntimeError) as e:
        zones.get_method(m.id)
    assert ("Invalid kestrune_core::models::shipping_zone::ShippingMethodType for zone_shipping_method.method_type:"
            " 'teleport' - Matching variant not found") in str(e.value)


def test_carts_are_quoted_by_the_same_rules(commerce):
    """A cart's rates are the ShippingZones rates for its address, weight and total."""
    import kestrune_embedded

    zones = commerce.shipping_zones
    us = zones.create("us", countries=["US"], regions=["CA"], postal_codes=["94*"])
    zones.create("far", countries=["US"], regions=["NY"])
    zones.create_method(us.id, "weight", "weight_based", "12.00", "USD", conditions=[cond(rate="5.00", max_weight="2")])
    zones.create_method(us.id, "price", "price_based", "9.00", "USD", conditions=[cond(rate="0.00", min_price="50")])
    zones.create_method(us.id, "euro", "flat", "3.00", "EUR")
    cart = commerce.carts.create()
    commerce.carts.add_item(cart.id, kestrune_embedded.AddCartItemInput("S", "Shoe", 2, "30", weight="0.75"))
    commerce.carts.set_shipping_address(cart.id, kestrune_embedded.CartAddress(
        "A", "B", "1 Road", "SF", "94107", "US", state="CA"))
    quoted = [(r.method_id, r.amount) for r in commerce.carts.get_shipping_rates(cart.id)]
    direct = [(r.method_id, r.rate) for r in zones.calculate_rates(
        "US", "USD", region="CA", postal_code="94107", weight="1.50", order_total="60")]
    assert quoted == direct and [a for _, a in direct] == ["5.00", "0.00"]
