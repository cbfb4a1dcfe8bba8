import re
import uuid

import pytest

from customers_support import new_id
from text_signatures import METHODS

RFC3339 = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def test_create_returns_an_active_customer(commerce):
    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    assert c.status == "active"
    assert c.accepts_marketing is False
    assert c.phone is None
    assert c.created_at == c.updated_at
    assert RFC3339.match(c.created_at)
    assert str(uuid.UUID(c.id)) == c.id
    assert repr(c) == f"Customer(id='{c.id}', email='ann@example.com', name='Ann Lee')"
    assert c.full_name == "Ann Lee"
    stored = commerce.customers.get(c.id)
    assert (stored.email, stored.first_name, stored.created_at) == (c.email, c.first_name, c.created_at)


def test_full_name_and_repr_keep_blanks(commerce):
    c = commerce.customers.create("ann@example.com", "Ann ", "Lee", phone="+1 555 123 4567",
                                  accepts_marketing=True)
    assert c.full_name == "Ann  Lee"
    assert repr(c).endswith("name='Ann  Lee')")
    assert c.accepts_marketing is True
    assert c.phone == "+1 555 123 4567"


@pytest.mark.parametrize(
    "args, message",
    [
        (("", "Ann", "Lee"), "Invalid input: email - cannot be empty"),
        (("not an email", "Ann", "Lee"), "Invalid input: email - must be a valid email address"),
        (("a@example.com", "   ", "Lee"), "Invalid input: first_name - cannot be empty"),
        (("a@example.com", "Ann", ""), "Invalid input: last_name - cannot be empty"),
        (("a@example.com", "Ann", "Lee", " "), "Invalid input: phone - cannot be empty if provided"),
        (("a@example.com", "x" * 101, "Lee"),
         "Invalid input: customer.first_name - cannot exceed 100 characters"),
        (("a@example.com", "Ann", "Lee", "123456"),
         "Validation error: Phone number must have at least 7 digits"),
        (("a@example.com", "Ann", "Lee", "12a4567"),
         "Validation error: Phone number contains invalid characters"),
    ],
)
def test_create_refuses_bad_input_with_exact_texts(commerce, args, message):
    with pytest.raises(RuntimeError) as e:
        commerce.customers.create(*args)
    assert str(e.value) == "Failed to create customer: " + message
    assert commerce.customers.count() == 0


def test_create_accepts_a_hundred_character_name(commerce):
    assert commerce.customers.create("a@example.com", "x" * 100, "Lee").first_name == "x" * 100


def test_duplicate_email_is_refused_even_after_soft_delete(commerce, raw):
    first = commerce.customers.create("ann@example.com", "Ann", "Lee")
    with pytest.raises(RuntimeError, match="^Failed to create customer: Email already exists: ann@example.com$"):
        commerce.customers.create("ann@example.com", "Other", "Name")
    # Letter case and surrounding blanks make another address.
    commerce.customers.create("Ann@example.com", "Ann", "Lee")
    commerce.customers.create(" ann@example.com ", "Ann", "Lee")
    raw.execute("UPDATE customers SET status = 'deleted' WHERE id = ?", (first.id,))
    with pytest.raises(RuntimeError, match="Email already exists"):
        commerce.customers.create("ann@example.com", "Ann", "Lee")


def test_argument_types_are_checked_before_anything_else(commerce):
    with pytest.raises(TypeError):
        commerce.customers.create("a@example.com", "Ann")
    with pytest.raises(TypeError):
        commerce.customers.create("a@example.com", "Ann", "Lee", accepts_marketing=1)
    with pytest.raises(TypeError):
        commerce.customers.create(1, "Ann", "Lee")
    with pytest.raises(TypeError):
        commerce.customers.get(uuid.uuid4())
    assert commerce.customers.count() == 0


def test_get_accepts_every_uuid_form(commerce):
    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    u = uuid.UUID(c.id)
    for form in (c.id, c.id.upper(), u.hex, "{" + c.id + "}", "urn:uuid:" + c.id):
        assert commerce.customers.get(form).id == c.id
    assert commerce.customers.get(new_id()) is None
    for bad in ("nope", c.id + "0", "", " " + c.id):
        with pytest.raises(ValueError) as e:
            commerce.customers.get(bad)
        assert str(e.value) == "Invalid UUID"


def test_get_by_email_is_exact(commerce):
    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    assert commerce.customers.get_by_email("ann@example.com").id == c.id
    assert commerce.customers.get_by_email("ANN@example.com") is None
    assert commerce.customers.get_by_email(" ann@example.com") is None


def test_list_is_newest_first_hides_deleted_and_stops_at_500(commerce, raw):
    ids = [commerce.customers.create(f"c{i}@example.com", "C", str(i)).id for i in range(3)]
    listed = [c.id for c in commerce.customers.list()]
    assert listed == list(reversed(ids))
    raw.execute("UPDATE customers SET status = 'deleted' WHERE id = ?", (ids[1],))
    assert [c.id for c in commerce.customers.list()] == [ids[2], ids[0]]
    assert commerce.customers.count() == 2

    rows = [(new_id(), f"bulk{i}@example.com", "2020-01-01T00:00:00+00:00") for i in range(600)]
    raw.executemany("INSERT INTO customers (id, email, first_name, last_name, created_at, updated_at) "
                    "VALUES (?, ?, 'B', 'K', ?, ?)", [(a, b, t, t) for a, b, t in rows])
    listed = commerce.customers.list()
    assert len(listed) == 500
    assert all(c.status != "deleted" for c in listed)
    assert listed[0].id == ids[2]
    # The full count, not only a page.
    assert commerce.customers.count() == 602


def test_status_column_is_read_case_insensitively_and_a_bad_one_fails(commerce, raw):
    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    raw.execute("UPDATE customers SET status = 'SUSPENDED'")
    assert commerce.customers.get(c.id).status == "suspended"
    raw.execute("UPDATE customers SET status = ' active'")
    with pytest.raises(RuntimeError) as e:
        commerce.customers.get(c.id)
    assert str(e.value).startswith("Failed to get customer: Database error: ")
    assert ("Invalid kestrune_core::models::customer::CustomerStatus for customer.status: "
            "' active' - Matching variant not found") in str(e.value)


def test_sqlite_default_timestamps_come_back_in_rfc3339(commerce, raw):
    raw.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, 'x@example.com', 'X', 'Y')",
                (new_id(),))
    c = commerce.customers.get_by_email("x@example.com")
    assert RFC3339.match(c.created_at)
    assert c.created_at.endswith("+00:00")


def test_customer_objects_are_read_only_and_not_constructible(commerce):
    import kestrune_embedded as k

    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    with pytest.raises(AttributeError):
        c.email = "b@example.com"
    with pytest.raises(TypeError):
        k.Customer()
    assert k.Customer.__doc__ == "Customer data returned from operations."
    assert k.Customers.__doc__ == "Customer management operations."
    assert k.Customers.get.__text_signature__ == METHODS["Customers"]["get"]


@pytest.mark.parametrize("stored, shown", [
    ("2024-01-02T03:04:05+00:00", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02T03:04:05.250+00:00", "2024-01-02T03:04:05.250+00:00"),
    ("2024-01-02T03:04:05.000+00:00", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02T03:04:05.250000+00:00", "2024-01-02T03:04:05.250+00:00"),
    ("2024-01-02T03:04:05.123456000+00:00", "2024-01-02T03:04:05.123456+00:00"),
    ("2024-01-02T03:04:05.000000001+00:00", "2024-01-02T03:04:05.000000001+00:00"),
    ("0000-03-01T00:00:00+00:00", "0000-03-01T00:00:00+00:00"),
    ("2016-12-31T23:59:60.5+00:00", "2016-12-31T23:59:60.500+00:00"),
    ("2024-01-02 03:04:05", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02T05:04:05+02:00", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02T03:04:05.5Z", "2024-01-02T03:04:05.500+00:00"),
])
def test_stored_instants_read_back_in_the_canonical_form(commerce, raw, stored, shown):
    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    raw.execute("UPDATE customers SET created_at = ?, updated_at = ? WHERE id = ?", (stored, stored, c.id))
    for read in (commerce.customers.get(c.id), commerce.customers.get_by_email("ann@example.com"),
                 commerce.customers.list()[0]):
        assert (read.created_at, read.updated_at) == (shown, shown)


def test_a_stored_instant_in_no_known_form_fails_the_read(commerce, raw):
    c = commerce.customers.create("ann@example.com", "Ann", "Lee")
    raw.execute("UPDATE customers SET created_at = '2024-01-02T24:00:00+00:00' WHERE id = ?", (c.id,))
    with pytest.raises(RuntimeError) as caught:
        commerce.customers.get(c.id)
    assert str(caught.value) == (
        "Failed to get customer: Database error: Conversion error from type Text at index: 0, "
        "Invalid datetime for customer.created_at: '2024-01-02T24:00:00+00:00' - "
        "expected RFC3339 or SQLite datetime")
