"""A call that waits on a locked database file holds up only its own
Commerce: another Commerce and plain Python threads keep running, and the
waiting write lands exactly once."""
import sqlite3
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
    started = time.monotonic()
    done_elsewhere = 0
    while time.monotonic() - started < 1.0:
        if done_elsewhere < 200:
            free.companies.create(f"c{done_elsewhere:03d}")
        else:
            assert free.companies.get("00000000-0000-0000-0000-000000000000") is None
        done_elsewhere += 1
    still_waiting = t.is_alive()
    holder.execute("COMMIT")
    holder.close()
    t.join(60)

    assert still_waiting, "the write did not wait for the locked file"
    assert "error" not in outcome, outcome.get("error")
    assert outcome["customer"].email == "held@example.com"
    assert blocked.customers.count() == 1
    # the other Commerce was not held up: many calls completed meanwhile
    assert done_elsewhere >= 20
    assert len(free.companies.list(limit=1000)) == min(done_elsewhere, 200)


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
        # The writer holds this Commerce's lock while it waits on the file;
        # argument taking and conversion come before that lock.
        started = time.monotonic()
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
        elapsed = time.monotonic() - started
        assert t.is_alive()
    finally:
        holder.execute("COMMIT")
        holder.close()
        t.join(60)
    assert elapsed < 0.5
    assert "error" not in outcome, outcome.get("error")
    assert [x.name for x in c.companies.list()] == ["Busy"]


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
        writer = call("write", lambda: c.companies.create("Late"))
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
