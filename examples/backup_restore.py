"""Backing up a live shop and putting the backup back.

A writer thread keeps making customers through the shop while SQLite's
online backup copies the file (sqlite3.Connection.backup, in one step from
one snapshot), and goes on writing after it. Then the writer stops, every
object on the file is released and found closed (no descriptor of this
process open on the main file, its -wal or its -shm, and neither companion
left), the backup is renamed over the main file, and the restored shop is
counted: it holds every customer acknowledged before the backup began, and
what it holds is a run of the writer's customers from the first, in the
order they were acknowledged.

    python examples/backup_restore.py [folder]

The folder (default: a new temporary one) receives shop.db and
shop-backup.db.
"""
from __future__ import annotations

import gc
import os
import sys
import tempfile
import threading
import time

import kestrune_embedded as ke

import sqlite3  # after kestrune_embedded: see docs/threads_and_processes.md


def open_on(path: str) -> list[str]:
    """The files of the shop at `path` that this process has open."""
    names = {os.path.realpath(path) + suffix for suffix in ("", "-wal", "-shm")}
    found: list[str] = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink("/proc/self/fd/" + fd)
        except OSError:  # the folder's own descriptor, closed once listed
            continue
        if target in names:
            found.append(os.path.basename(target))
    return sorted(set(found))


def email(n: int) -> str:
    return f"buyer{n}@example.com"


def back_up(path: str, backup: str) -> None:
    """SQLite's online backup of the live file, in one step."""
    source = sqlite3.connect(path)
    target = sqlite3.connect(backup)
    try:
        source.backup(target)
    finally:
        target.close()
        source.close()


def main(folder: str) -> None:
    path = os.path.join(folder, "shop.db")
    backup = os.path.join(folder, "shop-backup.db")
    shop = ke.Commerce(path)
    acknowledged: list[int] = []  # appended only once the engine acknowledged the write
    stop = threading.Event()

    def write(customers: ke.Customers) -> None:
        n = 0
        while not stop.is_set():
            customers.create(email(n), "Buyer", str(n))
            acknowledged.append(n)
            n += 1

    writer = threading.Thread(target=write, args=(shop.customers,))
    writer.start()
    while len(acknowledged) < 300:
        time.sleep(0.005)
    before = len(acknowledged)
    back_up(path, backup)
    after = len(acknowledged)
    while len(acknowledged) < after + 300:  # writes the restore will drop
        time.sleep(0.005)
    stop.set()
    writer.join()
    written = len(acknowledged)

    # Released: the shop and the API object the writer held (its thread has
    # ended, and with it the last reference).
    del shop, writer
    gc.collect()
    assert open_on(path) == [], open_on(path)
    assert not os.path.exists(path + "-wal") and not os.path.exists(path + "-shm")
    os.replace(backup, path)

    restored = ke.Commerce(path)
    kept = restored.customers.count()
    missing = [n for n in range(kept) if restored.customers.get_by_email(email(n)) is None]
    assert kept >= before, (kept, before)
    assert missing == [], missing
    assert restored.customers.get_by_email(email(kept)) is None
    with sqlite3.connect(path) as check:
        integrity = check.execute("PRAGMA integrity_check").fetchone()[0]
    check.close()
    assert integrity == "ok", integrity
    print(f"acknowledged: {before} before the backup, {after - before} while it ran, {written} in all")
    print(f"restored: {kept} customers, buyer0 to buyer{kept - 1}, integrity {integrity}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp())
