"""The outbox file as appends leave it, torn appends, and the refusal of
sync files that are not private regular files of the running user."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

import kestrune_embedded as k
from sync_peer_support import config, engine, event_doc, runtime, seq  # noqa: F401

DEAD = "http://127.0.0.1:9"  # nothing listens; these tests make no request


def outbox_of(tmp_path):
    return tmp_path / "sync" / "outbox.json"


def full_write_render(data):
    """The pretty layout: one key or element per line, two spaces per level."""
    return json.dumps(json.loads(data), indent=2, ensure_ascii=False)


def same_but_newline(a, b):
    return a.rstrip("\n") == b.rstrip("\n")


# ---------------------------------------------------------------- appends

@pytest.mark.parametrize("payload", [
    {"n": 1},
    {"text": "é ü \u2028 \"q\" \\ \t\n", "list": [], "obj": {}, "f": 1.5, "neg": -3, "nul": None},
    [],
    "plain",
    None,
])
def test_appended_outbox_is_the_pretty_full_layout(tmp_path, payload):
    rt = runtime(DEAD, tmp_path)
    for n in range(1, 4):
        rt.record_event_json(json.dumps(event_doc(n, payload=payload)))
    text = outbox_of(tmp_path).read_text(encoding="utf-8")
    doc = json.loads(text)
    assert list(doc) == ["events", "next_sequence"]
    assert doc["next_sequence"] == 4
    assert [e["sequence"] for e in doc["events"]] == [1, 2, 3]
    assert same_but_newline(text, full_write_render(text))


def _ack_first(stand, event_id, head):
    stand.answer({"eventsAccepted": 1, "headSequence": head,
                  "receipts": [{"eventId": event_id, "sequenceNumber": head}]})


def test_appends_give_the_bytes_of_a_rewrite(seq, tmp_path):
    """Queue [e2, e3, e4] (sequences 2-4, next 5) reached twice: by a rewrite
    after a push removed e1, and by appends after a push emptied the queue."""
    docs = [event_doc(n) for n in range(1, 5)]
    a_dir, b_dir = tmp_path / "a", tmp_path / "b"
    a_dir.mkdir(), b_dir.mkdir()

    a = runtime(seq.url, a_dir, eng={**_eng(a_dir), "batch_size": 1})
    for d in docs:
        a.record_event_json(json.dumps(d))
    _ack_first(seq, docs[0]["id"], 1)
    assert a.push().accepted == 1
    rewritten = outbox_of(a_dir).read_bytes()

    b = runtime(seq.url, b_dir, eng={**_eng(b_dir), "batch_size": 1})
    b.record_event_json(json.dumps(docs[0]))
    _ack_first(seq, docs[0]["id"], 1)
    assert b.push().accepted == 1
    for d in docs[1:]:
        b.record_event_json(json.dumps(d))
    appended = outbox_of(b_dir).read_bytes()
    assert appended == rewritten

    # And after a reopen, appends go on in the same layout.
    del b
    b = runtime(seq.url, b_dir, eng={**_eng(b_dir), "batch_size": 1})
    assert b.record_event_json(json.dumps(event_doc(5))) == 5
    text = outbox_of(b_dir).read_text()
    assert same_but_newline(text, full_write_render(text))
    assert json.loads(text)["next_sequence"] == 6


def _eng(d):
    return engine(d)


def test_a_torn_last_append_is_cut_back_at_every_offset(tmp_path):
    rt = runtime(DEAD, tmp_path)
    for n in range(1, 4):
        rt.record_event_json(json.dumps(event_doc(n)))
    before = outbox_of(tmp_path).read_bytes()
    rt.record_event_json(json.dumps(event_doc(4)))
    after = outbox_of(tmp_path).read_bytes()
    del rt
    common = 0
    while common < min(len(before), len(after)) and before[common] == after[common]:
        common += 1
    state = outbox_of(tmp_path).with_name("outbox.state.json")
    assert common < len(after)
    tail_start = after.rindex(b"\n  ],")
    offsets = list(range(common, len(after)))
    failures = []
    for cut in offsets:
        outbox_of(tmp_path).write_bytes(after[:cut])
        os.chmod(outbox_of(tmp_path), 0o600)
        try:
            r = runtime(DEAD, tmp_path)
        except RuntimeError as e:  # pragma: no cover - reported below
            failures.append((cut, str(e)))
            continue
        # Once the fourth event is whole (only the tail is torn) keeping it
        # is a cut back to the last complete event too.
        allowed = (3, 4) if cut >= tail_start else (3,)
        if r.pending_count not in allowed:
            failures.append((cut, f"pending {r.pending_count}"))
            continue
        head = r.local_head
        got = r.record_event_json(json.dumps(event_doc(9)))
        if got != head + 1 or got < 4:
            failures.append((cut, f"sequence {got} after local_head {head}"))
        text = outbox_of(tmp_path).read_text()
        doc = json.loads(text)
        if [e["id"] for e in doc["events"]][:3] != [event_doc(n)["id"] for n in (1, 2, 3)]:
            failures.append((cut, "events"))
        del r
        if state.exists():
            state.unlink()
    assert failures == []


# ---------------------------------------------------------------- trust in the files

def _make_outbox(tmp_path):
    rt = runtime(DEAD, tmp_path)
    rt.record_event_json(json.dumps(event_doc(1)))
    del rt
    return outbox_of(tmp_path)


def _refused(tmp_path):
    with pytest.raises(RuntimeError) as e:
        runtime(DEAD, tmp_path)
    return str(e.value)


@pytest.mark.parametrize("mode, ok", [
    (0o600, True), (0o644, True), (0o400, True),
    (0o620, False), (0o602, False), (0o666, False), (0o660, False),
])
def test_outbox_write_bits(tmp_path, mode, ok):
    path = _make_outbox(tmp_path)
    os.chmod(path, mode)
    if ok and mode & 0o200:
        assert runtime(DEAD, tmp_path).pending_count == 1
    elif ok:
        # A read-only file of the user still opens (its write bits are not
        # open to others); recording may then fail on writing.
        assert runtime(DEAD, tmp_path).pending_count == 1
    else:
        text = _refused(tmp_path)
        assert text.startswith("Failed to initialize sync runtime: ")
        assert "outbox.json" in text


def test_state_file_write_bits(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    rt.record_event_json(json.dumps(event_doc(1)))
    rt.drain_confirmations()  # writes the state file
    state = outbox_of(tmp_path).with_name("outbox.state.json")
    assert state.exists()
    del rt
    os.chmod(state, 0o660)
    assert _refused(tmp_path).startswith("Failed to initialize sync runtime: ")


def test_outbox_owned_by_another_user(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("needs root to give the file away")
    path = _make_outbox(tmp_path)
    os.chown(path, 12345, 12345)
    assert _refused(tmp_path).startswith("Failed to initialize sync runtime: ")


@pytest.mark.parametrize("which", ["outbox", "state"])
def test_a_planted_link_is_refused_and_not_followed(seq, tmp_path, which):
    rt = runtime(seq.url, tmp_path)
    rt.record_event_json(json.dumps(event_doc(1)))
    rt.drain_confirmations()
    del rt
    target = outbox_of(tmp_path) if which == "outbox" else outbox_of(tmp_path).with_name("outbox.state.json")
    victim = tmp_path / "victim.json"
    victim.write_bytes(target.read_bytes())
    os.chmod(victim, 0o600)
    target.unlink()
    target.symlink_to(victim)
    before = victim.read_bytes()
    assert _refused(tmp_path).startswith("Failed to initialize sync runtime: ")
    assert victim.read_bytes() == before
    assert target.is_symlink()


def test_a_link_planted_after_opening_is_not_written_through(tmp_path):
    rt = runtime(DEAD, tmp_path)
    rt.record_event_json(json.dumps(event_doc(1)))
    path = outbox_of(tmp_path)
    victim = tmp_path / "victim.json"
    victim.write_bytes(path.read_bytes())
    os.chmod(victim, 0o600)
    before = victim.read_bytes()
    path.unlink()
    path.symlink_to(victim)
    try:
        rt.record_event_json(json.dumps(event_doc(2)))
    except RuntimeError as e:
        assert str(e).startswith("Failed to record sync event: ")
    assert victim.read_bytes() == before


def test_a_directory_in_place_of_the_outbox(tmp_path):
    outbox_of(tmp_path).mkdir(parents=True)
    os.chmod(tmp_path / "sync", 0o700)
    assert _refused(tmp_path).startswith("Failed to initialize sync runtime: ")


def test_a_fifo_in_place_of_the_outbox_does_not_hang(tmp_path):
    path = outbox_of(tmp_path)
    path.parent.mkdir(parents=True)
    os.mkfifo(path, 0o600)
    script = textwrap.dedent(f"""
        import kestrune_embedded as k, sys
        try:
            k.SyncRuntime({config(DEAD, tmp_path)!r})
        except RuntimeError as e:
            print("REFUSED", e)
            sys.exit(0)
        print("OPENED")
    """)
    env = dict(os.environ)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30, env=env)
    assert out.stdout.startswith("REFUSED Failed to initialize sync runtime: "), out.stdout + out.stderr


def test_files_made_under_an_open_umask_are_private_and_reopen(tmp_path):
    old = os.umask(0)
    try:
        rt = runtime(DEAD, tmp_path)
        rt.record("t", "order", "A", "{}")
        rt.drain_confirmations()
        del rt
    finally:
        os.umask(old)
    for name in ("outbox.json", "outbox.state.json"):
        assert os.stat(outbox_of(tmp_path).with_name(name)).st_mode & 0o022 == 0
    # The folder the engine made for them is the user's alone as well.
    assert os.stat(outbox_of(tmp_path).parent).st_mode & 0o777 == 0o700
    assert runtime(DEAD, tmp_path).pending_count == 1


KILL_CHILD = """
import json, sys, uuid
sys.path.insert(0, {support!r})
from sync_peer_support import runtime, event_doc
import pathlib
rt = runtime("http://127.0.0.1:9", pathlib.Path({dir!r}))
n = 0
while True:
    n += 1
    doc = event_doc(n, event_id=str(uuid.uuid4()), payload={{"pad": "p" * (n % 700)}})
    rt.record_event_json(json.dumps(doc))
    print(doc["id"], flush=True)
"""


@pytest.mark.parametrize("round_", range(3))
def test_kill_during_records_loses_no_returned_event(tmp_path, round_):
    import signal
    import time

    script = KILL_CHILD.format(support=os.path.dirname(__file__), dir=str(tmp_path))
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    seen = []
    deadline = time.time() + 20
    want = 40 + 37 * round_
    while len(seen) < want and time.time() < deadline:
        line = child.stdout.readline()
        if not line:
            break
        seen.append(line.strip())
    child.send_signal(signal.SIGKILL)
    rest = child.stdout.read()
    child.wait()
    seen += [x for x in rest.split() if x]
    assert len(seen) >= 10
    rt = runtime(DEAD, tmp_path)
    kept = [e["id"] for e in json.loads(outbox_of(tmp_path).read_text())["events"]]
    assert set(seen) <= set(kept)
    assert rt.pending_count == len(kept)
    assert rt.record("t", "order", "A", "{}") == rt.local_head
    assert rt.local_head > len(kept) - 1
