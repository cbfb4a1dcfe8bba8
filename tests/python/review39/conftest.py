# Fixtures live with the helpers so that test modules import them by a
# name of their own (every folder has a conftest).
from r39_support import *  # noqa: F401,F403
