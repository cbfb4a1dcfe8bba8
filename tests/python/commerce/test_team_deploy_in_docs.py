"""The docs' team deploy, run as the docs write it, with real users: root
lays out the team folder with the docs' team-setup script, the shop's owner
makes the shop in the data folder and shares it with the group, members
deploy releases and root switches `current` with the docs' switch-current
script while the old release's workers go on writing. Every write any
worker had acknowledged, before the switch or after it, old release or
new, is in the one shop, and no release holds a shop of its own. The users
are made for the test (root, with useradd); elsewhere it is skipped."""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

import pytest

from group_users_support import BECOME, as_user, emails_in, group_users, ids, make_shop_as, needs_group_users

pytestmark = needs_group_users

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DOC = os.path.join(ROOT, "docs", "threads_and_processes.md")
DOCS_TEAM = "/srv/team"
# Writes each worker makes before and after the switch; a worker stops at
# the stop file, or at its bound whatever happens.
EACH = 5
WORKER_BOUND = 5000
# The engine's promise for a write beside other writers is its busy wait
# (30 s); a worker that acknowledges nothing for longer is a fault.
WAIT_S = 120


def docs_text():
    with open(DOC, encoding="utf-8") as f:
        return f.read()


def docs_script(word):
    found = [b for b in re.findall(r"```sh\n(.*?)```", docs_text(), re.S) if "# %s" % word in b]
    assert len(found) == 1, "one %s script in %s, found %d" % (word, DOC, len(found))
    return found[0]


def docs_shop_path():
    """The path the docs have every worker open: the shop in the team's
    data folder, named by its own path, not through `current`."""
    text = " ".join(docs_text().split())
    found = set(re.findall(r'Commerce\("(%s/[^"]+)"\)' % re.escape(DOCS_TEAM), text))
    assert len(found) == 1, found
    (path,) = found
    assert "/current/" not in path and "/releases/" not in path, path
    return path


def docs_sharing_steps():
    """The owner's commands after it makes the shop, as the docs give them
    (`chgrp shop <file>`, `chmod 660 <file>`, `chmod 3770 <data folder>`)."""
    text = " ".join(docs_text().split())
    lead = text.index('Commerce("%s/' % DOCS_TEAM)
    steps = re.findall(r"`((?:chgrp|chmod) [^`]+)`", text[lead:lead + 400])
    assert len(steps) == 3, steps
    return [step.split() for step in steps]


# A worker of a release: started in the release (its working folder is
# `current` as it was then), it opens the shop once by the path its
# settings name and writes one customer at a time, printing each
# acknowledged write as it is acknowledged, until the stop file appears.
WORKER = BECOME + r"""
path, tag, stop, bound = sys.argv[4], sys.argv[5], sys.argv[6], int(sys.argv[7])
print("release " + os.path.realpath("."), flush=True)
shop = kestrune_embedded.Commerce(path)
for i in range(bound):
    if os.path.exists(stop):
        break
    email = "%s-%d@example.com" % (tag, i)
    try:
        shop.customers.create(email, "W", "Buyer")
        print("ack " + email, flush=True)
    except RuntimeError as e:
        print("refused " + json.dumps(str(e)), flush=True)
del shop
print("done", flush=True)
"""


class Worker:
    def __init__(self, user, shared, cwd, path, tag, stop):
        self.tag = tag
        self.lines = []
        self.process = subprocess.Popen(
            [sys.executable, "-c", WORKER, *ids(user, shared), path, tag, stop, str(WORKER_BOUND)], cwd=cwd,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def acknowledged(self):
        return [line[4:] for line in list(self.lines) if line.startswith("ack ")]

    def refused(self):
        return [json.loads(line[8:]) for line in list(self.lines) if line.startswith("refused ")]

    def release(self):
        return next((line[8:] for line in list(self.lines) if line.startswith("release ")), None)

    def seen(self):
        return "%s: %d acknowledged, refused %s, last lines %s" % (
            self.tag, len(self.acknowledged()), self.refused()[:3], self.lines[-3:])


def wait_until(what, done, workers):
    deadline = time.monotonic() + WAIT_S
    while not done():
        dead = [w.seen() + " (exited %s: %s)" % (w.process.returncode, w.process.stderr.read()[-2000:])
                for w in workers if w.process.poll() is not None]
        assert not dead, (what, dead)
        assert time.monotonic() < deadline, (what, [w.seen() for w in workers])
        time.sleep(0.02)


@pytest.fixture(scope="module")
def users():
    yield from group_users("krteam", "krtowner", "krtmone", "krtmtwo")


def run_as(user, shared, command):
    subprocess.run(command, check=True, capture_output=True, preexec_fn=as_user(user, shared), cwd="/")


def test_the_docs_team_deploy_keeps_one_shop_across_a_switch_with_old_workers_live(users):
    (owner, first, second), shared = users
    group = __import__("grp").getgrgid(shared).gr_name
    base = tempfile.mkdtemp(prefix="kestrune-team-", dir="/tmp")
    workers = []
    try:
        os.chmod(base, 0o755)
        team = os.path.join(base, "team")
        setup = docs_script("team-setup")
        for line in ("team=%s\n" % DOCS_TEAM, "group=shop\n", "owner=shopsvc\n"):
            assert line in setup, (line, setup)
        setup_path = os.path.join(base, "team-setup")
        with open(setup_path, "w") as f:
            f.write(setup.replace("team=%s\n" % DOCS_TEAM, "team=%s\n" % team).replace(
                "group=shop\n", "group=%s\n" % group).replace("owner=shopsvc\n", "owner=%s\n" % owner.pw_name))
        subprocess.run(["sh", setup_path], check=True, capture_output=True, timeout=60)
        switch_path = os.path.join(base, "switch-current")
        with open(switch_path, "w") as f:
            f.write(docs_script("switch-current").replace("team=%s\n" % DOCS_TEAM, "team=%s\n" % team))

        def switch(name):
            # What a member's `sudo switch-current <name>` runs.
            done = subprocess.run(["sh", switch_path, name], capture_output=True, text=True, timeout=60)
            assert done.returncode == 0, done.stderr

        # The owner makes the shop at the docs' path and shares it, as the
        # docs' steps say.
        path = team + docs_shop_path()[len(DOCS_TEAM):]
        make_shop_as(owner, shared, path, "first@example.com")
        for command in docs_sharing_steps():
            run_as(owner, shared, [group if word == "shop" else word.replace(DOCS_TEAM, team) for word in command])
        assert os.stat(os.path.dirname(path)).st_mode & 0o7777 == 0o3770
        assert (os.stat(path).st_mode & 0o777, os.stat(path).st_gid) == (0o660, shared)

        # A member deploys release r1; root switches current to it; the
        # workers start in it: two members' and the owner's.
        stop = os.path.join(base, "stop")
        run_as(first, shared, ["mkdir", os.path.join(team, "releases", "r1")])
        switch("r1")
        current = os.path.join(team, "current")
        old = [Worker(user, shared, current, path, "old-%s" % n, stop)
               for n, user in (("one", first), ("two", second), ("owner", owner))]
        workers += old
        wait_until("the old workers write", lambda: all(len(w.acknowledged()) >= EACH for w in old), workers)

        # The next deploy, by the other member, and the switch, with the
        # old workers writing on.
        run_as(second, shared, ["mkdir", os.path.join(team, "releases", "r2")])
        switch("r2")
        at_switch = {w.tag: len(w.acknowledged()) for w in old}
        new = [Worker(user, shared, current, path, "new-%s" % n, stop) for n, user in (("one", first),
                                                                                    ("two", second))]
        workers += new
        wait_until("old and new workers write after the switch",
                   lambda: all(len(w.acknowledged()) >= at_switch[w.tag] + EACH for w in old)
                   and all(len(w.acknowledged()) >= EACH for w in new), workers)
        open(stop, "w").close()
        for w in workers:
            w.process.wait(timeout=WAIT_S)
            w.reader.join(timeout=WAIT_S)
            assert w.process.returncode == 0, (w.seen(), w.process.stderr.read()[-2000:])

        assert {w.release() for w in old} == {os.path.realpath(os.path.join(team, "releases", "r1"))}
        assert {w.release() for w in new} == {os.path.realpath(os.path.join(team, "releases", "r2"))}
        acknowledged = {email for w in workers for email in w.acknowledged()}
        refused = [(w.tag, text) for w in workers for text in w.refused()]
        assert refused == [], refused
        stored = set(emails_in(path))
        # Every acknowledged write is in the one shop, and nothing else is.
        assert acknowledged <= stored, sorted(acknowledged - stored)[:10]
        assert stored == acknowledged | {"first@example.com"}, sorted(stored - acknowledged)[:10]
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            assert con.execute("PRAGMA integrity_check").fetchone() == ("ok",)
        finally:
            con.close()
        # No release holds a shop, a log or anything stranded.
        in_releases = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(team, "releases")) for f in files]
        assert in_releases == [], in_releases
        beside = sorted(os.listdir(os.path.dirname(path)))
        assert set(beside) <= {"shop.db", "shop.db-wal", "shop.db-shm"}, beside
    finally:
        for w in workers:
            if w.process.poll() is None:
                w.process.kill()
                w.process.wait()
        shutil.rmtree(base, ignore_errors=True)
