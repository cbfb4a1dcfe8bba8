"""Helpers of the shipping tests: rows written beside the engine for the
cases that need stored values no method writes."""
import datetime
import json
import uuid

from file_shop import commerce, db_path, new_id, raw  # noqa: F401


def now_text():
    return datetime.datetime.now(datetime.timezone.utc).isoformat()


def insert_zone(raw, countries=(), regions=(), postal_codes=(), priority=0, active=1, created_at=None, name="z"):
    """One zone row written directly (for bulk set-ups); returns its id."""
    zid = str(uuid.uuid4())
    at = created_at or now_text()
    raw.execute(
        "INSERT INTO shipping_zones (id, name, countries, regions, postal_codes, priority, is_active, created_at,"
        " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (zid, name, json.dumps(list(countries)), json.dumps(list(regions)), json.dumps(list(postal_codes)),
         priority, active, at, at))
    return zid
