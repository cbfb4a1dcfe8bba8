"""The sync files (outbox, state and the receive buffer's file) are private:
no link is followed, and a file that is not a regular file of the running
user, or that group or others may write, is refused with a storage error
naming it. Of the buffer's file only what the state file counts is read, and
a file that lost some of it is refused."""

import json
import os

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config

BASE = "http://127.0.0.1:9"
EMPTY_OUTBOX = '{\n  "events": [],\n  "next_sequence": 1\n}'
EMPTY_STATE = '{"state": {"local_head": 0, "remote_head": 0, "pending_count": 0}}'

FILES = {
    "outbox.json": ("outbox snapshot", EMPTY_OUTBOX),
    "outbox.state.json": ("sync-state snapshot", EMPTY_STATE),
}


def config(tmp_path, **engine):
    return runtime_config(BASE, tmp_path, engine=engine_config(tmp_path, **engine))


def plant_link(path, victim):
    victim.write_text(path.read_text() if path.exists() else "")
    if path.exists():
        path.unlink()
    os.symlink(victim, path)


NOT_OURS = "is not a regular file owned by the current user"
WRITABLE = "is writable by group or others"

PLANTS = [
    ("a link to a file", lambda p, victim: plant_link(p, victim), NOT_OURS),
    ("a file group may write", lambda p, victim: os.chmod(p, 0o620), WRITABLE),
    ("a file others may write", lambda p, victim: os.chmod(p, 0o602), WRITABLE),
    ("a file of another user", lambda p, victim: os.chown(p, 65534, 65534), NOT_OURS),
    ("a FIFO", lambda p, victim: (p.unlink(), os.mkfifo(p, 0o600)), NOT_OURS),
]


@pytest.mark.parametrize("name", list(FILES))
@pytest.mark.parametrize("plant, change, reason", PLANTS, ids=[p[0] for p in PLANTS])
def test_opening_refuses_a_sync_file_that_is_not_private(tmp_path, name, plant, change, reason):
    if plant == "a file of another user" and os.geteuid() != 0:
        pytest.skip("giving a file away needs root")
    what, text = FILES[name]
    (tmp_path / "sync").mkdir()
    path = tmp_path / "sync" / name
    path.write_text(text)
    os.chmod(path, 0o600)
    victim = tmp_path / "victim.json"
    change(path, victim)
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(config(tmp_path))
    assert str(e.value) == (
        f"Failed to initialize sync runtime: storage error: read {what} failed: sync file {path} {reason}"
    )


@pytest.mark.parametrize("plant, change, reason", PLANTS, ids=[p[0] for p in PLANTS])
def test_from_file_refuses_a_configuration_file_that_is_not_private(tmp_path, plant, change, reason):
    # The file holds the sequencer credential and names the outbox: whoever
    # may change it decides where this node's events go.
    if plant == "a file of another user" and os.geteuid() != 0:
        pytest.skip("giving a file away needs root")
    path = tmp_path / "sync.json"
    path.write_text(config(tmp_path))
    os.chmod(path, 0o600)
    assert k.SyncRuntime.from_file(str(path)).initialized
    change(path, tmp_path / "victim.json")
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime.from_file(str(path))
    assert str(e.value) == (
        f"Failed to load sync runtime config: storage error: failed to read sync runtime config `{path}`: "
        f"sync file {path} {reason}"
    )


@pytest.mark.parametrize("name", list(FILES))
def test_a_link_planted_while_running_is_refused_and_never_written_through(tmp_path, name):
    rt = k.SyncRuntime(config(tmp_path))
    rt.record("t", "e", "1", "{}")  # both files exist now
    what, _ = FILES[name]
    path = tmp_path / "sync" / name
    outbox_before = (tmp_path / "sync" / "outbox.json").read_text()
    victim = tmp_path / "victim.json"
    plant_link(path, victim)
    planted = victim.read_text()
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "e", "2", "{}")
    assert str(e.value) == f"Failed to record sync event: storage error: write {what} failed: sync file {path} {NOT_OURS}"
    assert victim.read_text() == planted
    assert rt.pending_count == 1 and rt.local_head == 1
    if name != "outbox.json":
        # The append was taken back.
        assert (tmp_path / "sync" / "outbox.json").read_text() == outbox_before


def test_a_folder_link_in_place_of_the_sync_folder_is_not_followed(tmp_path):
    real = tmp_path / "elsewhere"
    real.mkdir()
    os.symlink(real, tmp_path / "sync")
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(config(tmp_path))
    assert str(e.value) == (
        "Failed to initialize sync runtime: storage error: write outbox snapshot failed: "
        f"sync folder {tmp_path / 'sync'} is a symbolic link"
    )
    assert list(real.iterdir()) == []



def append_unfinished_save(path):
    with open(path, "a") as f:
        f.write('{"id": "00000000-0000-4000-8000-0000000000')


# The receive buffer's file, which the state file counts: what opening makes
# of it. None: it opens with the events the state file counts.
BUFFER_DAMAGES = [
    ("removed", lambda p, victim: p.unlink(), "is missing, and {counted}"),
    ("cut short", lambda p, victim: os.truncate(p, p.stat().st_size - 1), "holds {short} bytes, and {counted}"),
    ("a link to a copy", lambda p, victim: plant_link(p, victim), NOT_OURS),
    ("a file group may write", lambda p, victim: os.chmod(p, 0o620), WRITABLE),
    ("followed by a save that did not finish", lambda p, victim: append_unfinished_save(p), None),
]


@pytest.mark.parametrize("change, reason", [d[1:] for d in BUFFER_DAMAGES], ids=[d[0] for d in BUFFER_DAMAGES])
def test_opening_reads_only_the_buffer_file_the_state_file_counts(sequencer, tmp_path, change, reason):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    sequencer.answer({"events": [envelope(1), envelope(2)], "headSequence": 2})
    pulled = [str(e.id) for e in rt.pull().events]
    del rt
    path = tmp_path / "sync" / "outbox.state.buffer.jsonl"
    size = path.stat().st_size
    assert json.loads((tmp_path / "sync" / "outbox.state.json").read_text())["buffer_file"] == {
        "bytes": size, "events": 2}
    change(path, tmp_path / "victim.jsonl")
    if reason is None:
        rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
        assert [str(e.id) for e in rt.buffered_events()] == pulled and rt.remote_cursor == 2
        return
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    counted = f"the state file counts 2 events in its first {size} bytes"
    assert str(e.value) == ("Failed to initialize sync runtime: storage error: read pulled-events buffer failed: "
                            f"sync file {path} " + reason.format(counted=counted, short=size - 1))
