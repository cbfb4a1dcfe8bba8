"""Fixtures of the catalog tests: every test runs on a database file of its own,
with a plain sqlite3 handle on the same file for planting rows and checking
what was stored."""

import contextlib
import re
import sqlite3

import pytest

import kestrune_embedded
from db_template import migrated_copy

RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")
NIL_UUID = "00000000-0000-0000-0000-000000000000"


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(tmp_path / "catalog.db")


@pytest.fixture
def commerce(db_path):
    return kestrune_embedded.Commerce(db_path)


@pytest.fixture
def sql(db_path, commerce):
    """Runs one statement on the database file and returns all its rows."""

    def run(statement, params=()):
        with contextlib.closing(sqlite3.connect(db_path, timeout=30)) as conn:
            rows = conn.execute(statement, params).fetchall()
            conn.commit()
            return rows

    return run
