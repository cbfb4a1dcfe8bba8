"""No folder of a shop's way may belong to a user other than the opening's
own user, root or the shop file's owner (the opening user, for a shop not
made yet): the sticky bit does not bind a folder's owner, and SQLite binds a
log to its file by name alone, so a member who owns a folder of the way may
exchange the shop's name with a file of its own while workers are live, and
a later opening joins their log to that file. A folder a member made for the
shop, a member's own folder holding it, or one above it: every opening is
refused at once (before any wait, nothing made or changed in the folder),
naming the folder, its owner and the way out. This user's, root's and the
file owner's folders open as before. The users are made for the test (root,
with useradd); elsewhere it is skipped."""
import gc
import grp
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pytest

from group_users_support import BECOME, group_users, ids, needs_group_users, write_as

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def users():
    yield from group_users("krowners", "krowowner", "krowmember")


@pytest.fixture
def base():
    folder = tempfile.mkdtemp(prefix="kestrune-owners-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)



def user_text(uid):
    return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)


def described(folder):
    st = os.stat(folder)
    return "(owned by %s, group %s (gid %d), mode %04o)" % (
        user_text(st.st_uid), grp.getgrgid(st.st_gid).gr_name, st.st_gid, st.st_mode & 0o7777)


def folder_of(path, who, group, mode):
    os.mkdir(path)
    os.chown(path, who, group)
    os.chmod(path, mode)
    return path


def shop_in(base, folder, owner, shared):
    """The owner's shop, made in a folder of the owner's alone and moved into
    `folder`, shared with the group (0660), as the sharing steps leave it."""
    seed = folder_of(os.path.join(base, "seed"), owner.pw_uid, owner.pw_gid, 0o700)
    made = os.path.join(seed, "shop.db")
    assert write_as(owner, shared, made, "made@example.com") == "ok"
    path = os.path.join(folder, "shop.db")
    os.rename(made, path)
    os.chown(path, owner.pw_uid, shared)
    os.chmod(path, 0o660)
    return path


# Layouts with a folder of the member's: (the folder the shop is in, the
# member's folder the refusal names, the entry it names there where that
# folder is on the way; None where it holds the shop).
def member_made_for_the_shop(base, owner, member, shared):
    """B: the owner's 1770 folder of the group / a 3770 folder the member made."""
    gm = folder_of(os.path.join(base, "gm"), owner.pw_uid, shared, 0o1770)
    msub = folder_of(os.path.join(gm, "msub"), member.pw_uid, shared, 0o3770)
    return msub, msub, None


def members_own_folder_holding_it(base, owner, member, shared):
    """C: the member's own 0775 folder, of the owner's private group."""
    mine = folder_of(os.path.join(base, "mine"), member.pw_uid, owner.pw_gid, 0o775)
    return mine, mine, None


def members_folder_above_it(base, owner, member, shared):
    """The member's 0755 folder / the owner's 1770 folder of the group."""
    mteam = folder_of(os.path.join(base, "mteam"), member.pw_uid, member.pw_gid, 0o755)
    shopdir = folder_of(os.path.join(mteam, "shopdir"), owner.pw_uid, shared, 0o1770)
    return shopdir, mteam, "shopdir"


REFUSED = [member_made_for_the_shop, members_own_folder_holding_it, members_folder_above_it]


def refusal(path, folder, entry, owner):
    if entry is None:
        clause = ("its folder %s %s belongs to a user who is neither this process's user, root nor the owner of "
                  "%s, and a folder's owner may rename every name in it, whatever its sticky bit"
                  % (folder, described(folder), path))
        fix = "or keep the shop in a folder that %s makes" % user_text(owner.pw_uid)
    else:
        clause = ("the folder %s on its way %s belongs to a user who is neither this process's user, root nor the "
                  "owner of %s, and a folder's owner may rename %s, whatever its sticky bit"
                  % (folder, described(folder), path, os.path.join(folder, entry)))
        fix = "or keep the shop on a path whose folders are %s's or root's" % user_text(owner.pw_uid)
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: %s; as SQLite finds a "
            "log by the name of its file alone, such a user could pair the shop's live log with a file of its own: "
            "have root give %s to %s (chown %s %s), %s"
            % (path, clause, folder, user_text(owner.pw_uid), owner.pw_name, folder, fix))


@pytest.mark.parametrize("layout", REFUSED, ids=lambda f: f.__name__)
def test_a_folder_of_a_members_on_the_way_refuses_every_opening_naming_it_and_its_owner(users, base, layout):
    (owner, member), shared = users
    folder, named, entry = layout(base, owner, member, shared)
    path = shop_in(base, folder, owner, shared)
    before = sorted(os.listdir(folder))
    text = write_as(owner, shared, path, "owner@example.com")
    assert text == refusal(path, named, entry, owner), text
    # Nothing made or changed beside the shop: no log, no index.
    assert sorted(os.listdir(folder)) == before == ["shop.db"]
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        assert [r[0] for r in con.execute("select email from customers")] == ["made@example.com"]
    finally:
        con.close()


# Held by another process: an opening that waited for it would end after
# the connection wait with its own text, not the folder's.
HOLD = "import sqlite3\n" + BECOME + r"""
con = sqlite3.connect(sys.argv[4], isolation_level=None)
con.execute("pragma locking_mode=exclusive")
con.execute("begin exclusive")
print("holding", flush=True)
sys.stdin.readline()
con.execute("rollback")
con.close()
"""


def test_a_members_folder_is_refused_before_any_wait_for_a_lock(users, base):
    (owner, member), shared = users
    folder, named, entry = member_made_for_the_shop(base, owner, member, shared)
    path = shop_in(base, folder, owner, shared)
    holder = subprocess.Popen([sys.executable, "-c", HOLD, *ids(owner, shared), path], cwd="/",
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "holding", holder.communicate(timeout=60)
        text = write_as(owner, shared, path, "owner@example.com")
        assert text == refusal(path, named, entry, owner), text
    finally:
        holder.communicate("\n", timeout=60)


# Layouts that open: (the shop's folder, who opens it).
def owners_group_folder(base, owner, member, shared):
    """The sharing steps: the owner's own 3770 folder of the group."""
    return folder_of(os.path.join(base, "own"), owner.pw_uid, shared, 0o3770)


def owners_sticky_group_folder(base, owner, member, shared):
    """The owner's own 1770 folder of the group: the sticky bit without the
    set-group-ID bit of the sharing steps."""
    return folder_of(os.path.join(base, "own"), owner.pw_uid, shared, 0o1770)


def roots_team_folder(base, owner, member, shared):
    """D: root's 3770 team folder, the owner's 1770 shop folder in it."""
    team = folder_of(os.path.join(base, "team"), 0, shared, 0o3770)
    return folder_of(os.path.join(team, "bikes"), owner.pw_uid, shared, 0o1770)


def roots_folder_holding_it(base, owner, member, shared):
    """Root's 3770 folder of the group holding the shop."""
    return folder_of(os.path.join(base, "roots"), 0, shared, 0o3770)


@pytest.mark.parametrize("layout", [owners_group_folder, owners_sticky_group_folder, roots_team_folder,
                                    roots_folder_holding_it],
                         ids=lambda f: f.__name__)
@pytest.mark.parametrize("who", ["owner", "member", "root"])
def test_this_users_roots_and_the_file_owners_folders_open(users, base, layout, who):
    (owner, member), shared = users
    folder = layout(base, owner, member, shared)
    path = shop_in(base, folder, owner, shared)
    if who == "root":
        import kestrune_embedded
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("root@example.com", "W", "Buyer")
        del shop
        gc.collect()
    else:
        # The member opens a shop in its owner's folders: the file's owner's.
        assert write_as(owner if who == "owner" else member, shared, path, "%s@example.com" % who) == "ok"
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        assert sorted(r[0] for r in con.execute("select email from customers")) == sorted([
            "%s@example.com" % who, "made@example.com"])
    finally:
        con.close()
