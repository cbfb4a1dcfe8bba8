"""Result objects built by methods, and calls from several threads on one
and on two Commerce objects."""
import re
import threading

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy

NIL = "00000000-0000-0000-0000-000000000000"
INSTANT = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


@pytest.fixture
def c(tmp_path):
    return ke.Commerce(migrated_copy(tmp_path / "road.db"))


def test_customer_record_values_and_repr(c):
    cust = c.customers.create("ann@example.com", "Ann ", "Lee", phone="+1 555 123 4567", accepts_marketing=True)
    assert type(cust) is ke.Customer
    assert (cust.email, cust.first_name, cust.last_name, cust.status) == ("ann@example.com", "Ann ", "Lee", "active")
    assert cust.accepts_marketing is True and isinstance(cust.phone, str)
    assert cust.full_name == "Ann  Lee"
    assert INSTANT.match(cust.created_at) and cust.created_at == cust.updated_at
    assert repr(cust) == f"Customer(id='{cust.id}', email='ann@example.com', name='Ann  Lee')"
    got = c.customers.get(cust.id.upper())
    assert (got.id, got.email, got.created_at) == (cust.id, cust.email, cust.created_at)
    assert c.customers.get(cust.id.replace("-", "")).id == cust.id
    assert c.customers.get("{" + cust.id + "}").id == cust.id
    assert c.customers.get("urn:uuid:" + cust.id).id == cust.id
    assert isinstance(c.customers.count(), int) and c.customers.count() == 1
    listed = c.customers.list()
    assert type(listed) is list and [x.id for x in listed] == [cust.id]


def test_product_and_variant_reprs(c):
    p = c.products.create("Blue Shirt", variants=[ke.CreateProductVariantInput("BS-1", 20.0, compare_at_price=0.1 + 0.2)])
    assert repr(p) == "Product(name='Blue Shirt', slug='blue-shirt', status='draft')"
    assert p.description == ""
    v = c.products.get_variant_by_sku("BS-1")
    assert repr(v) == "ProductVariant(sku='BS-1', price=20)"
    assert v.price == 20.0 and v.price_exact == "20"
    assert v.compare_at_price_exact == "0.3" and v.compare_at_price == 0.3
    assert v.is_default is True


def test_company_review_wishlist_values(c):
    co = c.companies.create("Acme", currency="eur", tags=("a", "b"), metadata=' {"b": 1, "a": 2} ')
    assert (co.currency, co.tags, co.metadata, co.payment_terms_days) == ("EUR", ["a", "b"], '{"a":2,"b":1}', None)
    r = c.reviews.create(NIL.replace("0", "A"), NIL, 4)
    assert r.product_id == NIL.replace("0", "a")
    assert (r.rating, r.title, r.body, r.status, r.verified_purchase, r.helpful_count) == (4, None, None, "pending", False, 0)
    c.reviews.mark_helpful(r.id)
    c.reviews.mark_helpful(id=r.id)
    assert c.reviews.get(r.id).helpful_count == 2
    s = c.reviews.get_summary(NIL)
    assert (s.average_rating, s.total_reviews, s.rating_distribution) == (0.0, 0, [0, 0, 0, 0, 0])
    cust = c.customers.create("w@example.com", "W", "L")
    w = c.wishlists.create(cust.id, "List")
    item = c.wishlists.add_item(w.id, NIL, quantity=0, priority=-3)
    assert (item.quantity, item.priority, item.note, item.variant_id) == (0, -3, None, None)
    items = c.wishlists.get(w.id).items
    assert [i.product_id for i in items] == [NIL]
    with pytest.raises(RuntimeError) as e:
        c.wishlists.add_item(w.id, NIL, variant_id="other")
    assert str(e.value).startswith("Failed to add wishlist item: Conflict: ")


def test_threads_on_one_commerce_serialise_consistently(c):
    errors = []
    n_threads, per = 6, 15

    def work(t):
        try:
            customers = c.customers
            for i in range(per):
                made = customers.create(f"t{t}-{i}@example.com", "T", str(i))
                assert customers.get(made.id).email == made.email
                with pytest.raises(ValueError):
                    customers.get("bad")
                with pytest.raises(RuntimeError):
                    customers.create(made.email, "T", "again")
                customers.count()
        except BaseException as exc:  # noqa: BLE001 - reported below
            errors.append(exc)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(n_threads)]
    for th in threads:
        th.start()
    for th in threads:
        th.join(60)
    assert not any(th.is_alive() for th in threads)
    assert errors == []
    assert c.customers.count() == n_threads * per
    assert len({x.email for x in c.customers.list()}) == n_threads * per


def test_threads_on_two_commerce_objects(tmp_path):
    first = ke.Commerce(migrated_copy(tmp_path / "one.db"))
    second = ke.Commerce(migrated_copy(tmp_path / "two.db"))
    shared_file = ke.Commerce(str(tmp_path / "one.db"))
    errors = []

    def work(commerce, tag, n):
        try:
            for i in range(n):
                commerce.companies.create(f"{tag}-{i:03d}")
                commerce.products.create(f"{tag} product {i}")
                assert commerce.companies.get(NIL) is None
        except BaseException as exc:  # noqa: BLE001
            errors.append(exc)

    threads = [
        threading.Thread(target=work, args=(first, "a", 20)),
        threading.Thread(target=work, args=(first, "b", 20)),
        threading.Thread(target=work, args=(second, "c", 20)),
        threading.Thread(target=work, args=(shared_file, "d", 20)),
    ]
    for th in threads:
        th.start()
    for th in threads:
        th.join(120)
    assert not any(th.is_alive() for th in threads)
    assert errors == []
    names_one = sorted(x.name for x in first.companies.list())
    assert names_one == sorted(f"{t}-{i:03d}" for t in "abd" for i in range(20))
    assert sorted(x.name for x in second.companies.list()) == [f"c-{i:03d}" for i in range(20)]
    assert first.products.count() == 60 and second.products.count() == 20
