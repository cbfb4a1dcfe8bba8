"""Whoever may rename a folder on the way to a shop may swap it with a link
to another folder for a moment: a compiled racer, run as a member of the
shop's group, exchanges the shop's folder with its own link to the owner's
private folder (which holds a shop of the same name) each time the shop's
main file is opened, and exchanges it back a few hundred microseconds
later, while the owner's service opens the group's shop, writes one
customer and releases it, round after round. Two layouts the folder rule
takes: a team folder of the group (0770) with the shop's own folder below
it (1770), and a member's shop folder (3770: its owner, a member, may
still rename the shop in it) below a sticky group folder (1770). Nothing of the opening, SQLite or the release may reach the private
folder: no file made there, its shop left as it was, and every write the
owner was told had landed is in the group's shop. The users are made for
the test (root, with useradd, and a C compiler for the racer); elsewhere it
is skipped."""
import grp
import json
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pytest

pytestmark = pytest.mark.skipif(
    os.geteuid() != 0 or shutil.which("useradd") is None or shutil.which("cc") is None,
    reason="needs root and useradd to make the group's users, and cc to build the racer")

ROUNDS = 60
RACER = os.path.join(os.path.dirname(__file__), "programs", "folder_swapper.c")


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True)


@pytest.fixture(scope="module")
def users():
    tag = "%d" % os.getpid()
    shared = "krfold" + tag
    names = ["krfowner" + tag, "krfmember" + tag]
    try:
        run(["groupadd", shared])
        for name in names:
            run(["useradd", "-M", "-U", "-G", shared, "-s", "/usr/sbin/nologin", name])
    except (subprocess.CalledProcessError, OSError) as e:
        pytest.skip("cannot make users: %s" % e)
    try:
        yield [pwd.getpwnam(name) for name in names], grp.getgrnam(shared).gr_gid
    finally:
        for name in names:
            subprocess.run(["userdel", name], capture_output=True)
        subprocess.run(["groupdel", shared], capture_output=True)


@pytest.fixture(scope="module")
def racer():
    base = tempfile.mkdtemp(prefix="kestrune-racer-", dir="/tmp")
    os.chmod(base, 0o755)
    program = os.path.join(base, "folder_swapper")
    run(["cc", "-O2", "-o", program, RACER])
    yield program
    shutil.rmtree(base, ignore_errors=True)


def ids(user, shared):
    return [str(user.pw_uid), str(user.pw_gid), str(shared)]


def as_user(user, shared):
    def become():
        os.setgroups([user.pw_gid, shared])
        os.setresgid(user.pw_gid, user.pw_gid, user.pw_gid)
        os.setresuid(user.pw_uid, user.pw_uid, user.pw_uid)
    return become


BECOME = r"""
import json, os, sys, kestrune_embedded
uid, gid, shared = (int(n) for n in sys.argv[1:4])
os.setgroups([gid, shared])
os.setresgid(gid, gid, gid)
os.setresuid(uid, uid, uid)
"""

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

MAKE = BECOME + r"""
kestrune_embedded.Commerce(sys.argv[4]).customers.create(sys.argv[5], "M", "Buyer")
"""


def emails_in(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return sorted(r[0] for r in con.execute("select email from customers"))
    finally:
        con.close()


# (team folder's mode, shop folder's owner, shop folder's mode): the folder
# swapped is the shop's own, renamed in the team folder by the member.
LAYOUTS = {
    "a group's team folder above the shop's sticky folder": (0o770, "owner", 0o1770),
    "a member's shop folder in a sticky group folder": (0o1770, "member", 0o3770),
}


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_a_folder_swapped_on_the_way_never_sends_the_shops_files_elsewhere(users, racer, layout):
    (owner, member), shared = users
    team_mode, folder_owner, folder_mode = LAYOUTS[layout]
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
            subprocess.run([sys.executable, "-c", MAKE, *ids(owner, shared), where, who], check=True, cwd="/")
        team = os.path.join(base, "team")
        os.mkdir(team)
        os.chown(team, owner.pw_uid, shared)
        os.chmod(team, team_mode)
        folder = os.path.join(team, "bikes")
        os.mkdir(folder)
        os.chown(folder, (owner if folder_owner == "owner" else member).pw_uid, shared)
        os.chmod(folder, folder_mode)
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
                                   stdout=subprocess.PIPE, text=True, preexec_fn=as_user(member, shared))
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
        # A refusal is all a swap may cause, and it says the name changed
        # (or that the file is no longer the one opened), never a cause read
        # through the swapped folder.
        for text in seen["refused"]:
            assert ("its name was changed while it opened" in text
                    or "is no longer the file this Commerce opened" in text), text
        # Every acknowledged write is in the group's shop, which opens on.
        stored = set(emails_in(path))
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored), seen)
        assert len(seen["acknowledged"]) >= ROUNDS // 4, seen
        assert sorted(n for n in os.listdir(folder) if ".replaced-" in n) == [], os.listdir(folder)
    finally:
        shutil.rmtree(base, ignore_errors=True)
