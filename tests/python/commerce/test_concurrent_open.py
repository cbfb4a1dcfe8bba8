"""Several processes opening one database file at the same moment all open:
each schema script is applied once, by whichever opener takes the write lock
first, and the others find it recorded, both on a new file and on a file
whose newest script is still due (the first start after an upgrade). Openers
with scripts due wait for another process's write lock longer than the
30-second busy time of ordinary calls: an upgrade of a large file holds it
that long."""
import os
import sqlite3
import subprocess
import sys
import time

import pytest
from schema_files_support import SCRIPTS, applied, file_before_newest_script, schema, script_rows

OPENERS = 4
ROUNDS = 3

# Each child waits for the start file, then opens the shop and counts its
# customers (a read through the opened schema).
OPENER = """
import os, sys, time
go = sys.argv[2]
while not os.path.exists(go):
    time.sleep(0.001)
try:
    import kestrune_embedded
    shop = kestrune_embedded.Commerce(sys.argv[1])
    print("opened", shop.customers.count())
except Exception as e:
    print("failed", e)
"""


def race_open(path, tmp_path, name, openers=OPENERS, while_racing=None):
    go = tmp_path / (name + ".go")
    children = [subprocess.Popen([sys.executable, "-c", OPENER, str(path), str(go)], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True) for _ in range(openers)]
    time.sleep(0.5)  # every child imported and waiting
    go.touch()
    if while_racing:
        while_racing()
    return [c.communicate(timeout=120)[0].strip() for c in children]


@pytest.mark.parametrize("start", ["new file", "newest script due"])
def test_every_racing_opener_opens_and_each_script_is_recorded_once(tmp_path, start):
    single = tmp_path / "single.db"
    if start == "newest script due":
        file_before_newest_script(single)
    assert race_open(single, tmp_path, "single", openers=1) == ["opened 0"]
    expected = schema(single)
    assert expected[0] == script_rows()
    for round_no in range(ROUNDS):
        path = tmp_path / ("shop%d.db" % round_no)
        if start == "newest script due":
            file_before_newest_script(path)
            assert SCRIPTS[-1].stem not in applied(path)
        outcomes = race_open(path, tmp_path, "round%d" % round_no)
        assert outcomes == ["opened 0"] * OPENERS, (round_no, outcomes)
        assert schema(path) == expected, round_no


# Past the 30-second busy time of ordinary calls, as another process's
# upgrade of a file of a million orders holds the write lock.
HOLD_PAST_BUSY_SECONDS = 36


@pytest.mark.slow
def test_openers_with_a_script_due_wait_out_a_write_lock_held_past_the_busy_time(tmp_path):
    path = tmp_path / "shop.db"
    file_before_newest_script(path)
    holder = sqlite3.connect(path, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    holder.execute("UPDATE products SET description = 'held' WHERE id = 'p0'")
    still_due = []

    def hold_then_release():
        time.sleep(HOLD_PAST_BUSY_SECONDS)
        still_due.append(SCRIPTS[-1].stem not in applied(path))  # the openers were waiting
        holder.execute("COMMIT")

    try:
        outcomes = race_open(path, tmp_path, "held", openers=2, while_racing=hold_then_release)
    finally:
        holder.close()
    assert still_due == [True]
    assert outcomes == ["opened 0"] * 2
    assert applied(path) == [s.stem for s in SCRIPTS]
