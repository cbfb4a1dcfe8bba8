"""A release while the shop's name is exchanged with another file (by the
folder's owner or root, whom the sticky bit does not bind: the owner in its
own 3770 folder of the group, root in its 3770 team folder; a member's
folder is refused at every opening) never renames a "-wal" or "-shm" that
another connection still uses: a reader's snapshot (the owner's or the member's `sqlite3`, another process)
or a second worker of the owner's. Renamed, that log went on under a name
no opening looks at; its user's last checkpoint then laid its old pages over
the shop, which had gone on without it (acknowledged writes lost, a file
that fails integrity_check). Here the log stays where it is, marked: an
opening beside it is refused while it is in use, its last user's close
writes it into the shop, and the next opening goes on. Each step runs as a
process of its own, as the users the tests make (root, useradd); elsewhere
the tests are skipped."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import pytest

from group_users_support import (BECOME, as_user, compile_racer, group_users, ids, needs_group_users,
                                 needs_group_users_and_cc, owners_sticky_folder, roots_team_folder)

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def users():
    yield from group_users("krinuse", "krinuseowner", "krinusemember")


# A service of the owner's, told what to do a line at a time: "open",
# "write <tag> <count>", "release", "end"; "also <tag> <count>" writes
# through a second Commerce of the same process, opened then. Each line's answer is one line
# of JSON: the emails acknowledged and the refusals by text.
SERVICE = "import gc\n" + BECOME + r"""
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
    elif words[0] == "also":
        tag, count = words[1], int(words[2])
        try:
            also = kestrune_embedded.Commerce(path)
            for i in range(count):
                email = "%s%d@example.com" % (tag, i)
                also.customers.create(email, "W", "Buyer")
                seen["acknowledged"].append(email)
        except RuntimeError as e:
            refused(e)
        also = None
        gc.collect()
    elif words[0] == "release":
        shop = None
        gc.collect()
    elif words[0] == "end":
        break
    print(json.dumps(seen), flush=True)
"""

# A reader: takes a snapshot and keeps it until told; then reads once more
# in a new transaction (its own later use) and closes, the close being the
# last connection's when nobody else has the shop open.
READER = "import sqlite3\n" + BECOME + r"""
con = sqlite3.connect(sys.argv[4], isolation_level=None)
con.execute("begin")
con.execute("select count(*) from customers").fetchall()
print("holding", flush=True)
sys.stdin.readline()
con.execute("rollback")
print(json.dumps({"count": con.execute("select count(*) from customers").fetchone()[0]}), flush=True)
con.close()
"""

# Exchanges two names of a folder, as their folder's owner may.
EXCHANGE = "import ctypes\n" + BECOME + r"""
libc = ctypes.CDLL(None, use_errno=True)
folder = os.open(sys.argv[4], os.O_RDONLY | os.O_DIRECTORY)
if libc.renameat2(folder, sys.argv[5].encode(), folder, sys.argv[6].encode(), 2) != 0:  # RENAME_EXCHANGE
    sys.exit(os.strerror(ctypes.get_errno()))
"""


class Process:
    """A step's process of its own, as a user, spoken to a line at a time."""

    def __init__(self, user, shared, script, *args):
        self.proc = subprocess.Popen([sys.executable, "-c", script, *ids(user, shared), *args], cwd="/",
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def line(self):
        got = self.proc.stdout.readline()
        if not got:
            _, err = self.proc.communicate(timeout=60)
            raise AssertionError("the process ended: %s" % err)
        return got.strip()

    def ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return json.loads(self.line())

    def end(self, text="end"):
        out, err = self.proc.communicate(text + "\n", timeout=120)
        assert self.proc.returncode == 0, err
        return out


def exchange_as(member, shared, folder, a, b):
    subprocess.run([sys.executable, "-c", EXCHANGE, *ids(member, shared), folder, a, b], check=True, cwd="/",
                   timeout=60)


def shared_shop(base, folder, owner, member, shared):
    """The owner's shop made in a folder of its own alone (a new shop is
    made only there), moved into `folder` and shared with the group, and
    the member's own file beside it, for the exchanges."""
    seed = os.path.join(base, "seed")
    os.mkdir(seed, 0o700)
    os.chown(seed, owner.pw_uid, owner.pw_gid)
    made = Process(owner, shared, SERVICE, os.path.join(seed, "shop.db"))
    assert made.ask("write first 1")["acknowledged"] == ["first0@example.com"]
    made.end()
    path = os.path.join(folder, "shop.db")
    os.rename(os.path.join(seed, "shop.db"), path)
    os.chown(path, -1, shared)
    os.chmod(path, 0o660)
    theirs = os.path.join(folder, ".theirs")
    con = sqlite3.connect(theirs)
    con.execute("create table customers (email text)")
    con.commit()
    con.close()
    os.chown(theirs, member.pw_uid, shared)
    return path, theirs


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


# What an opening beside the log may rightly say while the log's other user
# lives: the log is marked and in use (or, in the same process, another
# Commerce's); or, for a write of a live object, that the name led
# elsewhere at that moment.
IN_USE = "another connection may still use"
MOVED = "is no longer the file this Commerce opened"
# A marked log whose file is at the path again.
MODE_BACK = "is again the file it was written for, give the log its mode back"

LAYOUTS = [owners_sticky_folder, roots_team_folder]
LAYOUT_IDS = ["the owner's sticky folder, the owner exchanging", "root's team folder, root exchanging"]


@pytest.mark.parametrize("layout", LAYOUTS, ids=LAYOUT_IDS)
@pytest.mark.parametrize("other", ["owner's reader", "member's reader", "second worker"])
def test_a_release_beside_another_file_leaves_a_log_in_use_where_it_is(users, layout, other):
    (owner, member), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-inuse-", dir="/tmp")
    procs = []
    try:
        os.chmod(base, 0o755)
        folder, renamer = layout(base, owner, member, shared)
        path, theirs = shared_shop(base, folder, owner, member, shared)
        seen = {"acknowledged": ["first0@example.com"], "refused": {}}

        service = Process(owner, shared, SERVICE, path)
        procs.append(service)
        note(seen, service.ask("write s 10"))
        reader = Process(member if other == "member's reader" else owner, shared, READER, path)
        procs.append(reader)
        assert reader.line() == "holding"
        worker = None
        if other == "second worker":
            worker = Process(owner, shared, SERVICE, path)
            procs.append(worker)
            note(seen, worker.ask("write w 5"))
        note(seen, service.ask("write t 10"))  # past the reader's snapshot: frames the release cannot write
        names_before = sorted(os.listdir(folder))

        exchange_as(renamer, shared, folder, "shop.db", ".theirs")
        service.ask("release")
        names_at_release = sorted(os.listdir(folder))
        exchange_as(renamer, shared, folder, "shop.db", ".theirs")

        if worker is not None:
            # The second worker goes on with the shop; its writes are in the
            # log beside the shop.
            note(seen, worker.ask("write x 50"))
            # A new Commerce of the worker's own process opens beside the
            # marked log its connections use, taking the mark off.
            also = worker.ask("also y 10")
            note(seen, also)
            assert len(also["acknowledged"]) == 10, also
        later = Process(owner, shared, SERVICE, path)
        procs.append(later)
        note(seen, later.ask("write l 200"))
        later.ask("release")
        # The reader's own later use, then its end.
        counted = json.loads(reader.end("").strip().splitlines()[-1])["count"]
        if worker is not None:
            note(seen, worker.ask("release"))
            worker.end()
        # A member's reader, the log's last user, may not remove the owner's
        # marked log in a sticky folder that is not the member's: it stays,
        # marked, beside the shop, whose name leads to its file again, and an
        # opening says to give it its mode back, as the owner then does.
        wal = path + "-wal"
        if other == "member's reader" and os.path.exists(wal) and os.stat(wal).st_mode & 0o7777 == 0:
            probe = Process(owner, shared, SERVICE, path)
            procs.append(probe)
            told = probe.ask("write p 1")
            probe.end()
            assert told["acknowledged"] == [] and all(MODE_BACK in t for t in told["refused"]), told
            os.chmod(wal, os.stat(path).st_mode & 0o777)
        # Once the log's users have ended, an opening of the shop goes on.
        last = Process(owner, shared, SERVICE, path)
        procs.append(last)
        after = last.ask("write z 20")
        note(seen, after)
        last.end()
        service.end()

        stored, integrity = emails_and_check(path)
        lost = sorted(set(seen["acknowledged"]) - stored)
        what = (lost[:5], len(lost), seen["refused"], names_before, names_at_release, sorted(os.listdir(folder)))
        assert integrity == "ok", (integrity, what)
        assert lost == [], what
        assert len(after["acknowledged"]) == 20, (after, what)
        # Refusals name the log in use, or a write made while the name led
        # elsewhere; nothing else.
        assert all(IN_USE in text or MOVED in text for text in seen["refused"]), what
        assert counted >= 21, (counted, what)
        assert emails_in_theirs(theirs) == set()
    finally:
        for p in procs:
            if p.proc.poll() is None:
                p.proc.kill()
                p.proc.wait()
        shutil.rmtree(base, ignore_errors=True)


def emails_in_theirs(theirs):
    con = sqlite3.connect("file:%s?mode=ro" % theirs, uri=True)
    try:
        return {r[0] for r in con.execute("select email from customers")}
    finally:
        con.close()


# A reader of the owner's that reconnects every 0.3 s, each time holding a
# snapshot, until told to stop.
RECONNECTING_READER = "import sqlite3, select, time\n" + BECOME + r"""
print("reading", flush=True)
rounds = 0
while not select.select([sys.stdin], [], [], 0)[0]:
    try:
        con = sqlite3.connect(sys.argv[4], isolation_level=None, timeout=30)
        con.execute("begin")
        con.execute("select count(*) from customers").fetchall()
        time.sleep(0.3)
        con.execute("rollback")
        con.close()
        rounds += 1
    except sqlite3.Error as e:  # the member's file at the name for a moment
        time.sleep(0.05)
print(rounds, flush=True)
"""

RACED_ROUNDS = 40
HOLD_MS = 3
RACER_SECONDS = 600


@needs_group_users_and_cc
@pytest.mark.parametrize("layout", LAYOUTS, ids=LAYOUT_IDS)
def test_releases_raced_by_exchanges_with_a_reconnecting_reader_lose_nothing(users, layout):
    (owner, member), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-inuse-race-", dir="/tmp")
    procs = []
    try:
        os.chmod(base, 0o755)
        racer = compile_racer("log_write_exchanger", base)
        folder, renamer = layout(base, owner, member, shared)
        path, theirs = shared_shop(base, folder, owner, member, shared)
        seen = {"acknowledged": ["first0@example.com"], "refused": {}}
        reader = Process(owner, shared, RECONNECTING_READER, path)
        procs.append(reader)
        assert reader.line() == "reading"
        exchanger = subprocess.Popen([racer, folder, "shop.db", ".theirs", str(HOLD_MS), str(RACER_SECONDS)],
                                     cwd="/", stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     preexec_fn=as_user(renamer, shared))
        try:
            assert exchanger.stdout.readline().strip() == "watching", exchanger.stderr.read()
            for i in range(RACED_ROUNDS):
                # Each round a service of its own: a few writes, then the
                # release the member races.
                service = Process(owner, shared, SERVICE, path)
                procs.append(service)
                note(seen, service.ask("write r%d- 3" % i))
                service.end("release\nend")
        finally:
            exchanger.terminate()
            out, err = exchanger.communicate(timeout=60)
        assert exchanger.returncode == 0, err
        exchanges = int(out.strip())
        read_rounds = int(reader.end("stop").strip().splitlines()[-1])
        # Once the racer and the reader have stopped, the shop opens and
        # takes writes.
        deadline = time.monotonic() + 60
        while True:
            last = Process(owner, shared, SERVICE, path)
            procs.append(last)
            after = last.ask("write z 5")
            last.end()
            note(seen, after)
            if after["acknowledged"] or time.monotonic() > deadline:
                break
            # A log whose last user ended while the member's file had the
            # name stays marked beside the shop: the refusal says to give
            # it back its mode when the path is its file again, as here.
            if any("is again the file it was written for, give the log its mode back" in t
                   for t in after["refused"]):
                for suffix in ("-wal", "-shm"):
                    if os.path.exists(path + suffix) and os.stat(path + suffix).st_mode & 0o7777 == 0:
                        os.chmod(path + suffix, os.stat(path).st_mode & 0o777)
            time.sleep(0.5)
        stored, integrity = emails_and_check(path)
        lost = sorted(set(seen["acknowledged"]) - stored)
        what = (len(lost), lost[:5], exchanges, read_rounds, seen["refused"], sorted(os.listdir(folder)))
        assert integrity == "ok", (integrity, what)
        assert lost == [], what
        assert after["acknowledged"], what
        assert exchanges > 0 and read_rounds > 0, what
        assert emails_in_theirs(theirs) == set(), what
    finally:
        for p in procs:
            if p.proc.poll() is None:
                p.proc.kill()
                p.proc.wait()
        shutil.rmtree(base, ignore_errors=True)
