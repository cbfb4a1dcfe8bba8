"""The folder rule: a file shop opens only where every user who may write its
folder may write the shop (its owner, root, and the members of the shop
file's group where that file is group-writable and the folder is of that
group), and the folders on its way let nobody else rename what the path goes
through. Any other folder is refused before SQLite opens anything and before
a file is made, naming the folder, its owner and mode; a shop that exists is
held to it at each opening (the sync runtime's folders:
tests/python/sync/test_sync_files.py)."""
import gc
import grp
import os
import pathlib
import pwd
import shutil
import tempfile

import pytest

import kestrune_embedded
from login_users_support import CAN_MAKE_USERS, needs_users, run_as, users  # noqa: F401 (fixture)

ROOT = os.geteuid() == 0
# A uid and a gid with no entry, for folders of another user (root only).
STRANGER = 12345


def user_text(uid):
    try:
        return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)
    except KeyError:
        return "uid %d" % uid


def group_text(gid):
    try:
        return "group %s (gid %d)" % (grp.getgrgid(gid).gr_name, gid)
    except KeyError:
        return "gid %d" % gid


def described(folder):
    st = os.stat(folder)
    return "(owned by %s, %s, mode %04o)" % (user_text(st.st_uid), group_text(st.st_gid), st.st_mode & 0o7777)


def own_group(gid):
    """Whether this user is the group's one member (a desktop login's
    private group; root's own in CI), which writes as this user does."""
    group = grp.getgrgid(gid)
    members = {pwd.getpwnam(name).pw_uid for name in group.gr_mem}
    members |= {user.pw_uid for user in pwd.getpwall() if user.pw_gid == gid}
    return members == {os.geteuid()}


def shops_user(path):
    """Whom the fixes name as the shop's: the shop file's owner, or this
    user for a shop not made yet; never "its owner", which reads as the
    folder's."""
    uid = os.stat(path).st_uid if os.path.exists(path) else os.geteuid()
    return "root" if uid == 0 else user_text(uid)


def folder_fix(folder, path, holds_file=True):
    """The folder's own way out, as the refusal gives it."""
    st = os.stat(folder)
    bits = ("g" if st.st_mode & 0o020 and not own_group(st.st_gid) else "") + ("o" if st.st_mode & 0o002 else "")
    if st.st_uid != os.geteuid() and st.st_uid != 0:
        who = shops_user(path)
        return "keep the shop in a folder that only %s may write" % who if holds_file else \
            "keep the shop on a path whose folders only %s may change" % (who if who == "root" else who + " and root")
    if not holds_file:
        return "make %s writable by its owner alone (chmod %s-w %s), or give it the sticky bit (chmod +t %s)" % (
            folder, bits, folder, folder)
    if st.st_mode & 0o1000:
        return "keep the shop in a folder of its own in %s (mkdir -m 700)" % folder
    return "make %s writable by nobody else (chmod %s-w %s)" % (folder, bits, folder)


def sharing(path, folder, who):
    """What a refusal of a group's folder adds: sharing the shop with it."""
    if not who.startswith("the members of "):
        return ""
    group = group_text(os.stat(folder).st_gid)
    # Shared, the folder needs the sticky bit too.
    sticky = "" if os.stat(folder).st_mode & 0o1000 else ", and give %s the sticky bit (chmod +t %s)" % (
        folder, folder)
    if os.path.exists(path):
        return "; or, to share the shop with %s, make %s that group's and group-writable (chgrp, chmod 660)%s" % (
            group, path, sticky)
    return ("; or, to share the shop with %s, make it first with the group's write taken off %s (chmod g-w), then "
            "make %s that group's and group-writable (chgrp, chmod 660) and give %s its group's write back "
            "(chmod g+w)%s" % (group, folder, path, folder, sticky))


def no_shop(path):
    """What a refusal says first where no file is at the path."""
    return "" if os.path.exists(path) else (
        "there is no shop at %s, and an opening would make a new, empty one there; " % path)


def refused_in_folder(path, folder, who):
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: %sits folder %s %s "
            "may be written by %s, and a file that a user who may not write %s puts there could change what the "
            "shop holds: %s%s" % (path, no_shop(path), folder, described(folder), who, path,
                                  folder_fix(folder, path), sharing(path, folder, who)))


def refused_on_way(path, folder, entry, who):
    # "who may not write <path>" is a clause of its own, closed before the verb.
    lets = who if who == "every user" else who + ","
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: %sthe folder %s on "
            "its way %s lets %s rename %s, and a file that a user who may not write %s puts in its place could "
            "change what the shop holds: %s" % (path, no_shop(path), folder, described(folder), lets,
                                                os.path.join(folder, entry), path,
                                                folder_fix(folder, path, holds_file=False)))


def emails(shop):
    return sorted(c.email for c in shop.customers.list())


def make_shop(path):
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("ann@example.com", "Ann", "Buyer")
    del shop
    gc.collect()


@pytest.fixture
def tmp_path():
    """A folder of its own on a way every user may search: a folder only the
    users who may reach it can rename entries in, so pytest's own (inside a
    folder of mode 0700) would keep out the other users these layouts are
    about."""
    base = tempfile.mkdtemp(prefix="kestrune-folder-rule-", dir="/tmp")
    os.chmod(base, 0o755)
    yield pathlib.Path(base)
    shutil.rmtree(base, ignore_errors=True)


def folder_of(tmp_path, mode, owner=None, group=None):
    folder = tmp_path / "shop"
    folder.mkdir()
    if owner is not None or group is not None:
        os.chown(folder, -1 if owner is None else owner, -1 if group is None else group)
    os.chmod(folder, mode)
    return str(folder)


@pytest.fixture
def wider_group(request):
    """A group of this user's that writes as a group: this user's own where
    it has other members, else (root) the private group of a user made for
    the test."""
    if not own_group(os.getgid()):
        return os.getgid()
    if not CAN_MAKE_USERS:
        pytest.skip("this user's group is its own alone, and making a group of another user needs root")
    return request.getfixturevalue("users").add("krother").pw_gid


def who_besides(path, reason, gid=None):
    return {"everyone": "every user",
            "group": "the members of %s, who may not write %s" % (group_text(gid), path),
            "owner": "its owner, who may not write %s" % path}[reason]


# The shop's own folder: (mode, owner, whether its group is this user's,
# who else may write it).
REFUSED_FOLDERS = [
    ("the temporary folder's mode", 0o1777, None, "everyone"),
    ("everyone's", 0o777, None, "everyone"),
    ("a group's, for a shop the group may not write", 0o770, None, "group"),
    ("a group's with the set-group-ID bit", 0o2770, None, "group"),
    ("another user's", 0o700, STRANGER, "owner"),
]


@pytest.mark.parametrize("mode, owner, reason", [c[1:] for c in REFUSED_FOLDERS], ids=[c[0] for c in REFUSED_FOLDERS])
def test_a_new_shop_in_a_folder_others_may_write_is_refused_and_nothing_is_made(request, tmp_path, mode, owner,
                                                                                reason):
    if owner is not None and not ROOT:
        pytest.skip("giving a folder to another user needs root")
    gid = request.getfixturevalue("wider_group") if reason == "group" else os.getgid()
    folder = folder_of(tmp_path, mode, owner=owner, group=gid)
    path = os.path.join(folder, "shop.db")
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == refused_in_folder(path, folder, who_besides(path, reason, gid))
    assert os.listdir(folder) == []


@pytest.mark.parametrize("mode", [0o1777, 0o777, 0o770], ids=["1777", "0777", "0770 for a 0600 shop"])
def test_an_existing_shop_whose_folder_was_opened_afterwards_is_refused_until_it_is_closed_again(request, tmp_path,
                                                                                                mode):
    folder = folder_of(tmp_path, 0o700)
    path = os.path.join(folder, "shop.db")
    make_shop(path)
    before = os.stat(path)
    gid = request.getfixturevalue("wider_group") if mode == 0o770 else os.getgid()
    os.chown(folder, -1, gid)
    os.chmod(folder, mode)
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    who = "every user" if mode & 0o002 else who_besides(path, "group", gid)
    assert str(refusal.value) == refused_in_folder(path, folder, who)
    assert os.listdir(folder) == ["shop.db"]
    after = os.stat(path)
    assert (after.st_size, after.st_mtime_ns) == (before.st_size, before.st_mtime_ns)
    os.chmod(folder, 0o700)
    assert emails(kestrune_embedded.Commerce(path)) == ["ann@example.com"]


def shared_with_group(tmp_path, folder_mode):
    """The sharing steps: the shop made in a folder of the owner's, then the
    file and then the folder given to the group, group-writable."""
    folder = folder_of(tmp_path, 0o700)
    path = os.path.join(folder, "shop.db")
    make_shop(path)
    os.chown(path, -1, os.getgid())
    os.chmod(path, 0o660)
    os.chown(folder, -1, os.getgid())
    os.chmod(folder, folder_mode)
    return path


def in_a_sticky_folder(tmp_path):
    sticky = folder_of(tmp_path, 0o1777)
    folder = os.path.join(sticky, "mine")
    os.mkdir(folder, 0o700)
    return os.path.join(folder, "shop.db")


OPENED = [
    ("the owner's own folder", lambda tmp_path: os.path.join(folder_of(tmp_path, 0o700), "shop.db")),
    ("a folder others may read", lambda tmp_path: os.path.join(folder_of(tmp_path, 0o755), "shop.db")),
    ("a folder shared with the shop's group", lambda tmp_path: shared_with_group(tmp_path, 0o1770)),
    ("the same with the set-group-ID bit", lambda tmp_path: shared_with_group(tmp_path, 0o3770)),
    ("a folder of the owner's in a sticky folder everyone may write", in_a_sticky_folder),
]


@pytest.mark.parametrize("where", [c[1] for c in OPENED], ids=[c[0] for c in OPENED])
def test_a_shop_opens_where_only_those_who_may_write_it_may_write_its_folder(tmp_path, where):
    path = where(tmp_path)
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("bob@example.com", "Bob", "Buyer")
    assert "bob@example.com" in emails(shop)


# A folder on the way: (mode, whose group, who else may rename its entries).
REFUSED_ON_WAY = [
    ("everyone's", 0o777, None, "everyone"),
    ("a group's", 0o770, "group", "group"),
]


@pytest.mark.parametrize("mode, group, reason", [c[1:] for c in REFUSED_ON_WAY], ids=[c[0] for c in REFUSED_ON_WAY])
def test_a_folder_on_the_way_that_others_may_rename_entries_of_is_refused(request, tmp_path, mode, group, reason):
    gid = request.getfixturevalue("wider_group") if group else os.getgid()
    above = folder_of(tmp_path, mode, group=gid)
    folder = os.path.join(above, "private")
    os.mkdir(folder, 0o700)
    path = os.path.join(folder, "shop.db")
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == refused_on_way(path, above, "private", who_besides(path, reason, gid))
    assert os.listdir(folder) == []
    os.chmod(above, 0o1000 | mode)  # the sticky bit: only an entry's owner may rename it
    assert emails(kestrune_embedded.Commerce(path)) == []


OPEN_AS = r"""
try:
    kestrune_embedded.Commerce(sys.argv[1])
    print("opened")
except RuntimeError as e:
    print(e)
"""


@needs_users
@pytest.mark.parametrize("holds_file", [True, False], ids=["the shop's folder", "a folder above it"])
def test_another_users_folder_is_refused_naming_the_shops_user_as_the_one_to_keep_it(tmp_path, users, holds_file):
    """A stranger's folder the opening's user may write (holding the shop)
    or pass (above the user's own): the way out names that user, where "its
    owner" would read as the folder's, the stranger's."""
    me, stranger = users.add("krshopuser"), users.add("krstranger")
    theirs = str(tmp_path / "theirs")
    os.mkdir(theirs)
    os.chown(theirs, stranger.pw_uid, stranger.pw_gid)
    os.chmod(theirs, 0o733 if holds_file else 0o755)
    folder = theirs
    if not holds_file:
        folder = os.path.join(theirs, "mine")
        os.mkdir(folder, 0o700)
        os.chown(folder, me.pw_uid, me.pw_gid)
    path = os.path.join(folder, "shop.db")
    who = "its owner, who may not write %s" % path
    clause = ("its folder %s %s may be written by %s, and a file that a user who may not write %s puts there" % (
        theirs, described(theirs), who, path) if holds_file else
        "the folder %s on its way %s lets %s, rename %s, and a file that a user who may not write %s puts in its "
        "place" % (theirs, described(theirs), who, folder, path))
    fix = ("keep the shop in a folder that only %s may write" if holds_file else
           "keep the shop on a path whose folders only %s and root may change") % user_text(me.pw_uid)
    assert run_as(me, OPEN_AS, path).stdout == (
        "Failed to initialize commerce: Database error: the database file %s is not opened: %s%s could change "
        "what the shop holds: %s\n" % (path, no_shop(path), clause, fix))
    assert os.listdir(folder) == []


@pytest.mark.skipif(not ROOT, reason="giving a link to another user needs root")
def test_a_link_on_the_way_owned_by_another_user_in_a_sticky_folder_is_refused(tmp_path):
    sticky = folder_of(tmp_path, 0o1777)
    os.mkdir(str(tmp_path / "real"), 0o700)
    link = os.path.join(sticky, "to-real")
    os.symlink(str(tmp_path / "real"), link)
    os.lchown(link, STRANGER, STRANGER)
    path = os.path.join(link, "shop.db")
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == (
        "Failed to initialize commerce: Database error: the database file %s is not opened: the link %s on its "
        "way (to %s) is owned by uid %d, and an opening follows only links of its own user (%s) or root's, as "
        "another user's may lead it to a file of that user's choosing: open the shop by the path the link leads "
        "to, or replace the link by one of this user's" % (path, link, str(tmp_path / "real"), STRANGER,
                                                           user_text(os.geteuid())))
    assert os.listdir(str(tmp_path / "real")) == []
    os.lchown(link, os.geteuid(), os.getegid())
    assert emails(kestrune_embedded.Commerce(path)) == []


def test_an_in_memory_shop_opens_whatever_the_temporary_folder(tmp_path, monkeypatch):
    """Its file is named through a descriptor of a folder of its own."""
    os.chmod(str(tmp_path), 0o1777)
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    shop = kestrune_embedded.Commerce(":memory:")
    shop.customers.create("mem@example.com", "Mem", "Buyer")
    assert emails(shop) == ["mem@example.com"]


def test_a_folder_reached_through_a_link_is_refused_naming_the_link_and_its_maker(tmp_path):
    wide = folder_of(tmp_path, 0o777)
    mine = tmp_path / "mine"
    mine.mkdir(mode=0o700)
    link = str(mine / "shops")
    os.symlink(wide, link)
    path = os.path.join(link, "shop.db")
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    # A link that stands for the shop's folder may be switched (a deploy's
    # `current`): one data folder comes first, the folder's own fix after.
    assert str(refusal.value) == (
        "Failed to initialize commerce: Database error: the database file %s is not opened: %sits folder %s %s, "
        "reached through the link %s of %s, may be written by every user, and a file that a user who may not "
        "write %s puts there could change what the shop holds: keep the shop out of the folders the link %s leads "
        "to, in one data folder that every worker opens by that folder's own path, never through %s: an opening "
        "holds the file its path led to when it opened, so with a shop in each folder %s is switched to, the "
        "workers started before a switch write into another shop than those started after it; or, where %s is "
        "never switched to another folder, %s" % (path, no_shop(path), wide, described(wide), link,
                                                  user_text(os.geteuid()), path, link, link, link, link,
                                                  folder_fix(wide, path)))
    assert os.listdir(wide) == []
