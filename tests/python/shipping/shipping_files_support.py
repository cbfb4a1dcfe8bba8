"""A shop on a database file, a plain sqlite3 connection beside it for
arranging and checking rows, and the small checks shared by the shipping
reviews."""
import datetime
import json
import os
import re
import shutil
import uuid

import pytest
from file_shop import commerce, new_id, raw  # noqa: F401

import kestrune_embedded as ke

UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
INSTANT = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


@pytest.fixture(scope="session")
def migrated_file(tmp_path_factory):
    """One migrated database file per worker; each test works on a copy."""
    path = str(tmp_path_factory.mktemp("template") / "shop.db")
    shop = ke.Commerce(path)
    shop.shipments.count()
    del shop
    return path


@pytest.fixture
def db_path(tmp_path, migrated_file):
    path = str(tmp_path / "shop.db")
    shutil.copyfile(migrated_file, path)
    if os.path.exists(migrated_file + "-wal"):
        shutil.copyfile(migrated_file + "-wal", path + "-wal")
    return path


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def notes_of(err):
    return list(getattr(err, "__notes__", []))


def now_text():
    return datetime.datetime.now(datetime.timezone.utc).isoformat()


def insert_zone(raw, countries=(), regions=(), postal_codes=(), priority=0, active=1, created_at=None, name="z"):
    """One zone row written beside the engine (bulk set-ups); returns its id."""
    zid = str(uuid.uuid4())
    at = created_at or now_text()
    raw.execute(
        "INSERT INTO shipping_zones (id, name, countries, regions, postal_codes, priority, is_active, created_at,"
        " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (zid, name, json.dumps(list(countries)), json.dumps(list(regions)), json.dumps(list(postal_codes)),
         priority, active, at, at))
    return zid


def item_input(sku, qty, product_id=None):
    return ke.InboundShipmentItemInput(product_id or str(uuid.uuid4()), sku, qty)
