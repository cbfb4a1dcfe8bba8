"""Arguments and results keep balanced reference counts on every path,
successful or failing."""
import sys

import pytest

from shipping_files_support import item_input, new_id

import kestrune_embedded as ke
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)


def fresh(text):
    """A new str object equal to text, owned only by the caller."""
    return "".join(list(text))


def calls(commerce):
    sh, zs, ib = commerce.shipments, commerce.shipping_zones, commerce.inbound_shipments
    ship = sh.create(new_id(), "a", "b", "ups", None, "T")
    zone = zs.create("z", ["US"])
    zs.create_method(zone.id, "m", "weight_based", "1", "USD", conditions=[ke.ShippingCondition("2", max_weight="1")])
    notice = ib.create(new_id(), [item_input("a", "100")])
    return [
        ("shipment create", lambda a: sh.create(new_id(), a, a, a, a, a)),
        ("shipment create bad order", lambda a: sh.create(a, a, a)),
        ("shipment get", lambda a: sh.get(ship.id)),
        ("shipment get bad", lambda a: sh.get(a)),
        ("shipment ship", lambda a: sh.ship(ship.id, a)),
        ("shipment cancel unknown", lambda a: sh.cancel(new_id())),
        ("zone create", lambda a: zs.create(a, [a, a], (a,), [a], 1)),
        ("zone list", lambda a: zs.list(country=a)),
        ("zone match", lambda a: zs.find_matching_zones(a, a, a)),
        ("zone update bad", lambda a: zs.update(a, name=a)),
        ("method create bad type", lambda a: zs.create_method(zone.id, a, a, "1", "USD")),
        ("method create", lambda a: zs.create_method(zone.id, a, "flat", "1", "USD", a,
                                                     conditions=[ke.ShippingCondition("1", a)])),
        ("rates", lambda a: zs.calculate_rates("US", "USD", a, a)),
        ("rates bad weight", lambda a: zs.calculate_rates("US", "USD", weight=a)),
        ("inbound create", lambda a: ib.create(new_id(), [item_input(a, "1")], carrier=a, notes=a)),
        ("inbound create bad", lambda a: ib.create(a, [item_input("k", "1")])),
        ("inbound receive", lambda a: ib.receive_line(notice.id, notice.items[0].id, "0.1")),
        ("inbound receive bad", lambda a: ib.receive_line(notice.id, a, "1")),
        ("inbound list bad", lambda a: ib.list(status=a)),
    ]


def test_argument_counts_stay_balanced(commerce):
    for name, call in calls(commerce):
        arg = fresh("9-Value x")
        before = sys.getrefcount(arg)
        for _ in range(20):
            try:
                call(arg)
            except (ValueError, RuntimeError):
                pass
        assert sys.getrefcount(arg) == before, name


def test_type_error_paths_release_their_arguments(commerce):
    bad = [1.5]
    before = sys.getrefcount(bad)
    for _ in range(20):
        with pytest.raises(TypeError):
            commerce.shipping_zones.create("z", bad)
        with pytest.raises(TypeError):
            commerce.inbound_shipments.create(new_id(), bad)
        with pytest.raises(TypeError):
            commerce.shipping_zones.create_method(new_id(), "m", "flat", "1", "USD", conditions=bad)
    assert sys.getrefcount(bad) == before


def test_results_are_owned_by_the_caller_alone(commerce):
    cond = ke.ShippingCondition("1")
    before = sys.getrefcount(cond)
    zone = commerce.shipping_zones.create("z", ["US"])
    commerce.shipping_zones.create_method(zone.id, "m", "flat", "1", "USD", conditions=[cond] * 5)
    assert sys.getrefcount(cond) == before
    for make in [lambda: commerce.shipments.create(new_id(), "a", "b"), lambda: commerce.shipping_zones.list()[0],
                 lambda: commerce.shipping_zones.calculate_rates("US", "USD")[0],
                 lambda: commerce.inbound_shipments.create(new_id(), [item_input("a", "1")]).items[0],
                 lambda: commerce.shipping_zones.list_methods()[0].conditions[0]]:
        result = make()
        count = sys.getrefcount(result)
        assert count == 2
    listed = commerce.shipping_zones.list()
    counts = (sys.getrefcount(listed), sys.getrefcount(listed[0]))
    assert counts == (2, 2)
