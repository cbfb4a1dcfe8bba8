"""A shop's own folder writable by its group needs the sticky bit: without
it every member may rename and remove the shop's file, and a member who
swaps a file of its own in for it has every later opening read and write
that file instead of the shop.
Such a folder (a shop shared at 0770 by an older build's steps) is refused
at once, for every member, naming the folder and `chmod +t` as the way
out; with the sticky bit every member opens it, and a member's racer that
swaps a file of its own in for the shop's name at every release loses no
acknowledged write. The users are made for the test (root, with
useradd, and a C compiler for the racer); elsewhere it is skipped."""
import grp
import json
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import pytest

from group_users_support import BECOME, as_user, compile_racer, group_users, ids, needs_group_users_and_cc, run

pytestmark = needs_group_users_and_cc

ROUNDS = 40


@pytest.fixture(scope="module")
def users():
    yield from group_users("krsticky", "krsowner", "krsmember")


# Openings that each write one customer and release the shop: what was
# acknowledged, and the refusals by text.
WRITES = BECOME + r"""
path, rounds, tag = sys.argv[4], int(sys.argv[5]), sys.argv[6]
seen = {"acknowledged": [], "refused": {}, "seconds": 0.0}
for i in range(rounds):
    shop = None
    started = __import__("time").monotonic()
    try:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("%s%d@example.com" % (tag, i), "W", "Buyer")
        seen["acknowledged"].append("%s%d@example.com" % (tag, i))
    except RuntimeError as e:
        seen["refused"][str(e)] = seen["refused"].get(str(e), 0) + 1
        seen["seconds"] = max(seen["seconds"], __import__("time").monotonic() - started)
    del shop
print(json.dumps(seen))
"""


def writes_as(user, shared, path, rounds, tag):
    done = subprocess.run([sys.executable, "-c", WRITES, *ids(user, shared), path, str(rounds), tag], cwd="/",
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def emails_in(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return {r[0] for r in con.execute("select email from customers")}
    finally:
        con.close()


def described(folder):
    st = os.stat(folder)
    return "(owned by user %s (uid %d), group %s (gid %d), mode %04o)" % (
        pwd.getpwuid(st.st_uid).pw_name, st.st_uid, grp.getgrgid(st.st_gid).gr_name, st.st_gid,
        st.st_mode & 0o7777)


def refused(path, folder):
    group = grp.getgrgid(os.stat(folder).st_gid)
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: its folder %s %s "
            "has no sticky bit, so the members of group %s (gid %d) may rename and remove %s, and a member who "
            "swaps a file of its own in for %s has every later opening of the shop read and write that file "
            "instead: give %s the sticky bit (chmod +t %s)" % (
                path, folder, described(folder), group.gr_name, group.gr_gid, path, path, folder, folder))


@pytest.fixture
def shared_at_0770(users):
    """A shop shared as an older build's steps said: made by the owner, the
    file and then the folder given to the group, group-writable, no sticky
    bit. A member's racer and two files of the member's own beside it."""
    (owner, member), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-sticky-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        racer = compile_racer("name_swapper", base)
        folder = os.path.join(base, "shop")
        os.mkdir(folder, 0o700)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        assert writes_as(owner, shared, path, 1, "first")["acknowledged"] == ["first0@example.com"]
        os.chown(path, -1, shared)
        os.chmod(path, 0o660)
        os.chown(folder, -1, shared)
        os.chmod(folder, 0o770)
        theirs = []
        for name in (".theirs-1", ".theirs-2"):
            con = sqlite3.connect(os.path.join(folder, name))
            con.execute("create table customers (email text)")
            con.commit()
            con.close()
            os.chown(os.path.join(folder, name), member.pw_uid, member.pw_gid)
            theirs.append(name)
        yield racer, folder, path, theirs
    finally:
        shutil.rmtree(base, ignore_errors=True)


def renamed_away(folder):
    return sorted(name for name in os.listdir(folder) if ".replaced-" in name)


def test_a_group_folder_without_the_sticky_bit_is_refused_at_once_and_opens_with_it(users, shared_at_0770):
    (owner, member), shared = users
    racer, folder, path, theirs = shared_at_0770
    before = sorted(os.listdir(folder))
    for user in (owner, member):
        seen = writes_as(user, shared, path, 3, "no")
        assert seen["acknowledged"] == []
        assert seen["refused"] == {refused(path, folder): 3}
        # At once, not after the wait for another process's lock.
        assert seen["seconds"] < 10
    assert sorted(os.listdir(folder)) == before
    assert emails_in(path) == {"first0@example.com"}
    # The way out the text gives.
    os.chmod(folder, 0o1770)
    assert writes_as(owner, shared, path, 1, "owner")["acknowledged"] == ["owner0@example.com"]
    assert writes_as(member, shared, path, 1, "member")["acknowledged"] == ["member0@example.com"]
    assert emails_in(path) == {"first0@example.com", "owner0@example.com", "member0@example.com"}


def test_a_members_swaps_at_the_releases_lose_no_acknowledged_write(users, shared_at_0770):
    (owner, member), shared = users
    racer, folder, path, theirs = shared_at_0770
    for mode in (0o770, 0o1770):
        os.chmod(folder, mode)
        swapper = subprocess.Popen([racer, folder, "shop.db", theirs[0], theirs[1], "600"], cwd="/",
                                   stdout=subprocess.PIPE, text=True, preexec_fn=as_user(member, shared))
        try:
            time.sleep(0.05)
            seen = writes_as(owner, shared, path, ROUNDS, "m%o-" % mode)
        finally:
            swapper.terminate()
            swaps = int(swapper.communicate()[0].strip() or 0)
        assert os.path.isfile(path) and not os.path.islink(path)
        stored = emails_in(path)
        # No acknowledged write anywhere but in the shop, nothing renamed away.
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored), os.listdir(folder))
        assert renamed_away(folder) == []
        if mode == 0o770:
            # Refused at every opening (mid-swap, the file found under the
            # name is the member's, and the refusal names what it found).
            assert seen["acknowledged"] == [], seen
            assert refused(path, folder) in seen["refused"], seen
            head = "Failed to initialize commerce: Database error: the database file %s is not opened: " % path
            assert all(text.startswith(head) for text in seen["refused"]), seen
        else:
            # The sticky bit: every swap of the owner's file fails.
            assert swaps == 0
            assert len(seen["acknowledged"]) == ROUNDS, seen


def test_a_group_folder_that_every_user_may_write_opens_after_its_one_fix(users, shared_at_0770):
    """Taking only the others' write off would leave a group's folder
    without the sticky bit, refused in its turn: the one fix gives both."""
    (owner, member), shared = users
    racer, folder, path, theirs = shared_at_0770
    os.chmod(folder, 0o777)
    expected = ("Failed to initialize commerce: Database error: the database file %s is not opened: its folder %s %s "
                "may be written by every user, and a file that a user who may not write %s puts there could change "
                "what the shop holds: make %s writable by nobody else (chmod o-w %s) and give it the sticky bit "
                "(chmod +t %s)" % (path, folder, described(folder), path, folder, folder, folder))
    for user in (owner, member):
        assert writes_as(user, shared, path, 1, "wide")["refused"] == {expected: 1}
    subprocess.run(["chmod", "o-w", folder], check=True)
    subprocess.run(["chmod", "+t", folder], check=True)
    assert writes_as(owner, shared, path, 1, "owner")["acknowledged"] == ["owner0@example.com"]
    assert writes_as(member, shared, path, 1, "member")["acknowledged"] == ["member0@example.com"]


def test_a_folder_of_a_members_own_whose_group_is_that_member_alone_needs_no_sticky_bit(users, shared_at_0770):
    """A member's `mkdir` with a desktop's umask: 0775, of the member's
    private group. Its one member is the folder's owner, who may rename
    the shop there with the sticky bit or without, so the bit would keep
    nothing from anybody and the folder is not refused for lacking it."""
    (owner, member), shared = users
    racer, folder, path, theirs = shared_at_0770
    os.chown(folder, member.pw_uid, member.pw_gid)
    os.chmod(folder, 0o775)
    assert writes_as(member, shared, path, 1, "own")["acknowledged"] == ["own0@example.com"]
    # Another user in that group is one the bit keeps out.
    other = "krsother%d" % os.getpid()
    run(["useradd", "-M", "-U", "-G", grp.getgrgid(member.pw_gid).gr_name, "-s", "/usr/sbin/nologin", other])
    try:
        seen = writes_as(member, shared, path, 1, "two")
        assert seen["acknowledged"] == [] and len(seen["refused"]) == 1, seen
        assert "is not opened: its folder %s %s " % (folder, described(folder)) in next(iter(seen["refused"]))
    finally:
        subprocess.run(["userdel", other], capture_output=True)
        subprocess.run(["groupdel", other], capture_output=True)
