"""Two workers have the shop open; its owner (or root) then gives the live
file another name, and a third worker opens that name: the other shop's name
after an exchange, the old name after a plain rename (`mv shop.db old.db`),
or a hard link of the live file in another folder (a snapshot of hard
links). The live connections' log and index stay beside the name they
opened it by, so the opening by the other name must be refused at once: it
would start a second log of the same file. Once every worker is released and
the names are as they were, every acknowledged write is in the shop and
`PRAGMA integrity_check` is ok. Each step is a process of its own, as a user
the test makes (root, useradd); elsewhere the test is skipped."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

import test_release_under_live_workers as live
from group_users_support import BECOME, group_users, ids, needs_group_users

pytestmark = needs_group_users

# A refusal "at once": well inside the 30 s an opening waits for a lock.
AT_ONCE_SECONDS = 10

RENAME = "import os\n" + BECOME + r"""
os.rename(sys.argv[4], sys.argv[5])
"""
LINK = "import os\n" + BECOME + r"""
os.mkdir(os.path.dirname(sys.argv[5]), 0o700)
os.link(sys.argv[4], sys.argv[5])
"""


@pytest.fixture(scope="module")
def users():
    yield from group_users("kranother", "kranowner")


def as_owner(owner, shared, script, *args):
    subprocess.run([sys.executable, "-c", script, *ids(owner, shared), *args], check=True, cwd="/",
                   timeout=live.ANSWER_SECONDS)


def another_name_text(path):
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: it is open by "
            "another name (a process holds the shared lock on %s that SQLite holds on a file for as long as it has "
            "it open: the kernel names process " % (path, path))


CASES = [("the owner exchanges", "owner", "exchange"), ("root exchanges", "root", "exchange"),
         ("the owner renames", "owner", "rename"), ("a hard link in another folder", "owner", "link")]


@pytest.mark.parametrize("who, how", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_an_opening_by_a_name_the_live_connections_do_not_use_is_refused_and_nothing_is_lost(users, who, how):
    (owner,), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-another-", dir="/tmp")
    workers = []
    try:
        os.chmod(base, 0o755)
        folder = os.path.join(base, "shop")
        os.mkdir(folder, 0o700)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        other = os.path.join(folder, "other.db")
        for made, tag in ((other, "other"), (path, "first")):
            maker = live.Worker(owner, shared, made)
            assert maker.ask("write %s 1" % tag)["acknowledged"]
            maker.end()
        seen = {"acknowledged": [], "refused": {}}
        first = live.Worker(owner, shared, path)
        workers.append(first)
        live.note(seen, first.ask("write a 10"))
        second = live.Worker(owner, shared, path)
        workers.append(second)
        live.note(seen, second.ask("write b 10"))

        if how == "exchange":
            live.exchange(who, owner, shared, folder, "shop.db", "other.db")
            named = other
        elif how == "rename":
            os.remove(other)
            named = other
            as_owner(owner, shared, RENAME, path, named)
        else:
            named = os.path.join(base, "snapshot", "shop.db")
            os.chmod(base, 0o777)
            as_owner(owner, shared, LINK, path, named)
            os.chmod(base, 0o755)
        third = live.Worker(owner, shared, named)
        workers.append(third)
        start = time.monotonic()
        opened = third.ask("write c 1")
        took = time.monotonic() - start
        third.ask("release")
        third.end()
        # The names as they were: the workers' writes go on (a live Commerce
        # refuses them while its name leads elsewhere).
        if how == "exchange":
            live.exchange(who, owner, shared, folder, "shop.db", "other.db")
        elif how == "rename":
            as_owner(owner, shared, RENAME, named, path)
        live.note(seen, first.ask("write d 20"))
        live.note(seen, second.ask("write e 20"))
        for worker in (first, second):
            worker.ask("release")
            worker.end()

        stored, integrity = live.emails_and_check(path)
        what = (opened, seen["refused"], sorted(os.listdir(folder)))
        assert not opened["acknowledged"], ("the opening by the other name wrote beside the live log", what)
        assert list(opened["refused"]) and all(t.startswith(another_name_text(named)) for t in opened["refused"]), what
        assert took < AT_ONCE_SECONDS, (took, what)
        assert integrity == "ok", what
        assert len(seen["acknowledged"]) == 60, what
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored)[:5], what)
        if how == "exchange":
            theirs, other_integrity = live.emails_and_check(other)
            assert (theirs, other_integrity) == ({"other0@example.com"}, "ok"), what
    finally:
        for worker in workers:
            if worker.proc.poll() is None:
                worker.proc.kill()
                worker.proc.wait()
        shutil.rmtree(base, ignore_errors=True)
