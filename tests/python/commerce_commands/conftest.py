# Fixtures live with the helpers so that test modules import them by a
# name of their own (every folder has a conftest).
from commands_support import commerce, db_path, raw  # noqa: F401
