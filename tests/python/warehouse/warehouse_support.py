"""Fixtures of the warehouse API tests: a shop in a database file, its
WarehouseApi, a plain sqlite3 connection beside it, and a way to seed
warehouse rows directly."""
import pytest
from file_shop import commerce, db_path, raw  # noqa: F401

EMPTY_ADDRESS = '{"street1":"","street2":null,"city":"","state":"","postal_code":"","country":"","phone":null}'


@pytest.fixture
def api(commerce):
    return commerce.warehouse


@pytest.fixture
def seed(raw):
    """Inserts a warehouse row with the given id, code and name (and the empty
    address, which the column default '{}' is not)."""

    def insert(id_, code, name="Site", is_active=1, address=EMPTY_ADDRESS):
        raw.execute(
            "INSERT INTO warehouses (id, code, name, address_json, is_active) VALUES (?, ?, ?, ?, ?)",
            (id_, code, name, address, is_active),
        )
        return str(id_)

    return insert
