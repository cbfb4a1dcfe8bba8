import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(__file__)))
from file_shop import commerce, db_path, raw  # noqa: E402,F401
