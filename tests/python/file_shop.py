"""Fixtures shared by the areas whose tests run on a shop in a database file:
the file's path, the `Commerce` on it, a plain sqlite3 connection beside it
for setting up and checking rows, and fresh ids."""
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
    """A plain sqlite3 connection on the same file, for setting up and checking rows."""
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    yield conn
    conn.close()


def new_id():
    return str(uuid.uuid4())
