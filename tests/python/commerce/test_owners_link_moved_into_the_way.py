"""A member of a team's group may rename entries of the team's folder
(0770, no sticky bit): it can move the owner's own link, root's link, or a
folder of the owner's own into the shop's way. Each leads where only the
owner may go (a copy of the shop kept with `cp -a` in the owner's private
folder, of the group and group-writable by its mode), and the owner's
opening follows it, as the link and the folder are the owner's. So the
writers the folder rule trusts are the users who may reach the file and
write it: a member whom a folder on the file's way closes out is none of
them, and the team folder in which such a member may rename entries
(judged though the way left it for the link's target) is refused, naming
it and who may rename in it. Static and raced (the member swapping the
entry in all the time): the private copy is never opened. A team's own
link to a release every member reaches and writes opens, for the owner
and a member, and they share the shop. The users are made for the test
(root, with useradd, and a C compiler for the racer); elsewhere it is
skipped."""
import grp
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from group_users_support import (BECOME, as_user, emails_in, group_users, ids, make_shop_as, needs_group_users,
                                 needs_group_users_and_cc, racer_in_a_folder_every_user_passes)

ROUNDS = 40
# What a refusal of the team folder says (its clause and its fix).
TEAM_TEXT = "the folder %s on its way (owned by user %s (uid %d), group %s (gid %d), mode 0770) lets the members of " \
            "group %s (gid %d) rename %s, though "
TEAM_FIX = "make %s writable by its owner alone (chmod g-w %s), or give it the sticky bit (chmod +t %s), or keep " \
           "the shop where every member of group %s (gid %d) may reach it"
# What an opening raced by a rename may rightly say instead.
RACED_TEXTS = ("its name was changed while it opened", "is no longer the file this Commerce opened",
               "is now another folder than the one this process holds")


@pytest.fixture(scope="module")
def users():
    yield from group_users("krmove", "krmowner", "krmmember")


# The owner's service (or a member's): each round opens the shop, tells
# whose rows it opened, writes one customer and releases it.
SERVICE = BECOME + r"""
path, rounds, tag = sys.argv[4], int(sys.argv[5]), sys.argv[6]
seen = {"group": 0, "other": 0, "acknowledged": [], "refused": {}}
for i in range(rounds):
    shop = None
    try:
        shop = kestrune_embedded.Commerce(path)
        emails = {c.email for c in shop.customers.list()}
        seen["group" if "group@example.com" in emails else "other"] += 1
        shop.customers.create("%s%d@example.com" % (tag, i), "W", "Buyer")
        seen["acknowledged"].append("%s%d@example.com" % (tag, i))
    except RuntimeError as e:
        text = str(e)
        seen["refused"][text] = seen["refused"].get(text, 0) + 1
    del shop
print(json.dumps(seen))
"""

# The member's renames, as the member may make them in the team folder.
RENAME = BECOME + r"""
for name, to in zip(sys.argv[4::2], sys.argv[5::2]):
    os.rename(name, to)
"""


def serve(user, shared, path, rounds, tag="w"):
    served = subprocess.run([sys.executable, "-c", SERVICE, *ids(user, shared), path, str(rounds), tag], cwd="/",
                            capture_output=True, text=True, timeout=300)
    assert served.returncode == 0, served.stderr
    return json.loads(served.stdout)


def own(path, uid, gid, mode):
    os.lchown(path, uid, gid)
    if not os.path.islink(path):
        os.chmod(path, mode)


class Layout:
    """base/ (root, 0755) / team/ (owner, group, 0770) / bikes/ (owner,
    group, 1770) / shop.db (owner, group, 0660), the group's shop; and the
    owner's private copies, each a shop of its own rows of the group and
    group-writable: home/ (owner, 0700) / bak/ (owner, 0700) / bikes/
    (owner, group, 1770) / shop.db, and team/priv/ (owner, 0700) / shop.db."""

    def __init__(self, owner, shared):
        self.base = tempfile.mkdtemp(prefix="kestrune-moved-", dir="/tmp")
        os.chmod(self.base, 0o755)
        j = lambda *parts: os.path.join(self.base, *parts)  # noqa: E731
        self.team, self.bikes, self.private = j("team"), j("team", "bikes"), j("home", "bak", "bikes")
        self.priv = j("team", "priv")
        staging = j("staging")
        for folder, gid, mode in ((j("home"), owner.pw_gid, 0o700), (j("home", "bak"), owner.pw_gid, 0o700),
                                  (self.private, shared, 0o1770), (staging, owner.pw_gid, 0o700),
                                  (self.team, shared, 0o770), (self.bikes, shared, 0o1770),
                                  (self.priv, owner.pw_gid, 0o700)):
            os.mkdir(folder)
            own(folder, owner.pw_uid, gid, mode)
        self.copies = []
        for folder, email in ((self.bikes, "group@example.com"), (self.private, "private@example.com"),
                              (self.priv, "private@example.com")):
            made = os.path.join(staging, "shop.db")
            make_shop_as(owner, shared, made, email)
            os.rename(made, os.path.join(folder, "shop.db"))
            own(os.path.join(folder, "shop.db"), owner.pw_uid, shared, 0o660)
            if folder != self.bikes:
                self.copies.append(os.path.join(folder, "shop.db"))
        self.path = os.path.join(self.bikes, "shop.db")
        self.before = self.private_state()

    def private_state(self):
        state = []
        for copy in self.copies:
            st = os.stat(copy)
            state.append((sorted(os.listdir(os.path.dirname(copy))), st.st_ino, st.st_size, st.st_mtime_ns))
        return state

    def assert_private_untouched(self, seen):
        assert self.private_state() == self.before, seen
        for copy in self.copies:
            assert emails_in(copy) == ["private@example.com"], seen

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


@pytest.fixture
def layout(users):
    (owner, member), shared = users
    made = Layout(owner, shared)
    yield made
    made.remove()


# What stands in the team folder, ready to be moved into the way as
# `bikes`: its name there, and what it is (a link of the owner's or root's
# to the private copy's folder, or the owner's own 0700 folder).
MOVED = {
    "the owner's link": "backup",
    "root's link": "backup",
    "the owner's own 0700 folder": "priv",
}


def put_moved(layout, owner, moved):
    name = os.path.join(layout.team, MOVED[moved])
    if moved != "the owner's own 0700 folder":
        os.symlink(layout.private, name)
        uid = owner.pw_uid if moved == "the owner's link" else 0
        os.lchown(name, uid, owner.pw_gid if uid else 0)
    return name


def team_refusal(layout, owner, shared, group_name):
    """The start of the team folder's clause and its fix, as the refusal gives them."""
    clause = TEAM_TEXT % (layout.team, owner.pw_name, owner.pw_uid, group_name, shared, group_name, shared,
                          os.path.join(layout.team, "bikes"))
    return clause, TEAM_FIX % (layout.team, layout.team, layout.team, group_name, shared)


@needs_group_users
@pytest.mark.parametrize("moved", sorted(MOVED))
def test_what_the_owner_or_root_keeps_in_the_team_folder_moved_into_the_way_by_a_member_is_refused(users, layout,
                                                                                                   moved):
    (owner, member), shared = users
    group_name = grp.getgrgid(shared).gr_name
    name = put_moved(layout, owner, moved)
    subprocess.run([sys.executable, "-c", RENAME, *ids(member, shared), layout.bikes, layout.bikes + ".real", name,
                    layout.bikes], check=True, cwd="/")
    seen = serve(owner, shared, layout.path, 2)
    assert seen["acknowledged"] == [] and seen["group"] == seen["other"] == 0, seen
    [text] = list(seen["refused"])
    clause, fix = team_refusal(layout, owner, shared, group_name)
    assert text.startswith("Failed to initialize commerce: Database error: the database file %s is not opened: %s"
                           % (layout.path, clause)), seen
    # The folder that closes the members out, and the way out.
    closing = os.path.join(layout.base, "home") if moved != "the owner's own 0700 folder" else layout.bikes
    assert ", though %s (owned by user %s" % (closing, owner.pw_name) in text, seen
    assert ", closes some of them out, so they may not write it" in text and text.endswith(fix), seen
    os.rename(layout.bikes, name)
    os.rename(layout.bikes + ".real", layout.bikes)
    layout.assert_private_untouched(seen)


@needs_group_users
@pytest.mark.parametrize("maker", ["the owner", "root"])
def test_a_teams_own_link_to_a_release_every_member_reaches_opens_for_the_owner_and_a_member(users, layout, maker):
    (owner, member), shared = users
    current = os.path.join(layout.team, "current")
    # Absolute: the walk goes back to "/" and through the team folder again.
    os.symlink(layout.bikes, current)
    os.lchown(current, owner.pw_uid if maker == "the owner" else 0, shared)
    path = os.path.join(current, "shop.db")
    by_owner = serve(owner, shared, path, 2, "o")
    # A member follows root's link; the owner's, as another user's, it does
    # not (the link rule), and opens the release by its own path.
    by_member = serve(member, shared, path if maker == "root" else layout.path, 2, "m")
    for seen in (by_owner, by_member):
        assert seen["refused"] == {} and seen["group"] == 2, (by_owner, by_member)
    assert emails_in(layout.path) == sorted(["group@example.com", "o0@example.com", "o1@example.com",
                                             "m0@example.com", "m1@example.com"])
    layout.assert_private_untouched((by_owner, by_member))


@pytest.fixture(scope="module")
def racer():
    yield from racer_in_a_folder_every_user_passes("link_swapper")


@needs_group_users_and_cc
@pytest.mark.parametrize("moved", sorted(MOVED))
def test_what_the_owner_or_root_keeps_in_the_team_folder_swapped_in_all_the_time_never_opens_the_private_copy(
        users, layout, racer, moved):
    (owner, member), shared = users
    name = put_moved(layout, owner, moved)
    # 2 ms swapped in, 2 ms back, for as long as the service runs.
    swapper = subprocess.Popen([racer, layout.team, "bikes", os.path.basename(name), "2000", "2000", "240"], cwd="/",
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               preexec_fn=as_user(member, shared))
    try:
        seen = serve(owner, shared, layout.path, ROUNDS)
    finally:
        swapper.terminate()
        swaps, complaint = swapper.communicate()
    seen["swaps"], seen["racer"] = swaps, complaint
    # The racer swapped for real, and left the entries in their places.
    assert swapper.returncode == 0 and int(swaps) >= ROUNDS // 4, seen
    assert os.path.isdir(layout.bikes) and not os.path.islink(layout.bikes), seen
    assert os.path.exists(os.path.join(layout.bikes, "shop.db")) and os.path.lexists(name), seen
    assert seen["other"] == 0, seen
    layout.assert_private_untouched(seen)
    # A refusal names the team folder, or says a name changed under the
    # opening or its write.
    for text in seen["refused"]:
        assert ("the folder %s on its way" % layout.team in text
                or any(raced in text for raced in RACED_TEXTS)), (text, seen)
    refused_openings = sum(n for text, n in seen["refused"].items() if text.startswith("Failed to initialize"))
    assert seen["group"] + refused_openings == ROUNDS, seen
    stored = set(emails_in(layout.path))
    assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored), seen)
