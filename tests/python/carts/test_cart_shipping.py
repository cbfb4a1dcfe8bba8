import json

import pytest

from carts_support import address, commerce, db_path, line, new_id, raw  # noqa: F401

NOW = "2026-01-01T00:00:00+00:00"


def zone(raw, countries=(), regions=(), postal_codes=(), priority=0, active=1):
    zid = new_id()
    raw.execute(
        "INSERT INTO shipping_zones (id, name, countries, regions, postal_codes, priority, is_active, created_at, "
        "updated_at) VALUES (?, 'z', ?, ?, ?, ?, ?, ?, ?)",
        (zid, json.dumps(list(countries)), json.dumps(list(regions)), json.dumps(list(postal_codes)), priority,
         active, NOW, NOW),
    )
    return zid


def method(raw, zone_id, name, method_type="flat", base_rate="5.00", currency="USD", conditions=(), days=(None, None)):
    mid = new_id()
    raw.execute(
        "INSERT INTO zone_shipping_methods (id, zone_id, name, carrier, method_type, base_rate, currency, "
        "min_delivery_days, max_delivery_days, conditions, is_active, created_at, updated_at) "
        "VALUES (?, ?, ?, 'UPS', ?, ?, ?, ?, ?, ?, 1, ?, ?)",
        (mid, zone_id, name, method_type, base_rate, currency, days[0], days[1], json.dumps(list(conditions)), NOW, NOW),
    )
    return mid


def test_rates_follow_zone_weight_and_total(commerce, raw):
    us = zone(raw, countries=["US"], postal_codes=["123*"])
    other = zone(raw, countries=["CA"])
    flat = method(raw, us, "Standard", days=(3, 5))
    weight = method(raw, us, "By weight", "weight_based", "12",
                    conditions=[{"max_weight": "1", "rate": "5"}, {"min_weight": "1", "max_weight": "5", "rate": "8"}])
    free_over = method(raw, us, "Free over 100", "price_based", "9.99", conditions=[{"min_price": "100", "rate": "0"}])
    method(raw, us, "Euro", currency="EUR")
    method(raw, other, "Canada")
    c = commerce.carts.create(customer_email="a@example.com")
    with pytest.raises(RuntimeError, match="Cart has no shipping address"):
        commerce.carts.get_shipping_rates(c.id)
    commerce.carts.add_item(c.id, line("A", 3, "25.00", weight="1"))
    commerce.carts.set_shipping_address(c.id, address())  # postal code 12345
    rates = commerce.carts.get_shipping_rates(c.id)
    assert [(r.name, r.method_type, r.amount, r.currency, r.carrier) for r in rates] == [
        ("Standard", "flat", "5.00", "USD", "UPS"), ("By weight", "weight_based", "8", "USD", "UPS"),
        ("Free over 100", "price_based", "9.99", "USD", "UPS")]
    assert (rates[0].estimated_days, rates[1].estimated_days, rates[0].zone_id, rates[0].method_id) == (5, None, us, flat)
    c = commerce.carts.add_item(c.id, line("B", 1, "25.00"))
    c = commerce.carts.select_shipping_rate(c.id, free_over)
    assert (c.shipping_method, c.shipping_amount_exact, c.grand_total_exact) == ("Free over 100", "0.00", "100.00")
    c = commerce.carts.select_shipping_rate(c.id, weight)
    assert (c.shipping_amount_exact, c.grand_total_exact) == ("8.00", "108.00")
    with pytest.raises(RuntimeError, match="offers no rate for this cart"):
        commerce.carts.select_shipping_rate(c.id, new_id())
    commerce.carts.set_shipping_address(c.id, address(city="Far"))
    raw.execute("UPDATE shipping_zones SET postal_codes = '[\"999*\"]' WHERE id = ?", (us,))
    assert commerce.carts.get_shipping_rates(c.id) == []


def test_zone_matching_rules(commerce, raw):
    c = commerce.carts.create(currency="USD")
    commerce.carts.add_item(c.id, line("A"))
    commerce.carts.set_shipping_address(c.id, address(state="IL"))
    cases = [
        (dict(), True),
        (dict(countries=["us"]), False),  # country codes compare exactly
        (dict(regions=["IL"]), True),
        (dict(regions=["WI"]), False),
        (dict(postal_codes=["12345"]), True),
        (dict(postal_codes=["1234"]), False),
        (dict(postal_codes=["*"]), True),
        (dict(active=0), False),
    ]
    names = {}
    for i, (kw, _) in enumerate(cases):
        names[method(raw, zone(raw, **kw), "m%d" % i)] = i
    got = {names[r.method_id] for r in commerce.carts.get_shipping_rates(c.id)}
    assert got == {i for i, (_, hit) in enumerate(cases) if hit}


def test_a_bad_method_row_fails_the_rates(commerce, raw):
    z = zone(raw)
    mid = method(raw, z, "bad")
    raw.execute("UPDATE zone_shipping_methods SET method_type = 'teleport' WHERE id = ?", (mid,))
    c = commerce.carts.create()
    commerce.carts.set_shipping_address(c.id, address())
    with pytest.raises(RuntimeError, match="Matching variant not found"):
        commerce.carts.get_shipping_rates(c.id)
