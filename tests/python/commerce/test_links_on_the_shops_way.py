"""A link on the way to a shop is followed only where the opening's own
user or root made it: a member of the shop's group who may rename an entry
on the way (the shop's folder or one above it in a team folder of the group,
a name the owner's service is about to make), or whoever put a member's link
in place of the shop's name (root, in the group's sticky folder: a folder the
member owns is refused at every opening), could otherwise lead the owner's opening into a folder
only the owner may enter, to a file of the shop's name that is of the group
and group-writable there (a backup copied with its owner and mode kept).
Such a link is refused at once, naming it and its owner, and nothing is
read, made or written in the owner's private folder; the owner's own link
and root's lead the opening where they point. A racer run as the member
(as root at the shop's name) swaps the member's link in at each level all
the time while the owner's service
opens the shop: every opening opens the group's shop or is refused with a
text the race may rightly give, never the private copy, and the service
opens on until the engine has refused one (it met the link), however
seldom a racer on a busy machine swaps. The users are made for the test (root, with useradd, and
a C compiler for the racer); elsewhere it is skipped."""
import grp
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

import pytest

from group_users_support import (BECOME, as_user, emails_in, group_users, ids, make_shop_as, needs_group_users,
                                 needs_group_users_and_cc, racer_in_a_folder_every_user_passes)

# The race's openings: at least ROUNDS, and on until the engine has refused
# one (it met the member's link), as a racer on a busy machine may swap
# seldom; never more than MAX_ROUNDS.
ROUNDS = 40
MAX_ROUNDS = 2000
HEAD = "Failed to initialize commerce: Database error: the database file %s is not opened: "


@pytest.fixture(scope="module")
def users():
    yield from group_users("krlink", "krlowner", "krlmember")


# The owner's service: each round opens the shop, tells whose rows it
# opened, writes one customer and releases it; `rounds` rounds, and where a
# bound is given, on until an opening is refused or the bound is reached.
SERVICE = BECOME + r"""
path, rounds, bound = sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
seen = {"group": 0, "other": 0, "acknowledged": [], "refused": {}, "rounds": 0}
i = 0
while i < rounds or (i < bound and not any(t.startswith("Failed to initialize") for t in seen["refused"])):
    seen["rounds"] = i + 1
    shop = None
    try:
        shop = kestrune_embedded.Commerce(path)
        emails = {c.email for c in shop.customers.list()}
        seen["group" if "group@example.com" in emails else "other"] += 1
        shop.customers.create("w%d@example.com" % i, "W", "Buyer")
        seen["acknowledged"].append("w%d@example.com" % i)
    except RuntimeError as e:
        text = str(e)
        seen["refused"][text] = seen["refused"].get(text, 0) + 1
    del shop
    i += 1
print(json.dumps(seen))
"""


def serve(owner, shared, path, rounds, bound=0):
    served = subprocess.run([sys.executable, "-c", SERVICE, *ids(owner, shared), path, str(rounds), str(bound)],
                            cwd="/", capture_output=True, text=True, timeout=600)
    assert served.returncode == 0, served.stderr
    return json.loads(served.stdout)


def own(path, user, gid, mode):
    os.chown(path, user.pw_uid, gid)
    os.chmod(path, mode)


class Layout:
    """The group's shops and the owner's private copy, under a fresh folder:

    top/ (owner, group, 0770) / team/ (owner, group, 0770) / bikes/ (owner,
    group, 1770) / shop.db (owner, group, 0660); commons/ (owner, group,
    1770) / mine/ (root, group, 3770) / shop.db (owner, group, 0660); and
    home/ (owner, 0700) / bak/ / bikes/ / shop.db, a shop of its own rows,
    of the group and group-writable as a copy made with `cp -a` is."""

    def __init__(self, owner, member, shared):
        self.base = tempfile.mkdtemp(prefix="kestrune-links-", dir="/tmp")
        os.chmod(self.base, 0o755)
        b = self.base
        self.home, self.bak = os.path.join(b, "home"), os.path.join(b, "home", "bak")
        self.private = os.path.join(self.bak, "bikes")
        staging = os.path.join(b, "staging")
        for folder in (self.home, self.bak, self.private, staging):
            os.mkdir(folder)
            own(folder, owner, owner.pw_gid, 0o700)
        self.copy = os.path.join(self.private, "shop.db")
        make_shop_as(owner, shared, self.copy, "private@example.com")
        own(self.copy, owner, shared, 0o660)
        self.top, self.team = os.path.join(b, "top"), os.path.join(b, "top", "team")
        self.bikes = os.path.join(self.team, "bikes")
        self.commons = os.path.join(b, "commons")
        self.mine = os.path.join(self.commons, "mine")
        for folder, who, mode in ((self.top, owner, 0o770), (self.team, owner, 0o770), (self.bikes, owner, 0o1770),
                                  (self.commons, owner, 0o1770), (self.mine, pwd.getpwuid(0), 0o3770)):
            os.mkdir(folder)
            own(folder, who, shared, mode)
        for folder in (self.bikes, self.mine):
            made = os.path.join(staging, "shop.db")
            make_shop_as(owner, shared, made, "group@example.com")
            os.rename(made, os.path.join(folder, "shop.db"))
            own(os.path.join(folder, "shop.db"), owner, shared, 0o660)
        self.before = self.private_state()

    def private_state(self):
        st = os.stat(self.copy)
        return sorted(os.listdir(self.private)), (st.st_ino, st.st_size, st.st_mtime_ns)

    def assert_private_untouched(self, seen):
        assert self.private_state() == self.before, seen
        assert emails_in(self.copy) == ["private@example.com"], seen

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


@pytest.fixture
def layout(users):
    (owner, member), shared = users
    made = Layout(owner, member, shared)
    yield made
    made.remove()


# Each level: the folder the member's entry is in, the entry swapped (None:
# a name about to be made), the entry's name, the private place the link
# leads to, and the path the owner opens (relative to the layout's base).
LEVELS = {
    "the shop's name, in root's sticky folder": ("mine", "shop.db", "copy", "commons/mine/shop.db"),
    "the shop's folder, in the team folder": ("team", "bikes", "private", "top/team/bikes/shop.db"),
    "a folder above, in the group's top folder": ("top", "team", "bak", "top/team/bikes/shop.db"),
    "a name about to be made, in the shop's folder": ("bikes", None, "new", "top/team/bikes/new.db"),
}


def level_places(layout, level):
    folder, entry, target, opened = LEVELS[level]
    parent = {"mine": layout.mine, "team": layout.team, "top": layout.top, "bikes": layout.bikes}[folder]
    to = {"copy": layout.copy, "private": layout.private, "bak": layout.bak,
          "new": os.path.join(layout.private, "new.db")}[target]
    return parent, entry or "new.db", to, os.path.join(layout.base, opened)


def put_link(at, to, user):
    os.symlink(to, at)
    os.lchown(at, user.pw_uid, user.pw_gid)


@needs_group_users
@pytest.mark.parametrize("level", sorted(LEVELS))
def test_a_members_link_at_any_level_is_refused_naming_it_and_the_private_copy_is_left_alone(users, layout,
                                                                                             level):
    (owner, member), shared = users
    parent, entry, to, path = level_places(layout, level)
    at = os.path.join(parent, entry)
    if os.path.lexists(at):
        os.rename(at, at + ".real")  # as the member may (root, at the shop's name in root's sticky folder)
    put_link(at, to, member)
    seen = serve(owner, shared, path, 1)
    assert seen["acknowledged"] == [] and seen["group"] == seen["other"] == 0, seen
    [text] = list(seen["refused"])
    assert text == (
        "Failed to initialize commerce: Database error: the database file %s is not opened: the link %s on its way "
        "(to %s) is owned by user %s (uid %d), and an opening follows only links of its own user (user %s (uid %d)) "
        "or root's, as another user's may lead it to a file of that user's choosing: open the shop by the path the "
        "link leads to, or replace the link by one of this user's"
        % (path, at, to, member.pw_name, member.pw_uid, owner.pw_name, owner.pw_uid)), seen
    layout.assert_private_untouched(seen)
    assert not os.path.exists(os.path.join(layout.private, "new.db"))


@needs_group_users
@pytest.mark.parametrize("maker", ["the owner", "root"])
@pytest.mark.parametrize("level", ["the shop's name", "the shop's folder"])
def test_a_link_of_the_openings_own_user_or_roots_leads_where_it_points(users, layout, maker, level):
    (owner, member), shared = users
    if level == "the shop's name":
        at, to, path = os.path.join(layout.bikes, "alias.db"), "shop.db", os.path.join(layout.bikes, "alias.db")
    else:
        at, to = os.path.join(layout.team, "current"), "bikes"
        path = os.path.join(at, "shop.db")
    os.symlink(to, at)
    if maker == "the owner":
        os.lchown(at, owner.pw_uid, owner.pw_gid)
    seen = serve(owner, shared, path, 2)
    assert seen["refused"] == {} and seen["group"] == 2, seen
    assert emails_in(os.path.join(layout.bikes, "shop.db")) == ["group@example.com", "w0@example.com",
                                                                "w1@example.com"]
    layout.assert_private_untouched(seen)


@pytest.fixture(scope="module")
def racer():
    yield from racer_in_a_folder_every_user_passes("link_swapper")


def described(folder):
    st = os.stat(folder)
    return "(owned by user %s (uid %d), group %s (gid %d), mode %04o)" % (
        pwd.getpwuid(st.st_uid).pw_name, st.st_uid, grp.getgrgid(st.st_gid).gr_name, st.st_gid, st.st_mode & 0o7777)


def sound_refusals(layout, level, owner, member, shared, path):
    """The texts the engine may rightly refuse the owner's service with
    while the member's link at `level` comes and goes, where one text is
    known: whichever of its looks met the link (the walk of the way in, its
    second walk as the folder rule judges it, the look after SQLite opened)
    refuses, and a write finds the file gone where a swap came after the
    opening."""
    parent, entry, to, _ = level_places(layout, level)
    at = os.path.join(parent, entry)
    head = HEAD % path
    texts = {
        # The way in met the link: another user's, never followed.
        head + "the link %s on its way (to %s) is owned by user %s (uid %d), and an opening follows only links of "
        "its own user (user %s (uid %d)) or root's, as another user's may lead it to a file of that user's "
        "choosing: open the shop by the path the link leads to, or replace the link by one of this user's"
        % (at, to, member.pw_name, member.pw_uid, owner.pw_name, owner.pw_uid),
        # A look after the walk found another file or folder under a name.
        head + "its name was changed while it opened (the file found under it is not the one its checks looked "
        "at), so a user who may rename files in its folder may be leading the opening elsewhere: give the folder "
        "the sticky bit (chmod +t, as 1770 or 3770) so that only a file's owner may rename it, then open it again",
        # The write after an opening of the shop, the name swapped since.
        "Failed to create customer: Database error: the database file %s is no longer the file this Commerce "
        "opened (moved, replaced or removed): put that file back under its name to go on, or release this "
        "Commerce and open a new one" % path,
    }
    if os.stat(parent).st_mode & 0o1000:
        # The folder rule's walk met the link in a sticky folder: a link of a
        # user who may not write the shop.
        texts.add(head + "the link %s on its way, in the folder %s %s, is owned by user %s (uid %d), who may not "
                  "write %s, and a file that a user who may not write %s puts in its place could change what the "
                  "shop holds: replace the link %s by one of the shop owner's, or open the shop by a path without it"
                  % (at, parent, described(parent), member.pw_name, member.pw_uid, path, path, at))
    return texts


def folder_rule_met_the_link(text, layout, level, path):
    """The folder rule's refusal where its walk met the member's link in a
    team folder of the group without the sticky bit: the members may rename
    the swapped entry there, and the way the link leads closes some of them
    out. Which folders of the way it names with it depends on where the
    walk was when the link came, so it is told by what it says of the
    swapped entry."""
    parent, entry, _, _ = level_places(layout, level)
    at = os.path.join(parent, entry)
    return (not os.stat(parent).st_mode & 0o1000 and text.startswith(HEAD % path + "the folder ")
            and " rename %s, though " % at in text and "could change what the shop holds: make " in text)


@needs_group_users_and_cc
@pytest.mark.parametrize("level", sorted(k for k, v in LEVELS.items() if v[1] is not None))
def test_a_members_link_swapped_in_all_the_time_never_opens_the_private_copy(users, layout, racer, level):
    (owner, member), shared = users
    parent, entry, to, path = level_places(layout, level)
    put_link(os.path.join(parent, ".l"), to, member)
    # 2 ms swapped in, 2 ms back, for as long as the service runs.
    # Who may rename the entry there: the member in the team folders, root
    # in its own sticky folder of the group.
    renamer = pwd.getpwuid(0) if parent == layout.mine else member
    swapper = subprocess.Popen([racer, parent, entry, ".l", "2000", "2000", "600"], cwd="/",
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               preexec_fn=as_user(renamer, shared))
    try:
        seen = serve(owner, shared, path, ROUNDS, MAX_ROUNDS)
    finally:
        swapper.terminate()
        swaps, complaint = swapper.communicate()
    seen["swaps"], seen["racer"] = swaps, complaint
    # The racer swapped for real, and left the entry in its place.
    assert swapper.returncode == 0 and int(swaps) > 0, seen
    assert not os.path.islink(os.path.join(parent, entry)), seen
    assert seen["other"] == 0, seen
    layout.assert_private_untouched(seen)
    # Each refusal is one the race may rightly give.
    sound = sound_refusals(layout, level, owner, member, shared, path)
    unsound = sorted(t for t in seen["refused"] if t not in sound and not folder_rule_met_the_link(t, layout, level,
                                                                                                    path))
    assert not unsound, (unsound, seen)
    # Every opening opened the group's shop or was refused, and the engine
    # met the member's link at least once: an opening refused.
    refused_openings = sum(n for text, n in seen["refused"].items() if text.startswith("Failed to initialize"))
    assert seen["group"] + refused_openings == seen["rounds"] >= ROUNDS, seen
    assert refused_openings > 0, seen
    # Every acknowledged write is in the group's shop.
    stored = set(emails_in(path))
    assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored), seen)
