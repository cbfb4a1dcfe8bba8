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

def locks_read_once(files):
    # The names in `files` ((device, inode) -> name) that this process holds a
    # POSIX lock on. /proc/locks cannot be read whole: the kernel serves it a
    # page a read and lets go of the table between reads, while other
    # processes take and drop locks, so a line can be lost or repeated. So each
    # file's locks are read where the kernel prints them in one pass under that
    # file's lock list: /proc/self/fdinfo/<fd> of every descriptor of this
    # process that leads to the file, which lists the locks this process (and
    # no other, not a parent sharing the descriptor) took through it. Any lock
    # this process holds on a file was taken through one of its open
    # descriptors of it: closing any of them drops them all.
    held = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            st = os.stat("/proc/self/fd/" + fd)
            name = files.get((st.st_dev, st.st_ino))
            if name is None:
                continue
            with open("/proc/self/fdinfo/" + fd) as f:
                info = f.read()
        except OSError:
            continue  # closed meanwhile
        for line in info.splitlines():
            # "lock: 1: POSIX ADVISORY READ <pid> <maj>:<min>:<inode> <start> <end>"
            parts = line.split()
            if len(parts) >= 6 and parts[0] == "lock:" and parts[2] == "POSIX" and int(parts[5]) == os.getpid():
                held.add(name)
    return held

def locked_by_this_process(path, readings=5):
    # Which of the file and its "-shm" this process holds a POSIX lock on, as
    # the kernel tells: the locks by which every other process knows that the
    # files are in use. A reading that misses one is taken again (up to
    # `readings`, 20 ms apart) before it counts; what any reading found is
    # held (a lock is never seen that this process does not hold).
    files = {}
    for name, p in (("file", path), ("-shm", path + "-shm")):
        try:
            st = os.stat(p)
            files[(st.st_dev, st.st_ino)] = name
        except OSError:
            pass
    held = set()
    for reading in range(readings):
        if reading:
            time.sleep(0.02)
        held |= locks_read_once(files)
        if len(held) == 2:
            break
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
