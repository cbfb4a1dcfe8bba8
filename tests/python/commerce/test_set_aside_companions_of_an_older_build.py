"""A shop carried over with an older build's set-aside companions beside it
(`<path>.replaced-<inode>-wal` and `-shm`, the log and index of the file a
backup was put in place of): this build opens the shop as it is and leaves
them alone, and the docs' upgrade note, followed, takes the writes the log
holds into the replaced file; without the log that file lacks them."""
import os
import shutil
import sqlite3
import subprocess
import sys
import uuid
from pathlib import Path

import kestrune_embedded as ke

DOC = Path(__file__).resolve().parents[3] / "docs" / "threads_and_processes.md"

# Writes that stay in the log: a connection that never checkpoints, and a
# process that ends without closing it (as a process killed does).
LATE_WRITES = r"""
import os, sqlite3, sys, uuid
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("PRAGMA wal_autocheckpoint = 0")
for email in sys.argv[2:]:
    con.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'L', 'Late')",
                (str(uuid.uuid4()), email))
os._exit(0)
"""


def emails(path):
    shop = ke.Commerce(str(path))
    try:
        return {c.email for c in shop.customers.list()}
    finally:
        del shop


def test_the_upgrade_note_puts_an_older_builds_set_aside_log_back_beside_its_file(tmp_path):
    text = " ".join(DOC.read_text(encoding="utf-8").split())
    for statement in ("`<path>.replaced-<inode>-wal` and `<path>.replaced-<inode>-shm`",
                      "`find <mount> -xdev -inum <inode>`",
                      "`mv <path>.replaced-<inode>-wal <file>-wal` and `mv <path>.replaced-<inode>-shm <file>-shm`",
                      "Deleting a log that is not empty loses those writes"):
        assert statement in text, statement
    folder = tmp_path / "shop"
    folder.mkdir(mode=0o700)
    path = folder / "shop.db"
    shop = ke.Commerce(str(path))
    shop.customers.create("before@example.com", "B", "Before")
    del shop
    backup = tmp_path / "backup.db"
    shutil.copyfile(path, backup)
    late = ["late%d@example.com" % i for i in range(3)]
    subprocess.run([sys.executable, "-c", LATE_WRITES, str(path), *late], check=True, timeout=60)
    assert os.path.getsize(str(path) + "-wal") > 0

    # What an older build left when the backup was put in place under a
    # live Commerce: the replaced file kept under another name, its log and
    # index set aside beside the path, the backup at the path.
    inode = os.stat(path).st_ino
    kept = folder / "kept.db"
    os.rename(path, kept)
    set_aside = {suffix: folder / ("shop.db.replaced-%d-%s" % (inode, suffix)) for suffix in ("wal", "shm")}
    for suffix, name in set_aside.items():
        os.rename("%s-%s" % (path, suffix), name)
    os.rename(backup, path)
    looked = {name: (os.stat(name).st_size, os.stat(name).st_mode) for name in set_aside.values()}

    # This build opens the backup as it was taken and leaves them alone.
    assert emails(path) == {"before@example.com"}
    assert {name: (os.stat(name).st_size, os.stat(name).st_mode) for name in set_aside.values()} == looked

    # The replaced file alone lacks the log's writes.
    alone = tmp_path / "alone"
    alone.mkdir(mode=0o700)
    shutil.copyfile(kept, alone / "kept.db")
    assert emails(alone / "kept.db") == {"before@example.com"}

    # The note's steps: the file found by its inode, the two moved beside it
    # under its name, and the file opened.
    (found,) = [entry.path for entry in os.scandir(folder) if entry.inode() == inode]
    for suffix, name in set_aside.items():
        os.rename(name, "%s-%s" % (found, suffix))
    assert emails(found) == {"before@example.com", *late}
