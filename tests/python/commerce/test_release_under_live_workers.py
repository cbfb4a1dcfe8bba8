"""The shop's owner (or root) exchanges the shop's name with another engine
shop of the owner's under live workers, and one worker is released (a
restart, or its next Commerce) while the name leads to the other shop. The
release's write-back empties the log, but the second worker still uses it:
the log stays marked where it is, so the later opening is refused instead of
joining the live log beside the other shop (which laid every later write of
both workers into the other shop, none into the shop). Once the name is back,
every acknowledged write is in the shop and nothing in the other. Each step
is a process of its own, as a user the test makes (root, useradd); elsewhere
the test is skipped."""
import ctypes
import json
import os
import select
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pytest

from group_users_support import BECOME, group_users, ids, needs_group_users

pytestmark = needs_group_users

ANSWER_SECONDS = 120


@pytest.fixture(scope="module")
def users():
    yield from group_users("krlive", "krliveowner")


# A worker of the owner's, told what to do a line at a time: "open",
# "write <tag> <count>", "release", "end". Each answer is one line of JSON:
# the emails acknowledged and the refusals by text.
WORKER = "import gc\n" + BECOME + r"""
path = sys.argv[4]
shop = None
for line in sys.stdin:
    words = line.split()
    seen = {"acknowledged": [], "refused": {}}
    def refused(e):
        seen["refused"][str(e)] = seen["refused"].get(str(e), 0) + 1
    if words[0] == "open":
        try:
            shop = kestrune_embedded.Commerce(path)
        except RuntimeError as e:
            refused(e)
    elif words[0] == "write":
        tag, count = words[1], int(words[2])
        for i in range(count):
            email = "%s%d@example.com" % (tag, i)
            try:
                if shop is None:
                    shop = kestrune_embedded.Commerce(path)
                shop.customers.create(email, "W", "Buyer")
                seen["acknowledged"].append(email)
            except RuntimeError as e:
                refused(e)
    elif words[0] == "release":
        shop = None
        gc.collect()
    elif words[0] == "end":
        break
    print(json.dumps(seen), flush=True)
"""

# Exchanges two names of a folder, as the folder's owner may.
EXCHANGE = "import ctypes\n" + BECOME + r"""
libc = ctypes.CDLL(None, use_errno=True)
folder = os.open(sys.argv[4], os.O_RDONLY | os.O_DIRECTORY)
if libc.renameat2(folder, sys.argv[5].encode(), folder, sys.argv[6].encode(), 2) != 0:  # RENAME_EXCHANGE
    sys.exit(os.strerror(ctypes.get_errno()))
"""


class Worker:
    """A worker's process of its own, as the owner, spoken to a line at a time."""

    def __init__(self, owner, shared, path):
        self.proc = subprocess.Popen([sys.executable, "-c", WORKER, *ids(owner, shared), path], cwd="/",
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        ready, _, _ = select.select([self.proc.stdout], [], [], ANSWER_SECONDS)
        if not ready:
            self.proc.kill()
            raise AssertionError("no answer to %r within %d s: %s" % (command, ANSWER_SECONDS,
                                                                     self.proc.communicate(timeout=60)[1]))
        got = self.proc.stdout.readline()
        if not got:
            raise AssertionError("the worker ended: %s" % self.proc.communicate(timeout=60)[1])
        return json.loads(got)

    def end(self):
        _, err = self.proc.communicate("end\n", timeout=ANSWER_SECONDS)
        assert self.proc.returncode == 0, err


def exchange(who, owner, shared, folder, a, b):
    if who == "root":
        libc = ctypes.CDLL(None, use_errno=True)
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            assert libc.renameat2(fd, a.encode(), fd, b.encode(), 2) == 0, os.strerror(ctypes.get_errno())
        finally:
            os.close(fd)
        return
    subprocess.run([sys.executable, "-c", EXCHANGE, *ids(owner, shared), folder, a, b], check=True, cwd="/",
                   timeout=ANSWER_SECONDS)


def emails_and_check(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return ({r[0] for r in con.execute("select email from customers")},
                con.execute("pragma integrity_check").fetchone()[0])
    finally:
        con.close()


def note(seen, answer):
    seen["acknowledged"] += answer["acknowledged"]
    for text, n in answer["refused"].items():
        seen["refused"][text] = seen["refused"].get(text, 0) + n


def marked_in_use(text, path):
    """Whether `text` refuses the opening for the marked log in use: the
    log (and, in the process that marked them, the index) beside `path`."""
    return (("the database file %s is not opened: %s-wal beside it is the log of" % (path, path) in text
             or "%s-wal and %s-shm beside it are the log and index of" % (path, path) in text)
            and "until it was replaced under a live Commerce, and another connection may still use" in text
            and "(a process holds a lock on %s-shm)" % path in text)


@pytest.mark.parametrize("who", ["owner", "root"], ids=["the owner exchanges", "root exchanges"])
@pytest.mark.parametrize("later", ["restart", "next Commerce"],
                         ids=["a restarted worker opens", "the released worker's next Commerce opens"])
def test_a_worker_released_while_the_name_leads_elsewhere_leaves_the_log_marked_for_the_other_worker(
        users, who, later):
    (owner,), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-live-", dir="/tmp")
    workers = []
    try:
        os.chmod(base, 0o755)
        folder = os.path.join(base, "shop")
        os.mkdir(folder, 0o700)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        other = os.path.join(folder, "other.db")
        for made, email in ((other, "other@example.com"), (path, "first@example.com")):
            maker = Worker(owner, shared, made)
            assert maker.ask("write %s 1" % email.split("@")[0])["acknowledged"]
            maker.end()
        seen = {"acknowledged": [], "refused": {}}

        first = Worker(owner, shared, path)
        workers.append(first)
        note(seen, first.ask("write a 10"))
        second = Worker(owner, shared, path)
        workers.append(second)
        note(seen, second.ask("write b 5"))
        exchange(who, owner, shared, folder, "shop.db", "other.db")

        # The first worker is released while the name leads to the other
        # shop: its write-back empties the log, which the second still uses.
        note(seen, first.ask("release"))
        log = os.stat(path + "-wal")
        assert (log.st_mode & 0o7777, log.st_size) == (0, 0), "the log the second worker uses was left unmarked"
        if later == "restart":
            first.end()
            first = Worker(owner, shared, path)
            workers.append(first)
        opened = first.ask("open")
        assert opened["refused"] and all(marked_in_use(t, path) for t in opened["refused"]), opened
        exchange(who, owner, shared, folder, "shop.db", "other.db")

        note(seen, second.ask("write c 30"))
        if later == "restart":
            # A process that never held the shop cannot tell the log is the
            # shop's own again; the refusal says how to go on at once.
            refused = first.ask("write d 1")
            assert refused["refused"] and all(marked_in_use(t, path) and "chmod --reference=%s %s-wal" % (path, path) in t
                                              for t in refused["refused"]), refused
            os.chmod(path + "-wal", os.stat(path).st_mode & 0o777)
        # The released worker's process knows the log for the shop's own.
        note(seen, first.ask("write d 30"))
        note(seen, second.ask("write e 30"))
        for worker in (first, second):
            note(seen, worker.ask("release"))
            worker.end()

        # Their last closes took the shop's companions with them.
        assert sorted(os.listdir(folder)) == ["other.db", "shop.db"]
        stored, integrity = emails_and_check(path)
        theirs, other_integrity = emails_and_check(other)
        what = seen["refused"]
        assert integrity == "ok" and other_integrity == "ok", (integrity, other_integrity, what)
        assert len(seen["acknowledged"]) == 105, what
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored)[:5], what)
        assert theirs == {"other0@example.com"}, (sorted(theirs)[:5], len(theirs), what)
    finally:
        for worker in workers:
            if worker.proc.poll() is None:
                worker.proc.kill()
                worker.proc.wait()
        shutil.rmtree(base, ignore_errors=True)
