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
import subprocess
import tempfile

import pytest

from group_users_support import as_user, group_users, make_shop_as, needs_group_users, write_as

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
