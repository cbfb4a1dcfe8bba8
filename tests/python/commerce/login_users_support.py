"""Real users for tests of who may open what: made with useradd where the
tests run as root, and code run as one of them in a process of its own
(its own groups only, the umask its login would have)."""
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

CAN_MAKE_USERS = os.geteuid() == 0 and shutil.which("useradd") is not None
needs_users = pytest.mark.skipif(not CAN_MAKE_USERS, reason="needs root and useradd to make the users")


class Users:
    """Users (each with a private group of its own, as Debian, Ubuntu and
    Fedora make them) removed again when the test ends."""

    def __init__(self):
        self.names = []

    def add(self, name, *options):
        import pwd
        name = "%s%d" % (name, os.getpid())
        try:
            own_group = [] if "-g" in options else ["-U"]
            subprocess.run(["useradd", "-M", *own_group, "-s", "/usr/sbin/nologin", *options, name], check=True,
                           capture_output=True, text=True)
        except (subprocess.CalledProcessError, OSError) as e:
            pytest.skip("cannot make users: %s" % e)
        self.names.append(name)
        return pwd.getpwnam(name)

    def remove(self):
        for name in reversed(self.names):
            subprocess.run(["userdel", name], capture_output=True)
            subprocess.run(["groupdel", name], capture_output=True)


@pytest.fixture
def users():
    made = Users()
    try:
        yield made
    finally:
        made.remove()


@pytest.fixture
def base():
    """A folder everyone may pass through, outside the test's private one."""
    folder = tempfile.mkdtemp(prefix="kestrune-login-", dir="/tmp")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


# Started as root, so that the interpreter and the module load from where
# only root may read them, then the user for good with the groups its login
# gives it and a desktop login's umask; the code runs with sys.argv[1:] the
# arguments given after it.
AS_USER = r"""
import grp, os, pwd, sys
import datetime, decimal, json, tempfile, time, uuid
import kestrune_embedded
user = pwd.getpwuid(int(sys.argv.pop(1)))
code = sys.argv.pop(1)
os.initgroups(user.pw_name, user.pw_gid)
os.setresgid(user.pw_gid, user.pw_gid, user.pw_gid)
os.setresuid(user.pw_uid, user.pw_uid, user.pw_uid)
os.umask(0o002)
exec(compile(code, "<as user>", "exec"))
"""


def run_as(user, code, *args, cwd="/", timeout=120):
    """Runs `code` as `user` in `cwd`; returns the finished process."""
    env = dict(os.environ)
    env.pop("TMPDIR", None)
    return subprocess.run([sys.executable, "-c", AS_USER, str(user.pw_uid), code, *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=timeout)
