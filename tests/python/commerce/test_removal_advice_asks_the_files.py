"""The advice to remove a shop's "-wal" and "-shm" (losing the writes they
hold) is given only where no process holds them, and that is asked of the
kernel about the files themselves, not read off its list of every lock: a
process that has the moved shop open beside several hundred other locks of
its own (listed before the shop's, where a first page of the list ends
long before it) is seen, and the opening says the files are in use. Once
that process lets go, the advice is given."""
import gc
import os
import subprocess
import sys

import kestrune_embedded

# Locks the holder takes after the shop's, on a file of its own: each one a
# line of the kernel's list, and a page of it holds about seventy.
OTHER_LOCKS = 400

HOLDER = r"""
import fcntl, os, sqlite3, sys
path, others, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
# One processor: the kernel lists a processor's locks newest first, so the
# locks taken below are listed before the shop's.
os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
con = sqlite3.connect(path)
con.execute("select count(*) from customers").fetchone()  # its lock on the -shm
fd = os.open(others, os.O_RDWR | os.O_CREAT, 0o600)
for i in range(count):
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 2 * i)  # apart: one line each
print("holding", flush=True)
sys.stdin.read()
con.close()
"""


def in_use(path):
    return ("Failed to initialize commerce: Database error: the database file %s is missing but %s-wal and %s-shm "
            "are there and in use by a process that may still have the moved file open: put the main file back "
            "beside them, or release the shop in every process that has it open and open %s again" % ((path,) * 4))


def test_a_process_holding_the_moved_shop_beside_hundreds_of_locks_gets_no_removal_advice(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("kept@example.com", "K", "Buyer")
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, path, str(tmp_path / "others"), str(OTHER_LOCKS)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "holding", holder.stderr.read()
        del shop
        gc.collect()
        os.rename(path, str(tmp_path / "moved.db"))
        assert os.path.exists(path + "-wal") and os.path.exists(path + "-shm")
        try:
            kestrune_embedded.Commerce(path)
        except RuntimeError as e:
            text = str(e)
        else:
            raise AssertionError("opened beside another process's companions")
        assert text == in_use(path), text
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    # Let go: nobody holds them now, and the advice is given.
    try:
        kestrune_embedded.Commerce(path)
    except RuntimeError as e:
        assert "remove %s-wal and %s-shm (losing the writes they hold)" % (path, path) in str(e), str(e)
    else:
        raise AssertionError("opened beside companions whose main file is missing")
