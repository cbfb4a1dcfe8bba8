"""What an opening that upgrades a file leaves of its write-ahead log.

The scripts write through the log; once they are done the log is copied
into the file and truncated, so an upgrade leaves no log behind. A reader
of another process that still holds frames of the log neither blocks nor
fails the opening: the checkpoint copies what it can, leaves the rest, and
a later checkpoint (once the reader is gone) resets it. An opening with no
script due leaves the log as it found it."""
import gc
import os
import sqlite3
import subprocess
import sys
import threading

import kestrune_embedded as ke
from schema_files_support import applied, file_before_newest_script, SCRIPTS

# Reads argv[1] in one transaction, says "reading" once it holds its
# snapshot, and ends it when the file argv[2] appears (or after a minute).
READER = r"""
import os, sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN")
conn.execute("SELECT COUNT(*) FROM products").fetchone()
print("reading", flush=True)
for _ in range(600):
    if os.path.exists(sys.argv[2]):
        break
    time.sleep(0.1)
conn.execute("COMMIT")
conn.close()
"""


def _wal_bytes(path):
    wal = str(path) + "-wal"
    return os.path.getsize(wal) if os.path.exists(wal) else 0


def test_an_upgrade_leaves_no_log(tmp_path):
    path = tmp_path / "shop.db"
    file_before_newest_script(str(path))
    assert _wal_bytes(path) == 0  # sqlite3 checkpointed it as it closed
    shop = ke.Commerce(str(path))
    assert applied(str(path))[-1] == SCRIPTS[-1].stem
    assert _wal_bytes(path) == 0, "the upgrade left its log"
    made = shop.products.create("Beans")  # the file is written as usual afterwards
    assert shop.products.get(made.id).name == "Beans"


def test_a_reader_of_another_process_neither_blocks_nor_fails_the_upgrade(tmp_path):
    path = tmp_path / "shop.db"
    file_before_newest_script(str(path))
    done = tmp_path / "reader.done"
    reader = subprocess.Popen([sys.executable, "-c", READER, str(path), str(done)], stdout=subprocess.PIPE, text=True)
    try:
        assert reader.stdout.readline().strip() == "reading"
        opened = {}

        def open_it():
            try:
                opened["shop"] = ke.Commerce(str(path))
            except Exception as e:  # noqa: BLE001  (reported below)
                opened["error"] = e

        opener = threading.Thread(target=open_it)
        opener.start()
        # The reader ends only when told: an opening that waited for it
        # would still be waiting.
        opener.join(120)
        assert not opener.is_alive(), "the opening waited for the reader of another process"
        assert "error" not in opened, opened.get("error")
        assert applied(str(path))[-1] == SCRIPTS[-1].stem
        assert _wal_bytes(path) > 0  # the reader's snapshot keeps the frames after it
    finally:
        done.touch()
        reader.wait(120)
        reader.stdout.close()
    assert reader.returncode == 0
    shop = opened["shop"]
    made = shop.products.create("Beans")
    assert shop.products.get(made.id).name == "Beans"
    # With the reader gone, a checkpoint copies the rest.
    conn = sqlite3.connect(str(path), isolation_level=None)
    try:
        busy, frames, copied = conn.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchone()
    finally:
        conn.close()
    assert busy == 0 and _wal_bytes(path) == 0


def test_an_opening_with_no_script_due_leaves_the_log_as_it_is(tmp_path):
    path = tmp_path / "shop.db"
    ke.Commerce(str(path))
    keeper = sqlite3.connect(str(path), isolation_level=None)  # keeps the log from being reset at close
    try:
        keeper.execute("PRAGMA wal_autocheckpoint = 0")
        keeper.execute("INSERT INTO products (id, name, slug, description) VALUES ('p1', 'Tea', 'tea', '')")
        before = _wal_bytes(path)
        assert before > 0
        shop = ke.Commerce(str(path))
        assert _wal_bytes(path) == before
        # Its release, unlike its opening, writes the log into the file its
        # descriptors hold before it looks at any name, and empties it (the
        # keeper reads nothing now, so nothing is held back).
        del shop
        gc.collect()
        assert _wal_bytes(path) == 0
    finally:
        keeper.close()
