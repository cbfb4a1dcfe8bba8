"""A write is acknowledged only where its file's path still leads. A look-up
of the path that a folder of the way denies (EACCES) says "cannot tell"
only where that folder is this user's or root's (a privilege drop, an
administrator's 0700: test_lookups_that_say_no_move.py); a folder of another
user's that denies it may stand where the shop's folder was, so the write is
refused, naming that folder and its owner. Two layouts: a team folder of the
owner's without the sticky bit (0770) whose member renames the shop's folder
away and makes a 0700 folder of its own at its name; and a folder above the
shop's that became the member's (root gave it over while the shop was open),
which the member closes (0700) and in which it puts a folder with a shop of
its own in place of the shop's. Each step is a process of its own, as the
users the tests make (root, useradd); elsewhere the tests are skipped."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pytest

from group_users_support import BECOME, as_user, group_users, ids, make_shop_as, needs_group_users

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def users():
    yield from group_users("krclosed", "krclowner", "krclmember")


@pytest.fixture
def base():
    folder = tempfile.mkdtemp(prefix="kestrune-closed-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


# The owner's service: "write <tag> <count>" writes through one Commerce
# kept open; each answer is one line of JSON.
SERVICE = BECOME + r"""
shop = kestrune_embedded.Commerce(sys.argv[4])
for line in sys.stdin:
    tag, count = line.split()
    seen = {"acknowledged": [], "refused": {}}
    for i in range(int(count)):
        email = "%s%d@example.com" % (tag, i)
        try:
            shop.customers.create(email, "W", "Buyer")
            seen["acknowledged"].append(email)
        except RuntimeError as e:
            seen["refused"][str(e)] = seen["refused"].get(str(e), 0) + 1
    print(json.dumps(seen), flush=True)
"""


def folder_of(path, who, group, mode):
    os.mkdir(path)
    os.chown(path, who, group)
    os.chmod(path, mode)
    return path


def emails_in(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return {r[0] for r in con.execute("select email from customers")}
    finally:
        con.close()


def as_member(member, shared, *commands):
    """Runs each command as the member, one after the other."""
    for command in commands:
        subprocess.run(command, check=True, capture_output=True, preexec_fn=as_user(member, shared), cwd="/")


def shop_in(base, folder, owner, shared):
    """The owner's shop, made in a folder of the owner's alone and moved into
    `folder`, shared with the group (0660), as the sharing steps leave it."""
    seed = folder_of(os.path.join(base, "seed"), owner.pw_uid, owner.pw_gid, 0o700)
    make_shop_as(owner, shared, os.path.join(seed, "shop.db"), "made@example.com")
    path = os.path.join(folder, "shop.db")
    os.rename(os.path.join(seed, "shop.db"), path)
    os.chown(path, owner.pw_uid, shared)
    os.chmod(path, 0o660)
    return path


def team_folder_without_the_sticky_bit(base, owner, member, shared):
    """The owner's 0770 team folder of the group / the owner's 1770 shopdir:
    the member renames shopdir away and makes a 0700 folder of its own at the
    name. Returns the shop's path, what the member does, the folder that then
    denies the look-up and where the shop's file went."""
    team = folder_of(os.path.join(base, "team"), owner.pw_uid, shared, 0o770)
    shopdir = folder_of(os.path.join(team, "shopdir"), owner.pw_uid, shared, 0o1770)

    def swap():
        as_member(member, shared, ["mv", "-T", shopdir, os.path.join(team, "moved")], ["mkdir", "-m", "700", shopdir])
    return shop_in(base, shopdir, owner, shared), swap, shopdir, os.path.join(team, "moved", "shop.db")


def folder_above_given_to_the_member(base, owner, member, shared):
    """The owner's 0755 mteam / the owner's 1770 shopdir, open; root gives
    mteam to the member, who closes it (0700), moves shopdir away and puts a
    folder of its own with a shop of its own at the name."""
    mteam = folder_of(os.path.join(base, "mteam"), owner.pw_uid, owner.pw_gid, 0o755)
    shopdir = folder_of(os.path.join(mteam, "shopdir"), owner.pw_uid, shared, 0o1770)

    def swap():
        os.chown(mteam, member.pw_uid, member.pw_gid)
        as_member(member, shared, ["chmod", "700", mteam], ["mv", "-T", shopdir, os.path.join(mteam, "away")],
                  ["mkdir", "-m", "700", shopdir],
                  ["sqlite3", os.path.join(shopdir, "shop.db"), "create table customers (email text);"])
    return shop_in(base, shopdir, owner, shared), swap, mteam, os.path.join(mteam, "away", "shop.db")


def described(folder, member):
    st = os.stat(folder)
    import grp
    return "(owned by user %s (uid %d), group %s (gid %d), mode %04o)" % (
        member.pw_name, member.pw_uid, grp.getgrgid(st.st_gid).gr_name, st.st_gid, st.st_mode & 0o7777)


@pytest.mark.parametrize("layout", [team_folder_without_the_sticky_bit, folder_above_given_to_the_member],
                         ids=lambda f: f.__name__)
def test_no_write_is_acknowledged_into_a_file_moved_behind_another_users_closed_folder(users, base, layout):
    (owner, member), shared = users
    path, swap, denying, moved = layout(base, owner, member, shared)
    service = subprocess.Popen([sys.executable, "-c", SERVICE, *ids(owner, shared), path], cwd="/",
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        service.stdin.write("before 5\n")
        service.stdin.flush()
        before = json.loads(service.stdout.readline() or "{}")
        assert len(before.get("acknowledged", [])) == 5, (before, service.stderr)
        swap()
        service.stdin.write("after 20\n")
        service.stdin.flush()
        after = json.loads(service.stdout.readline() or "{}")
        service.stdin.close()
        assert service.wait(timeout=60) == 0, service.stderr.read()
    finally:
        if service.poll() is None:
            service.kill()
            service.wait()
    described_now = described(denying, member)
    expected = ("Failed to create customer: Database error: the database file %s cannot be written now: this "
                "process cannot look the file up by its path, as the write commits, as the folder %s on its way %s, "
                "of a user who is neither this process's user nor root, does not let this process search it "
                "(Permission denied): that user may have moved the shop's folder, or one above it, away and put "
                "this one in its place, so this process cannot tell that the path still leads to the file this "
                "Commerce opened: have user %s (uid %d) or root let this process's user (uid %d) search %s, or "
                "release this Commerce and open the shop by the path that leads to it now"
                % (path, denying, described_now, member.pw_name, member.pw_uid, owner.pw_uid, denying))
    assert after == {"acknowledged": [], "refused": {expected: 20}}, after
    # The moved file holds what was acknowledged before, and nothing after.
    assert emails_in(moved) == {"made@example.com", *before["acknowledged"]}
