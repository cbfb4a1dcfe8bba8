"""A shop on a database file for the subscription, credit and loyalty areas,
with a plain sqlite3 connection beside it for seeding what Python cannot write
(customers, products, plan lines, discounts, odd statuses, failing triggers)
and for reading what the engine stored."""
import calendar
import re

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

DAY = 86400
RFC3339_UTC = re.compile(
    r"^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{3}|\d{6}|\d{9}))?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
SOME_UUID = "759a6735-40c6-4027-8168-558971270d27"


def seconds_of(text):
    """Whole seconds since the epoch and the nanoseconds of an instant as the records show it."""
    m = RFC3339_UTC.match(text)
    assert m, text
    y, mo, d, h, mi, s, frac = m.groups()
    return calendar.timegm((int(y), int(mo), int(d), int(h), int(mi), int(s))), int((frac or "").ljust(9, "0"))


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


@pytest.fixture
def subs(commerce):
    return commerce.subscriptions


@pytest.fixture
def credit(commerce):
    return commerce.credit


@pytest.fixture
def loyalty(commerce):
    return commerce.loyalty


@pytest.fixture
def customer(raw):
    """Makes a new customer and returns its id."""

    def make():
        cid = new_id()
        raw.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'Ann', 'Lee')",
                    (cid, cid + "@example.com"))
        return cid

    return make


@pytest.fixture
def product(raw):
    """Makes a new product and returns its id."""

    def make():
        pid = new_id()
        raw.execute("INSERT INTO products (id, name, slug) VALUES (?, 'Beans', ?)", (pid, "beans-" + pid))
        return pid

    return make


@pytest.fixture
def plan(subs):
    """Makes a new active plan; keyword arguments go to create_plan."""

    def make(price=30.0, **kwargs):
        created = subs.create_plan("P-" + new_id(), kwargs.pop("name", "Plan"), price, **kwargs)
        return subs.activate_plan(created.id)

    return make


def seeded(subs, code):
    return next(p for p in subs.list_plans() if p.code == code)


def count(raw, table, where="1=1", *params):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]


def fail_inserts_into(raw, table):
    """Every later insert into `table` raises inside the statement."""
    raw.execute("CREATE TRIGGER fail_ins_%s BEFORE INSERT ON %s BEGIN SELECT RAISE(ABORT, 'refused by test'); END"
                % (table, table))


def fail_updates_of(raw, table):
    raw.execute("CREATE TRIGGER fail_upd_%s BEFORE UPDATE ON %s BEGIN SELECT RAISE(ABORT, 'refused by test'); END"
                % (table, table))
