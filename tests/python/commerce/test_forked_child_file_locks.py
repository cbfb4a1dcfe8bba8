"""A forked child's connections hold the file locks any process's connections
hold, whatever the parent does: a parent killed while the child writes and
then another process opening the file, a parent whose threads write at the
fork, a parent closing its shop while children write, and a Commerce the
child makes beside the one it inherited. The child never crashes, never
waits on a lock no thread of it holds, and every write it was told succeeded
is in the file.

Children write their acknowledged emails to a file one line at a time, so a
child that dies still tells what it was told."""
import os

import pytest

from db_template import migrated_copy
from forked_child_support import rows_and_integrity, run_scenario
from sanitizer_support import skip_fork_beside_threads_under_asan

pytestmark = pytest.mark.skipif(not hasattr(os, "fork") or not os.path.isdir("/proc/self/fdinfo"),
                                reason="needs os.fork and /proc/self/fdinfo")


@pytest.fixture
def shop_path(tmp_path):
    return migrated_copy(tmp_path / "shop.db")


def acknowledged(folder):
    """Every email some child was told it wrote, from the files in `folder`."""
    emails = set()
    for name in os.listdir(folder):
        with open(os.path.join(folder, name)) as f:
            emails.update(line.strip() for line in f if line.strip())
    return emails


PARENT_KILLED = """
import ctypes
path, acks, host_connection_first = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
# This interpreter adopts the child once its parent is killed, and so can
# tell how the child ended.
assert ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0) == 0  # PR_SET_CHILD_SUBREAPER
writing_r, writing_w = os.pipe()
parent = os.fork()
if parent == 0:
    shop = k.Commerce(path)
    shop.customers.create("parent@example.com", "P", "P")
    if os.fork() == 0:
        if host_connection_first:
            # The host's own connection, opened before the child's first
            # call through the shop it inherited.
            import sqlite3
            host = sqlite3.connect(path)
            host.execute("SELECT count(*) FROM customers").fetchone()
        with open(os.path.join(acks, "child"), "w") as ack:
            end = time.monotonic() + 1.5
            i = 0
            while time.monotonic() < end:
                email = "child%d@example.com" % i
                shop.customers.create(email, "C", str(i))
                ack.write(email + "\\n")
                ack.flush()
                if i == 5:
                    os.write(writing_w, repr((os.getpid(), locked_by_this_process(path))).encode())
                i += 1
        os._exit(0)
    while True:
        time.sleep(1)
os.close(writing_w)
child, locks = eval(read_within(writing_r, 256).decode())
os.kill(parent, signal.SIGKILL)
os.waitpid(parent, 0)
# Another process (this one never had a shop open) opens the file and
# writes, while the orphaned child goes on writing.
shop = k.Commerce(path)
for i in range(20):
    shop.customers.create("new%d@example.com" % i, "N", str(i))
print(repr((wait_child(child, 30), locks)))
"""


@pytest.mark.parametrize("host_connection_first", [False, True], ids=["engine-only", "host-sqlite3-first"])
def test_a_child_whose_parent_was_killed_goes_on_writing_when_another_process_opens_the_file(
        shop_path, tmp_path, host_connection_first):
    acks = tmp_path / "acks"
    acks.mkdir()
    status, locks = eval(run_scenario(PARENT_KILLED, shop_path, acks, int(host_connection_first)))
    # The child held the locks by which the opener tells the wal-index in use
    # (without them it rebuilds it under the child's mapping: -7, SIGBUS).
    assert (status, locks) == (0, ["-shm", "file"])
    integrity, emails = rows_and_integrity(shop_path)
    assert integrity == "ok"
    told = acknowledged(acks)
    assert len(told) > 6
    assert told <= emails, sorted(told - emails)[:5]
    assert {"parent@example.com"} | {"new%d@example.com" % i for i in range(20)} <= emails


FORKS_BESIDE_WRITERS = """
path, forks = sys.argv[1], int(sys.argv[2])
shop = k.Commerce(path)
stop = threading.Event()
written = [0] * 4
def write(t):
    i = 0
    while not stop.is_set():
        shop.customers.create("t%d-%d@example.com" % (t, i), "T", str(i))
        i += 1
        written[t] = i
        time.sleep(0.001)
threads = [threading.Thread(target=write, args=(t,)) for t in range(4)]
for thread in threads:
    thread.start()
while min(written) < 3:
    time.sleep(0.01)
outcomes = []
for n in range(forks):
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        began = time.monotonic()
        shop.customers.create("child%d@example.com" % n, "C", str(n))
        os.write(w, b"%.3f" % (time.monotonic() - began))
        os._exit(0)
    os.close(w)
    # A child still in its one write after 5 s waits on a lock nobody holds
    # (SQLite's busy time is 30 s).
    status = wait_child(pid, 5)
    outcomes.append((status, child_report(r)))
    if status != 0:
        break
stop.set()
for thread in threads:
    thread.join()
print(repr((outcomes, sum(written))))
"""


@skip_fork_beside_threads_under_asan
def test_children_forked_while_parent_threads_write_write_at_once(shop_path):
    forks = 12
    outcomes, parent_writes = eval(run_scenario(FORKS_BESIDE_WRITERS, shop_path, forks))
    assert [status for status, _ in outcomes] == [0] * forks, outcomes
    assert max(float(seconds) for _, seconds in outcomes) < 5
    integrity, emails = rows_and_integrity(shop_path)
    assert integrity == "ok"
    assert {"child%d@example.com" % n for n in range(forks)} <= emails
    assert len(emails) == forks + parent_writes


PARENT_CLOSES = """
import select
path, acks, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
children = 3
failures = []
for r in range(rounds):
    shop = k.Commerce(path)
    shop.customers.create("parent%d@example.com" % r, "P", str(r))
    ready_r, ready_w = os.pipe()
    stop_r, stop_w = os.pipe()
    report_r, report_w = os.pipe()
    pids = []
    for c in range(children):
        pid = os.fork()
        if pid == 0:
            # The parent alone holds the stop pipe's writing end: a parent
            # that dies (a failed round) stops its children too.
            os.close(stop_w)
            error = ""
            with open(os.path.join(acks, "r%d-c%d" % (r, c)), "w") as ack:
                i = 0
                while not select.select([stop_r], [], [], 0)[0]:
                    email = "r%d-c%d-%d@example.com" % (r, c, i)
                    try:
                        shop.customers.create(email, "C", str(i))
                    except Exception as e:
                        error = str(e)
                        break
                    ack.write(email + "\\n")
                    ack.flush()
                    if i == 2:
                        os.write(ready_w, b"x")
                    i += 1
            if error:
                os.write(report_w, (error + "\\n").encode())
            os._exit(0)
        pids.append(pid)
    os.close(report_w)
    for c in range(children):
        read_within(ready_r, 1)
    # Every child is writing: close the shop (its last connection) under them.
    del shop
    gc.collect()
    time.sleep(0.03)
    os.write(stop_w, b"x")
    statuses = [wait_child(pid, 30) for pid in pids]
    failures += [s for s in statuses if s != 0]
    with os.fdopen(report_r) as f:
        failures += [line for line in f.read().splitlines() if line]
    for fd in (ready_r, ready_w, stop_r, stop_w):
        os.close(fd)
print(repr(failures))
"""


@skip_fork_beside_threads_under_asan
def test_a_parent_that_closes_while_children_write_loses_no_acknowledged_write(shop_path, tmp_path):
    acks = tmp_path / "acks"
    acks.mkdir()
    rounds = 12
    failures = eval(run_scenario(PARENT_CLOSES, shop_path, acks, rounds))
    # The children's connections hold the file's locks, so the parent's close
    # leaves the log they write into in place: no write of theirs fails.
    assert failures == []
    integrity, emails = rows_and_integrity(shop_path)
    assert integrity == "ok"
    told = acknowledged(acks)
    assert len(told) >= rounds * 3 * 3
    assert told <= emails, "%d of %d acknowledged writes missing" % (len(told - emails), len(told))


OWN_BESIDE_INHERITED = """
path, acks = sys.argv[1], sys.argv[2]
shop = k.Commerce(path)
shop.customers.create("parent@example.com", "P", "P")
ready_r, ready_w = os.pipe()
closed_r, closed_w = os.pipe()
report_r, report_w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(report_r)
    own = k.Commerce(path)
    error = ""
    with open(os.path.join(acks, "child"), "w") as ack:
        def write(through, email):
            through.customers.create(email, "C", "C")
            ack.write(email + "\\n")
            ack.flush()
        write(own, "own0@example.com")
        write(shop, "inherited0@example.com")
        locks = locked_by_this_process(path)
        os.write(ready_w, b"x")
        os.read(closed_r, 1)  # the parent closed its shop
        try:
            for i in range(1, 30):
                write(own, "own%d@example.com" % i)
                write(shop, "inherited%d@example.com" % i)
        except Exception as e:
            error = str(e)
    os.write(report_w, repr((locks, error)).encode())
    os.close(report_w)
    os._exit(0)
os.close(report_w)
read_within(ready_r, 1)
del shop
gc.collect()
os.write(closed_w, b"x")
status = wait_child(pid, 60)
print(repr((status, eval(child_report(report_r)))))
"""


def test_a_commerce_made_in_a_child_beside_the_inherited_one_holds_the_files_locks(shop_path, tmp_path):
    acks = tmp_path / "acks"
    acks.mkdir()
    status, (locks, error) = eval(run_scenario(OWN_BESIDE_INHERITED, shop_path, acks))
    assert (status, error) == (0, "")
    # What other processes look at to tell the file and its wal-index in use.
    assert locks == ["-shm", "file"]
    integrity, emails = rows_and_integrity(shop_path)
    assert integrity == "ok"
    told = acknowledged(acks)
    assert len(told) == 60
    assert told <= emails, sorted(told - emails)
