"""A reader that ends while a release runs beside a file exchanged with the
shop's name (by the folder's owner or root, whom the sticky bit does not
bind; a member's folder is refused at every opening).
The reader's snapshot holds the release's checkpoint back, so the log still
holds acknowledged writes; if the reader ends before the release asks who
still uses the log, nobody does, and the log must not leave the shop: once
the name is the shop's again, every acknowledged write is in it, and a
later opening's writes are never laid under an older log by the steps the
docs give. Each step is a process of its own, as the users the tests make
(root, useradd); elsewhere the tests are skipped. The reader's end falls at
a random moment of the release, so a round may miss the moment; rounds go
on until one leaves a log marked, or the bound."""
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import pytest

from group_users_support import BECOME, group_users, ids, needs_group_users, owners_sticky_folder, roots_team_folder

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def users():
    yield from group_users("krrdend", "krrdendowner", "krrdendmember")


# The owner's service: "write <tag> <count>", then "release <at>" releases
# at the given time.time(). Each answer is one line of JSON.
SERVICE = "import gc, time\n" + BECOME + r"""
path = sys.argv[4]
shop = None
for line in sys.stdin:
    words = line.split()
    seen = {"acknowledged": [], "refused": {}}
    if words[0] == "write":
        for i in range(int(words[2])):
            email = "%s%d@example.com" % (words[1], i)
            try:
                if shop is None:
                    shop = kestrune_embedded.Commerce(path)
                shop.customers.create(email, "W", "Buyer")
                seen["acknowledged"].append(email)
            except RuntimeError as e:
                seen["refused"][str(e)] = seen["refused"].get(str(e), 0) + 1
    elif words[0] == "release":
        time.sleep(max(0.0, float(words[1]) - time.time()))
        shop = None
        gc.collect()
    print(json.dumps(seen), flush=True)
"""

# The owner's reader: a snapshot kept until told when to end it.
READER = "import sqlite3, time\n" + BECOME + r"""
con = sqlite3.connect(sys.argv[4], isolation_level=None)
con.execute("begin")
con.execute("select count(*) from customers").fetchall()
print("holding", flush=True)
at = float(sys.stdin.readline())
time.sleep(max(0.0, at - time.time()))
con.execute("rollback")
con.close()
print("ended", flush=True)
"""

EXCHANGE = "import ctypes\n" + BECOME + r"""
libc = ctypes.CDLL(None, use_errno=True)
folder = os.open(sys.argv[4], os.O_RDONLY | os.O_DIRECTORY)
if libc.renameat2(folder, sys.argv[5].encode(), folder, sys.argv[6].encode(), 2) != 0:  # RENAME_EXCHANGE
    sys.exit(os.strerror(ctypes.get_errno()))
"""


def start(user, shared, script, *args):
    return subprocess.Popen([sys.executable, "-c", script, *ids(user, shared), *args], cwd="/",
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def say(proc, text):
    proc.stdin.write(text + "\n")
    proc.stdin.flush()


def answer(proc):
    got = proc.stdout.readline()
    if not got:
        raise AssertionError("the process ended: %s" % proc.communicate(timeout=60)[1])
    return got.strip()


def exchange_as(member, shared, folder):
    subprocess.run([sys.executable, "-c", EXCHANGE, *ids(member, shared), folder, "shop.db", ".theirs"],
                   check=True, cwd="/", timeout=60)


def shared_shop(base, folder, owner, member, shared):
    seed = os.path.join(base, "seed")
    os.mkdir(seed, 0o700)
    os.chown(seed, owner.pw_uid, owner.pw_gid)
    made = start(owner, shared, SERVICE, os.path.join(seed, "shop.db"))
    say(made, "write first 1")
    assert json.loads(answer(made))["acknowledged"] == ["first0@example.com"]
    made.communicate("", timeout=60)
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
    return path


def stored(path):
    # Root reads whatever log lies beside the shop, a marked one too: what
    # an opening that takes the log back would find.
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return ({r[0] for r in con.execute("select email from customers")},
                con.execute("pragma integrity_check").fetchone()[0])
    finally:
        con.close()


ROUNDS = 12


@pytest.mark.parametrize("layout", [owners_sticky_folder, roots_team_folder],
                         ids=["the owner's sticky folder, the owner exchanging", "root's team folder, root exchanging"])
def test_a_reader_ending_during_the_release_leaves_every_write_in_the_shop(users, layout):
    (owner, member), shared = users
    rounds = []
    for n in range(ROUNDS):
        base = tempfile.mkdtemp(prefix="kestrune-rdend-", dir="/tmp")
        procs = []
        try:
            os.chmod(base, 0o755)
            folder, renamer = layout(base, owner, member, shared)
            path = shared_shop(base, folder, owner, member, shared)
            acknowledged = {"first0@example.com"}
            service = start(owner, shared, SERVICE, path)
            procs.append(service)
            say(service, "write a 5")
            acknowledged.update(json.loads(answer(service))["acknowledged"])
            reader = start(owner, shared, READER, path)
            procs.append(reader)
            assert answer(reader) == "holding"
            say(service, "write b 30")  # past the reader's snapshot
            acknowledged.update(json.loads(answer(service))["acknowledged"])
            # The service's writes went in, and its release is what is raced.
            assert len(acknowledged) == 36, (sorted(acknowledged), rounds)
            exchange_as(renamer, shared, folder)
            at = time.time() + 0.05
            say(reader, repr(at + random.random() * 0.03))
            say(service, "release %r" % at)
            answer(service)
            assert answer(reader) == "ended"
            names_at_release = sorted(os.listdir(folder))
            exchange_as(renamer, shared, folder)
            got, integrity = stored(path)
            lost = sorted(acknowledged - got)
            rounds.append((len(lost), integrity, names_at_release))
            assert integrity == "ok", rounds
            assert lost == [], (lost[:5], rounds)
        finally:
            for p in procs:
                if p.poll() is None:
                    p.kill()
                    p.wait()
            shutil.rmtree(base, ignore_errors=True)
