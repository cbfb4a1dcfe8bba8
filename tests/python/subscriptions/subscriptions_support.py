"""Subscriptions on a database file, with a plain sqlite3 connection beside it
for seeding what Python cannot write (customers, plan lines, discounts, odd
statuses, failing triggers) and for reading what the engine stored."""
import re

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

DAY_NS = 86400 * 10**9
RFC3339_UTC = re.compile(
    r"^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{3}|\d{6}|\d{9}))?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def instant_ns(text):
    """Nanoseconds since the epoch of an instant as the records show it."""
    import calendar

    m = RFC3339_UTC.match(text)
    assert m, text
    y, mo, d, h, mi, s, frac = m.groups()
    seconds = calendar.timegm((int(y), int(mo), int(d), int(h), int(mi), int(s)))
    return seconds * 10**9 + int((frac or "").ljust(9, "0"))


@pytest.fixture
def subs(commerce):
    return commerce.subscriptions


@pytest.fixture
def customer(raw):
    """A new customer's id."""

    def make():
        cid = new_id()
        raw.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'Ann', 'Lee')",
                    (cid, cid + "@example.com"))
        return cid

    return make


@pytest.fixture
def plan(subs):
    """A new active plan; keyword arguments go to create_plan."""

    def make(price=30.0, **kwargs):
        created = subs.create_plan("P-" + new_id(), kwargs.pop("name", "Plan"), price, **kwargs)
        return subs.activate_plan(created.id)

    return make


def seeded(subs, code):
    return next(p for p in subs.list_plans() if p.code == code)


def stored(raw, table, row_id, *columns):
    return raw.execute("SELECT %s FROM %s WHERE id = ?" % (", ".join(columns), table), (row_id,)).fetchone()


def counts(raw):
    """Rows in every subscription table, to show that a refused call wrote nothing."""
    tables = ("subscription_plans", "subscription_plan_items", "subscriptions", "subscription_items",
              "subscription_events", "billing_cycles")
    return {t: raw.execute("SELECT COUNT(*) FROM " + t).fetchone()[0] for t in tables}


def fail_inserts_into(raw, table):
    """Every later insert into `table` raises inside the statement."""
    raw.execute("CREATE TRIGGER fail_%s BEFORE INSERT ON %s BEGIN SELECT RAISE(ABORT, 'refused by test'); END"
                % (table, table))


def fail_updates_of(raw, table):
    raw.execute("CREATE TRIGGER fail_up_%s BEFORE UPDATE ON %s BEGIN SELECT RAISE(ABORT, 'refused by test'); END"
                % (table, table))
