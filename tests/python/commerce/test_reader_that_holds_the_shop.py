"""A member of a reporting group who may only read the shop's file (0640)
holds SQLite's shared lock on it: with one read lock of its own, or with its
own read-only sqlite3 beside the log and index a killed writer left, which it
may not write, so it keeps the index in its own memory. The owner's opening
is refused as for a file open by another name, and the text says a reader
may hold it too, names the reader's user and says that only that user or
root may end it. Once the reader ends, the owner's opening writes, and
nothing was lost. Real users (root, useradd); elsewhere the tests are skipped."""
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from group_users_support import BECOME, emails_in, group_users, ids, make_shop_as, needs_group_users, write_as

pytestmark = needs_group_users

# Holds a read lock on the bytes SQLite read-locks for a connection's shared
# lock, says so, and keeps it until its input ends (its modules imported
# before it becomes the reader, who may not read root's).
HOLD_READ_LOCK = "import fcntl, struct\n" + BECOME + r"""
fd = os.open(sys.argv[4], os.O_RDONLY)
fcntl.fcntl(fd, fcntl.F_SETLK, struct.pack("hhqqi", fcntl.F_RDLCK, os.SEEK_SET, 0x40000002, 510, 0))
print("held", flush=True)
sys.stdin.read()
"""


@pytest.fixture(scope="module")
def users():
    yield from group_users("krreport", "krrowner", "krrreader")


def user_text(user):
    return "user %s (uid %d)" % (user.pw_name, user.pw_uid)


def reader_text(path, pid, command, reader):
    return ("Failed to initialize commerce: Database error: the database file {p} is not opened: it is open by "
            "another name (a process holds the shared lock on {p} that SQLite holds on a file for as long as it has "
            "it open: the kernel names process {pid} ({command}), of {r}; and there is no {p}-shm beside it), so its "
            "connections use the log and index beside the name they opened it by (the name it had before it was "
            "renamed or exchanged under them, or another hard link of it), and an opening by {p} would start a "
            "second log of the same file, whose writes and theirs would overwrite each other; or else a reader "
            "holds it: a connection that may not write {p}-shm (of a user who may only read {p}) keeps its index "
            "in its own memory, and any process that may read {p} may hold that lock without being a connection "
            "at all, and an opening cannot tell either from a connection by another name: open the shop by the "
            "name its connections use, or end every connection that has it open (release the shop in each process "
            "that has it open, and end every reader; only {r} or root may end process {pid}), then open {p} again"
            ).format(p=path, pid=pid, command=command, r=user_text(reader))


def reporting_groups_shop(base, owner, shared):
    """The owner's shop in a folder of its own under `base` (0750 of the
    group), the file 0640 of the group: the group's users may read it, not
    write it. Its path."""
    os.chmod(base, 0o755)
    folder = os.path.join(base, "shop")
    os.mkdir(folder, 0o750)
    os.chown(folder, owner.pw_uid, shared)
    path = os.path.join(folder, "shop.db")
    make_shop_as(owner, shared, path, "first@example.com")
    os.chown(path, owner.pw_uid, shared)
    os.chmod(path, 0o640)
    return path


def test_a_reader_that_holds_the_file_is_named_with_its_user_and_the_shop_opens_once_it_ends(users):
    (owner, reader), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-reader-", dir="/tmp")
    try:
        path = reporting_groups_shop(base, owner, shared)
        assert not os.path.exists(path + "-shm")
        holder = subprocess.Popen([sys.executable, "-c", HOLD_READ_LOCK, *ids(reader, shared), path], cwd="/",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            said = holder.stdout.readline().strip()
            assert said == "held", (said, holder.communicate(timeout=60)[1])
            with open("/proc/%d/comm" % holder.pid) as f:
                command = f.read().strip()
            told = write_as(owner, shared, path, "second@example.com")
            assert told == reader_text(path, holder.pid, command, reader)
        finally:
            holder.communicate("", timeout=60)
        assert write_as(owner, shared, path, "third@example.com") == "ok"
        assert emails_in(path) == ["first@example.com", "third@example.com"]
    finally:
        shutil.rmtree(base, ignore_errors=True)


# Opens the shop, writes one customer, says so and waits to be killed: what
# it leaves beside the file is the log and index of a writer that is gone.
WRITE_AND_WAIT = BECOME + r"""
shop = kestrune_embedded.Commerce(sys.argv[4])
shop.customers.create(sys.argv[5], "K", "Buyer")
print("written", flush=True)
sys.stdin.read()
"""

# The reader's own sqlite3, read-only: it may not write the -shm, so with no
# writer beside it SQLite keeps the index in the connection's memory. It
# says how many customers it read and stays open until its input ends.
READ_ONLY_SQLITE3 = "import sqlite3\n" + BECOME + r"""
con = sqlite3.connect("file:%s?mode=ro" % sys.argv[4], uri=True)
print(con.execute("select count(*) from customers").fetchone()[0], flush=True)
sys.stdin.read()
con.close()
"""


def test_a_read_only_sqlite3_of_the_reader_beside_a_killed_writers_log_is_named_and_nothing_is_lost(users):
    (owner, reader), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-reader-", dir="/tmp")
    try:
        path = reporting_groups_shop(base, owner, shared)
        writer = subprocess.Popen([sys.executable, "-c", WRITE_AND_WAIT, *ids(owner, shared), path,
                                   "killed@example.com"], cwd="/", stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        said = writer.stdout.readline().strip()
        writer.kill()
        writer.communicate(timeout=60)
        assert said == "written"
        # The killed writer's log holds its write; the index is the file's group's, 0640, so the reader may read
        # it but not write it.
        assert os.path.getsize(path + "-wal") > 0
        assert (os.stat(path + "-shm").st_mode & 0o777) == 0o640
        holder = subprocess.Popen([sys.executable, "-c", READ_ONLY_SQLITE3, *ids(reader, shared), path], cwd="/",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            said = holder.stdout.readline().strip()
            assert said == "2", (said, holder.communicate(timeout=60)[1])
            with open("/proc/%d/comm" % holder.pid) as f:
                command = f.read().strip()
            told = write_as(owner, shared, path, "second@example.com")
            assert told == reader_text(path, holder.pid, command, reader).replace(
                "and there is no {p}-shm beside it".format(p=path),
                "and no process holds a lock on {p}-shm beside it".format(p=path))
        finally:
            holder.communicate("", timeout=60)
        assert write_as(owner, shared, path, "third@example.com") == "ok"
        assert emails_in(path) == ["first@example.com", "killed@example.com", "third@example.com"]
    finally:
        shutil.rmtree(base, ignore_errors=True)
