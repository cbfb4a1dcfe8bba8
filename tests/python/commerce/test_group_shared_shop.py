"""A shop shared by two users of one group, as the sharing steps say (the
folder with the sticky bit) and without its set-group-ID bit: the -wal and -shm that one member's
opening makes or owns take the main file's group and mode, so the other
member opens the shop while the first has it open and after the first was
killed; companions it still cannot open (made before the file was widened,
by a member not running now) and a main file it may not write are refused
at once, naming the file, its owner, group and mode. The users are made for
the test (root, with useradd); elsewhere it is skipped."""
import gc
import grp
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest

import kestrune_embedded
from group_users_support import BECOME, as_user, group_users, ids, needs_group_users

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def members():
    """Two users, each of its own group, both of a shared group."""
    yield from group_users("krshare", "kra", "krb")


@pytest.fixture
def base():
    """A folder everyone may pass through, outside the test's private one."""
    folder = tempfile.mkdtemp(prefix="kestrune-shared-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


# The member holds the shop open: it writes the customers given, prints
# every customer's email (or the refusal) and waits for a line on stdin.
HOLD = BECOME + r"""
try:
    shop = kestrune_embedded.Commerce(sys.argv[4])
    for address in sys.argv[5:]:
        shop.customers.create(address, "C", "Buyer")
except RuntimeError as e:
    print("refused: " + str(e), flush=True)
    sys.exit(1)
print(",".join(sorted(c.email for c in shop.customers.list())), flush=True)
sys.stdin.readline()
"""


class Holder:
    """A member's process holding the shop open until it is let go or killed."""

    def __init__(self, user, shared_gid, path, *addresses):
        self.process = subprocess.Popen(
            [sys.executable, "-c", HOLD, *ids(user, shared_gid), path, *addresses],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, cwd="/")
        self.emails = self.process.stdout.readline().strip()
        if self.emails.startswith("refused: ") or not self.emails:
            self.process.wait()
            self.error, self.emails = self.emails, None

    def release(self):
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        assert self.process.wait() == 0

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()


def opened_as(user, shared_gid, path, *addresses):
    holder = Holder(user, shared_gid, path, *addresses)
    if holder.emails:
        holder.release()
        return holder.emails
    return holder.error


def made_by_owner(base, owner, shared_gid):
    """The sharing steps: the owner makes the shop in a folder of its own,
    then gives the file and then the folder to the group, group-writable
    with the sticky bit (no set-group-ID bit)."""
    folder = os.path.join(base, "shop")
    os.mkdir(folder, 0o700)
    os.chown(folder, owner.pw_uid, owner.pw_gid)
    path = os.path.join(folder, "shop.db")
    assert opened_as(owner, shared_gid, path, "ann@example.com") == "ann@example.com"
    return folder, path


def widen(folder, path, shared_gid):
    os.chown(path, -1, shared_gid)
    os.chmod(path, 0o660)
    os.chown(folder, -1, shared_gid)
    os.chmod(folder, 0o1770)


def companions(path):
    return {suffix: (os.stat(path + suffix).st_gid, oct(os.stat(path + suffix).st_mode & 0o777))
            for suffix in ("-wal", "-shm")}


def test_a_members_companions_are_opened_by_the_other_member_live_and_after_a_kill(members, base):
    (ann, bob), shared = members
    folder, path = made_by_owner(base, ann, shared)
    widen(folder, path, shared)
    holder = Holder(ann, shared, path, "ann2@example.com")
    assert holder.emails == "ann2@example.com,ann@example.com"
    assert companions(path) == {"-wal": (shared, "0o660"), "-shm": (shared, "0o660")}
    assert opened_as(bob, shared, path, "bob@example.com") == "ann2@example.com,ann@example.com,bob@example.com"
    holder.kill()
    assert opened_as(bob, shared, path, "bob2@example.com").split(",") == sorted(
        ["ann@example.com", "ann2@example.com", "bob@example.com", "bob2@example.com"])
    # And the other way round: companions bob's opening made, opened by ann.
    holder = Holder(bob, shared, path)
    assert opened_as(ann, shared, path, "ann3@example.com").count(",") == 4
    holder.release()


def test_a_live_shop_widened_as_the_docs_say_is_opened_by_the_other_member(members, base):
    (ann, bob), shared = members
    folder, path = made_by_owner(base, ann, shared)
    live = Holder(ann, shared, path)  # its -wal and -shm are 0600, of ann's own group
    widen(folder, path, shared)
    wal = os.stat(path + "-wal")
    refused = opened_as(bob, shared, path)
    assert refused == (
        "refused: Failed to initialize commerce: Database error: the database file %s is not opened: %s-wal "
        "beside it is owned by user %s (uid %d) and group %s (gid %d) with mode 0600, so user %s (uid %d) may "
        "not read and write it, and the shop cannot be opened without it: an opening of the shop by user %s "
        "(uid %d) gives it the group and mode of %s (group %s (gid %d), mode 0660), or have user %s (uid %d) or "
        "root give it them now (chgrp, chmod)"
        % (path, path, ann.pw_name, ann.pw_uid, grp.getgrgid(wal.st_gid).gr_name, wal.st_gid, bob.pw_name,
           bob.pw_uid, ann.pw_name, ann.pw_uid, path, grp.getgrgid(shared).gr_name, shared, ann.pw_name,
           ann.pw_uid))
    # The step is not bob's to take: ann owns the companion.
    assert subprocess.run(["chmod", "0660", path + "-wal"], cwd="/", capture_output=True,
                          preexec_fn=as_user(bob, shared)).returncode != 0
    assert os.stat(path + "-wal").st_mode & 0o777 == 0o600
    # The owner's next opening widens them, the first still open.
    again = Holder(ann, shared, path)
    assert companions(path) == {"-wal": (shared, "0o660"), "-shm": (shared, "0o660")}
    assert opened_as(bob, shared, path, "bob@example.com") == "ann@example.com,bob@example.com"
    again.release()
    live.release()


WAYS_OUT = {
    "another user's": "give it to that user (chown), or to a group that user is in and make it group-writable "
                      "(chgrp, chmod 660)",
    "its own": "give its owner read and write (chmod u+rw)",
}


@pytest.mark.parametrize("maker", list(WAYS_OUT))
def test_a_shop_file_its_user_may_not_write_is_refused_at_once_naming_it(members, base, maker):
    """Made 0600 by root and then served by another user, or one's own file
    left read-only."""
    (ann, _), shared = members
    folder = os.path.join(base, "shop")
    os.mkdir(folder, 0o755)
    path = os.path.join(folder, "shop.db")
    shop = kestrune_embedded.Commerce(path)
    del shop
    gc.collect()
    if maker == "its own":
        os.chown(folder, ann.pw_uid, ann.pw_gid)
        os.chown(path, ann.pw_uid, ann.pw_gid)
        os.chmod(path, 0o400)
    st = os.stat(path)
    assert opened_as(ann, shared, path) == (
        "refused: Failed to initialize commerce: Database error: the database file %s is not opened: it is owned "
        "by user %s (uid %d) and group %s (gid %d) with mode %04o, so user %s (uid %d) may not read and write it: "
        "%s" % (path, pwd.getpwuid(st.st_uid).pw_name, st.st_uid, grp.getgrgid(st.st_gid).gr_name, st.st_gid,
                st.st_mode & 0o7777, ann.pw_name, ann.pw_uid, WAYS_OUT[maker]))
