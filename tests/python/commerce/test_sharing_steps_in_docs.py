"""The sharing steps of docs/threads_and_processes.md, run as the docs write
them by the shop's owner, with real users: once they are done, a member's
own `sqlite3` that is the first to open the shop makes its `-wal` and
`-shm` of the shop's group, so that the other members and the owner open
the shop and write while it still has them open. The users are made for
the test (root, with useradd); elsewhere it is skipped."""
import grp
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pytest

from group_users_support import BECOME, as_user, emails_in, group_users, ids, make_shop_as, write_as
from group_users_support import needs_group_users

pytestmark = needs_group_users

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DOC = os.path.join(ROOT, "docs", "threads_and_processes.md")


@pytest.fixture(scope="module")
def users():
    """The shop's owner and two members, each of its own group, all of a shared one."""
    yield from group_users("krsteps", "kro", "kra", "krb")


@pytest.fixture
def base():
    """A folder everyone may pass through, outside the test's private one."""
    folder = tempfile.mkdtemp(prefix="kestrune-steps-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def docs_sharing_commands():
    """The commands of the sharing step that gives the file and the folder
    to the group, as the docs write them (`chgrp shop shop.db`, ...)."""
    with open(DOC, encoding="utf-8") as f:
        text = " ".join(f.read().split())
    steps = text[text.index("Sharing a shop with a group"):text.index("Whom a shared shop trusts:")]
    (step,) = [s for s in re.split(r" (?=\d\. )", steps) if s.startswith("2. ")]
    commands = re.findall(r"`((?:chgrp|chmod) [^`]+)`", step)
    assert len(commands) == 4, commands
    return [command.split() for command in commands]


# A member's own sqlite3 (Python's module) under a login's usual umask:
# it opens the shop first, reads it (so making the -wal and -shm), prints
# what it read and keeps the connection open until a line on stdin.
READER = "import kestrune_embedded, sqlite3" + BECOME + r"""
os.umask(0o022)
con = sqlite3.connect(sys.argv[4])
print(con.execute("select count(*) from customers").fetchone()[0], flush=True)
sys.stdin.readline()
con.close()
"""


def test_a_members_own_sqlite3_first_to_open_a_shop_shared_by_the_steps_lets_every_other_user_in(users, base):
    (owner, ann, bob), shared = users
    group = grp.getgrgid(shared).gr_name
    folder = os.path.join(base, "shop")
    os.mkdir(folder, 0o700)
    os.chown(folder, owner.pw_uid, owner.pw_gid)
    path = os.path.join(folder, "shop.db")
    make_shop_as(owner, shared, path, "owner@example.com")
    names = {"shop": group, "shop.db": path, "<folder>": folder}
    for command in docs_sharing_commands():
        subprocess.run([names.get(word, word) for word in command], check=True, cwd="/", capture_output=True,
                       preexec_fn=as_user(owner, shared))
    assert os.listdir(folder) == ["shop.db"]
    reader = subprocess.Popen([sys.executable, "-c", READER, *ids(ann, shared), path], cwd="/",
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert reader.stdout.readline().strip() == "1", reader.communicate(timeout=60)
        for suffix in ("-wal", "-shm"):
            st = os.stat(path + suffix)
            assert (st.st_uid, st.st_gid, st.st_mode & 0o777) == (ann.pw_uid, shared, 0o660), suffix
        assert write_as(bob, shared, path, "bob@example.com") == "ok"
        assert write_as(owner, shared, path, "owner2@example.com") == "ok"
    finally:
        reader.communicate("\n", timeout=60)
    assert reader.returncode == 0
    assert emails_in(path) == ["bob@example.com", "owner2@example.com", "owner@example.com"]
