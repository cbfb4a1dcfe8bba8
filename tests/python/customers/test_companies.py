import re
import uuid

import pytest

from customers_support import new_id


def test_create_with_a_name_only_gives_the_defaults(commerce):
    c = commerce.companies.create("Acme")
    assert (c.status, c.currency, c.payment_terms_days, c.tags, c.metadata) == ("active", "USD", None, [], "null")
    assert c.reference is None and c.email is None and c.phone is None
    assert c.created_at == c.updated_at
    assert commerce.companies.is_supported() is True


def test_create_stores_what_it_is_given(commerce):
    c = commerce.companies.create("", reference="R-1", email="no-at-sign", phone="x", currency="eur",
                                  payment_terms_days=-5, tags=("b", "a", "b"),
                                  metadata='{ "b": [1, {"d": 1, "c": 2}], "a": null }')
    assert c.name == ""
    assert c.currency == "EUR"
    assert c.payment_terms_days == -5
    assert c.tags == ["b", "a", "b"]
    assert c.metadata == '{"a":null,"b":[1,{"c":2,"d":1}]}'
    got = commerce.companies.get(c.id.upper())
    assert (got.email, got.metadata, got.tags) == ("no-at-sign", c.metadata, c.tags)


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({"currency": "EURO"}, ValueError, "^Invalid currency code$"),
        ({"currency": "E1R"}, ValueError, "^Invalid currency code$"),
        ({"metadata": "{bad"}, ValueError, "^Invalid metadata JSON: "),
        ({"tags": "vip"}, TypeError, None),
        ({"tags": ["ok", 1]}, TypeError, None),
        ({"payment_terms_days": 2**31}, OverflowError, "^out of range integral type conversion attempted$"),
        ({"payment_terms_days": "30"}, TypeError, None),
    ],
)
def test_create_refuses_bad_arguments_and_stores_nothing(commerce, kwargs, error, text):
    with pytest.raises(error) as e:
        commerce.companies.create("Acme", **kwargs)
    if text:
        assert re.search(text, str(e.value))
    assert commerce.companies.list() == []


def test_get_and_delete_by_id(commerce):
    with pytest.raises(ValueError, match="^Invalid company UUID: "):
        commerce.companies.get("nope")
    assert commerce.companies.get(new_id()) is None
    assert commerce.companies.delete(new_id()) is None
    c = commerce.companies.create("Acme")
    assert commerce.companies.delete(c.id) is None
    assert commerce.companies.delete(c.id) is None
    assert commerce.companies.get(c.id) is None


def test_update_is_partial(commerce):
    c = commerce.companies.create("Acme", email="a@acme.test", tags=["x"])
    same = commerce.companies.update(c.id)
    assert same.updated_at >= c.updated_at
    assert (same.name, same.email, same.tags, same.created_at) == ("Acme", "a@acme.test", ["x"], c.created_at)
    u = commerce.companies.update(c.id, email=None, status="Inactive", tags=[], metadata="null",
                                  currency="gbp", payment_terms_days=30)
    assert (u.email, u.status, u.tags, u.metadata, u.currency, u.payment_terms_days) == (
        "a@acme.test", "inactive", [], "null", "GBP", 30)
    assert commerce.companies.update(c.id, status="ACTIVE").status == "active"
    with pytest.raises(ValueError) as e:
        commerce.companies.update(c.id, status=" active")
    assert str(e.value) == "Invalid company status:  active"
    with pytest.raises(RuntimeError) as e:
        commerce.companies.update(new_id(), name="Ghost")
    assert str(e.value) == "Failed to update company: Record not found"


def test_list_orders_by_bytes_filters_and_limits(commerce):
    for name in ("alpha", "Beta", "Zed", "beta 50%", "beta 500", "axb"):
        commerce.companies.create(name)
    commerce.companies.create("a_b", reference="REF-9")
    names = [c.name for c in commerce.companies.list()]
    assert names == sorted(names, key=lambda n: n.encode())
    assert names.index("Beta") < names.index("alpha")
    assert [c.name for c in commerce.companies.list(search="50%")] == ["beta 50%"]
    assert [c.name for c in commerce.companies.list(search="a_b")] == ["a_b"]
    assert [c.name for c in commerce.companies.list(search="ref-9")] == ["a_b"]
    assert {c.name for c in commerce.companies.list(search="BETA")} == {"Beta", "beta 50%", "beta 500"}
    assert len(commerce.companies.list(search="")) == 7
    commerce.companies.update(commerce.companies.list(search="Zed")[0].id, status="inactive")
    assert [c.name for c in commerce.companies.list(status="INACTIVE")] == ["Zed"]
    assert commerce.companies.list(limit=0) == []
    assert len(commerce.companies.list(limit=2, offset=1)) == 2
    with pytest.raises(OverflowError):
        commerce.companies.list(limit=-1)
    with pytest.raises(ValueError, match="^Invalid company status: closed$"):
        commerce.companies.list(status="closed")


def test_list_limits_to_500_and_1000(commerce, raw):
    raw.executemany("INSERT INTO companies (id, name) VALUES (?, ?)",
                    [(new_id(), f"co{i:04d}") for i in range(1100)])
    assert len(commerce.companies.list()) == 500
    assert len(commerce.companies.list(limit=5000)) == 1000


def test_addresses_and_overrides_are_listed_and_cascade_on_delete(commerce, raw):
    c = commerce.companies.create("Acme")
    other = commerce.companies.create("Other")
    old, new, dflt = new_id(), new_id(), new_id()
    raw.execute("INSERT INTO company_shipping_addresses (id, company_id, line1, city, country, created_at) "
                "VALUES (?, ?, 'l1', 'c', 'US', '2024-01-02T00:00:00+00:00')", (new, c.id))
    raw.execute("INSERT INTO company_shipping_addresses (id, company_id, line1, city, country, created_at) "
                "VALUES (?, ?, 'l1', 'c', 'US', '2024-01-01 00:00:00')", (old, c.id))
    raw.execute("INSERT INTO company_shipping_addresses (id, company_id, label, line1, city, country, is_default) "
                "VALUES (?, ?, 'HQ', 'l1', 'c', 'DE', 1)", (dflt, c.id))
    raw.execute("INSERT INTO company_shipping_addresses (id, company_id, line1, city, country) "
                "VALUES (?, ?, 'l1', 'c', 'US')", (new_id(), other.id))
    addresses = commerce.companies.list_addresses(c.id.upper())
    assert [a.id for a in addresses] == [dflt, old, new]
    assert addresses[0].is_default is True and addresses[0].label == "HQ"
    assert addresses[1].created_at == "2024-01-01T00:00:00+00:00"

    product = new_id()
    raw.execute("INSERT INTO company_price_overrides (company_id, product_id, price, currency) "
                "VALUES (?, ?, '12.50', 'eur')", (c.id, product))
    [o] = commerce.companies.list_price_overrides(c.id)
    assert (o.product_id, o.price, o.currency) == (product, "12.50", "EUR")

    assert commerce.companies.list_addresses(new_id()) == []
    commerce.companies.delete(c.id)
    assert commerce.companies.list_addresses(c.id) == []
    assert commerce.companies.list_price_overrides(c.id) == []
    assert len(commerce.companies.list_addresses(other.id)) == 1


def test_bad_stored_override_fails_the_whole_list(commerce, raw):
    c = commerce.companies.create("Acme")
    raw.execute("INSERT INTO company_price_overrides (company_id, product_id, price, currency) "
                "VALUES (?, ?, 'abc', 'USD')", (c.id, new_id()))
    with pytest.raises(RuntimeError) as e:
        commerce.companies.list_price_overrides(c.id)
    assert str(e.value).startswith("Failed to list company price overrides: Database error: ")
    assert "Invalid decimal for price_override.price: 'abc' - " in str(e.value)
    raw.execute("UPDATE company_price_overrides SET price = '1', currency = 'US'")
    with pytest.raises(RuntimeError, match="price_override.currency"):
        commerce.companies.list_price_overrides(c.id)


def test_contacts_are_linked_listed_by_company_and_ordered_by_bytes(commerce, raw):
    a = commerce.companies.create("A")
    b = commerce.companies.create("B")
    with pytest.raises(RuntimeError) as e:
        commerce.companies.create_contact("Nobody")
    assert str(e.value) == ("Failed to create contact: Validation error: "
                            "a contact must be linked to at least one company")
    with pytest.raises(ValueError, match="^Invalid company_id UUID: "):
        commerce.companies.create_contact("X", company_ids=[a.id, "bad"])
    with pytest.raises(TypeError):
        commerce.companies.create_contact("X", company_ids=a.id)

    ann = commerce.companies.create_contact("ann", company_ids=[a.id.upper(), a.id, b.id])
    assert ann.company_ids == [a.id, a.id, b.id]
    assert (ann.portal_enabled, ann.is_active, ann.created_at == ann.updated_at) == (False, True, True)
    bob = commerce.companies.create_contact("Bob", last_name="B", title="CTO", company_ids=[a.id])
    zed = commerce.companies.create_contact("Zed", company_ids=[a.id, new_id()])
    assert [c.first_name for c in commerce.companies.list_contacts(a.id)] == ["Bob", "Zed", "ann"]
    assert [c.id for c in commerce.companies.list_contacts(b.id)] == [ann.id]
    assert commerce.companies.list_contacts(new_id()) == []
    got = commerce.companies.get_contact(bob.id)
    assert (got.last_name, got.title, got.email) == ("B", "CTO", None)
    assert commerce.companies.get_contact(new_id()) is None
    with pytest.raises(ValueError, match="^Invalid contact UUID: "):
        commerce.companies.get_contact("x")
    # Deleting a company leaves its contacts linked; inactive ones drop out of the list.
    commerce.companies.delete(b.id)
    assert [c.id for c in commerce.companies.list_contacts(b.id)] == [ann.id]
    raw.execute("UPDATE contacts SET is_active = 0 WHERE id = ?", (zed.id,))
    assert [c.first_name for c in commerce.companies.list_contacts(a.id)] == ["Bob", "ann"]
    assert commerce.companies.get_contact(zed.id).is_active is False
    raw.execute("UPDATE contacts SET company_ids = '[1]' WHERE id = ?", (zed.id,))
    with pytest.raises(RuntimeError) as e:
        commerce.companies.get_contact(zed.id)
    assert str(e.value).startswith("Failed to get contact: ")
    assert "Invalid JSON for contact.company_ids: '[1]...' - " in str(e.value)


@pytest.mark.parametrize("stored, reason", [
    # Counted in bytes: "Ü" is two bytes, so "ÜSD" is four.
    ("ÜSD", "currency code must be exactly 3 characters, got 4"),
    ("ÉU", "currency code must contain only ASCII letters"),
    ("US", "currency code must be exactly 3 characters, got 2"),
])
def test_stored_currency_is_read_by_bytes(commerce, raw, stored, reason):
    c = commerce.companies.create("Acme")
    raw.execute("UPDATE companies SET currency = ? WHERE id = ?", (stored, c.id))
    with pytest.raises(RuntimeError) as e:
        commerce.companies.get(c.id)
    assert str(e.value).startswith("Failed to get company: Database error: ")
    assert f"company.currency: '{stored}' - {reason}" in str(e.value)
    raw.execute("UPDATE companies SET currency = 'usd' WHERE id = ?", (c.id,))
    raw.execute("INSERT INTO company_price_overrides (company_id, product_id, price, currency) "
                "VALUES (?, ?, '1', ?)", (c.id, new_id(), stored))
    with pytest.raises(RuntimeError) as e:
        commerce.companies.list_price_overrides(c.id)
    assert f"price_override.currency: '{stored}' - {reason}" in str(e.value)
