import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def make_customer(raw):
    """Inserts a customer row (the foreign key of exemptions) and returns its id."""

    def insert():
        cid = new_id()
        raw.execute(
            "INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'A', 'B')",
            (cid, cid + "@example.com"),
        )
        return cid

    return insert
