"""SupplierSkus from Python: create, get, update, list, delete and the bulk
upsert with its input class; conversions and their exact texts, failures
after the method's prefix."""
import pytest

import kestrune_embedded as ke
from receiving_support import count, new_id, stored, uuid_forms
from text_signatures import CONSTRUCTORS, METHODS


def item(product_id=None, sku="SUP-1", unit_cost=None):
    return ke.SupplierSkuBulkItemInput(product_id or new_id(), sku, unit_cost)


def test_is_supported(skus):
    assert skus.is_supported() is True


def test_create_with_only_the_triple(skus):
    product, supplier = new_id(), new_id()
    s = skus.create(product, supplier, "ACME-1")
    assert isinstance(s, ke.SupplierSku)
    assert (s.product_id, s.supplier_id, s.sku, s.currency, s.is_preferred) == (product, supplier, "ACME-1", "USD",
                                                                                False)
    assert s.unit_cost is None and s.min_order_qty is None and s.lead_time_days is None
    assert s.created_at == s.updated_at and s.created_at.endswith("+00:00")
    assert skus.get(s.id).sku == "ACME-1"


def test_create_keeps_values_as_given(skus):
    s = skus.create(new_id(), new_id(), "", unit_cost="-1.250", currency="jpy", min_order_qty="12.0",
                    lead_time_days=-3)
    assert (s.sku, s.unit_cost, s.currency, s.min_order_qty, s.lead_time_days) == ("", "-1.250", "JPY", "12.0", -3)


def test_identifiers_in_every_uuid_form(skus):
    product, supplier = new_id(), new_id()
    for n, (p, s) in enumerate(zip(uuid_forms(product), uuid_forms(supplier))):
        created = skus.create(p, s, "C-%d" % n)
        assert (created.product_id, created.supplier_id) == (product, supplier)
        assert skus.get(uuid_forms(created.id)[n]).id == created.id
    assert [x.sku for x in skus.list(supplier_id=uuid_forms(supplier)[2])] == ["C-0", "C-1", "C-2", "C-3"]


@pytest.mark.parametrize(
    ("kwargs", "message"),
    [
        ({"product_id": "x"}, "Invalid product UUID"),
        ({"supplier_id": "x"}, "Invalid supplier UUID"),
        ({"unit_cost": "1,5"}, "Invalid unit_cost decimal"),
        ({"currency": "US"}, "Invalid currency code"),
        ({"currency": "U5D"}, "Invalid currency code"),
        ({"min_order_qty": "many"}, "Invalid min_order_qty decimal"),
        # The first bad value is the one reported.
        ({"product_id": "x", "unit_cost": "bad"}, "Invalid product UUID"),
        ({"unit_cost": "bad", "currency": "x"}, "Invalid unit_cost decimal"),
    ],
)
def test_create_refuses_bad_values_and_stores_nothing(skus, raw, kwargs, message):
    args = {"product_id": new_id(), "supplier_id": new_id(), "sku": "S"}
    args.update(kwargs)
    with pytest.raises(ValueError) as caught:
        skus.create(**args)
    assert str(caught.value) == message
    assert count(raw, "supplier_skus") == 0


@pytest.mark.parametrize(
    ("kwargs", "error"),
    [({"sku": 5}, TypeError), ({"lead_time_days": 2 ** 31}, OverflowError), ({"lead_time_days": "3"}, TypeError)],
)
def test_create_argument_types(skus, kwargs, error):
    args = {"product_id": new_id(), "supplier_id": new_id(), "sku": "S"}
    args.update(kwargs)
    with pytest.raises(error) as caught:
        skus.create(**args)
    assert caught.value.__notes__ == ["while processing '%s'" % next(iter(kwargs))]


def test_a_repeated_triple_fails_with_the_prefix(skus):
    product, supplier = new_id(), new_id()
    skus.create(product, supplier, "A")
    with pytest.raises(RuntimeError) as caught:
        skus.create(product, supplier, "A")
    assert str(caught.value) == ("Failed to create supplier SKU: Conflict: UNIQUE constraint failed: "
                                 "supplier_skus.product_id, supplier_skus.supplier_id, supplier_skus.sku")
    skus.create(product, new_id(), "A")


def test_update_assigns_only_what_is_given(skus):
    product, supplier = new_id(), new_id()
    a = skus.create(product, supplier, "A")
    b = skus.create(product, supplier, "B", unit_cost="2.00")
    assert skus.update(a.id, is_preferred=True).is_preferred is True
    u = skus.update(b.id, is_preferred=True, lead_time_days=5, currency="eur")
    assert (u.is_preferred, u.lead_time_days, u.currency, u.unit_cost, u.sku) == (True, 5, "EUR", "2.00", "B")
    assert skus.get(a.id).is_preferred is True
    assert skus.update(a.id).sku == "A"
    assert skus.update(a.id, is_preferred=False).is_preferred is False


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda s: s.update("nope"), ValueError, "Invalid supplier SKU UUID"),
        (lambda s: s.update(new_id()), RuntimeError, "Failed to update supplier SKU: Record not found"),
        (lambda s: s.update(new_id(), unit_cost="x"), ValueError, "Invalid unit_cost decimal"),
        (lambda s: s.update(new_id(), currency="EURO"), ValueError, "Invalid currency code"),
        (lambda s: s.get("nope"), ValueError, "Invalid supplier SKU UUID"),
        (lambda s: s.delete("nope"), ValueError, "Invalid supplier SKU UUID"),
        (lambda s: s.list(supplier_id="nope"), ValueError, "Invalid supplier_id UUID"),
        (lambda s: s.list(product_id="nope"), ValueError, "Invalid product_id UUID"),
        (lambda s: s.list(limit=-1), OverflowError, "out of range integral type conversion attempted"),
        (lambda s: s.update(new_id(), is_preferred=1), TypeError, None),
    ],
)
def test_failures(skus, call, error, message):
    with pytest.raises(error) as caught:
        call(skus)
    if message is not None:
        assert str(caught.value) == message


def test_get_and_delete_of_unknown_ids(skus, raw):
    assert skus.get(new_id()) is None
    assert skus.delete(new_id()) is None
    s = skus.create(new_id(), new_id(), "A")
    assert skus.delete(s.id) is None
    assert skus.get(s.id) is None
    assert count(raw, "supplier_skus") == 0


def test_list_order_filters_and_pages(skus):
    supplier, product = new_id(), new_id()
    assert skus.bulk_upsert(supplier, [item(product, "SKU-%03d" % n) for n in range(510)]) == 510
    other = skus.create(new_id(), new_id(), "AAA")
    preferred = skus.list(supplier_id=supplier, limit=3, offset=5)[0]
    skus.update(preferred.id, is_preferred=True)
    listed = skus.list()
    assert len(listed) == 500
    assert [s.sku for s in listed[:3]] == ["SKU-005", "AAA", "SKU-000"]
    assert len(skus.list(limit=5000)) == 511
    assert [s.sku for s in skus.list(supplier_id=supplier, product_id=product, limit=2)] == ["SKU-005", "SKU-000"]
    assert skus.list(product_id=other.product_id)[0].id == other.id
    assert skus.list(limit=0) == []


@pytest.mark.parametrize(
    ("items", "error", "message"),
    [
        ("abc", TypeError, None),
        ([item(), "not an input"], TypeError, None),
        ([item(), item(product_id="not-a-uuid")], ValueError, "Invalid product UUID"),
        ([item(), item(unit_cost="1.2.3")], ValueError, "Invalid unit_cost decimal"),
    ],
)
def test_bulk_upsert_refuses_the_whole_list(skus, raw, items, error, message):
    with pytest.raises(error) as caught:
        skus.bulk_upsert(new_id(), items)
    if message is not None:
        assert str(caught.value) == message
    else:
        assert caught.value.__notes__ == ["while processing 'items'"]
    assert count(raw, "supplier_skus") == 0


def test_bulk_upsert_counts_and_merges(skus, raw):
    supplier, product = new_id(), new_id()
    with pytest.raises(ValueError) as caught:
        skus.bulk_upsert("x", [])
    assert str(caught.value) == "Invalid supplier UUID"
    assert skus.bulk_upsert(supplier, []) == 0
    assert skus.bulk_upsert(supplier, ()) == 0

    existing = skus.create(product, supplier, "A", unit_cost="5", currency="EUR", lead_time_days=4)
    skus.update(existing.id, is_preferred=True)
    assert skus.bulk_upsert(supplier, [item(product, "A")]) == 1
    kept = skus.get(existing.id)
    assert (kept.unit_cost, kept.currency, kept.lead_time_days, kept.is_preferred, kept.created_at) == (
        None, "EUR", 4, True, existing.created_at)

    # The same triple twice in one call: inserted by the first, updated by the second.
    fresh = new_id()
    assert skus.bulk_upsert(supplier, [item(fresh, "N", "1.10"), item(fresh, "N", "1.20")]) == 2
    rows = skus.list(product_id=fresh)
    assert [(s.sku, s.unit_cost, s.currency, s.is_preferred) for s in rows] == [("N", "1.20", "USD", False)]
    assert stored(raw, "supplier_skus", rows[0].id, "min_order_qty", "lead_time_days") == (None, None)


def test_bulk_item_input_holds_texts_until_used(skus):
    i = ke.SupplierSkuBulkItemInput("not-a-uuid", "S")
    assert (i.product_id, i.sku, i.unit_cost) == ("not-a-uuid", "S", None)
    i.product_id = new_id()
    i.unit_cost = "3.50"
    i.unit_cost = None
    i.unit_cost = "3.50"
    with pytest.raises(TypeError) as caught:
        i.sku = 5
    assert caught.value.__notes__ == ["while processing 'sku'"]
    assert i.sku == "S"
    with pytest.raises(TypeError):
        i.product_id = None
    i2 = ke.SupplierSkuBulkItemInput(product_id=i.product_id, sku="T", unit_cost="1")
    assert skus.bulk_upsert(new_id(), [i, i2]) == 2
    with pytest.raises(TypeError) as caught:
        ke.SupplierSkuBulkItemInput("p")
    assert str(caught.value) == "SupplierSkuBulkItemInput.__new__() missing 1 required positional argument: 'sku'"


def test_documentation():
    assert ke.SupplierSkus.bulk_upsert.__doc__ == (
        "Bulk upsert supplier SKUs for a supplier, keyed by internal product.\n"
        "Returns the number of records upserted.")
    assert ke.SupplierSkus.create.__text_signature__ == METHODS["SupplierSkus"]["create"]
    assert ke.SupplierSkus.update.__doc__ == "Update a supplier SKU (partial)."
    assert ke.SupplierSkuBulkItemInput.__text_signature__ == CONSTRUCTORS["SupplierSkuBulkItemInput"]
    assert [name for name in dir(ke.SupplierSku) if not name.startswith("_")] == sorted(
        ["id", "product_id", "supplier_id", "sku", "unit_cost", "currency", "min_order_qty", "lead_time_days",
         "is_preferred", "created_at", "updated_at"])
