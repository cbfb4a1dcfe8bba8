"""A shop on a database file with a plain sqlite3 connection beside it, and
helpers that write warehouse and lot rows Python cannot make itself."""
import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

EMPTY_ADDRESS = {"street1": "", "street2": None, "city": "", "state": "", "postal_code": "",
                 "country": "", "phone": None}
EMPTY_ADDRESS_JSON = ('{"street1":"","street2":null,"city":"","state":"","postal_code":"",'
                      '"country":"","phone":null}')


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def row_parse_failure(fn, *args):
    """Calls fn, expecting a stored row that does not read; returns the text."""
    with pytest.raises(RuntimeError) as info:
        fn(*args)
    text = str(info.value)
    assert text.startswith("Database error: "), text
    return text


@pytest.fixture
def wh(commerce):
    return commerce.warehouse


@pytest.fixture
def lots(commerce):
    return commerce.lots


def seed_warehouse(raw, code, name=None, warehouse_type="distribution", address=EMPTY_ADDRESS_JSON,
                   is_active=1):
    cursor = raw.execute(
        "INSERT INTO warehouses (code, name, warehouse_type, address_json, is_active) VALUES (?, ?, ?, ?, ?)",
        (code, name if name is not None else code, warehouse_type, address, is_active))
    return str(cursor.lastrowid)


def seed_location(raw, warehouse_id, code, location_type="bulk"):
    cursor = raw.execute("INSERT INTO locations (warehouse_id, code, location_type) VALUES (?, ?, ?)",
                         (int(warehouse_id), code, location_type))
    return str(cursor.lastrowid)


def stored_lot(raw, lot_id, *columns):
    return raw.execute("SELECT %s FROM lots WHERE id = ?" % ", ".join(columns), (lot_id,)).fetchone()


def set_lot(raw, lot_id, **columns):
    assignments = ", ".join("%s = ?" % c for c in columns)
    raw.execute("UPDATE lots SET %s WHERE id = ?" % assignments, tuple(columns.values()) + (lot_id,))


def seed_lot(raw, lot_number, sku, created_at, remaining="1", status="active", expiration=None):
    lot_id = new_id()
    raw.execute(
        "INSERT INTO lots (id, lot_number, sku, status, quantity_produced, quantity_remaining, production_date,"
        " expiration_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (lot_id, lot_number, sku, status, remaining, remaining, created_at, expiration, created_at, created_at))
    return lot_id


def journal(raw, lot_id):
    return raw.execute(
        "SELECT transaction_type, quantity, reference_type, reference_id, from_location_id, to_location_id,"
        " reason, performed_by FROM lot_transactions WHERE lot_id = ? ORDER BY created_at, rowid",
        (lot_id,)).fetchall()
