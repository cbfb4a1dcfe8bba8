"""A process that holds a shop and may no longer pass through a folder on
its way (an administrator made a folder above 0700 while the service runs;
a worker forked from a root master and serving as its user) opens a second
Commerce on the same path. Nothing was renamed: the refusal names the
folder this user may not enter, as an opening in another process does, not
a name changed while it opened. Made as real users where the tests run as
root (useradd); elsewhere skipped."""
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from login_users_support import AS_USER, needs_users, users  # noqa: F401 (fixture)

pytestmark = needs_users

NOT_ENTERED = "may not enter"
RENAMED = "its name was changed while it opened"


SECOND_OPENING = r"""
shop = kestrune_embedded.Commerce(sys.argv[1])
shop.customers.create("first@example.com", "F", "Buyer")
print("open", flush=True)
sys.stdin.readline()
try:
    kestrune_embedded.Commerce(sys.argv[1])
    print("opened")
except RuntimeError as e:
    print(e)
"""


def test_a_second_commerce_after_a_folder_above_was_closed_names_that_folder(users):
    owner = users.add("krclosed")
    base = tempfile.mkdtemp(prefix="kestrune-closed-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        above = os.path.join(base, "above")
        os.mkdir(above, 0o755)
        folder = os.path.join(above, "shop")
        os.mkdir(folder, 0o700)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        env = dict(os.environ)
        env.pop("TMPDIR", None)
        proc = subprocess.Popen([sys.executable, "-c", AS_USER, str(owner.pw_uid), SECOND_OPENING, path], cwd="/",
                                env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
        try:
            assert proc.stdout.readline().strip() == "open", proc.stderr.read()
            os.chmod(above, 0o700)
            out, err = proc.communicate("\n", timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        text = out.strip()
        assert RENAMED not in text, text
        assert NOT_ENTERED in text and above in text, (text, err)
    finally:
        shutil.rmtree(base, ignore_errors=True)


PREFORK = r"""
import json, os, sys, kestrune_embedded
path, uid, gid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
shop = kestrune_embedded.Commerce(path)
shop.customers.create("master@example.com", "M", "Buyer")
pid = os.fork()
if pid == 0:
    os.setgroups([])
    os.setresgid(gid, gid, gid)
    os.setresuid(uid, uid, uid)
    try:
        kestrune_embedded.Commerce(path)
        print("opened", flush=True)
    except RuntimeError as e:
        print(e, flush=True)
    os._exit(0)
os.waitpid(pid, 0)
"""


def test_a_worker_serving_as_its_user_told_the_folder_it_may_not_enter(users):
    owner = users.add("krworker")
    base = tempfile.mkdtemp(prefix="kestrune-worker-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        closed = os.path.join(base, "rootonly")
        os.mkdir(closed, 0o700)
        folder = os.path.join(closed, "shop")
        os.mkdir(folder, 0o700)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        made = subprocess.run([sys.executable, "-c", "import kestrune_embedded, os, sys\n"
                               "os.setresgid(%d, %d, %d); os.setresuid(%d, %d, %d)\n"
                               "kestrune_embedded.Commerce(sys.argv[1])" % ((owner.pw_gid,) * 3 + (owner.pw_uid,) * 3),
                               path], cwd="/", capture_output=True, text=True, timeout=120,
                              preexec_fn=lambda: os.chmod(closed, 0o711))
        os.chmod(closed, 0o700)
        assert made.returncode == 0, made.stderr
        run = subprocess.run([sys.executable, "-c", PREFORK, path, str(owner.pw_uid), str(owner.pw_gid)], cwd="/",
                             capture_output=True, text=True, timeout=120)
        text = run.stdout.strip()
        assert RENAMED not in text, text
        assert NOT_ENTERED in text and closed in text, (text, run.stderr)
    finally:
        shutil.rmtree(base, ignore_errors=True)
