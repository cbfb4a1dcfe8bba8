import os
import sqlite3

import pytest
from db_template import migrated_copy


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(os.path.join(str(tmp_path), "stock.db"))


@pytest.fixture
def commerce(db_path):
    import kestrune_embedded

    return kestrune_embedded.Commerce(db_path)


@pytest.fixture
def inventory(commerce):
    return commerce.inventory


@pytest.fixture
def raw(db_path, commerce):
    """A plain sqlite3 connection on the same file, for setting up and checking rows."""
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    yield conn
    conn.close()
