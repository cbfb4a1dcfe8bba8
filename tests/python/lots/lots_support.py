"""Lots on a database file, with a plain sqlite3 connection beside it for
seeding what Python cannot write (reservations, odd stored texts) and for
reading what the engine stored."""
import datetime

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def lots(commerce):
    return commerce.lots


@pytest.fixture
def make(lots):
    """A new lot; the number defaults to a fresh one."""

    def build(quantity=10.0, sku="SKU-1", lot_number=None, expiration_date=None):
        return lots.create_lot(sku, lot_number or "L-" + new_id(), quantity, expiration_date)

    return build


def stored(raw, lot_id, *columns):
    return raw.execute("SELECT %s FROM lots WHERE id = ?" % ", ".join(columns), (lot_id,)).fetchone()


def journal(raw, lot_id):
    """(type, quantity, reference_type, reference_id, reason) of each journal row, oldest first."""
    return raw.execute(
        "SELECT transaction_type, quantity, reference_type, reference_id, reason FROM lot_transactions"
        " WHERE lot_id = ? ORDER BY created_at", (lot_id,)).fetchall()


def in_days(days):
    """RFC 3339 text of now plus `days`, in UTC."""
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days)
    return at.isoformat()
