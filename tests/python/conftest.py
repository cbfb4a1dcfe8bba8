import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: long-running test (memory and reference-count checks)")


@pytest.fixture
def commerce(tmp_path):
    """An empty shop on a database file of its own."""
    import kestrune_embedded
    from db_template import migrated_copy

    return kestrune_embedded.Commerce(migrated_copy(tmp_path / "shop.db"))
