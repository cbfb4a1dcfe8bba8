"""SQLite's allocation statistics in the host's process. While they are on,
every SQLite allocation of every connection in the process takes one
process-wide mutex, so the host's searching threads make its writing threads
queue on it. They can only be switched off before SQLite starts, and Python's
sqlite3 starts it when it is imported: importing the engine switches them off
first, whatever the host opens afterwards."""
import pytest

from checkout_flow_support import run_python

# Runs `steps` in a fresh interpreter, then prints the bytes SQLite counts as
# allocated: 0 while its statistics are off, the connections' memory while on.
# The library asked is the one loaded in the process, which the engine uses.
CHILD = """
import ctypes, sys
{steps}
shop.customers.create("ann@example.com", "Ann", "Lee")
library = next(line.split()[-1] for line in open("/proc/self/maps") if "libsqlite3" in line)
sqlite = ctypes.CDLL(library)
sqlite.sqlite3_memory_used.restype = ctypes.c_int64
print(sqlite.sqlite3_memory_used())
"""

ENGINE_THEN_SQLITE3 = [
    """
import kestrune_embedded
import sqlite3
plain = sqlite3.connect(sys.argv[1])
plain.execute("SELECT 1").fetchall()
shop = kestrune_embedded.Commerce(sys.argv[1])
""",
    """
import kestrune_embedded
import sqlite3
shop = kestrune_embedded.Commerce(sys.argv[1])
""",
]

SQLITE3_FIRST = """
import sqlite3
sqlite3.connect(":memory:").execute("SELECT 1").fetchall()
import kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
"""


@pytest.mark.parametrize("steps", ENGINE_THEN_SQLITE3, ids=["sqlite3 connection first", "sqlite3 imported"])
def test_importing_the_engine_switches_statistics_off_before_sqlite3_starts_sqlite(tmp_path, steps):
    assert int(run_python(CHILD.format(steps=steps), str(tmp_path / "shop.db"))) == 0
    # Where sqlite3 started SQLite before the engine was imported, they stay
    # on (SQLite takes the setting only before it starts) and are counted.
    assert int(run_python(CHILD.format(steps=SQLITE3_FIRST), str(tmp_path / "other.db"))) > 100_000
