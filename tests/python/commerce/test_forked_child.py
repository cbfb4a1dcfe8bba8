"""A Commerce (or SyncRuntime) inherited by a child of os.fork(): the child
never crashes, never waits on a lock that a thread of its parent held, never
touches the parent's connections or files; a file shop serves the child
through connections the child opens itself, while an in-memory shop and a
sync runtime refuse every call there.

Each scenario runs in a fresh interpreter, which forks; every wait for a
child is bounded, and a child still running at the bound is killed and
reported as "deadlock", so a hang fails the test instead of stopping it."""
import os
import re
import subprocess
import sys

import pytest

from db_template import migrated_copy
from forked_child_support import PRELUDE, rows_and_integrity, run_scenario
from sanitizer_support import skip_fork_beside_threads_under_asan

pytestmark = pytest.mark.skipif(not hasattr(os, "fork") or not os.path.isdir("/proc/self/fdinfo"),
                                reason="needs os.fork and /proc")


@pytest.fixture
def shop_path(tmp_path):
    return migrated_copy(tmp_path / "shop.db")


CHILD_ENDS = """
path, ending = sys.argv[1], sys.argv[2]
shop = k.Commerce(path)
shop.customers.create("a@example.com", "A", "B")
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    # No file lock comes with a fork: the locks held after a call are those
    # of connections the child opened.
    inherited = locked_by_this_process(path)
    shop.customers.create("c@example.com", "C", "D")
    found = shop.customers.get_by_email("a@example.com") is not None
    own = inherited == [] and locked_by_this_process(path) == ["-shm", "file"]
    os.write(w, ("own=%s found=%s count=%d" % (own, found, shop.customers.count())).encode())
    os.close(w)
    if ending == "sys.exit":
        sys.exit(0)
    if ending == "exception":
        raise RuntimeError("the child's job failed")
    os._exit(0)
os.close(w)
status = wait_child(pid)
report = child_report(r)
shop.customers.create("e@example.com", "E", "F")
print(status, report, shop.customers.count())
"""


@pytest.mark.parametrize("ending, status", [("sys.exit", 0), ("exception", 1), ("os._exit", 0)])
def test_a_child_uses_an_inherited_file_shop_through_its_own_connections_and_ends_cleanly(
        shop_path, ending, status):
    line = run_scenario(CHILD_ENDS, shop_path, ending)
    assert line == "%s own=True found=True count=2 3" % status
    assert rows_and_integrity(shop_path) == ("ok", {"a@example.com", "c@example.com", "e@example.com"})


CHILD_DROPS = """
path = sys.argv[1]
shop = k.Commerce(path)
shop.customers.create("a@example.com", "A", "B")
pid = os.fork()
if pid == 0:
    orders = shop.orders  # an API object holds the state too
    del shop, orders
    gc.collect()
    again = k.Commerce(path)
    again.customers.create("c@example.com", "C", "D")
    del again
    gc.collect()
    sys.exit(0)
status = wait_child(pid)
# The parent's connections were left alone: its writes still reach the file
# that other processes read.
shop.customers.create("e@example.com", "E", "F")
print(status, shop.customers.count())
"""


def test_a_child_that_drops_its_inherited_object_leaves_the_parents_connections_working(shop_path):
    assert run_scenario(CHILD_DROPS, shop_path) == "0 3"
    assert rows_and_integrity(shop_path) == ("ok", {"a@example.com", "c@example.com", "e@example.com"})


FORK_DURING_CALLS = """
path = sys.argv[1]
shop = k.Commerce(path)
anna = shop.customers.create("a@example.com", "A", "B")
# Another process holds the write lock: the parent's writing thread waits
# for it inside its call (holding the object's mutex), and the reading
# thread waits for the mutex behind it.
holder = __import__("subprocess").Popen(
    [sys.executable, "-c",
     "import sqlite3, sys; c = sqlite3.connect(sys.argv[1], isolation_level=None); "
     "c.execute('BEGIN IMMEDIATE'); print('locked', flush=True); sys.stdin.readline(); c.execute('ROLLBACK')",
     path], stdin=-1, stdout=-1, text=True)
assert holder.stdout.readline().strip() == "locked"
results = {}
writer = threading.Thread(target=lambda: results.setdefault("w", shop.customers.create("w@example.com", "W", "X")))
reader = threading.Thread(target=lambda: results.setdefault("r", shop.customers.get(anna.id)))
writer.start()
time.sleep(0.3)
reader.start()
time.sleep(0.3)
busy = writer.is_alive() and reader.is_alive()
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    found = shop.customers.get(anna.id)
    os.write(w, (found.email if found else "none").encode())
    os.close(w)
    sys.exit(0)
os.close(w)
status = wait_child(pid)
report = child_report(r)
holder.stdin.write("go\\n"); holder.stdin.flush(); holder.wait(timeout=60)
writer.join(120); reader.join(120)
print(busy, status, report, results["w"].email, results["r"].email)
"""


def test_a_fork_while_a_thread_is_inside_a_call_and_another_waits_for_the_mutex_never_blocks_the_child(
        shop_path):
    line = run_scenario(FORK_DURING_CALLS, shop_path)
    # busy: both parent threads were still in their calls when the fork came.
    assert line == "True 0 a@example.com w@example.com a@example.com"


FORK_WHILE_A_THREAD_USES_SQLITE = """
path, other, rounds, grandchild = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "True"
shop = k.Commerce(path)
shop.customers.create("a@example.com", "A", "B")
stop = threading.Event()
def churn():
    # Python's sqlite3 is the same SQLite: this thread holds SQLite's
    # process-wide mutexes at any moment.
    while not stop.is_set():
        c = sqlite3.connect(other)
        c.execute("SELECT 1")
        c.close()
def start_churn():
    thread = threading.Thread(target=churn, daemon=True)
    thread.start()
    return thread
thread = start_churn()
if grandchild:
    # The forks come from a child that has used its inherited shop (its
    # pool's own threads run there too).
    top = os.fork()
    if top != 0:
        status = wait_child(top, 60)
        stop.set()
        thread.join()
        print("top", status)
        sys.exit(0)
    shop.customers.count()
    thread = start_churn()
outcomes = []
for i in range(rounds):
    pid = os.fork()
    if pid == 0:
        os._exit(0 if shop.customers.count() == 1 else 3)
    outcomes.append(wait_child(pid, 10))
    if outcomes[-1] != 0:
        break
stop.set()
thread.join()
print(len(outcomes), sorted(set(map(str, outcomes))), flush=True)
if grandchild:
    os._exit(0)
"""


@skip_fork_beside_threads_under_asan
@pytest.mark.parametrize("grandchild", [False, True], ids=["child", "grandchild"])
def test_a_fork_while_another_thread_holds_sqlites_own_mutexes_never_blocks_the_child(
        shop_path, tmp_path, grandchild):
    # sqlite3 imported first starts SQLite with its allocation statistics
    # on, so every allocation takes SQLite's memory mutex.
    done = subprocess.run([sys.executable, "-c", "import sqlite3\n" + PRELUDE + FORK_WHILE_A_THREAD_USES_SQLITE,
                           shop_path, str(tmp_path / "other.db"), "150", str(grandchild)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "150 ['0']" in done.stdout, done.stdout + done.stderr
    if grandchild:
        assert done.stdout.strip().endswith("top 0"), done.stdout + done.stderr


CHILD_WRITES_AFTER_THE_PARENT_CLOSES = """
path = sys.argv[1]
shop = k.Commerce(path)
shop.customers.create("a@example.com", "A", "B")
ready_r, ready_w = os.pipe()
closed_r, closed_w = os.pipe()
report_r, report_w = os.pipe()
pid = os.fork()
if pid == 0:
    acknowledged = []
    shop.customers.create("c0@example.com", "C", "0")
    acknowledged.append("c0@example.com")
    os.write(ready_w, b"x")
    os.read(closed_r, 1)  # the parent has dropped its object: its last connection closed
    error = ""
    for i in range(1, 20):
        try:
            shop.customers.create("c%d@example.com" % i, "C", str(i))
            acknowledged.append("c%d@example.com" % i)
        except Exception as e:
            error = str(e)
            break
    os.write(report_w, (" ".join(acknowledged) + "|" + error).encode())
    os.close(report_w)
    os._exit(0)
os.close(report_w)
os.read(ready_r, 1)
del shop
gc.collect()
wal_left = int(os.path.exists(path + "-wal"))
os.write(closed_w, b"x")
status = wait_child(pid, 60)
print(status, wal_left, child_report(report_r))
"""


def test_a_childs_writes_after_the_parent_closed_the_shop_are_all_acknowledged_and_in_the_file(shop_path):
    status, wal_left, report = run_scenario(CHILD_WRITES_AFTER_THE_PARENT_CLOSES, shop_path).split(" ", 2)
    assert status == "0", report
    acknowledged, _, error = report.partition("|")
    # The child's connections hold the file's locks: the parent's last close
    # cannot checkpoint and remove the log they write into.
    assert (wal_left, error) == ("1", "")
    assert len(acknowledged.split()) == 20, report
    integrity, emails = rows_and_integrity(shop_path)
    assert integrity == "ok"
    assert set(acknowledged.split()) <= emails, emails
    assert "a@example.com" in emails


BOTH_WRITE = """
path, n = sys.argv[1], int(sys.argv[2])
shop = k.Commerce(path)
shop.customers.create("first@example.com", "F", "F")
go_r, go_w = os.pipe()
pid = os.fork()
def write(who):
    for i in range(n):
        shop.customers.create("%s%d@example.com" % (who, i), who, str(i))
if pid == 0:
    os.close(go_w)
    os.read(go_r, 1)  # both start together
    write("child")
    sys.exit(0)
os.close(go_r)
os.write(go_w, b"x")
write("parent")
status = wait_child(pid)
print(status, shop.customers.count())
"""


# The parent forks a moment after its opening, while the engine's own
# threads are still at work (and allocating): under the sanitizer a child
# can inherit that allocator's lock held (seen under load: the child stuck
# in the allocator in its fork handlers, or waiting for a connection that a
# thread of its own opens).
@skip_fork_beside_threads_under_asan
def test_parent_and_child_writing_one_file_at_once_keep_every_row_and_an_intact_file(shop_path):
    n = 150
    assert run_scenario(BOTH_WRITE, shop_path, n) == "0 %d" % (1 + 2 * n)
    expected = {"first@example.com"} | {"%s%d@example.com" % (who, i) for who in ("child", "parent")
                                        for i in range(n)}
    assert rows_and_integrity(shop_path) == ("ok", expected)


MEMORY_REFUSED = """
shop = k.Commerce(":memory:")
anna = shop.customers.create("a@example.com", "A", "B")
files = [os.path.join(d, f) for d, _, fs in os.walk(os.environ["TMPDIR"]) for f in fs]
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    texts = []
    for call in (lambda: shop.customers.create("c@example.com", "C", "D"),
                 lambda: shop.customers.get(anna.id),
                 lambda: shop.products.list(),
                 lambda: shop.loyalty.is_supported()):
        try:
            call()
            texts.append("ran")
        except RuntimeError as e:
            texts.append(str(e))
    os.write(w, "\\n".join(texts).encode())
    os.close(w)
    del shop
    gc.collect()
    sys.exit(0)
os.close(w)
status = wait_child(pid)
texts = child_report(r)
still = all(os.path.exists(f) for f in files)
print(repr((status, texts, still, shop.customers.get(anna.id).email, shop.customers.count())))
"""


def test_an_in_memory_shop_refuses_every_call_in_a_child_and_keeps_the_parents_files(tmp_path, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    status, texts, still, email, count = eval(run_scenario(MEMORY_REFUSED))
    pid_free = [re.sub(r"\(pid \d+\)", "(pid N)", t) for t in texts.split("\n")]
    refusal = ("Database error: this Commerce(\":memory:\") was made in another process (pid N) and its "
               "database is that process's: make a new Commerce in this process")
    assert pid_free == ["Failed to create customer: " + refusal, "Failed to get customer: " + refusal,
                        "Failed to list products: " + refusal, refusal]
    assert (status, still, email, count) == (0, True, "a@example.com", 1)


SYNC_REFUSED = """
import json
folder = sys.argv[1]
doc = {"engine": {"agent_id": "agent-1", "tenant_id": "tenant-1", "store_id": "store-1",
                  "buffer_capacity": 100, "batch_size": 10, "outbox_capacity": 100,
                  "outbox_path": os.path.join(folder, "outbox.json"),
                  "state_path": os.path.join(folder, "state.json")},
       "sequencer_base_url": "http://127.0.0.1:9", "agent_key_id": 7}
runtime = k.SyncRuntime(json.dumps(doc))
runtime.record("order.created", "order", "o-1", '{"n": 1}')
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    texts = []
    for call in (lambda: runtime.record("order.created", "order", "o-2", '{"n": 2}'),
                 lambda: runtime.status(),
                 lambda: runtime.pending_count):
        try:
            call()
            texts.append("ran")
        except RuntimeError as e:
            texts.append(str(e))
    os.write(w, "\\n".join(texts).encode())
    os.close(w)
    del runtime
    gc.collect()
    sys.exit(0)
os.close(w)
status = wait_child(pid)
print(repr((status, child_report(r), runtime.pending_count)))
"""


def test_a_sync_runtime_refuses_every_call_in_a_child(tmp_path):
    status, texts, pending = eval(run_scenario(SYNC_REFUSED, tmp_path))
    refusal = ("this SyncRuntime was made in another process (pid N) and its outbox and state files are "
               "that process's, held by it while that runtime lives: make a new SyncRuntime in this process on "
               "sync files of its own")
    pid_free = [re.sub(r"\(pid \d+\)", "(pid N)", t) for t in texts.split("\n")]
    assert pid_free == ["Failed to record sync event: " + refusal, refusal, refusal]
    assert (status, pending) == (0, 1)


SYNC_FOLDER_IN_A_CHILD = """
import json
folder = sys.argv[1]
doc = json.dumps({"engine": {"agent_id": "agent-1", "tenant_id": "tenant-1", "store_id": "store-1",
                             "buffer_capacity": 100, "batch_size": 10, "outbox_capacity": 100,
                             "outbox_path": os.path.join(folder, "outbox.json")},
                  "sequencer_base_url": "http://127.0.0.1:9", "agent_key_id": 7})
runtime = k.SyncRuntime(doc)
runtime.record("order.created", "order", "o-1", '{"n": 1}')
r, w = os.pipe()
go_r, go_w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    os.close(go_w)
    texts = []

    def open_own():
        try:
            texts.append("pending %d" % k.SyncRuntime(doc).pending_count)
        except RuntimeError as e:
            texts.append(str(e))

    open_own()  # while the parent's runtime lives
    read_within(go_r, 1)  # the parent let go of its runtime
    open_own()
    os.write(w, "\\n".join(texts).encode())
    os.close(w)
    os._exit(0)
os.close(w)
os.close(go_r)
time.sleep(0.2)
del runtime
gc.collect()
os.write(go_w, b"g")
status = wait_child(pid)
print(repr((status, child_report(r))))
"""


def test_a_child_never_holds_its_parents_sync_folder(tmp_path):
    """The child inherits the open lock file with the parent's lock: a new
    runtime of its own on the folder is refused while the parent's lives, and
    opens once the parent let go, the child still running (its copy of the
    lock file was closed at the fork)."""
    status, texts = eval(run_scenario(SYNC_FOLDER_IN_A_CHILD, tmp_path))
    refused, opened = texts.split("\n")
    assert refused == (f"Failed to initialize sync runtime: storage error: sync folder {tmp_path} is in use by "
                       f"another SyncRuntime, in this process or another (it holds {tmp_path / 'outbox.json.lock'}): "
                       "one runtime at a time may use a sync folder's files. Release that runtime (drop every "
                       "reference to it) or stop its process, then open this one again; a process that needs a "
                       "runtime of its own needs a sync folder of its own")
    assert (status, opened) == (0, "pending 1")

POOL_WORKERS = """
import multiprocessing
path = sys.argv[1]
shop = k.Commerce(path)
shop.customers.create("first@example.com", "F", "F")

def work(i):
    shop.customers.create("job%d@example.com" % i, "J", str(i))
    # No file lock comes with a fork: the worker's own connections hold these.
    return locked_by_this_process(path) == ["-shm", "file"]

with multiprocessing.get_context("fork").Pool(2) as pool:
    answers = pool.map_async(work, range(8)).get(timeout=120)
    pool.close()
    pool.join()
print(answers.count(True), shop.customers.count())
"""


def test_a_multiprocessing_pool_with_fork_writes_through_its_workers_own_connections(shop_path):
    assert run_scenario(POOL_WORKERS, shop_path) == "8 9"
    assert rows_and_integrity(shop_path) == (
        "ok", {"first@example.com"} | {"job%d@example.com" % i for i in range(8)})
