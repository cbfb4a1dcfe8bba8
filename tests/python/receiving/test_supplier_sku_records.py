"""SupplierSkus over a database file: create, read, partial update, list
order and paging, delete, bulk upsert, the input class and the argument
rules."""
import pytest

import kestrune_embedded as k
from procurement_files_support import (LockHolder, commerce, count, db_path, new_id, raises, raw, skus,  # noqa: F401
                         uuid_forms)

UNKNOWN = "759a6735-40c6-4027-8168-558971270d27"
OUT_OF_RANGE = "out of range integral type conversion attempted"


def Item(*args, **kwargs):
    return k.SupplierSkuBulkItemInput(*args, **kwargs)


def test_create_with_only_the_required_values(skus):
    p, s = new_id(), new_id()
    r = skus.create(p.upper(), "{%s}" % s, "ABC-1")
    assert (r.product_id, r.supplier_id, r.sku) == (p, s, "ABC-1")
    assert (r.unit_cost, r.currency, r.min_order_qty, r.lead_time_days, r.is_preferred) == (
        None, "USD", None, None, False)
    assert r.created_at == r.updated_at and r.created_at.endswith("+00:00")
    assert skus.get(r.id).sku == "ABC-1"
    for form in uuid_forms(r.id):
        assert skus.get(form).id == r.id
    assert skus.get(UNKNOWN) is None


def test_create_with_every_value(skus):
    r = skus.create(new_id(), new_id(), "", unit_cost="-10.50", currency="eur", min_order_qty="2.000",
                    lead_time_days=-2147483648)
    assert (r.sku, r.unit_cost, r.currency, r.min_order_qty, r.lead_time_days) == ("", "-10.50", "EUR", "2.000",
                                                                                 -2147483648)
    assert isinstance(r.unit_cost, str)


CREATE_BAD = [
    (("x", UNKNOWN, "S"), {}, "Invalid product UUID"),
    ((UNKNOWN, "x", "S"), {}, "Invalid supplier UUID"),
    ((UNKNOWN, UNKNOWN, "S"), dict(unit_cost="ten"), "Invalid unit_cost decimal"),
    ((UNKNOWN, UNKNOWN, "S"), dict(unit_cost=""), "Invalid unit_cost decimal"),
    ((UNKNOWN, UNKNOWN, "S"), dict(currency="EU"), "Invalid currency code"),
    ((UNKNOWN, UNKNOWN, "S"), dict(currency="E1R"), "Invalid currency code"),
    ((UNKNOWN, UNKNOWN, "S"), dict(currency="EURO"), "Invalid currency code"),
    ((UNKNOWN, UNKNOWN, "S"), dict(min_order_qty="1,5"), "Invalid min_order_qty decimal"),
    (("x", "x", "S"), dict(unit_cost="x", currency="x", min_order_qty="x"), "Invalid product UUID"),
    ((UNKNOWN, UNKNOWN, "S"), dict(unit_cost="x", currency="x", min_order_qty="x"), "Invalid unit_cost decimal"),
    ((UNKNOWN, UNKNOWN, "S"), dict(currency="x", min_order_qty="x"), "Invalid currency code"),
]


@pytest.mark.parametrize("args, kwargs, text", CREATE_BAD)
def test_create_refusals_store_nothing(skus, raw, args, kwargs, text):
    raises(ValueError, text, skus.create, *args, **kwargs)
    assert count(raw, "supplier_skus") == 0


def test_second_create_of_a_triple_conflicts(skus, raw):
    p, s = new_id(), new_id()
    skus.create(p, s, "A")
    with pytest.raises(RuntimeError) as info:
        skus.create(p, s, "A")
    assert str(info.value).startswith("Failed to create supplier SKU: Conflict: ")
    skus.create(p, new_id(), "A")
    skus.create(new_id(), s, "A")
    assert count(raw, "supplier_skus") == 3


@pytest.mark.parametrize("method", ["get", "delete", "update"])
def test_id_that_is_no_uuid(skus, method):
    raises(ValueError, "Invalid supplier SKU UUID", getattr(skus, method), "x")


def test_update(skus, raw):
    p, s = new_id(), new_id()
    a = skus.create(p, s, "A")
    b = skus.create(p, s, "B")
    skus.update(a.id, is_preferred=True)
    got = skus.update(b.id, is_preferred=True)
    assert got.is_preferred is True
    assert skus.get(a.id).is_preferred is True
    got = skus.update(a.id, sku="A2", unit_cost="3.10", currency="gbp", min_order_qty="5", lead_time_days=7,
                      is_preferred=False)
    assert (got.sku, got.unit_cost, got.currency, got.min_order_qty, got.lead_time_days, got.is_preferred) == (
        "A2", "3.10", "GBP", "5", 7, False)
    same = skus.update(a.id)
    assert (same.sku, same.unit_cost, same.currency) == ("A2", "3.10", "GBP")
    raises(RuntimeError, "Failed to update supplier SKU: Record not found", skus.update, UNKNOWN, sku="x")
    raises(ValueError, "Invalid unit_cost decimal", skus.update, a.id, unit_cost="x", currency="x")
    raises(ValueError, "Invalid currency code", skus.update, a.id, currency="x", min_order_qty="x")
    raises(ValueError, "Invalid min_order_qty decimal", skus.update, a.id, min_order_qty="x")
    with pytest.raises(RuntimeError) as info:
        skus.update(a.id, sku="B")
    assert str(info.value).startswith("Failed to update supplier SKU: Conflict: ")


@pytest.mark.parametrize("value", [1, 0, "true", 1.0])
def test_is_preferred_takes_only_a_bool(skus, value):
    r = skus.create(new_id(), new_id(), "A")
    with pytest.raises(TypeError) as info:
        skus.update(r.id, is_preferred=value)
    assert info.value.__notes__ == ["while processing 'is_preferred'"]


@pytest.mark.parametrize("method", ["create", "update"])
@pytest.mark.parametrize("value", [2 ** 31, -(2 ** 31) - 1, 2 ** 40])
def test_lead_time_out_of_32_bits(skus, method, value):
    if method == "create":
        call = lambda: skus.create(UNKNOWN, UNKNOWN, "A", lead_time_days=value)  # noqa: E731
    else:
        call = lambda: skus.update(UNKNOWN, lead_time_days=value)  # noqa: E731
    with pytest.raises(OverflowError) as info:
        call()
    assert str(info.value) == OUT_OF_RANGE
    assert info.value.__notes__ == ["while processing 'lead_time_days'"]


def test_lead_time_beyond_a_c_long(skus):
    with pytest.raises(OverflowError) as info:
        skus.create(UNKNOWN, UNKNOWN, "A", lead_time_days=2 ** 70)
    assert str(info.value) != OUT_OF_RANGE
    assert info.value.__notes__ == ["while processing 'lead_time_days'"]


def test_list_order_filters_and_limits(skus, raw):
    p, s = new_id(), new_id()
    ids = {code: skus.create(p, s, code).id for code in ["b", "C", "a"]}
    other = skus.create(new_id(), s, "0").id
    skus.update(ids["b"], is_preferred=True)
    assert [r.sku for r in skus.list(supplier_id=s)] == ["b", "0", "C", "a"]
    assert [r.sku for r in skus.list(product_id=p.upper())] == ["b", "C", "a"]
    assert [r.id for r in skus.list(supplier_id=s, product_id=p, limit=1, offset=1)] == [ids["C"]]
    assert skus.list(supplier_id=UNKNOWN) == []
    raises(ValueError, "Invalid supplier_id UUID", skus.list, supplier_id="x", product_id="x")
    raises(ValueError, "Invalid product_id UUID", skus.list, product_id="x")
    assert other in [r.id for r in skus.list()]


@pytest.mark.parametrize("name", ["limit", "offset"])
def test_list_paging_out_of_range(skus, name):
    e = raises(OverflowError, OUT_OF_RANGE, skus.list, **{name: -1})
    assert e.__notes__ == ["while processing '%s'" % name]


def test_list_default_and_maximum_page(skus, raw):
    s = new_id()
    rows = [(new_id(), new_id(), s, "S%04d" % i) for i in range(1050)]
    raw.executemany("INSERT INTO supplier_skus (id, product_id, supplier_id, sku, created_at, updated_at)"
                    " VALUES (?, ?, ?, ?, '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')", rows)
    assert len(skus.list()) == 500
    assert len(skus.list(limit=5000)) == 1000
    assert [r.sku for r in skus.list(offset=1040)] == ["S%04d" % i for i in range(1040, 1050)]


def test_delete(skus, raw):
    r = skus.create(new_id(), new_id(), "A")
    assert skus.delete(UNKNOWN) is None
    assert skus.delete(r.id.upper()) is None
    assert skus.get(r.id) is None
    assert count(raw, "supplier_skus") == 0


def test_bulk_upsert(skus, raw):
    s = new_id()
    p1, p2 = new_id(), new_id()
    assert skus.bulk_upsert(s, []) == 0
    assert skus.bulk_upsert(s, ()) == 0
    kept = skus.create(p1, s, "A", unit_cost="1.00", currency="EUR", lead_time_days=9)
    skus.update(kept.id, is_preferred=True)
    assert skus.bulk_upsert(s.upper(), [Item(p1, "A")]) == 1
    again = skus.get(kept.id)
    assert (again.unit_cost, again.currency, again.is_preferred, again.lead_time_days) == (None, "EUR", True, 9)
    assert skus.bulk_upsert(s, [Item(p2, "B", "2.50"), Item(p2, "B", unit_cost="3.50")]) == 2
    (b,) = skus.list(product_id=p2)
    assert (b.unit_cost, b.currency, b.is_preferred, b.supplier_id) == ("3.50", "USD", False, s)


BULK_BAD = [
    ("x", lambda: [Item(UNKNOWN, "A")], ValueError, "Invalid supplier UUID"),
    (UNKNOWN, lambda: [Item(UNKNOWN, "A"), Item("bad", "B")], ValueError, "Invalid product UUID"),
    (UNKNOWN, lambda: [Item(UNKNOWN, "A"), Item(UNKNOWN, "B", "1.2.3")], ValueError, "Invalid unit_cost decimal"),
]


@pytest.mark.parametrize("supplier, items, exc, text", BULK_BAD)
def test_bulk_upsert_refusals_store_nothing(skus, raw, supplier, items, exc, text):
    raises(exc, text, skus.bulk_upsert, supplier, items())
    assert count(raw, "supplier_skus") == 0


@pytest.mark.parametrize("items", ["abc", 5, None, [("p", "s")], [Item(UNKNOWN, "A"), "x"]])
def test_bulk_upsert_items_of_other_types(skus, raw, items):
    with pytest.raises(TypeError) as info:
        skus.bulk_upsert(UNKNOWN, items)
    assert info.value.__notes__ == ["while processing 'items'"]
    assert count(raw, "supplier_skus") == 0


def test_bulk_upsert_waits_for_another_writer(skus, db_path, raw):
    holder = LockHolder(db_path)
    holder.start()
    holder.locked.wait(5)
    try:
        assert skus.bulk_upsert(UNKNOWN, [Item(new_id(), "A"), Item(new_id(), "B")]) == 2
    finally:
        holder.join(10)
    assert holder.error is None
    assert count(raw, "supplier_skus") == 2


def test_bulk_item_input(skus):
    item = Item("not a uuid", "S")
    assert (item.product_id, item.sku, item.unit_cost) == ("not a uuid", "S", None)
    item = Item(product_id="p", sku="s", unit_cost="1.5")
    item.product_id, item.sku, item.unit_cost = "q", "t", None
    assert (item.product_id, item.sku, item.unit_cost) == ("q", "t", None)
    item.unit_cost = "2"
    for name, value in [("product_id", 5), ("sku", None), ("unit_cost", 1.5)]:
        with pytest.raises(TypeError) as info:
            setattr(item, name, value)
        assert info.value.__notes__ == ["while processing '%s'" % name]
    assert (item.product_id, item.sku, item.unit_cost) == ("q", "t", "2")
    for args in [(5, "s"), ("p", None), ("p", "s", 1)]:
        with pytest.raises(TypeError):
            Item(*args)
    raises(TypeError, "SupplierSkuBulkItemInput.__new__() missing 1 required positional argument: 'sku'", Item, "p")


NOT_A_STR = [
    ("create", (5, UNKNOWN, "S"), {}, "product_id"),
    ("create", (UNKNOWN, None, "S"), {}, "supplier_id"),
    ("create", (UNKNOWN, UNKNOWN, 5), {}, "sku"),
    ("create", (UNKNOWN, UNKNOWN, "S"), dict(unit_cost=1.5), "unit_cost"),
    ("create", (UNKNOWN, UNKNOWN, "S"), dict(currency=1), "currency"),
    ("create", (UNKNOWN, UNKNOWN, "S"), dict(min_order_qty=2), "min_order_qty"),
    ("create", (UNKNOWN, UNKNOWN, "S"), dict(lead_time_days="7"), "lead_time_days"),
    ("get", (None,), {}, "id"),
    ("update", (UNKNOWN,), dict(sku=1), "sku"),
    ("list", (), dict(limit="1"), "limit"),
    ("list", (), dict(product_id=1), "product_id"),
    ("bulk_upsert", (None, []), {}, "supplier_id"),
]


@pytest.mark.parametrize("method, args, kwargs, name", NOT_A_STR)
def test_wrong_types_name_the_argument(skus, raw, method, args, kwargs, name):
    with pytest.raises(TypeError) as info:
        getattr(skus, method)(*args, **kwargs)
    assert info.value.__notes__ == ["while processing '%s'" % name]
    assert count(raw, "supplier_skus") == 0
