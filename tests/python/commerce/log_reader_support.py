"""A reader of a shop in a process of its own, holding one read transaction:
frames written to the shop's log after it began stay in the log while it
lives, so a release cannot empty the log and leaves it marked, holding
frames, where the shop's path came to name another file. In another process, so that
its connection's locks and closing are not this process's."""
import subprocess
import sys

READER = r"""
import sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("begin")
con.execute("select count(*) from customers").fetchall()
print("holding", flush=True)
sys.stdin.readline()
con.execute("rollback")
con.close()
"""


class ReaderHoldingFrames:
    def __init__(self, path):
        self._child = subprocess.Popen([sys.executable, "-c", READER, path], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self._child.stdout.readline().strip()
        assert line == "holding", (line, self._child.communicate(timeout=60))

    def close(self):
        _, err = self._child.communicate("\n", timeout=60)
        assert self._child.returncode == 0, err
