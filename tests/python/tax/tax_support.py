import os
import sqlite3
import uuid

import pytest


@pytest.fixture
def db_path(tmp_path):
    return os.path.join(str(tmp_path), "shop.db")


@pytest.fixture
def commerce(db_path):
    import kestrune_embedded

    return kestrune_embedded.Commerce(db_path)


@pytest.fixture
def raw(db_path, commerce):
    """A plain sqlite3 connection on the same file, for setting up and checking rows."""
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    yield conn
    conn.close()


def new_id():
    return str(uuid.uuid4())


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
