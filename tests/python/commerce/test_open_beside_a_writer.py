"""Commerce(path) beside another connection that writes to the same file.

A file whose scripts are all recorded opens at once while another process
holds the write lock; a file with a script due waits for that lock and then
applies the script; a recorded checksum that differs refuses the file at
once, with its usual text. Failed openings keep their texts and leave the
program's other threads running; an interrupt that arrives while an opening
waits ends it within a second, leaves the file as it was and the process
working; many threads opening one file at once all open it onto one schema;
and the calls after an opening that waited keep the ordinary busy time, not
the opener's long wait."""
import hashlib
import signal
import sqlite3
import subprocess
import sys
import threading
import time

import kestrune_embedded
import pytest
from thread_ticks_support import ticks_beside
from schema_files_support import SCRIPTS, applied, file_before_newest_script, schema, script_rows

PREFIX = "Failed to initialize commerce: Database error: "

# Holds BEGIN IMMEDIATE (or argv[4]) with a write on argv[1] for argv[2]
# seconds, says "locked" once it holds it, and creates the file argv[3] just
# before it commits: whoever finds that file waited for the commit.
HOLDER = r"""
import pathlib, sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN " + (sys.argv[4] if len(sys.argv) > 4 else "IMMEDIATE"))
conn.execute("CREATE TABLE IF NOT EXISTS held_by_another_process (x)")
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
pathlib.Path(sys.argv[3]).touch()
conn.execute("COMMIT")
"""


class Holder:
    """Another process holding the file's write lock for `seconds`."""

    def __init__(self, path, seconds, tmp_path, begin="IMMEDIATE"):
        self.released = tmp_path / (path.name + ".released")
        self.process = subprocess.Popen([sys.executable, "-c", HOLDER, str(path), str(seconds), str(self.released),
                                         begin], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "locked"

    def finish(self):
        self.process.wait(120)
        self.process.stdout.close()
        assert self.process.returncode == 0


def up_to_date_file(path):
    kestrune_embedded.Commerce(str(path))


def record_checksum(path, name, checksum):
    conn = sqlite3.connect(path, isolation_level=None)
    try:
        conn.execute("UPDATE _migrations SET checksum = ? WHERE name = ?", (checksum, name))
    finally:
        conn.close()


HOLD_SECONDS = 6


# (start of the file, whether the opening waits for the other writer)
OPENING_CASES = [
    ("up to date", False),
    ("newest script due", True),
]


@pytest.mark.parametrize("start,waits", OPENING_CASES)
def test_only_an_opening_with_a_script_due_waits_for_another_writer(tmp_path, start, waits):
    path = tmp_path / "shop.db"
    (up_to_date_file if start == "up to date" else file_before_newest_script)(path)
    holder = Holder(path, HOLD_SECONDS, tmp_path)
    try:
        shop = kestrune_embedded.Commerce(str(path))
        released_before_open = holder.released.exists()
        assert shop.customers.count() == 0
    finally:
        holder.finish()
    assert released_before_open == waits
    assert schema(path)[0] == script_rows()


# A recorded checksum that differs from the script's, also only in letter case.
MISMATCH_CASES = [
    ("upper case", lambda right: right.upper()),
    ("other digest", lambda right: hashlib.sha256(b"another text").hexdigest()),
]


@pytest.mark.parametrize("case,recorded_from", MISMATCH_CASES, ids=[c[0] for c in MISMATCH_CASES])
def test_a_differing_checksum_refuses_the_file_at_once_beside_a_writer(tmp_path, case, recorded_from):
    path = tmp_path / "shop.db"
    up_to_date_file(path)
    name, right = script_rows()[5]
    recorded = recorded_from(right)
    record_checksum(path, name, recorded)
    holder = Holder(path, HOLD_SECONDS, tmp_path)
    try:
        with pytest.raises(RuntimeError) as failure:
            kestrune_embedded.Commerce(str(path))
        released_before_failure = holder.released.exists()
    finally:
        holder.finish()
    assert str(failure.value) == (PREFIX + "Migration failed: migration checksum mismatch for " + name
                                  + ": expected " + right + ", found " + recorded)
    assert not released_before_failure
    conn = sqlite3.connect(path)
    try:
        assert conn.execute("SELECT checksum FROM _migrations WHERE name = ?", (name,)).fetchone() == (recorded,)
    finally:
        conn.close()


def not_a_database(tmp_path):
    path = tmp_path / "notes.db"
    path.write_bytes(b"these are notes, not a database\n" * 200)
    return path


# A file SQLite cannot open as a database: the opening waits out the pool's
# start-up wait, then reports SQLite's own text. (A missing folder and a
# folder in the file's place are refused before any wait:
# test_opening_refused_at_once.py.)
UNOPENABLE_CASES = [
    ("not a database", not_a_database, "file is not a database"),
]


@pytest.mark.slow
@pytest.mark.parametrize("case,make_path,sqlite_text", UNOPENABLE_CASES, ids=[c[0] for c in UNOPENABLE_CASES])
def test_an_unopenable_path_keeps_its_text_and_other_threads_run(tmp_path, case, make_path, sqlite_text):
    path = make_path(tmp_path)
    before = path.read_bytes() if path.is_file() else None
    # This thread ticks while the opening waits out the start-up wait (far
    # longer than the ticks take, however busy the machine); an opening that
    # kept the interpreter lock would let it tick only once it ended.
    beside = ticks_beside(lambda: kestrune_embedded.Commerce(str(path)), 100)
    outcome = beside.join()
    error = outcome.get("error")
    assert isinstance(error, RuntimeError), error
    assert str(error) == PREFIX + "timed out waiting for connection: " + sqlite_text
    assert beside.running_after_ticks, beside.ticks
    if before is not None:
        assert path.read_bytes() == before


# Set first by every child that is sent SIGINT: a test run started with
# SIGINT ignored (a background job, nohup) passes the ignored signal on to its
# children, and Python then installs no handler of its own.
INTERRUPTIBLE = "import signal\nsignal.signal(signal.SIGINT, signal.default_int_handler)\n"

# Opens argv[1] after saying "opening"; an interrupt that arrives meanwhile
# ends the opening, and the process opens the file again.
INTERRUPTED_OPENER = INTERRUPTIBLE + r"""
import sys, kestrune_embedded
print("opening", flush=True)
try:
    shop = kestrune_embedded.Commerce(sys.argv[1])
    shop.customers.count()
    print("opened", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print("again", kestrune_embedded.Commerce(sys.argv[1]).customers.count(), flush=True)
"""


def test_an_interrupt_while_an_opening_waits_leaves_the_process_working(tmp_path):
    path = tmp_path / "shop.db"
    file_before_newest_script(path)
    holder = Holder(path, HOLD_SECONDS, tmp_path)
    try:
        opener = subprocess.Popen([sys.executable, "-c", INTERRUPTED_OPENER, str(path)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert opener.stdout.readline().strip() == "opening"
        time.sleep(1.0)
        assert not holder.released.exists(), "the hold ended before the interrupt"
        opener.send_signal(signal.SIGINT)
        output = opener.communicate(timeout=120)[0].split()
    finally:
        holder.finish()
    assert opener.returncode == 0, output
    assert output == ["interrupted", "again", "0"], output
    assert applied(path) == [s.stem for s in SCRIPTS]


# Opens argv[1] after saying "opening" and says how the opening ended.
WAITING_OPENER = INTERRUPTIBLE + r"""
import sys, kestrune_embedded
print("opening", flush=True)
try:
    kestrune_embedded.Commerce(sys.argv[1])
    print("opened", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def file_state(path):
    """Every schema object's text and the recorded scripts, as a plain reader sees them."""
    conn = sqlite3.connect(path)
    try:
        objects = sorted(conn.execute("SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master"))
        recorded = []
        if any(o[1] == "_migrations" for o in objects):
            recorded = conn.execute("SELECT name, checksum FROM _migrations ORDER BY id").fetchall()
        return objects, recorded
    finally:
        conn.close()


# Far longer than an interrupted opening may take to end.
LONG_HOLD_SECONDS = 20

# Where the opening waits for the other process's lock: a file with a
# script due waits to apply it; a file that the other process is creating
# (not yet in WAL mode) waits for the switch to WAL mode, or, while that
# process holds it exclusively, for every read.
WAITING_CASES = [("newest script due", "IMMEDIATE"), ("new file", "IMMEDIATE"), ("new file", "EXCLUSIVE")]


@pytest.mark.parametrize("start,begin", WAITING_CASES)
def test_an_interrupt_ends_an_opening_that_waits_for_another_writer_within_a_second(tmp_path, start, begin):
    path = tmp_path / "shop.db"
    if start == "newest script due":
        file_before_newest_script(path)
        before = file_state(path)
    else:
        before = ([], [])
    holder = Holder(path, LONG_HOLD_SECONDS, tmp_path, begin)
    try:
        opener = subprocess.Popen([sys.executable, "-c", WAITING_OPENER, str(path)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert opener.stdout.readline().strip() == "opening"
        time.sleep(1.0)  # well inside the wait
        opener.send_signal(signal.SIGINT)
        sent = time.monotonic()
        ending = opener.stdout.readline().strip()
        took = time.monotonic() - sent
        rest = opener.communicate(timeout=60)[0]
        assert not holder.released.exists(), "the hold ended before the opening did"
    finally:
        # Its transaction rolls back: the file is as the opening found it.
        holder.process.kill()
        holder.process.wait(60)
        holder.process.stdout.close()
    assert (ending, rest, opener.returncode) == ("interrupted", "", 0)
    assert took < 1.0, took
    assert file_state(path) == before
    shop = kestrune_embedded.Commerce(str(path))
    assert shop.customers.count() == 0
    assert schema(path)[0] == script_rows()


# Starts argv[2] daemon threads that open argv[1], gives them time to be
# waiting for the other process's lock, and ends the program under them.
DAEMON_OPENERS = r"""
import sys, threading, time, kestrune_embedded
for _ in range(int(sys.argv[2])):
    threading.Thread(target=kestrune_embedded.Commerce, args=(sys.argv[1],), daemon=True).start()
time.sleep(0.3)
"""


def test_a_program_ends_cleanly_under_threads_that_wait_to_open(tmp_path):
    # Threads that took the interpreter lock back during the wait were
    # unwound through the engine's frames by the finalizing interpreter,
    # aborting most such programs; a waiting thread must be no different
    # from any other blocked call.
    path = tmp_path / "shop.db"
    holder = Holder(path, LONG_HOLD_SECONDS, tmp_path)
    try:
        ends = [subprocess.run([sys.executable, "-c", DAEMON_OPENERS, str(path), "12"],
                               capture_output=True, text=True, timeout=60) for _ in range(5)]
    finally:
        holder.process.kill()
        holder.process.wait(60)
        holder.process.stdout.close()
    assert [(e.returncode, e.stderr) for e in ends] == [(0, "")] * 5


@pytest.mark.parametrize("start", ["new file", "newest script due"])
def test_many_threads_open_one_file_at_once_onto_one_schema(tmp_path, start):
    def prepare(path):
        if start == "newest script due":
            file_before_newest_script(path)

    reference = tmp_path / "reference.db"
    prepare(reference)
    kestrune_embedded.Commerce(str(reference))
    expected = schema(reference)
    assert expected[0] == script_rows()
    path = tmp_path / "shop.db"
    prepare(path)
    openers = 16
    start_line = threading.Barrier(openers)
    outcomes = [None] * openers

    def open_and_count(i):
        start_line.wait()
        try:
            outcomes[i] = kestrune_embedded.Commerce(str(path)).customers.count()
        except Exception as exc:  # collected and reported below
            outcomes[i] = exc

    threads = [threading.Thread(target=open_and_count, args=(i,)) for i in range(openers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
    assert not any(thread.is_alive() for thread in threads)
    assert outcomes == [0] * openers
    assert schema(path) == expected


@pytest.mark.slow
def test_calls_after_an_opening_that_applied_a_script_keep_the_ordinary_busy_time(tmp_path):
    path = tmp_path / "shop.db"
    file_before_newest_script(path)
    shop = kestrune_embedded.Commerce(str(path))  # waited with the opener's long wait
    assert applied(path) == [s.stem for s in SCRIPTS]
    holder = Holder(path, 150, tmp_path)
    try:
        began = time.monotonic()
        with pytest.raises(RuntimeError) as failure:
            shop.products.create("Blocked")
        waited = time.monotonic() - began
    finally:
        holder.process.kill()
        holder.process.wait(60)
        holder.process.stdout.close()
    assert "database is locked" in str(failure.value)
    # About the 30-second busy time, far from the opener's wait of minutes.
    assert 25 <= waited <= 90, waited
