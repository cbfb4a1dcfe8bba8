import os
import sqlite3
import uuid

import pytest
from db_template import migrated_copy


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(os.path.join(str(tmp_path), "shop.db"))


@pytest.fixture
def commerce(db_path):
    import kestrune_embedded

    return kestrune_embedded.Commerce(db_path)


@pytest.fixture
def raw(db_path, commerce):
    """A plain sqlite3 connection on the same file, for seeding and checking rows."""
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    yield conn
    conn.close()


@pytest.fixture
def order(raw):
    """Makes an order row with the given total; returns its id."""

    def make(total):
        order_id = str(uuid.uuid4())
        raw.execute("PRAGMA foreign_keys = OFF")
        raw.execute(
            "INSERT INTO orders (id, order_number, customer_id, total_amount) VALUES (?, ?, ?, ?)",
            (order_id, "ORD-" + order_id, str(uuid.uuid4()), total),
        )
        return order_id

    return make

