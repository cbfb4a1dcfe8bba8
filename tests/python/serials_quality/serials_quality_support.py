"""Serials and quality on a database file, with a plain sqlite3 connection
beside it for seeding rows Python cannot write and for reading what the
engine stored."""
import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def serials(commerce):
    return commerce.serials


@pytest.fixture
def quality(commerce):
    return commerce.quality


def row(raw, table, row_id, *columns):
    return raw.execute("SELECT %s FROM %s WHERE id = ?" % (", ".join(columns), table), (row_id,)).fetchone()


def history(raw, serial_id):
    """(event, from, to, from_loc, to_loc, from_owner, to_owner, reference, performer, notes), oldest first."""
    return raw.execute(
        "SELECT event_type, from_status, to_status, from_location_id, to_location_id, from_owner_id, to_owner_id,"
        " reference_type, performed_by, notes FROM serial_history WHERE serial_id = ? ORDER BY created_at, rowid",
        (serial_id,)).fetchall()
