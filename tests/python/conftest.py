import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: long-running test (memory and reference-count checks)")


@pytest.fixture
def commerce():
    import kestrune_embedded

    return kestrune_embedded.Commerce(":memory:")
