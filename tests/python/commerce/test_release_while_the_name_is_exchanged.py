"""A release keeps its writes whatever anyone does to a name meanwhile.
The sticky bit does not bind a folder's owner nor root: in the owner's own
3770 folder of the group the owner, and in root's 3770 team folder root, may
exchange another file with the shop's name at any moment (a member who owns
the folder is refused at every opening: test_folder_owners_on_the_way.py).
A racer run as that user does so just after each write to the shop's
"-wal", holds it a few milliseconds and exchanges back, while the owner's
process opens the shop, writes one customer and releases it, over and over:
every write acknowledged is in the shop afterwards. With a reader of the
member's holding frames in the log (the release cannot empty it), the
process's next openings of the shop, once the racer has stopped, still go
on. The users are made for the
test (root, with useradd, and a C compiler for the racer); elsewhere it is
skipped."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pytest

from group_users_support import (BECOME, as_user, compile_racer, group_users, ids, needs_group_users_and_cc,
                                 owners_sticky_folder, roots_team_folder)

pytestmark = needs_group_users_and_cc

ROUNDS = 60
# How long the racer holds each exchange, and the most it runs.
HOLD_MS = 3
RACER_SECONDS = 600


@pytest.fixture(scope="module")
def users():
    yield from group_users("krrelease", "krrowner", "krrmember")


# Openings that each write one customer and release the shop: what was
# acknowledged, and the refusals by text.
WRITES = BECOME + r"""
path, rounds, tag = sys.argv[4], int(sys.argv[5]), sys.argv[6]
seen = {"acknowledged": [], "refused": {}}
for i in range(rounds):
    shop = None
    email = "%s%d@example.com" % (tag, i)
    try:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create(email, "W", "Buyer")
        seen["acknowledged"].append(email)
    except RuntimeError as e:
        seen["refused"][str(e)] = seen["refused"].get(str(e), 0) + 1
    del shop  # the release, at once
if len(sys.argv) > 7:
    # One more, in the same process, once told the racer has stopped.
    print("rounds done", flush=True)
    sys.stdin.readline()
    try:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("%slast@example.com" % tag, "W", "Buyer")
        seen["last"] = "acknowledged"
        del shop
    except RuntimeError as e:
        seen["last"] = str(e)
print(json.dumps(seen))
"""

# A reader of the member's: opens the shop first (making its "-wal" and
# "-shm"), holds a read transaction until told, then closes. Its module
# loads before it becomes the member, as the engine's does.
READER = "import sqlite3\n" + BECOME + r"""
con = sqlite3.connect(sys.argv[4], isolation_level=None)
con.execute("begin")
con.execute("select count(*) from customers").fetchall()
print("holding", flush=True)
sys.stdin.readline()
con.execute("rollback")
con.close()
"""


def writes_as(user, shared, path, rounds, tag):
    done = subprocess.run([sys.executable, "-c", WRITES, *ids(user, shared), path, str(rounds), tag], cwd="/",
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def started_as(user, shared, script, *args):
    return subprocess.Popen([sys.executable, "-c", script, *ids(user, shared), *args], cwd="/",
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def emails_in(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return {r[0] for r in con.execute("select email from customers")}
    finally:
        con.close()


@pytest.mark.parametrize("layout,reader", [(owners_sticky_folder, False), (roots_team_folder, False),
                                           (owners_sticky_folder, True)])
def test_a_release_keeps_its_writes_while_the_folders_owner_exchanges_the_shops_name(users, layout, reader):
    (owner, member), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-release-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        racer = compile_racer("log_write_exchanger", base)
        folder, renamer = layout(base, owner, member, shared)
        path = os.path.join(folder, "shop.db")
        # Made in a folder of the owner's alone (a new shop is made only
        # there), then moved in and shared with the group.
        seed = os.path.join(base, "seed")
        os.mkdir(seed, 0o700)
        os.chown(seed, owner.pw_uid, owner.pw_gid)
        made = writes_as(owner, shared, os.path.join(seed, "shop.db"), 1, "first")
        assert made["acknowledged"] == ["first0@example.com"], made
        os.rename(os.path.join(seed, "shop.db"), path)
        os.chown(path, -1, shared)
        os.chmod(path, 0o660)
        opened = writes_as(owner, shared, path, 1, "second")
        assert opened["acknowledged"] == ["second0@example.com"], opened
        theirs = os.path.join(folder, ".theirs")
        con = sqlite3.connect(theirs)
        con.execute("create table customers (email text)")
        con.commit()
        con.close()
        os.chown(theirs, member.pw_uid, shared)

        holder = None
        if reader:
            holder = started_as(member, shared, READER, path)
            assert holder.stdout.readline().strip() == "holding", holder.communicate(timeout=60)
        exchanger = subprocess.Popen([racer, folder, "shop.db", ".theirs", str(HOLD_MS), str(RACER_SECONDS)],
                                     cwd="/", stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     preexec_fn=as_user(renamer, shared))
        writer = None
        try:
            assert exchanger.stdout.readline().strip() == "watching", exchanger.stderr.read()
            if reader:
                writer = started_as(owner, shared, WRITES, path, str(ROUNDS), "w", "last")
                assert writer.stdout.readline().strip() == "rounds done", writer.communicate(timeout=60)
            else:
                seen = writes_as(owner, shared, path, ROUNDS, "w")
        finally:
            exchanger.terminate()
            out, err = exchanger.communicate(timeout=60)
        assert exchanger.returncode == 0, err
        exchanges = int(out.strip())
        if reader:
            # The racer has stopped: the shop is under its name, beside its
            # own log, and the same process opens it.
            written, err = writer.communicate("\n", timeout=600)
            assert writer.returncode == 0, err
            seen = json.loads(written)
            assert seen["last"] == "acknowledged", (seen, exchanges, sorted(os.listdir(folder)))
            seen["acknowledged"].append("wlast@example.com")
            _, err = holder.communicate("\n", timeout=60)
            assert holder.returncode == 0, err
        # The shop's own file is back under its name.
        assert os.stat(path).st_uid == owner.pw_uid and not os.path.islink(path)
        stored = emails_in(path)
        lost = sorted(set(seen["acknowledged"]) - stored)
        assert lost == [], (lost, exchanges, seen, sorted(os.listdir(folder)))
        # The race took place: the member exchanged the names at writes, and
        # some writes were acknowledged (refusals are openings that met the
        # member's file under the name).
        assert exchanges > 0 and seen["acknowledged"], (exchanges, seen)
        assert emails_in(theirs) == set()
    finally:
        shutil.rmtree(base, ignore_errors=True)
