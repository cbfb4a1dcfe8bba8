"""Two real users of one shared group, for tests of a shop shared by a
group: made with groupadd and useradd where the tests run as root, each
with a private group of its own and the shared one. Code runs as one of
them with exactly those two groups (not the groups a login would give),
and a racer the tests build from programs/ runs as one of them beside it."""
import grp
import json
import os
import pwd
import shutil
import subprocess
import sqlite3
import sys

import pytest

from login_users_support import CAN_MAKE_USERS

needs_group_users = pytest.mark.skipif(not CAN_MAKE_USERS, reason="needs root and useradd to make the group's users")
needs_group_users_and_cc = pytest.mark.skipif(
    not CAN_MAKE_USERS or shutil.which("cc") is None,
    reason="needs root and useradd to make the group's users, and cc to build the racer")

PROGRAMS = os.path.join(os.path.dirname(__file__), "programs")


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True)


def group_users(shared, *names):
    """For a module fixture: `yield from group_users(...)` makes the group
    `shared` and the users `names` in it (each name tagged with this
    process's id, so that test modules running at once do not meet), yields
    ([the users' pwd entries], the shared group's gid) and removes what it
    made. Only what it made: a name already taken skips the tests and is
    left alone."""
    tag = "%d" % os.getpid()
    shared, names = shared + tag, [name + tag for name in names]
    made_group, made = False, []
    try:
        try:
            run(["groupadd", shared])
            made_group = True
            for name in names:
                run(["useradd", "-M", "-U", "-G", shared, "-s", "/usr/sbin/nologin", name])
                made.append(name)
        except (subprocess.CalledProcessError, OSError) as e:
            pytest.skip("cannot make users: %s" % e)
        yield [pwd.getpwnam(name) for name in names], grp.getgrnam(shared).gr_gid
    finally:
        for name in made:
            subprocess.run(["userdel", name], capture_output=True)
        if made_group:
            subprocess.run(["groupdel", shared], capture_output=True)


def ids(user, shared):
    """The arguments BECOME reads: the user's uid and gid, the shared gid."""
    return [str(user.pw_uid), str(user.pw_gid), str(shared)]


def as_user(user, shared):
    """A preexec_fn that makes a child process the user, of its own group
    and the shared one."""
    def become():
        os.setgroups([user.pw_gid, shared])
        os.setresgid(user.pw_gid, user.pw_gid, user.pw_gid)
        os.setresuid(user.pw_uid, user.pw_uid, user.pw_uid)
    return become


# The head of code run with `python -c` and the arguments ids() gives first:
# started as root, so that the interpreter and the module load from where
# only root may read them, then the user for good (its own group and the
# shared one). The code after it finds its own arguments from sys.argv[4].
BECOME = r"""
import json, os, sys, kestrune_embedded
uid, gid, shared = (int(n) for n in sys.argv[1:4])
os.setgroups([gid, shared])
os.setresgid(gid, gid, gid)
os.setresuid(uid, uid, uid)
"""

MAKE = BECOME + r"""
kestrune_embedded.Commerce(sys.argv[4]).customers.create(sys.argv[5], "M", "Buyer")
"""


def make_shop_as(user, shared, path, email):
    """The user opens (and so makes) the shop at `path` and writes one customer."""
    subprocess.run([sys.executable, "-c", MAKE, *ids(user, shared), path, email], check=True, cwd="/")


# Opens the shop, writes one customer, prints what it gave.
WRITE = BECOME + r"""
try:
    kestrune_embedded.Commerce(sys.argv[4]).customers.create(sys.argv[5], "W", "Buyer")
    print(json.dumps("ok"))
except RuntimeError as e:
    print(json.dumps(str(e)))
"""


def write_as(user, shared, path, email):
    """The user opens the shop at `path` and writes one customer: "ok", or
    the text of the refusal."""
    done = subprocess.run([sys.executable, "-c", WRITE, *ids(user, shared), path, email], cwd="/",
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def emails_in(path):
    """The customers' emails in the shop at `path`, sorted, read without writing."""
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return sorted(r[0] for r in con.execute("select email from customers"))
    finally:
        con.close()


def compile_racer(name, folder):
    """Builds programs/<name>.c into `folder`; returns the program's path.
    `folder` must be one the user who runs it may pass through."""
    program = os.path.join(folder, name)
    run(["cc", "-O2", "-o", program, os.path.join(PROGRAMS, name + ".c")])
    return program


def racer_in_a_folder_every_user_passes(name):
    """For a module fixture: `yield from racer_in_a_folder_every_user_passes(name)`
    builds programs/<name>.c in a folder of its own under /tmp (0755, so the
    users the tests make may run it), yields its path and removes the folder."""
    import tempfile
    base = tempfile.mkdtemp(prefix="kestrune-racer-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        yield compile_racer(name, base)
    finally:
        shutil.rmtree(base, ignore_errors=True)


# Folders that hold a shop where a user who may rename the shop's name
# there exchanges it with a file of another: the folder's owner or root,
# whom the sticky bit does not bind. A folder of a member's is refused at
# every opening (test_folder_owners_on_the_way.py), so the exchanges a
# release must outlast are the owner's and root's. Each returns the folder
# and the user who exchanges names in it.
def owners_sticky_folder(base, owner, member, shared):
    """/…/own 3770 of the group, the owner's: the owner exchanges (the
    set-group-ID bit gives a member's sqlite3 companions the group)."""
    folder = os.path.join(base, "own")
    os.mkdir(folder)
    os.chown(folder, owner.pw_uid, shared)
    os.chmod(folder, 0o3770)
    return folder, owner


def roots_team_folder(base, owner, member, shared):
    """/…/team 3770 of the group, root's: root exchanges."""
    folder = os.path.join(base, "team")
    os.mkdir(folder)
    os.chown(folder, 0, shared)
    os.chmod(folder, 0o3770)
    return folder, pwd.getpwuid(0)
