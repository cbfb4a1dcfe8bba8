# Fixtures live with the helpers so that test modules import them by a
# name of their own (every folder has a conftest).
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))

from r34_support import *  # noqa: F401,F403,E402
