"""A call that waits on a locked database file holds up only its own
Commerce: another Commerce and plain Python threads keep running, and the
waiting write lands exactly once."""
import dis
import sqlite3
import sys
import threading
import time

import kestrune_embedded as ke


def test_blocked_write_leaves_other_commerce_running(tmp_path):
    blocked_path = str(tmp_path / "blocked.db")
    blocked = ke.Commerce(blocked_path)
    free = ke.Commerce(str(tmp_path / "free.db"))

    holder = sqlite3.connect(blocked_path, isolation_level=None, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    outcome = {}

    def writer():
        try:
            outcome["customer"] = blocked.customers.create("held@example.com", "H", "Eld")
        except BaseException as exc:  # noqa: BLE001
            outcome["error"] = exc

    t = threading.Thread(target=writer)
    t.start()
    time.sleep(0.2)
    # Counted, not timed: the writer waits until the holder commits below (or
    # its 30-second busy time-out), so calls on the other Commerce that it
    # held up would end only after it did.
    done_elsewhere = 0
    for done_elsewhere in range(1, 251):
        if done_elsewhere <= 200:
            free.companies.create(f"c{done_elsewhere - 1:03d}")
        else:
            assert free.companies.get("00000000-0000-0000-0000-000000000000") is None
    still_waiting = t.is_alive()
    holder.execute("COMMIT")
    holder.close()
    t.join(60)

    assert still_waiting, "the write did not wait for the locked file"
    assert "error" not in outcome, outcome.get("error")
    assert outcome["customer"].email == "held@example.com"
    assert blocked.customers.count() == 1
    # the other Commerce was not held up: every call completed meanwhile
    assert done_elsewhere == 250
    assert len(free.companies.list(limit=1000)) == 200


def test_argument_errors_do_not_wait_for_a_busy_commerce(tmp_path):
    path = str(tmp_path / "busy.db")
    c = ke.Commerce(path)
    holder = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    outcome = {}

    def writer():
        try:
            outcome["company"] = c.companies.create("Busy")
        except BaseException as exc:  # noqa: BLE001
            outcome["error"] = exc

    t = threading.Thread(target=writer)
    t.start()
    try:
        time.sleep(0.2)
        assert t.is_alive()
        # The writer holds this Commerce's lock while it waits on the file
        # (until the commit below, or its 30-second busy time-out); argument
        # taking and conversion come before that lock, so these calls end
        # while it still waits.
        for call, exc_type in [
            (lambda: c.companies.get(1), TypeError),
            (lambda: c.companies.get(), TypeError),
            (lambda: c.companies.list(limit=-1), OverflowError),
            (lambda: c.companies.create("X", tags="abc"), TypeError),
        ]:
            try:
                call()
            except exc_type:
                pass
            else:
                raise AssertionError("no error")
        still_waiting = t.is_alive()
    finally:
        holder.execute("COMMIT")
        holder.close()
        t.join(60)
    assert still_waiting
    assert "error" not in outcome, outcome.get("error")
    assert [x.name for x in c.companies.list()] == ["Busy"]


def wait_inside_its_call(thread, function):
    """Waits (at most a minute) until `thread` is inside the one call that
    `function` makes: its innermost frame is function's, at the call. The
    engine's method road lets the interpreter lock go only there, so this
    thread can look only once the call has begun, however late the other
    thread was scheduled."""
    calls = {i.offset for i in dis.get_instructions(function) if i.opname.startswith("CALL")}
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        frame = sys._current_frames().get(thread.ident)
        if frame is not None and frame.f_code is function.__code__ and frame.f_lasti in calls:
            return
        time.sleep(0.001)
    raise AssertionError("the thread never began its call")


def test_calls_on_one_commerce_wait_for_each_other_but_not_across_objects(tmp_path):
    path = str(tmp_path / "serial.db")
    c = ke.Commerce(path)
    other = ke.Commerce(path)
    known = c.companies.create("Known")
    holder = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    results = {}

    def call(key, fn):
        def go():
            try:
                results[key] = fn()
            except BaseException as exc:  # noqa: BLE001
                results[key] = exc
        th = threading.Thread(target=go)
        th.start()
        return th

    try:
        def late():
            return c.companies.create("Late")

        writer = call("write", late)
        # The write holds this Commerce's lock from the start of its call
        # while it waits for the file.
        wait_inside_its_call(writer, late)
        time.sleep(0.2)
        reader_same = call("same", lambda: c.companies.get(known.id))
        reader_other = call("other", lambda: other.companies.get(known.id))
        reader_other.join(10)
        time.sleep(0.3)
        # a read on the other Commerce needs no write lock and is not held up
        assert not reader_other.is_alive()
        assert results["other"].name == "Known"
        # a read on the same Commerce waits behind the blocked write
        assert writer.is_alive() and reader_same.is_alive()
    finally:
        holder.execute("COMMIT")
        holder.close()
    writer.join(60)
    reader_same.join(60)
    assert results["write"].name == "Late"
    assert results["same"].name == "Known"
    assert sorted(x.name for x in other.companies.list()) == ["Known", "Late"]
