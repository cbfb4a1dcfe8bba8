"""A companion of no mode at all beside a shop is the mark a release leaves on
the log of a file replaced under a live Commerce, and its text says to give
it its mode back or delete it. A member may plant one in a team's sticky
folder (root's 3770 folder of the group, nothing open): the owner can do
neither (the member owns it, and the sticky bit keeps the owner from
removing it). Such a companion, owned by neither the opening's user, root
nor the shop file's owner, gets a text naming its owner and the step the
reader can take (that user or root removes it; one that holds frames is
never said to be removed without the writes it loses); a mark the owner
could have made keeps the mark's text. The users are made for the test
(root, with useradd); elsewhere it is skipped."""
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pytest

from group_users_support import BECOME, as_user, emails_in, group_users, ids, make_shop_as, needs_group_users, write_as

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def users():
    yield from group_users("krplant", "krplowner", "krplmember")


@pytest.fixture
def base():
    folder = tempfile.mkdtemp(prefix="kestrune-plant-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)



def team_shop(base, owner, shared):
    """D: root's 3770 folder of the group holding the owner's shop (0660)."""
    seed = os.path.join(base, "seed")
    os.mkdir(seed, 0o700)
    os.chown(seed, owner.pw_uid, owner.pw_gid)
    make_shop_as(owner, shared, os.path.join(seed, "shop.db"), "made@example.com")
    team = os.path.join(base, "team")
    os.mkdir(team)
    os.chown(team, 0, shared)
    os.chmod(team, 0o3770)
    path = os.path.join(team, "shop.db")
    os.rename(os.path.join(seed, "shop.db"), path)
    os.chown(path, owner.pw_uid, shared)
    os.chmod(path, 0o660)
    return path


def plant(user, shared, name, content):
    subprocess.run(["sh", "-c", 'printf %s "$1" > "$2" && chmod 000 "$2"', "sh", content, name], check=True,
                   cwd="/", preexec_fn=as_user(user, shared))


def user_text(user):
    return "user %s (uid %d)" % (user.pw_name, user.pw_uid)


def others_text(path, suffix, member, owner, step):
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: %s%s beside it has "
            "no permissions at all (mode 0000), the mark a release leaves beside a file that was replaced under a "
            "live Commerce, but it is owned by %s, who is neither this process's user, root nor the owner of %s "
            "(%s), so only %s or root may change or remove it, and opening %s beside it could lay a log that is "
            "not its own over it; %s"
            % (path, path, suffix, user_text(member), path, user_text(owner), user_text(member), path, step))


# Who plants what: the companion's suffix, its bytes, and the end of the
# text the owner's opening gets.
CASES = {
    "a member's empty log": ("member", "-wal", "", lambda p, m: (
        "it is empty, so it holds no writes: have %s or root remove it (rm %s-wal), then open %s again"
        % (user_text(m), p, p))),
    # Of no mode, the index cannot be asked who holds a lock on it: nobody
    # is known to, so its removal by its owner or root leads, and that it
    # may still be in use is the step's condition.
    "a member's index": ("member", "-shm", "", lambda p, m: (
        "an index holds no writes: have %s or root remove it (rm %s-shm), then open %s again; this process cannot "
        "ask whether a process holds a lock on %s-shm, so another connection may still use it: take that step only "
        "once every connection that uses it has ended (the last one writes the log into its own file and removes "
        "it)" % (user_text(m), p, p, p))),
    "a member's log that holds bytes": ("member", "-wal", "x" * 100, lambda p, m: (
        "the log holds writes of the file it was written for that may be nowhere else: have %s or root give it its "
        "mode back (chmod --reference=%s %s-wal) if %s is that file, or else move it beside that file, then open %s "
        "again (removing the log loses those writes)" % (user_text(m), p, p, p, p))),
    "the owner's empty log": ("owner", "-wal", "", None),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_companion_of_no_mode_names_who_may_remove_it(users, base, case):
    (owner, member), shared = users
    planter, suffix, content, step = CASES[case]
    path = team_shop(base, owner, shared)
    plant(member if planter == "member" else owner, shared, path + suffix, content)
    text = write_as(owner, shared, path, "owner@example.com")
    if step is None:
        # A mark the owner could have made: the mark's own text, whose
        # steps are the owner's to take.
        assert text == (
            "Failed to initialize commerce: Database error: the database file %s is not opened: %s-wal beside it "
            "is the log of the file that was at %s until it was replaced under a live Commerce, and opening %s now "
            "would lay it over this file: the log is empty, so give it its mode back (chmod --reference=%s %s-wal) "
            "or delete it, then open %s again" % (path, path, path, path, path, path, path)), text
        return
    assert text == others_text(path, suffix, member, owner, step(path, member)), text
    # The member's companion is the member's to remove (the owner may not:
    # the sticky bit), and once it is gone the owner opens the shop.
    assert pwd.getpwuid(os.stat(path + suffix).st_uid).pw_name == member.pw_name
    os.remove(path + suffix)
    assert write_as(owner, shared, path, "owner@example.com") == "ok"


# A member's process that plants the companions `names` beside the shop
# (0660, the folder's group), takes a command name of its own, holds a read
# lock on the first one as a connection holds its index, says so, and keeps
# it until its input ends.
# The command name is taken before the process is the member's, whose own
# /proc entry it may no longer write.
HOLD_PLANTED = r"""
import fcntl, sys
with open("/proc/self/comm", "w") as f:
    f.write(sys.argv[4])
""" + BECOME + r"""
fds = []
for name in sys.argv[5:]:
    fd = os.open(name, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o660)
    os.fchmod(fd, 0o660)
    fds.append(fd)
fcntl.lockf(fds[0], fcntl.LOCK_SH | fcntl.LOCK_NB, 1, 120)
print("held", flush=True)
sys.stdin.read()
"""
HOLDER_NAME = "planter"


def planted_and_held_text(path, suffixes, member, owner, holder):
    listed = " and ".join(path + s for s in suffixes)
    one = len(suffixes) == 1
    return ("Failed to initialize commerce: Database error: the database file {p} is not opened: {listed} beside it "
            "{are} owned by {m}, who is neither this process's user, root nor the owner of {p} ({o}), and a process "
            "holds a lock on {p}-shm (the kernel names process {pid} ({name})) while no process holds the shared "
            "lock on {p} that SQLite holds on a file for as long as it has it open, so no connection of {p} uses "
            "{them}, and opening {p} beside {them} could lay a log that is not its own over it; only {m} or root may "
            "remove {them}: have the process that holds {p}-shm ended, then have {m} or root remove {them} (rm "
            "{rm}), then open {p} again").format(
                p=path, listed=listed, are="is" if one else "are", m=user_text(member), o=user_text(owner),
                pid=holder, name=HOLDER_NAME, them="it" if one else "them", rm=" ".join(path + s for s in suffixes))


# What the member plants, the index first (the one it holds a lock on), and
# the order the text lists them in.
HELD = {"an index": (["-shm"], ["-shm"]), "a log and an index": (["-shm", "-wal"], ["-wal", "-shm"])}


@pytest.mark.parametrize("planted", sorted(HELD))
def test_a_members_planted_companion_held_by_a_lock_names_that_member_and_its_way_out_loses_nothing(
        users, base, planted):
    (owner, member), shared = users
    made, listed = HELD[planted]
    path = team_shop(base, owner, shared)
    assert write_as(owner, shared, path, "before@example.com") == "ok"
    holder = subprocess.Popen([sys.executable, "-c", HOLD_PLANTED, *ids(member, shared), HOLDER_NAME,
                               *(path + s for s in made)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, cwd="/")
    try:
        said = holder.stdout.readline().strip()
        assert said == "held", (said, holder.communicate(timeout=120)[1])
        text = write_as(owner, shared, path, "refused@example.com")
        assert text == planted_and_held_text(path, listed, member, owner, holder.pid), text
        # The way out, as written: the holder ended, then the member removes
        # them (the owner may not: the sticky bit).
        holder.stdin.close()
        assert holder.wait(timeout=120) == 0, holder.stderr.read()
        subprocess.run(["rm", *(path + s for s in listed)], check=True, cwd="/", preexec_fn=as_user(member, shared))
    finally:
        if holder.poll() is None:
            holder.kill()
            holder.wait()
    assert write_as(owner, shared, path, "after@example.com") == "ok"
    assert emails_in(path) == ["after@example.com", "before@example.com", "made@example.com"]
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        assert con.execute("pragma integrity_check").fetchone()[0] == "ok"
    finally:
        con.close()
