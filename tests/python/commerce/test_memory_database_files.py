"""The temporary files behind Commerce(":memory:"). They live in a folder of
the user's own under the temporary folder, which nothing another user puts
in the temporary folder can reach, and which is refused when it is not
private. The files of a process that ended without releasing them (os._exit,
as forked workers and test runners end) are removed by the next in-memory
opening, which tells a live database by the lock it holds, never by its pid:
a live database of another pid namespace keeps its files and its data, and
so does every file that is not exactly one of the engine's own."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

import kestrune_embedded

FOLDER = "kestrune-%d" % os.geteuid()

# Opens an in-memory shop, writes to it, says its files, then either ends
# at once without releasing anything ("exit") or waits for a line on stdin,
# reads what it wrote and ends normally ("wait").
MEMORY_USER = r"""
import os, sys, kestrune_embedded
shop = kestrune_embedded.Commerce(":memory:")
shop.customers.create("kept@example.com", "Kept", "Buyer")
folder = os.path.join(os.environ["TMPDIR"], "kestrune-%d" % os.geteuid())
print(" ".join(sorted(n for n in os.listdir(folder) if n.startswith("kestrune_memdb_%d_" % os.getpid()))), flush=True)
if sys.argv[1] == "exit":
    os._exit(0)
sys.stdin.readline()
print(shop.customers.count(), flush=True)
"""


def memory_user(tmp_path, how):
    env = dict(os.environ, TMPDIR=str(tmp_path))
    process = subprocess.Popen([sys.executable, "-c", MEMORY_USER, how], env=env, text=True,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    names = process.stdout.readline().split()
    return process, names


def companions(pid):
    base = "kestrune_memdb_%d_0.db" % pid
    return [base, base + "-shm", base + "-wal"]


def test_the_files_of_a_dead_process_go_with_the_next_memory_opening_and_others_stay(tmp_path, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    folder = tmp_path / FOLDER
    live, live_names = memory_user(tmp_path, "wait")
    try:
        assert live_names == companions(live.pid)
        dead, dead_names = memory_user(tmp_path, "exit")
        assert dead.wait(60) == 0
        dead.stdout.close()
        dead.stdin.close()
        assert dead_names == companions(dead.pid)
        assert all((folder / n).is_file() for n in dead_names)

        # Names of the dead process that are not exactly the engine's own, a
        # link with one of its names (to a file outside the pattern) and a
        # folder with another.
        near_misses = ["kestrune_memdb_%d_0.db-journal" % dead.pid, "kestrune_memdb_%d_0.dbx" % dead.pid,
                       "kestrune_memdb_0%d_0.db" % dead.pid, "kestrune_memdb_%d_00.db" % dead.pid,
                       "kestrune_memdb_%d_0.db.bak" % dead.pid, "xkestrune_memdb_%d_0.db" % dead.pid,
                       "kestrune_memdb_%d.db" % dead.pid]
        for name in near_misses:
            (folder / name).write_text("not the engine's")
        target = folder / "linked_target"
        target.write_text("reached through a link")
        link = folder / ("kestrune_memdb_%d_7.db" % dead.pid)
        link.symlink_to(target)
        subfolder = folder / ("kestrune_memdb_%d_8.db" % dead.pid)
        subfolder.mkdir()

        shop = kestrune_embedded.Commerce(":memory:")
        assert shop.customers.count() == 0
        left = set(os.listdir(folder))
        assert not left & set(dead_names)
        assert set(live_names) <= left
        assert set(near_misses) <= left
        assert link.is_symlink() and target.read_text() == "reached through a link"
        assert subfolder.is_dir()
        # The live process's database is whole and still its own.
        out, _ = live.communicate("\n", timeout=60)
        assert (out.split(), live.returncode) == (["1"], 0)
    finally:
        if live.poll() is None:
            live.kill()
            live.communicate(timeout=60)
    assert not set(live_names) & set(os.listdir(folder))


# Run as pid 1 of a new pid namespace: makes the next pid there the one
# asked for (through ns_last_pid where the namespace allows it, else by
# forking up to it), then, as that pid, opens an in-memory shop, writes to
# it, prints the paths of its files (wherever under TMPDIR they are), waits
# for a line and reads what it wrote. Ends with os._exit, releasing nothing.
NAMESPACE_SHOP = r"""
import os, sys
target = int(sys.argv[1])
try:
    with open("/proc/sys/kernel/ns_last_pid", "w") as f:
        f.write(str(target - 1))
except OSError:
    for _ in range(5000):
        child = os.fork()
        if child == 0:
            os._exit(0)
        os.waitpid(child, 0)
        if child >= target - 1:
            break
child = os.fork()
if child == 0:
    if os.getpid() != target:
        print("pid %d" % os.getpid(), flush=True)
        os._exit(3)
    import kestrune_embedded
    shop = kestrune_embedded.Commerce(":memory:")
    shop.customers.create("lamp@example.com", "Lamp", "Buyer")
    mine = "kestrune_memdb_%d_" % os.getpid()
    paths = [os.path.join(d, n) for d, _, names in os.walk(os.environ["TMPDIR"]) for n in names if n.startswith(mine)]
    print(" ".join(sorted(paths)), flush=True)
    sys.stdin.readline()
    print(shop.customers.count(), flush=True)
    os._exit(0)
_, status = os.waitpid(child, 0)
sys.exit(os.waitstatus_to_exitcode(status))
"""


def new_pid_namespace_command():
    """The unshare command that runs a program as pid 1 of a new pid
    namespace under the same user id, or None where the machine refuses."""
    unshare = shutil.which("unshare")
    if unshare is None:
        return None
    if os.geteuid() == 0:
        command = [unshare, "--pid", "--fork", "--mount-proc"]
    else:
        command = [unshare, "--user", "--map-user=%d" % os.geteuid(), "--map-group=%d" % os.getegid(),
                   "--pid", "--fork", "--mount-proc"]
    try:
        probe = subprocess.run(command + ["true"], capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return command if probe.returncode == 0 else None


def allocator_position():
    """The last pid this namespace's allocator gave (the sweep's namespace):
    from ns_last_pid, else the pid of a process started for it."""
    try:
        with open("/proc/sys/kernel/ns_last_pid") as f:
            return int(f.read())
    except (OSError, ValueError):
        probe = subprocess.Popen(["true"])
        probe.wait()
        return probe.pid


def pid_free_here(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        pass
    return False


def pid_behind_the_allocator():
    """A pid no process of this namespace has, just behind the last one
    given: the allocator hands out pids upwards and reaches it again only
    after going round the whole range, whatever starts meanwhile."""
    last = allocator_position()
    for pid in range(last - 1, 300, -1):
        if pid_free_here(pid):
            return pid
    pytest.skip("no unused pid behind the allocator")


NAMESPACE_ROUNDS = 5


def test_a_live_memory_database_of_another_pid_namespace_keeps_its_files_and_data(tmp_path, monkeypatch):
    command = new_pid_namespace_command()
    if command is None:
        pytest.skip("this machine gives no new pid namespace (unshare)")
    # A round shows something only if its pid names no process here for the
    # whole sweep; a round whose pid the allocator may have given meanwhile
    # (it went round the range) is done again with another pid.
    for n in range(NAMESPACE_ROUNDS):
        folder = tmp_path / ("round%d" % n)
        folder.mkdir()
        monkeypatch.setenv("TMPDIR", str(folder))
        if memory_database_of_another_pid_namespace_kept(command, pid_behind_the_allocator()):
            return
    pytest.fail("the allocator gave the chosen pid during each of %d rounds" % NAMESPACE_ROUNDS)


def memory_database_of_another_pid_namespace_kept(command, pid):
    """Runs one round with `pid`: False when the round cannot tell (the pid
    named a process here at some time during the sweep), else asserts that
    the sweep kept the other namespace's live database."""
    there = subprocess.Popen(command + [sys.executable, "-c", NAMESPACE_SHOP, str(pid)], text=True,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        line = there.stdout.readline()
        if line.startswith("pid ") or not line.strip():
            pytest.skip("the new pid namespace did not give the pid asked for: %r" % line)
        paths = line.split()
        assert sorted(os.path.basename(p) for p in paths) == companions(pid)
        # Here the pid names no process from before the sweep to after it
        # (free, and the allocator did not go round to it): only the lock
        # tells the database lives.
        before = allocator_position()
        if not pid_free_here(pid):
            return False
        here = kestrune_embedded.Commerce(":memory:")
        after = allocator_position()
        if not pid_free_here(pid) or after < before:
            return False
        assert here.customers.count() == 0
        assert all(os.path.isfile(p) for p in paths)
        out, _ = there.communicate("\n", timeout=60)
        assert (out.split(), there.returncode) == (["1"], 0)
        # Ended without releasing anything, its lock went with it: the next
        # opening removes the files.
        kestrune_embedded.Commerce(":memory:")
        assert not any(os.path.exists(p) for p in paths)
        del here
        return True
    finally:
        if there.poll() is None:
            there.kill()
            there.communicate(timeout=60)


def plant_a_journal(folder, pid):
    # A name SQLite opens without O_EXCL when it switches the new file to
    # WAL. Another user's file of mode 0644 there fails this user's opening;
    # a folder does so for every user (root included).
    (folder / ("kestrune_memdb_%d_0.db-journal" % pid)).mkdir()


def plant_taken_names(folder, pid):
    for n in range(1200):
        (folder / ("kestrune_memdb_%d_%d.db-shm" % (pid, n))).write_text("")


# Waits for a line (the names are planted meanwhile), then opens an
# in-memory shop and uses it.
PLANTED_OPENER = r"""
import sys
sys.stdin.readline()
import kestrune_embedded
shop = kestrune_embedded.Commerce(":memory:")
shop.customers.create("a@example.com", "A", "Buyer")
print(shop.customers.count(), flush=True)
"""


@pytest.mark.parametrize("plant", [plant_a_journal, plant_taken_names], ids=["journal", "1200 names"])
def test_names_planted_in_the_temporary_folder_leave_an_opening_working(tmp_path, plant):
    env = dict(os.environ, TMPDIR=str(tmp_path))
    opener = subprocess.Popen([sys.executable, "-c", PLANTED_OPENER], env=env, text=True,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        plant(tmp_path, opener.pid)
        out, err = opener.communicate("\n", timeout=120)
    finally:
        if opener.poll() is None:
            opener.kill()
            opener.communicate(timeout=60)
    assert (out.split(), opener.returncode) == (["1"], 0), err


# Opens an in-memory shop and prints where its files are: in the working
# folder (names only) and in the private folder under /tmp.
EMPTY_TMPDIR_OPENER = r"""
import os, kestrune_embedded
shop = kestrune_embedded.Commerce(":memory:")
shop.customers.create("a@example.com", "A", "Buyer")
mine = "kestrune_memdb_%d_" % os.getpid()
print(sorted(n for n in os.listdir(".") if n.startswith(mine)))
print(sorted(n for n in os.listdir("/tmp/kestrune-%d" % os.geteuid()) if n.startswith(mine)))
print(shop.customers.count(), flush=True)
"""


def test_an_empty_tmpdir_counts_as_unset(tmp_path):
    env = dict(os.environ, TMPDIR="")
    done = subprocess.run([sys.executable, "-c", EMPTY_TMPDIR_OPENER], env=env, cwd=tmp_path, text=True,
                          capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    in_working_folder, in_tmp, count = done.stdout.splitlines()
    assert in_working_folder == "[]"
    assert "kestrune_memdb_" in in_tmp and count == "1"
    assert os.listdir(tmp_path) == []


def make_link(folder):
    real = folder.parent / "real"
    real.mkdir(mode=0o700)
    folder.symlink_to(real)


def make_file(folder):
    folder.write_text("")


def make_open_folder(mode):
    def make(folder):
        folder.mkdir()
        folder.chmod(mode)
    return make


def make_foreign_folder(folder):
    folder.mkdir(mode=0o700)
    os.chown(folder, 65534, 65534)


REFUSED_FOLDERS = [
    ("a link", make_link, "it is a link, not a folder"),
    ("a file", make_file, "it is not a folder"),
    ("open to others", make_open_folder(0o755), "it is open to group or others (mode 0755)"),
    ("open to its group", make_open_folder(0o750), "it is open to group or others (mode 0750)"),
    ("sticky and open to all", make_open_folder(0o1777), "it is open to group or others (mode 1777)"),
]
if os.geteuid() == 0:
    REFUSED_FOLDERS.append(("another user's", make_foreign_folder, "it belongs to another user"))


def private_folders(tmp_path):
    prefix = FOLDER + "-"
    return sorted(p for p in tmp_path.iterdir()
                  if p.name.startswith(prefix) and len(p.name) == len(prefix) + 6)


# Opens two in-memory shops and writes to each, then prints where their
# files are (the folders holding them) and the counts.
FALLBACK_OPENER = r"""
import os, kestrune_embedded
shops = [kestrune_embedded.Commerce(":memory:") for _ in range(2)]
for i, shop in enumerate(shops):
    shop.customers.create("a%d@example.com" % i, "A", "Buyer")
mine = "kestrune_memdb_%d_" % os.getpid()
print(sorted({d for d, _, names in os.walk(os.environ["TMPDIR"]) for n in names if n.startswith(mine)}))
print([shop.customers.count() for shop in shops], flush=True)
"""


@pytest.mark.parametrize("make", [c[1] for c in REFUSED_FOLDERS], ids=[c[0] for c in REFUSED_FOLDERS])
def test_a_refused_fixed_folder_gives_way_to_a_fresh_private_folder(tmp_path, make):
    folder = tmp_path / FOLDER
    make(folder)
    planted = sorted(os.listdir(folder)) if folder.is_dir() and not folder.is_symlink() else None
    env = dict(os.environ, TMPDIR=str(tmp_path))
    env.pop("XDG_RUNTIME_DIR", None)
    done = subprocess.run([sys.executable, "-c", FALLBACK_OPENER], env=env, text=True, capture_output=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    folders, counts = done.stdout.splitlines()
    made = private_folders(tmp_path)
    assert len(made) == 1  # one for the process, used by both shops
    assert folders == str([str(made[0])])
    assert counts == "[1, 1]"
    status = os.lstat(made[0])
    assert oct(status.st_mode) == oct(0o40700) and status.st_uid == os.geteuid()
    # The shops' files went with them; what was planted is untouched.
    assert os.listdir(made[0]) == []
    if planted is not None:
        assert sorted(os.listdir(folder)) == planted


def test_an_empty_private_folder_of_an_ended_process_goes_with_the_next_opening(tmp_path, monkeypatch):
    make_foreign_folder_or_link(tmp_path / FOLDER)
    env = dict(os.environ, TMPDIR=str(tmp_path))
    env.pop("XDG_RUNTIME_DIR", None)
    done = subprocess.run([sys.executable, "-c", FALLBACK_OPENER], env=env, text=True, capture_output=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert len(private_folders(tmp_path)) == 1
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    monkeypatch.delenv("XDG_RUNTIME_DIR", raising=False)
    shop = kestrune_embedded.Commerce(":memory:")
    assert shop.customers.count() == 0
    mine = private_folders(tmp_path)
    assert len(mine) == 1 and any(n.startswith("kestrune_memdb_%d_" % os.getpid()) for n in os.listdir(mine[0]))


def make_foreign_folder_or_link(folder):
    if os.geteuid() == 0:
        make_foreign_folder(folder)
    else:
        make_link(folder)


@pytest.mark.parametrize("runtime_mode,used", [(0o700, True), (0o755, False)], ids=["private", "open to others"])
def test_a_refused_fixed_folder_gives_way_to_the_users_runtime_folder_when_it_is_private(
        tmp_path, runtime_mode, used):
    make_foreign_folder_or_link(tmp_path / FOLDER)
    runtime = tmp_path / "run"
    runtime.mkdir()
    runtime.chmod(runtime_mode)
    env = dict(os.environ, TMPDIR=str(tmp_path), XDG_RUNTIME_DIR=str(runtime))
    done = subprocess.run([sys.executable, "-c", FALLBACK_OPENER], env=env, text=True, capture_output=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    folders, counts = done.stdout.splitlines()
    assert counts == "[1, 1]"
    if used:
        assert folders == str([str(runtime / FOLDER)])
        assert private_folders(tmp_path) == []
    else:
        assert folders == str([str(p) for p in private_folders(tmp_path)])
        assert not (runtime / FOLDER).exists()


def open_memory_as(uid, tmpdir):
    """What Commerce(":memory:") says in a forked child that runs as `uid`
    with TMPDIR `tmpdir` and no XDG_RUNTIME_DIR: "opened" or the error."""
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read)
        try:
            os.environ["TMPDIR"] = tmpdir
            os.environ.pop("XDG_RUNTIME_DIR", None)
            os.setgid(uid)
            os.setuid(uid)
            try:
                kestrune_embedded.Commerce(":memory:")
                said = "opened"
            except RuntimeError as e:
                said = str(e)
            os.write(write, said.encode())
        finally:
            os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        said = f.read().decode()
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    return said


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run a child as another user")
@pytest.mark.parametrize("make,reason", [c[1:] for c in REFUSED_FOLDERS], ids=[c[0] for c in REFUSED_FOLDERS])
def test_the_refusal_stays_when_no_private_folder_can_be_had(make, reason):
    shared = tempfile.mkdtemp(prefix="kestrune-shared-", dir="/tmp")
    try:
        os.chmod(shared, 0o755)  # root's: the other user may make nothing in it
        folder = os.path.join(shared, "kestrune-65534")
        if make is make_foreign_folder:
            os.mkdir(folder, 0o700)  # root's, planted before its owner made it
        else:
            make(pathlib.Path(folder))
            os.chown(folder, 65534, 65534, follow_symlinks=False)  # the child's own
        before = sorted(os.listdir(shared))
        assert open_memory_as(65534, shared) == (
            "Failed to initialize commerce: Database error: cannot use the in-memory database folder %s: %s"
            % (folder, reason))
        assert sorted(os.listdir(shared)) == before
    finally:
        shutil.rmtree(shared)


def test_the_folder_of_in_memory_files_is_made_private_whatever_the_umask(tmp_path, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    old = os.umask(0)
    try:
        shop = kestrune_embedded.Commerce(":memory:")
    finally:
        os.umask(old)
    status = os.lstat(tmp_path / FOLDER)
    assert oct(status.st_mode) == oct(0o40700)
    assert status.st_uid == os.geteuid()
    assert shop.customers.count() == 0


# Writes enough one-row calls for the write-ahead log to be checkpointed
# several times (each call writes some twenty pages; one checkpoint every
# 10,000), then releases the shop (its last connection checkpoints again).
SYNC_COUNTED_WRITER = r"""
import sys, kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
for i in range(1500):
    shop.customers.create("c%d@example.com" % i, "C", str(i))
del shop
"""


def fdatasync_and_fsync_calls(tmp_path, shop):
    """The syncs a process running SYNC_COUNTED_WRITER on `shop` asks of the
    kernel, as strace counts them; None when strace cannot trace here."""
    if shutil.which("strace") is None:
        return None
    log = tmp_path / "strace.log"
    env = dict(os.environ, TMPDIR=str(tmp_path))
    done = subprocess.run(["strace", "-f", "-qq", "-e", "trace=fsync,fdatasync", "-o", str(log),
                           sys.executable, "-c", SYNC_COUNTED_WRITER, shop],
                          env=env, capture_output=True, text=True, timeout=600)
    if not log.exists() or "ptrace" in done.stderr:
        return None
    assert done.returncode == 0, done.stderr
    calls = [line for line in log.read_text().splitlines() if "sync(" in line]
    return len(calls)


@pytest.mark.parametrize("where", ["memory", "file"])
def test_an_in_memory_shop_never_syncs_its_file_while_a_file_shop_syncs_at_its_checkpoints(tmp_path, where):
    # The in-memory shop's file is removed when it is released and swept
    # after a crash: nothing anyone reads depends on it reaching the disk.
    # A file shop's checkpoints sync (synchronous NORMAL), which shows the
    # writes checkpoint and that the count sees every sync of the process.
    from db_template import migrated_copy

    shop = ":memory:" if where == "memory" else migrated_copy(tmp_path / "shop.db")
    calls = fdatasync_and_fsync_calls(tmp_path, shop)
    if calls is None:
        pytest.skip("needs strace, allowed to trace a child")
    if where == "memory":
        assert calls == 0
    else:
        assert calls > 0
