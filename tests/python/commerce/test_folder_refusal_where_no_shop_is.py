"""A path that holds no shop (the old path of a shop that was moved, a
release's `current/shop.db` where the release holds none) in a folder the
folder rule keeps a new shop out of: the refusal says first that there is
no shop at the path and that an opening would make a new, empty one there,
and then the folder's reason, and nothing is made. A shop that is there
keeps the folder's text alone. The users are made for the test (root, with
useradd); elsewhere it is skipped."""
import grp
import os
import pwd
import shutil
import tempfile

import pytest

from group_users_support import group_users, make_shop_as, needs_group_users, write_as

pytestmark = needs_group_users

HEAD = "Failed to initialize commerce: Database error: the database file %s is not opened: "
NO_SHOP = "there is no shop at %s, and an opening would make a new, empty one there; "


@pytest.fixture(scope="module")
def users():
    yield from group_users("krnoshop", "krnsowner", "krnsmember")


@pytest.fixture
def base():
    folder = tempfile.mkdtemp(prefix="kestrune-no-shop-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def user_text(uid):
    return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)


def described(folder):
    st = os.stat(folder)
    return "(owned by %s, group %s (gid %d), mode %04o)" % (
        user_text(st.st_uid), grp.getgrgid(st.st_gid).gr_name, st.st_gid, st.st_mode & 0o7777)


def folder_of(path, uid, gid, mode):
    os.mkdir(path)
    os.chown(path, uid, gid)
    os.chmod(path, mode)
    return path


# Folders a new shop of the owner's is kept out of: each gives the folder
# the shop would be in and the folder rule's text for it (after the head,
# and after the no-shop part where no shop is there).
def members_folder(base, owner, member, shared):
    """The folder the shop was moved out of: a member's, 3770 of the group."""
    folder = folder_of(os.path.join(base, "old"), member.pw_uid, shared, 0o3770)
    path = os.path.join(folder, "shop.db")
    return folder, lambda: (
        "its folder %s %s may be written by its owner, who may not write %s, and a file that a user who may not "
        "write %s puts there could change what the shop holds: keep the shop in a folder that only %s may write"
        % (folder, described(folder), path, path, user_text(owner.pw_uid)))


def every_users_folder(base, owner, member, shared):
    """A folder of mode 1777, as /tmp is."""
    folder = folder_of(os.path.join(base, "open"), 0, 0, 0o1777)
    path = os.path.join(folder, "shop.db")
    return folder, lambda: (
        "its folder %s %s may be written by every user, and a file that a user who may not write %s puts there "
        "could change what the shop holds: keep the shop in a folder of its own in %s (mkdir -m 700)"
        % (folder, described(folder), path, folder))


LAYOUTS = [members_folder, every_users_folder]


@pytest.mark.parametrize("layout", LAYOUTS, ids=lambda f: f.__name__)
def test_no_shop_at_the_path_is_said_first_then_the_folders_reason(users, base, layout):
    (owner, member), shared = users
    folder, reason = layout(base, owner, member, shared)
    path = os.path.join(folder, "shop.db")
    text = write_as(owner, shared, path, "owner@example.com")
    assert text == HEAD % path + NO_SHOP % path + reason(), text
    assert os.listdir(folder) == []


@pytest.mark.parametrize("layout", LAYOUTS, ids=lambda f: f.__name__)
def test_a_shop_that_is_there_keeps_the_folders_reason_alone(users, base, layout):
    (owner, member), shared = users
    folder, reason = layout(base, owner, member, shared)
    path = os.path.join(folder, "shop.db")
    seed = folder_of(os.path.join(base, "seed"), owner.pw_uid, owner.pw_gid, 0o700)
    make_shop_as(owner, shared, os.path.join(seed, "shop.db"), "made@example.com")
    os.rename(os.path.join(seed, "shop.db"), path)
    text = write_as(owner, shared, path, "owner@example.com")
    assert text == HEAD % path + reason(), text
    assert os.listdir(folder) == ["shop.db"]


# Paths with no shop whose folder the opening's user may not make files in,
# refused before the folder rule is asked: each gives the path to open and
# the folder the text names (the one the way reached, past any link).
def members_release(base, owner, member, shared):
    """`current/shop.db`, `current` a link to a member's 2755 release that holds no shop."""
    releases = folder_of(os.path.join(base, "releases"), 0, shared, 0o3775)
    release = folder_of(os.path.join(releases, "r1"), member.pw_uid, shared, 0o2755)
    os.symlink(release, os.path.join(base, "current"))
    return os.path.join(base, "current", "shop.db"), release


def roots_old_folder(base, owner, member, shared):
    """The old path of a shop moved out of root's 0755 folder."""
    folder = folder_of(os.path.join(base, "old"), 0, 0, 0o755)
    return os.path.join(folder, "shop.db"), folder


@pytest.mark.parametrize("layout", [members_release, roots_old_folder], ids=lambda f: f.__name__)
def test_no_shop_at_the_path_is_said_first_where_its_folder_may_not_be_written(users, base, layout):
    (owner, member), shared = users
    path, folder = layout(base, owner, member, shared)
    text = write_as(owner, shared, path, "owner@example.com")
    assert text == HEAD % path + NO_SHOP % path + (
        "%s may not make files in %s %s: keep the shop in a folder this user may write, or open the shop as a user "
        "who may write %s" % (user_text(owner.pw_uid), folder, described(folder), folder)), text
    assert os.listdir(folder) == []
