"""Whoever may rename a folder on the way to a shop may swap it with a link
to another folder for a moment: a compiled racer exchanges the shop's folder
with a member's link to the owner's private folder (which holds a shop of
the same name) each time the shop's main file is opened, and exchanges it
back a few hundred microseconds later, while the owner's service opens the
group's shop, writes one customer and releases it, round after round. Two
layouts the folder rule takes: a team folder of the group (0770, the
owner's) with the shop's own folder below it (1770), the racer a member; and
root's sticky team folder of the group (3770) with the owner's shop folder
in it, the racer root (a member's shop folder, which the member could rename
there, is refused at every opening).
Nothing of the opening, SQLite or the release may reach the private
folder: no file made there, its shop left as it was, and every write the
owner was told had landed is in the group's shop. The users are made for
the test (root, with useradd, and a C compiler for the racer); elsewhere it
is skipped."""
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

import pytest

from group_users_support import (BECOME, as_user, emails_in, group_users, ids, make_shop_as,
                                 needs_group_users_and_cc, racer_in_a_folder_every_user_passes)

pytestmark = needs_group_users_and_cc

ROUNDS = 60


@pytest.fixture(scope="module")
def users():
    yield from group_users("krfold", "krfowner", "krfmember")


@pytest.fixture(scope="module")
def racer():
    yield from racer_in_a_folder_every_user_passes("folder_swapper")


# The owner's service: each round opens the group's shop, writes one
# customer and releases it; what each round met is counted.
SERVICE = BECOME + r"""
path, rounds = sys.argv[4], int(sys.argv[5])
seen = {"acknowledged": [], "refused": {}}
for i in range(rounds):
    shop = None
    try:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("w%d@example.com" % i, "W", "Buyer")
        seen["acknowledged"].append("w%d@example.com" % i)
    except RuntimeError as e:
        text = str(e).replace(path, "<path>")
        seen["refused"][text] = seen["refused"].get(text, 0) + 1
    del shop
print(json.dumps(seen))
"""

# (team folder's owner and mode, who renames the shop's folder there): the
# folder swapped is the shop's own (the owner's, 1770).
LAYOUTS = {
    "a group's team folder above the shop's sticky folder": ("owner", 0o770, "member"),
    "root's sticky team folder, root renaming": ("root", 0o3770, "root"),
}


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_a_folder_swapped_on_the_way_never_sends_the_shops_files_elsewhere(users, racer, layout):
    (owner, member), shared = users
    team_owner, team_mode, renamer = LAYOUTS[layout]
    renamer = pwd.getpwuid(0) if renamer == "root" else member
    base = tempfile.mkdtemp(prefix="kestrune-fswap-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        private, staging = os.path.join(base, "private"), os.path.join(base, "staging")
        for folder in (private, staging):
            os.mkdir(folder, 0o700)
            os.chown(folder, owner.pw_uid, owner.pw_gid)
        secret = os.path.join(private, "shop.db")
        made = os.path.join(staging, "shop.db")
        for where, who in ((secret, "private@example.com"), (made, "group@example.com")):
            make_shop_as(owner, shared, where, who)
        team = os.path.join(base, "team")
        os.mkdir(team)
        os.chown(team, owner.pw_uid if team_owner == "owner" else 0, shared)
        os.chmod(team, team_mode)
        folder = os.path.join(team, "bikes")
        os.mkdir(folder)
        os.chown(folder, owner.pw_uid, shared)
        os.chmod(folder, 0o1770)
        path = os.path.join(folder, "shop.db")
        os.rename(made, path)
        os.chown(path, owner.pw_uid, shared)
        os.chmod(path, 0o660)
        link = os.path.join(team, ".l")
        os.symlink(private, link)
        os.lchown(link, member.pw_uid, member.pw_gid)
        private_before = sorted(os.listdir(private))
        secret_before = os.stat(secret)

        swapper = subprocess.Popen([racer, team, "bikes", ".l", "shop.db", "120"], cwd="/",
                                   stdout=subprocess.PIPE, text=True, preexec_fn=as_user(renamer, shared))
        try:
            served = subprocess.run([sys.executable, "-c", SERVICE, *ids(owner, shared), path, str(ROUNDS)],
                                    cwd="/", capture_output=True, text=True, timeout=300)
        finally:
            swapper.terminate()
            swaps = swapper.communicate()[0]
        assert served.returncode == 0, served.stderr
        seen = json.loads(served.stdout)
        seen["swaps"] = swaps
        # The racer swapped for real.
        assert int(swaps) >= ROUNDS // 4, seen
        # Nothing made, read or removed in the private folder: its shop as
        # it was, under its own rows.
        assert sorted(os.listdir(private)) == private_before, seen
        after = os.stat(secret)
        assert (after.st_ino, after.st_size, after.st_mtime_ns) == (
            secret_before.st_ino, secret_before.st_size, secret_before.st_mtime_ns)
        assert emails_in(secret) == ["private@example.com"]
        # A refusal is all a swap may cause, and it names the member's link
        # met on the way or says the name changed (or that the file is no
        # longer the one opened), never a cause read through the swapped
        # folder.
        for text in seen["refused"]:
            assert ("its name was changed while it opened" in text
                    or "is no longer the file this Commerce opened" in text
                    or "<path> is not opened: the link %s on its way (to %s) is owned by user %s" % (
                        folder, private, member.pw_name) in text), text
        # Every acknowledged write is in the group's shop, which opens on.
        stored = set(emails_in(path))
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored), seen)
        assert len(seen["acknowledged"]) >= ROUNDS // 4, seen
        assert sorted(n for n in os.listdir(folder) if ".replaced-" in n) == [], os.listdir(folder)
    finally:
        shutil.rmtree(base, ignore_errors=True)
