"""Fixtures of the governed kernel tests: a Commerce on its own file database."""
import pytest

import kestrune_embedded as ke
from db_template import migrated_copy


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(tmp_path / "kernel.db")


@pytest.fixture
def commerce(db_path):
    return ke.Commerce(db_path)
