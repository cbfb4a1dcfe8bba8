import sqlite3

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(tmp_path / "pricing.db")


@pytest.fixture
def com(db_path):
    return ke.Commerce(db_path)


@pytest.fixture
def raw(db_path, com):
    """A plain sqlite3 connection on the same file, for rows the Python API cannot write."""
    conn = sqlite3.connect(db_path, isolation_level=None)
    conn.execute("PRAGMA busy_timeout = 30000")
    yield conn
    conn.close()
