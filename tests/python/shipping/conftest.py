# Fixtures live with the helpers so that test modules import them by a
# name of their own (every folder has a conftest).
from shipping_support import *  # noqa: F401,F403
from file_shop import commerce, db_path, new_id, raw  # noqa: F401
