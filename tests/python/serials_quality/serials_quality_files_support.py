"""A shop on a database file for serial numbers and quality control, with a
plain sqlite3 connection beside it for seeding rows Python cannot write (odd
statuses, item results, fixed instants) and for reading what was stored."""
import re
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

RFC3339_UTC = re.compile(
    r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.(?:\d{3}|\d{6}|\d{9}))?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$")
SOME_UUID = "759a6735-40c6-4027-8168-558971270d27"


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def one(raw, sql, *params):
    return raw.execute(sql, params).fetchone()


def count(raw, table):
    return raw.execute("SELECT COUNT(*) FROM " + table).fetchone()[0]


@pytest.fixture
def serials(commerce):
    return commerce.serials


@pytest.fixture
def quality(commerce):
    return commerce.quality


def seed_serial(raw, serial, status="available", created_at="2024-05-01T10:00:00+00:00",
                location=None, owner=None, owner_type=None, sku="SKU-1"):
    sid = new_id()
    raw.execute(
        "INSERT INTO serial_numbers (id, serial, sku, status, current_location_id, current_owner_id,"
        " current_owner_type, attributes, created_at, updated_at) VALUES (?,?,?,?,?,?,?,'{}',?,?)",
        (sid, serial, sku, status, location, owner, owner_type, created_at, created_at))
    return sid


def seed_inspection(raw, results=(), inspection_type="incoming", status="pending",
                    created_at="2024-05-01T10:00:00+00:00", reference_type="receipt",
                    reference_id=SOME_UUID, number=None):
    iid = new_id()
    raw.execute(
        "INSERT INTO inspections (id, inspection_number, inspection_type, reference_type, reference_id,"
        " status, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?)",
        (iid, number or "INS-" + uuid.uuid4().hex, inspection_type, reference_type, reference_id,
         status, created_at, created_at))
    for result in results:
        raw.execute(
            "INSERT INTO inspection_items (id, inspection_id, sku, quantity_inspected, quantity_passed,"
            " quantity_failed, defect_codes, result, created_at) VALUES (?,?,'SKU-1','10','0','0','[]',?,?)",
            (new_id(), iid, result, created_at))
    return iid


def seed_ncr(raw, source="inspection", severity="minor", status="open", quantity="1",
             created_at="2024-05-01T10:00:00+00:00"):
    nid = new_id()
    raw.execute(
        "INSERT INTO non_conformances (id, ncr_number, source, severity, status, sku, quantity_affected,"
        " description, created_at, updated_at) VALUES (?,?,?,?,?,'SKU-1',?,'seeded',?,?)",
        (nid, "NCR-" + uuid.uuid4().hex, source, severity, status, quantity, created_at, created_at))
    return nid
