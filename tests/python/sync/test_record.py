"""Recording local events into the durable outbox, and what the outbox file
must survive: planted links, smaller capacities, lost files, kill -9."""

import json
import os
import random
import signal
import stat
import subprocess
import sys
import textwrap
import time
import uuid

import pytest

import kestrune_embedded as k

from sync_support import engine_config, no_new_files_in, runtime_config

BASE = "http://127.0.0.1:9"


def runtime(tmp_path, **engine):
    return k.SyncRuntime(runtime_config(BASE, tmp_path, engine=engine_config(tmp_path, **engine)))


def outbox_doc(tmp_path):
    return json.loads((tmp_path / "sync" / "outbox.json").read_text())


def test_open_creates_the_empty_outbox_only(tmp_path):
    runtime(tmp_path)
    assert (tmp_path / "sync" / "outbox.json").read_text() == '{\n  "events": [],\n  "next_sequence": 1\n}'
    assert not (tmp_path / "sync" / "outbox.state.json").exists()


def test_record_assigns_sequences_and_writes_the_file(tmp_path):
    rt = runtime(tmp_path)
    assert rt.record("order.created", "order", "o-1", '{"b": 1, "a": [1, 2]}', command_id="cmd-1") == 1
    assert rt.record("order.updated", "order", "o-1", "null", base_version=3, agent_key_id=9, signature="sig") == 2
    assert rt.local_head == 2 and rt.pending_count == 2
    events = outbox_doc(tmp_path)["events"]
    assert [e["sequence"] for e in events] == [1, 2]
    first = events[0]
    assert list(first) == ["id", "sequence", "sequence_authority", "event_type", "entity_type", "entity_id",
                           "payload", "hash", "signature", "command_id", "timestamp"]
    assert first["payload"] == {"a": [1, 2], "b": 1}
    assert first["hash"] == k.payload_plain_hash('{"a":[1,2],"b":1}').hex()
    assert first["signature"] is None and uuid.UUID(first["id"]).version == 4
    assert events[1]["agent_key_id"] == 9 and events[1]["base_version"] == 3
    assert outbox_doc(tmp_path)["next_sequence"] == 3


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda rt: rt.record("t", "e", "1", "{"), ValueError, "Invalid payload JSON: "),
        (lambda rt: rt.record("t", "e", "1", "{} x"), ValueError, "Invalid payload JSON: trailing characters"),
        (lambda rt: rt.record("t", "e", "1", "{}", base_version=-1), OverflowError, ""),
        (lambda rt: rt.record("t", "e", "1", "{}", agent_key_id=2**32), OverflowError, ""),
        (lambda rt: rt.record_event_json('{"id": "x"}'), ValueError, "Invalid sync event JSON: UUID parsing failed: "),
    ],
)
def test_record_argument_errors_use_no_sequence(tmp_path, call, exc, text):
    rt = runtime(tmp_path)
    with pytest.raises(exc) as e:
        call(rt)
    assert str(e.value).startswith(text)
    assert rt.record("t", "e", "1", "{}") == 1


def event_json(**overrides):
    e = {
        "id": str(uuid.uuid4()),
        "sequence": 999,
        "event_type": "t",
        "entity_type": "order",
        "entity_id": "o",
        "payload": {"x": 1},
        "hash": "not-checked",
        "timestamp": "2024-05-01T12:00:00+02:00",
    }
    e.update(overrides)
    return e


def test_record_event_json(tmp_path):
    rt = runtime(tmp_path)
    doc = event_json()
    assert rt.record_event_json(json.dumps(doc)) == 1
    stored = outbox_doc(tmp_path)["events"][0]
    assert stored["sequence"] == 1 and stored["hash"] == "not-checked"
    assert stored["timestamp"] == "2024-05-01T10:00:00Z"
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(json.dumps(event_json(sequence_authority="canonical_remote")))
    assert str(e.value) == (
        "Failed to record sync event: invalid event: canonical remote events cannot be appended to the local outbox"
    )
    # The same id again is refused instead of queued twice.
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(json.dumps(doc))
    assert str(e.value) == f"Failed to record sync event: duplicate event id: {doc['id']}"
    assert rt.pending_count == 1


def test_record_event_json_takes_a_null_sequence_authority_as_the_other_optional_members(tmp_path):
    rt = runtime(tmp_path)
    assert rt.record_event_json(json.dumps(event_json(sequence_authority=None, signature=None, kernel=None))) == 1
    # The array form: all 17 values in order, null for every optional one (sequence_authority is the third).
    values = [str(uuid.uuid4()), 0, None, "t", "order", "o", {}, "h", None, None, None, None, None, None, None, None,
              "2024-05-01T12:00:00Z"]
    assert rt.record_event_json(json.dumps(values)) == 2
    stored = outbox_doc(tmp_path)["events"]
    assert [e["sequence_authority"] for e in stored] == ["local_outbox", "local_outbox"]
    assert stored[1]["id"] == values[0] and stored[1]["entity_id"] == "o"


def test_outbox_full(tmp_path):
    rt = runtime(tmp_path, outbox_capacity=2)
    rt.record("t", "e", "1", "{}")
    rt.record("t", "e", "2", "{}")
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "e", "3", "{}")
    assert str(e.value) == "Failed to record sync event: outbox full: capacity 2, current 2"
    assert outbox_doc(tmp_path)["next_sequence"] == 3


def test_planted_links_are_not_followed(tmp_path):
    rt = runtime(tmp_path)
    victim = tmp_path / "victim.txt"
    victim.write_text("keep me")
    sync_dir = tmp_path / "sync"
    # The names a fixed staging rule would use, and the state file itself.
    for name in ("outbox.tmp", "outbox.json.tmp", "outbox.state.tmp"):
        os.symlink(victim, sync_dir / name)
    rt.record("t", "e", "1", "{}")
    rt.drain_dead_letters()  # writes the state file
    assert victim.read_text() == "keep me"
    for name in ("outbox.json", "outbox.state.json"):
        st = os.lstat(sync_dir / name)
        assert stat.S_ISREG(st.st_mode)
        assert stat.S_IMODE(st.st_mode) == 0o600
    leftovers = [p.name for p in sync_dir.iterdir() if p.name.endswith(".tmp") and not p.is_symlink()]
    assert leftovers == []


def test_write_failure_restores_the_outbox(tmp_path):
    rt = runtime(tmp_path)
    rt.record("t", "e", "1", "{}")
    sync_dir = tmp_path / "sync"
    saved = (sync_dir / "outbox.json").read_text()
    for p in sync_dir.iterdir():
        p.unlink()
    sync_dir.rmdir()
    sync_dir.write_text("not a directory")
    with pytest.raises(RuntimeError, match="^Failed to record sync event: storage error: (create outbox snapshot directory|write outbox snapshot) failed: "):
        rt.record("t", "e", "2", "{}")
    assert rt.pending_count == 1
    sync_dir.unlink()
    sync_dir.mkdir()
    (sync_dir / "outbox.json").write_text(saved)
    assert rt.record("t", "e", "2", "{}") == 2


def test_smaller_capacity_keeps_every_unsent_event(tmp_path):
    rt = runtime(tmp_path, outbox_capacity=5)
    for i in range(5):
        rt.record("t", "e", str(i), "{}")
    del rt
    rt = runtime(tmp_path, outbox_capacity=3)
    assert rt.pending_count == 5
    assert [e["entity_id"] for e in outbox_doc(tmp_path)["events"]] == ["0", "1", "2", "3", "4"]
    with pytest.raises(RuntimeError, match="outbox full: capacity 3, current 5"):
        rt.record("t", "e", "5", "{}")


def test_sequences_never_repeat_after_the_outbox_file_is_lost(tmp_path):
    rt = runtime(tmp_path)
    for i in range(4):
        rt.record("t", "e", str(i), "{}")
    rt.drain_confirmations()  # the state file now holds local_head 4
    del rt
    (tmp_path / "sync" / "outbox.json").write_text("")
    rt = runtime(tmp_path)
    assert rt.local_head == 4
    assert rt.record("t", "e", "x", "{}") == 5



@pytest.mark.parametrize(
    "engine, lose",
    [
        ({}, lambda d: (d / "sync" / "outbox.json").unlink()),
        ({}, lambda d: (d / "sync" / "outbox.json").write_text("")),
        # Without an outbox file the queue lives in memory and every restart loses it.
        ({"outbox_path": None, "state_path_in": "state.json"}, lambda d: None),
    ],
    ids=["deleted", "blanked", "memory-outbox"],
)
def test_sequences_never_repeat_without_any_other_save(tmp_path, engine, lose):
    # Nothing but record() runs, so only record itself can have saved the head.
    if "state_path_in" in engine:
        engine = {"outbox_path": None, "state_path": str(tmp_path / engine["state_path_in"])}
    rt = runtime(tmp_path, **engine)
    assert [rt.record("t", "e", str(i), "{}") for i in range(3)] == [1, 2, 3]
    del rt
    lose(tmp_path)
    rt = runtime(tmp_path, **engine)
    assert rt.local_head == 3
    assert rt.record("t", "e", "x", "{}") == 4
    assert rt.local_head == 4


def test_record_that_cannot_save_the_state_file_leaves_the_outbox_as_before(tmp_path):
    (tmp_path / "blocker").write_text("a file, not a folder")
    # The runtime takes the lock beside the state file as it opens, so a
    # folder it cannot make is refused at once.
    blocker = str(tmp_path / "blocker")
    with pytest.raises(RuntimeError) as refusal:
        runtime(tmp_path, state_path=blocker + "/state.json")
    assert str(refusal.value) == ("Failed to initialize sync runtime: storage error: the sync state file "
                                  "%s/state.json is not opened: %s is not a folder: check the path" % (blocker, blocker))
    state = tmp_path / "state" / "state.json"
    rt = runtime(tmp_path, state_path=str(state))
    state.mkdir()  # the state file cannot be put in its place now
    with pytest.raises(RuntimeError, match="^Failed to record sync event: storage error: replace sync-state snapshot "
                                           "failed: "):
        rt.record("t", "e", "1", "{}")
    assert rt.local_head == 0 and rt.pending_count == 0
    assert outbox_doc(tmp_path) == {"events": [], "next_sequence": 1}


CHILD = textwrap.dedent(
    """
    import json, sys
    import kestrune_embedded as k
    rt = k.SyncRuntime(sys.argv[1])
    for i in range(1000):
        seq = rt.record("t", "e", str(i), json.dumps({"i": i, "pad": "x" * 200}))
        print(seq, flush=True)
    """
)


def test_kill_9_while_recording_keeps_every_acknowledged_event(tmp_path):
    config = runtime_config(BASE, tmp_path, engine=engine_config(tmp_path, outbox_capacity=2000))
    child = subprocess.Popen([sys.executable, "-c", CHILD, config], stdout=subprocess.PIPE, text=True)
    acknowledged = []
    try:
        for line in child.stdout:
            acknowledged.append(int(line))
            if len(acknowledged) == 300:
                os.kill(child.pid, signal.SIGKILL)
                break
    finally:
        child.wait(timeout=60)
    assert child.returncode == -signal.SIGKILL
    rt = k.SyncRuntime(config)
    doc = outbox_doc(tmp_path)
    stored = {e["sequence"] for e in doc["events"]}
    assert set(acknowledged) <= stored
    assert rt.pending_count == len(doc["events"]) >= 300
    # Numbering goes on above everything handed out.
    assert rt.record("t", "e", "after", "{}") > max(stored)


CHILD_LOOP = textwrap.dedent(
    """
    import json, sys
    import kestrune_embedded as k
    rt = k.SyncRuntime(sys.argv[1])
    for i in range(20000):
        payload = json.dumps({"i": i, "text": "grüße ✓", "pad": "x" * (i % 300)})
        seq = rt.record("t", "e", str(i), payload)
        print(seq, flush=True)
    """
)


def test_kill_9_at_random_times_loses_no_event_whose_record_returned(tmp_path):
    # The same outbox goes through several kills: each child opens what the
    # last one left (a torn append included) and records on.
    config = runtime_config(BASE, tmp_path, engine=engine_config(tmp_path, outbox_capacity=100000))
    rng = random.Random()
    acknowledged = []
    for _ in range(6):
        child = subprocess.Popen([sys.executable, "-c", CHILD_LOOP, config], stdout=subprocess.PIPE, text=True)
        try:
            acknowledged.append(int(child.stdout.readline()))  # recording is under way
            time.sleep(rng.uniform(0.0, 0.4))
            os.kill(child.pid, signal.SIGKILL)
            acknowledged.extend(int(line) for line in child.stdout)
        finally:
            child.wait(timeout=60)
        assert child.returncode == -signal.SIGKILL
        rt = k.SyncRuntime(config)
        text = (tmp_path / "sync" / "outbox.json").read_text()
        doc = json.loads(text)
        stored = [e["sequence"] for e in doc["events"]]
        assert set(acknowledged) <= set(stored)
        assert stored == sorted(set(stored))  # no sequence handed out twice
        assert text == json.dumps(doc, indent=2, ensure_ascii=False)
        assert rt.pending_count == len(stored) and rt.local_head >= stored[-1]
        # What a kill in the middle of a whole save left went as the runtime
        # opened.
        assert sorted(p.name for p in (tmp_path / "sync").glob("*.tmp")) == []
        del rt


def test_a_record_whose_take_back_fails_is_pending_in_memory_and_on_opening_as_its_text_says(tmp_path):
    rt = runtime(tmp_path)
    # No state file yet: its first save is a whole write, which fails, and
    # so does writing the outbox back without the event appended in place.
    with no_new_files_in(tmp_path / "sync"):
        with pytest.raises(RuntimeError) as e:
            rt.record("t", "e", "1", "{}", signature="s")
    event_id = outbox_doc(tmp_path)["events"][0]["id"]
    assert str(e.value).startswith(
        f"Failed to record sync event: storage error: event {event_id} was recorded in the outbox at local sequence "
        "1 and stays pending: the next push sends it, so do not record it again. The state file could not be saved "
        "(storage error: write sync-state snapshot failed: ")
    assert rt.pending_count == 1 and rt.local_head == 1
    recorded_again = json.dumps(outbox_doc(tmp_path)["events"][0])
    with pytest.raises(RuntimeError, match=f"^Failed to record sync event: duplicate event id: {event_id}"):
        rt.record_event_json(recorded_again)
    del rt
    again = runtime(tmp_path)
    assert again.pending_count == 1 and again.local_head == 1
    assert again.record("t", "e", "2", "{}") == 2
