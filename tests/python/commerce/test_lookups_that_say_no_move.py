"""A look-up of the shop's path that fails for another reason than the path
no longer leading to the file is no move: a service that opens its shop as
root and then serves as its user (a pre-forking server's workers too), a
folder above closed by an administrator while the service runs, a process
that chroots after opening. Their writes go on while the file is still the
one under its name in the folder the shop holds; a move of the file that
the process can see is still refused."""
import json
import os
import subprocess
import sys

import pytest

from login_users_support import base, needs_users, users  # noqa: F401

GONE = ("Database error: the database file %s is no longer the file this Commerce opened (moved, replaced or "
        "removed): put that file back under its name to go on, or release this Commerce and open a new one")

# Run as root: opens the shop, writes, then does what argv[2] says, writes
# again, and prints what each write gave. The folders are set up by the test.
# "drop": setresuid to the user (argv[3]) in this process; "fork": a child
# forked after the opening drops to the user and writes (its own pool, the
# engine's fork rule), the parent writes after it; "chroot": into argv[3].
SERVICE = r"""
import json, os, sys, kestrune_embedded
path, shape, arg = sys.argv[1], sys.argv[2], sys.argv[3]
seen = {}
def write(tag):
    try:
        shop.customers.create(tag + "@example.com", "S", "Buyer")
        return "ok"
    except RuntimeError as e:
        return str(e)
shop = kestrune_embedded.Commerce(path)
seen["opened"] = write("opened")
if shape == "drop":
    uid, gid = map(int, arg.split(":"))
    os.setgroups([])
    os.setresgid(gid, gid, gid)
    os.setresuid(uid, uid, uid)
    seen["served"] = write("served")
elif shape == "fork":
    uid, gid = map(int, arg.split(":"))
    r, w = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(r)
        code = 1
        try:
            os.setgroups([])
            os.setresgid(gid, gid, gid)
            os.setresuid(uid, uid, uid)
            os.write(w, write("worker").encode())
            code = 0
        finally:
            os._exit(code)
    os.close(w)
    told = b""
    while True:
        chunk = os.read(r, 4096)
        if not chunk:
            break
        told += chunk
    _, status = os.waitpid(child, 0)
    seen["worker"] = told.decode()
    seen["worker_status"] = status
    seen["served"] = write("parent")
elif shape == "chroot":
    os.chroot(arg)
    os.chdir("/")
    seen["served"] = write("served")
    print(json.dumps(seen), flush=True)
    sys.stdin.readline()  # the test moves the file meanwhile
    seen["after_move"] = write("after-move")
print(json.dumps(seen), flush=True)
"""


def run_service(path, shape, arg):
    done = subprocess.run([sys.executable, "-c", SERVICE, path, shape, arg], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1]), done


def emails(path):
    import sqlite3
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return sorted(r[0] for r in con.execute("select email from customers"))
    finally:
        con.close()


def users_shop(base, user):  # noqa: F811
    """base/outer (root's, 0700: the service's user may not pass it) /
    shop (the user's, 0700) / shop.db (the user's, made before)."""
    import kestrune_embedded
    import gc
    outer = os.path.join(base, "outer")
    folder = os.path.join(outer, "shop")
    os.makedirs(folder)
    path = os.path.join(folder, "shop.db")
    made = kestrune_embedded.Commerce(path)
    made.customers.create("made@example.com", "M", "Buyer")
    del made
    gc.collect()
    os.chown(folder, user.pw_uid, user.pw_gid)
    os.chown(path, user.pw_uid, user.pw_gid)
    os.chmod(outer, 0o700)
    return path


@needs_users
@pytest.mark.parametrize("shape", ["drop", "fork"], ids=["drops to its user", "pre-forked workers drop"])
def test_a_service_opened_as_root_writes_as_its_user(base, users, shape):  # noqa: F811
    user = users.add("svc")
    path = users_shop(base, user)
    seen, done = run_service(path, shape, "%d:%d" % (user.pw_uid, user.pw_gid))
    assert seen["opened"] == "ok", (seen, done.stderr)
    if shape == "fork":
        assert seen["worker_status"] == 0, (seen, done.stderr)
        assert seen["worker"] == "ok", (seen, done.stderr)
        assert seen["served"] == "ok", (seen, done.stderr)
        assert emails(path) == ["made@example.com", "opened@example.com", "parent@example.com",
                                "worker@example.com"]
    else:
        assert seen["served"] == "ok", (seen, done.stderr)
        assert emails(path) == ["made@example.com", "opened@example.com", "served@example.com"]


# Run as the user: writes, tells the test, waits for the administrator's
# change, writes, tells again, waits for the file's move, writes.
SERVICE_AS_USER = r"""
path = sys.argv[1]
shop = kestrune_embedded.Commerce(path)
def write(tag):
    try:
        shop.customers.create(tag + "@example.com", "S", "Buyer")
        return "ok"
    except RuntimeError as e:
        return str(e)
for tag in ("before", "closed", "moved"):
    print(json.dumps({tag: write(tag)}), flush=True)
    if tag != "moved":
        sys.stdin.readline()
"""


CANNOT_OPEN = ("Database error: the database file %s cannot be opened in this process: this process cannot look "
               "the file up in its folder %s (Permission denied), so it cannot tell that the file is still the one "
               "this Commerce opened: let this process's user (uid %d) search that folder (its x permission), or "
               "open the shop in this process as the user it works as")


@needs_users
def test_a_worker_that_drops_to_a_user_who_cannot_reach_the_shop_is_told_so_not_that_it_moved(base, users):  # noqa: F811
    # The shop and its folder root's alone: the worker's own pool cannot
    # look the file up, which is no move.
    user = users.add("svc")
    folder = os.path.join(base, "roots")
    os.mkdir(folder, 0o700)
    path = os.path.join(folder, "shop.db")
    seen, done = run_service(path, "fork", "%d:%d" % (user.pw_uid, user.pw_gid))
    assert seen["opened"] == "ok" and seen["served"] == "ok" and seen["worker_status"] == 0, (seen, done.stderr)
    assert seen["worker"] == "Failed to create customer: " + CANNOT_OPEN % (path, folder, user.pw_uid), seen
    assert emails(path) == ["opened@example.com", "parent@example.com"]


CANNOT_CHECK = ("Database error: the database file %s cannot be written now: this process cannot look the file up "
                "in its folder %s (Permission denied), so it cannot tell, as the write commits, that the file is "
                "still the one this Commerce opened: let this process's user (uid %d) search that folder (its x "
                "permission), or open the shop in this process as the user it writes as")


# Which folder the administrator closes while the service runs: one above
# (the file's name in the shop's folder still tells), or the shop's own
# (nothing tells: refused, naming the cause).
@needs_users
@pytest.mark.parametrize("closed", ["above", "the shop's own"])
def test_a_folder_closed_while_it_runs_keeps_its_writes_or_names_the_cause_and_a_move_is_refused(
        base, users, closed):  # noqa: F811
    from login_users_support import AS_USER
    user = users.add("svc")
    path = users_shop(base, user)
    folder = os.path.dirname(path)
    outer = os.path.dirname(folder)
    os.chmod(outer, 0o755)
    service = subprocess.Popen([sys.executable, "-c", AS_USER, str(user.pw_uid), SERVICE_AS_USER, path],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               cwd="/")
    told = []
    try:
        told.append(json.loads(service.stdout.readline() or "{}"))
        if closed == "above":
            os.chmod(outer, 0o700)  # the administrator closes the folder above
        else:
            os.chmod(folder, 0o000)
        service.stdin.write("\n")
        service.stdin.flush()
        told.append(json.loads(service.stdout.readline() or "{}"))
        os.rename(path, path + ".moved")  # a move in the shop's folder
        service.stdin.write("\n")
        service.stdin.flush()
        told.append(json.loads(service.stdout.readline() or "{}"))
        service.stdin.close()
        assert service.wait(timeout=60) == 0, service.stderr.read()
    finally:
        if service.poll() is None:
            service.kill()
            service.wait()
        os.chmod(folder, 0o700)
    assert told[0] == {"before": "ok"}, told
    if closed == "above":
        assert told[1] == {"closed": "ok"}, told
        assert told[2] == {"moved": "Failed to create customer: " + GONE % path}, told
        assert emails(path + ".moved") == ["before@example.com", "closed@example.com", "made@example.com"]
    else:
        cannot = "Failed to create customer: " + CANNOT_CHECK % (path, folder, user.pw_uid)
        assert told[1:] == [{"closed": cannot}, {"moved": cannot}], told
        assert emails(path + ".moved") == ["before@example.com", "made@example.com"]


@pytest.mark.skipif(os.geteuid() != 0, reason="chroot needs root")
@pytest.mark.parametrize("jail_holds", ["nothing", "another file at the path"])
def test_a_process_that_chroots_after_opening_writes_and_a_move_is_still_refused(tmp_path, jail_holds):
    import kestrune_embedded
    import gc
    folder = tmp_path / "shop"
    folder.mkdir()
    path = str(folder / "shop.db")
    jail = tmp_path / "jail"
    jail.mkdir()
    if jail_holds != "nothing":
        # The path as the chrooted process reads it names a file of its own.
        inside = jail / os.path.relpath(path, "/")
        inside.parent.mkdir(parents=True)
        other = kestrune_embedded.Commerce(str(inside))
        other.customers.create("jail@example.com", "J", "Buyer")
        del other
        gc.collect()
    service = subprocess.Popen([sys.executable, "-c", SERVICE, path, "chroot", str(jail)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        first = json.loads(service.stdout.readline() or "{}")
        os.rename(path, path + ".moved")
        service.stdin.write("\n")
        service.stdin.close()
        last = json.loads(service.stdout.readline() or "{}")
        assert service.wait(timeout=60) == 0, service.stderr.read()
    finally:
        if service.poll() is None:
            service.kill()
            service.wait()
    assert first == {"opened": "ok", "served": "ok"}, (first, service.stderr.read())
    assert last["after_move"] == "Failed to create customer: " + GONE % path, last
    assert emails(path + ".moved") == ["opened@example.com", "served@example.com"]
