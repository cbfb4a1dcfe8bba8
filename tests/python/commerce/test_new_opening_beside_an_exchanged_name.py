"""The shop's owner (or root) exchanges the shop's name with another engine
shop of the owner's while two workers have the shop open, and a new worker
opens the path before any of them is released: nothing marks the log then,
and the path leads to the other shop while the log beside it is the live log
of the shop. Joining it lays the shop's acknowledged writes into the other
shop (the new worker's close writes the log into the file it opened), so the
new opening must be refused: the log's live users hold the shop's file,
while nobody holds the file at the path. Once the name is back, every write
the workers had acknowledged is in the shop and the other shop is as it was.
Each step is a process of its own, as a user the test makes (root, useradd);
elsewhere the test is skipped."""
import os
import shutil
import tempfile

import pytest

import test_release_under_live_workers as live
from group_users_support import group_users, needs_group_users

pytestmark = needs_group_users


@pytest.fixture(scope="module")
def users():
    yield from group_users("krnew", "krnewowner")


@pytest.mark.parametrize("who", ["owner", "root"], ids=["the owner exchanges", "root exchanges"])
def test_a_new_worker_opening_while_the_name_leads_elsewhere_does_not_join_the_live_log(users, who):
    (owner,), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-new-", dir="/tmp")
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
        live.note(seen, second.ask("open"))
        live.exchange(who, owner, shared, folder, "shop.db", "other.db")

        third = live.Worker(owner, shared, path)
        workers.append(third)
        opened = third.ask("open")
        # Whatever it answered, its release comes before the name is back,
        # as a worker that opened and ended would.
        third.ask("release")
        third.end()
        live.exchange(who, owner, shared, folder, "shop.db", "other.db")
        live.note(seen, first.ask("write b 30"))
        live.note(seen, second.ask("write c 30"))
        for worker in (first, second):
            worker.ask("release")
            worker.end()

        stored, integrity = live.emails_and_check(path)
        theirs, other_integrity = live.emails_and_check(other)
        what = (opened, seen["refused"], sorted(os.listdir(folder)))
        assert (integrity, other_integrity) == ("ok", "ok"), what
        assert len(seen["acknowledged"]) == 70, what
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored)[:5], what)
        assert theirs == {"other0@example.com"}, (sorted(theirs)[:5], len(theirs), what)
        assert opened["refused"], ("the new opening joined the live log beside the other shop", what)
    finally:
        for worker in workers:
            if worker.proc.poll() is None:
                worker.proc.kill()
                worker.proc.wait()
        shutil.rmtree(base, ignore_errors=True)
