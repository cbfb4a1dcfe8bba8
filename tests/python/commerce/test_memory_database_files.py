"""The temporary files behind Commerce(":memory:") when their process ends
without releasing them (os._exit, as forked workers and test runners end):
the next in-memory opening in the same folder removes them, and leaves alone
the files of a process that still runs and every file that is not exactly
one of the engine's own."""
import os
import subprocess
import sys

import kestrune_embedded

# Opens an in-memory shop, writes to it, says its files, then either ends
# at once without releasing anything ("exit") or waits for a line on stdin,
# reads what it wrote and ends normally ("wait").
MEMORY_USER = r"""
import os, sys, kestrune_embedded
shop = kestrune_embedded.Commerce(":memory:")
shop.customers.create("kept@example.com", "Kept", "Buyer")
print(" ".join(sorted(n for n in os.listdir(os.environ["TMPDIR"]) if n.startswith("kestrune_memdb_%d_" % os.getpid()))), flush=True)
if sys.argv[1] == "exit":
    os._exit(0)
sys.stdin.readline()
print(shop.customers.count(), flush=True)
"""


def memory_user(tmp_path, how):
    env = dict(os.environ, TMPDIR=str(tmp_path))
    process = subprocess.Popen([sys.executable, "-c", MEMORY_USER, how], env=env, text=True,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    names = process.stdout.readline().split()
    return process, names


def companions(pid):
    base = "kestrune_memdb_%d_0.db" % pid
    return [base, base + "-shm", base + "-wal"]


def test_the_files_of_a_dead_process_go_with_the_next_memory_opening_and_others_stay(tmp_path, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    live, live_names = memory_user(tmp_path, "wait")
    try:
        assert live_names == companions(live.pid)
        dead, dead_names = memory_user(tmp_path, "exit")
        assert dead.wait(60) == 0
        dead.stdout.close()
        assert dead_names == companions(dead.pid)
        assert all((tmp_path / n).is_file() for n in dead_names)

        # Names of the dead process that are not exactly the engine's own, a
        # link with one of its names (to a file outside the pattern) and a
        # folder with another.
        near_misses = ["kestrune_memdb_%d_0.db-journal" % dead.pid, "kestrune_memdb_%d_0.dbx" % dead.pid,
                       "kestrune_memdb_0%d_0.db" % dead.pid, "kestrune_memdb_%d_00.db" % dead.pid,
                       "kestrune_memdb_%d_0.db.bak" % dead.pid, "xkestrune_memdb_%d_0.db" % dead.pid,
                       "kestrune_memdb_%d.db" % dead.pid]
        for name in near_misses:
            (tmp_path / name).write_text("not the engine's")
        target = tmp_path / "linked_target"
        target.write_text("reached through a link")
        link = tmp_path / ("kestrune_memdb_%d_7.db" % dead.pid)
        link.symlink_to(target)
        folder = tmp_path / ("kestrune_memdb_%d_8.db" % dead.pid)
        folder.mkdir()

        shop = kestrune_embedded.Commerce(":memory:")
        assert shop.customers.count() == 0
        left = set(os.listdir(tmp_path))
        assert not left & set(dead_names)
        assert set(live_names) <= left
        assert set(near_misses) <= left
        assert link.is_symlink() and target.read_text() == "reached through a link"
        assert folder.is_dir()
        # The live process's database is whole and still its own.
        out, _ = live.communicate("\n", timeout=60)
        assert (out.split(), live.returncode) == (["1"], 0)
    finally:
        if live.poll() is None:
            live.kill()
            live.communicate(timeout=60)
    assert not set(live_names) & set(os.listdir(tmp_path))
