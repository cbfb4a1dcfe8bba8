"""What the forked-child tests share: each scenario runs in a fresh interpreter
(PRELUDE + its body), which forks; every wait for a child is bounded, and a
child still running at the bound is killed and reported as "deadlock", so a
hang fails the test instead of stopping it."""
import sqlite3
import subprocess
import sys
import textwrap

PRELUDE = """
import gc, os, signal, sys, threading, time
import kestrune_embedded as k

def locked_by_this_process(path):
    # Which of the file and its "-shm" this process holds a POSIX lock on, as
    # the kernel tells (/proc/locks): the locks by which every other process
    # knows that the files are in use.
    names = {}
    for name, p in (("file", path), ("-shm", path + "-shm")):
        try:
            names[os.stat(p).st_ino] = name
        except OSError:
            pass
    held = set()
    with open("/proc/locks") as f:
        for line in f:
            parts = line.split()
            # "1: POSIX ADVISORY READ <pid> <maj>:<min>:<inode> <start> <end>";
            # a waiter's line has "->" in second place.
            if len(parts) >= 6 and parts[1] == "POSIX" and int(parts[4]) == os.getpid():
                inode = int(parts[5].rsplit(":", 1)[1])
                if inode in names:
                    held.add(names[inode])
    return sorted(held)

def wait_child(pid, seconds=90):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return "deadlock"

def read_within(fd, n, seconds=30):
    # A word from a child that may have died: never waited for without bound.
    import select
    if not select.select([fd], [], [], seconds)[0]:
        raise SystemExit("no word from a child within %d s" % seconds)
    return os.read(fd, n)

def child_report(r):
    with os.fdopen(r) as f:
        return f.read()
"""


def run_scenario(body, *args):
    """Runs PRELUDE + body in a fresh interpreter; its last output line."""
    done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body), *map(str, args)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout.strip().splitlines()[-1]


def rows_and_integrity(path):
    conn = sqlite3.connect(path)
    try:
        integrity = conn.execute("PRAGMA integrity_check").fetchone()[0]
        emails = {r[0] for r in conn.execute("SELECT email FROM customers")}
    finally:
        conn.close()
    return integrity, emails
