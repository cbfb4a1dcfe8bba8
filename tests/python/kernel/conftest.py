"""Fixtures of the governed kernel tests: a Commerce on its own file database."""
import pytest

import kestrune_embedded as ke


@pytest.fixture
def db_path(tmp_path):
    return str(tmp_path / "kernel.db")


@pytest.fixture
def commerce(db_path):
    return ke.Commerce(db_path)
