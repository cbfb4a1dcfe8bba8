"""The sync files (outbox, state and the receive buffer's file) are private:
no link is followed, and a file that is not a regular file of the running
user, or that group or others may write, is refused with a storage error
naming it. Of the buffer's file only what the state file counts is read, and
a file that lost some of it is refused; a state_path that would put the
buffer's file on the outbox is refused before anything is written."""

import hashlib
import itertools
import json
import os
import pathlib
import shutil
import tempfile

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


NOT_OURS = ("is not a regular file owned by the current user: only the running user's own regular files are read "
            "or written there, and no link is followed; put the file itself in its place")
WRITABLE = ("is writable by group or others: whoever may write it may change what it holds; check it, then make it "
            "private (chmod 600 {path})")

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
        f"Failed to initialize sync runtime: storage error: read {what} failed: sync file {path} "
        + reason.format(path=path)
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
        f"sync file {path} " + reason.format(path=path)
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
        "Failed to initialize sync runtime: storage error: lock outbox snapshot failed: "
        f"sync folder {tmp_path / 'sync'} is a symbolic link, which is not followed; configure the folder itself"
    )
    assert list(real.iterdir()) == []



def append_unfinished_save(path):
    with open(path, "a") as f:
        f.write('{"id": "00000000-0000-4000-8000-0000000000')


# The way out that every refusal of sync files that do not belong together gives.
RESTORE = ("Put back the sync folder's files as they were saved together, or restore them together from one backup "
           '(docs/sync.md, "Backing up and restoring a sync folder")')


def chained_digest(lines):
    """The digest a state file keeps of the buffer lines it counts: each line's SHA-256 over the digest
    before it and the line, from 32 zero bytes."""
    digest = bytes(32)
    for line in lines.splitlines(keepends=True):
        digest = hashlib.sha256(digest + line).digest()
    return digest.hex()


# The receive buffer's file, which the state file counts: what opening makes
# of it. None: it opens with the events the state file counts.
BUFFER_DAMAGES = [
    ("removed", lambda p, victim: p.unlink(), "is missing, but {counted}. " + RESTORE),
    ("cut short", lambda p, victim: os.truncate(p, p.stat().st_size - 1),
     "holds {short} bytes, but {counted}. " + RESTORE),
    ("its lines in another order", lambda p, victim: p.write_bytes(b"".join(p.read_bytes().splitlines(True)[::-1])),
     "is not the buffer file that the state file {state} was saved with: its first {size} bytes hold 2 pulled "
     "events, as many as the state file counts, but other ones. " + RESTORE),
    ("its last line going on", lambda p, victim: p.write_bytes(p.read_bytes()[:-1] + b" \n"),
     "is not the buffer file that the state file {state} was saved with: its first {size} bytes, in which the state "
     "file counts 2 pulled events, end inside a line. " + RESTORE),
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
    state = tmp_path / "sync" / "outbox.state.json"
    size = path.stat().st_size
    assert json.loads(state.read_text())["buffer_file"] == {
        "bytes": size, "events": 2, "digest": chained_digest(path.read_bytes())}
    change(path, tmp_path / "victim.jsonl")
    if reason is None:
        rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
        assert [str(e.id) for e in rt.buffered_events()] == pulled and rt.remote_cursor == 2
        return
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    counted = f"the state file {state} counts 2 pulled events in its first {size} bytes"
    assert str(e.value) == ("Failed to initialize sync runtime: storage error: read pulled-events buffer failed: "
                            f"sync file {path} " + reason.format(counted=counted, short=size - 1, state=state,
                                                                 size=size, path=path))


def test_a_state_file_of_an_older_build_opens_with_the_buffer_it_counts(sequencer, tmp_path):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    sequencer.answer({"events": [envelope(1), envelope(2)], "headSequence": 2})
    pulled = [str(e.id) for e in rt.pull().events]
    del rt
    state = tmp_path / "sync" / "outbox.state.json"
    doc = json.loads(state.read_text())
    del doc["buffer_file"]["digest"]  # as builds before the digest wrote it
    state.write_text(json.dumps(doc))
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    assert [str(e.id) for e in rt.buffered_events()] == pulled
    sequencer.answer({"events": [envelope(3)], "headSequence": 3})
    rt.pull()
    del rt
    # The next save counts the buffer with its digest again.
    assert "digest" in json.loads(state.read_text())["buffer_file"]
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    assert [e.sequence for e in rt.drain_buffer()] == [1, 2, 3]


@pytest.mark.parametrize("older", ["buffer file", "state file"])
def test_sync_files_copied_one_by_one_around_a_drain_and_a_pull_are_refused(sequencer, tmp_path, older):
    """A folder copied file by file while its till ran (one file before a
    drain and a pull, the other after), as tar, rsync or cp -a of a running
    till do: the buffer file and the state file are of two moments, their
    counts agree (the events have lines of one length), and opening them
    would hand drained events again or skip counted ones."""
    folder = tmp_path / "sync"
    buffer, state = folder / "outbox.state.buffer.jsonl", folder / "outbox.state.json"
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    sequencer.answer({"events": [envelope(1), envelope(2)], "headSequence": 2})
    rt.pull()
    before = {buffer: buffer.read_bytes(), state: state.read_bytes()}
    rt.drain_buffer()
    sequencer.answer({"events": [envelope(3), envelope(4)], "headSequence": 4})
    rt.pull()
    del rt
    assert buffer.stat().st_size == len(before[buffer])  # the counts of both moments agree
    copied = buffer if older == "buffer file" else state
    copied.write_bytes(before[copied])
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    assert str(e.value) == (
        "Failed to initialize sync runtime: storage error: read pulled-events buffer failed: "
        f"sync file {buffer} is not the buffer file that the state file {state} was saved with: its first "
        f"{len(before[buffer])} bytes hold 2 pulled events, as many as the state file counts, but other ones. "
        + RESTORE)


# A state_path whose buffer file name (the state file's with its extension
# replaced by ".buffer.jsonl") is the outbox's, written as it is or by
# another road to the same file.
BUFFER_OVER_OUTBOX = [
    ("s.buffer.jsonl", "s.state"),
    ("s.buffer.jsonl", "./s.jsonl"),
    ("s.buffer.jsonl", "../sync/s.json"),
]


@pytest.mark.parametrize("outbox, state", BUFFER_OVER_OUTBOX, ids=[b[1] for b in BUFFER_OVER_OUTBOX])
@pytest.mark.parametrize("outbox_exists", [False, True], ids=["new", "with-a-pending-event"])
def test_a_state_path_whose_buffer_file_is_the_outbox_is_refused(tmp_path, outbox, state, outbox_exists):
    folder = tmp_path / "sync"
    folder.mkdir()
    outbox_path = folder / outbox
    settings = config(tmp_path, outbox_path=str(outbox_path), state_path=str(folder / state))
    before = None
    if outbox_exists:
        rt = k.SyncRuntime(config(tmp_path, outbox_path=str(outbox_path)))
        rt.record("note.written", "note", "1", "{}", signature="s")
        del rt
        before = outbox_path.read_text()
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(settings)
    assert str(e.value).startswith(f"Failed to initialize sync runtime: invalid config: state_path {folder / state} "
                                   "puts the pulled-events buffer file at ")
    assert str(e.value).endswith(", which is the outbox file; give the state file another name")
    # Nothing was written: a new outbox is not made, and a pending event stays.
    assert (outbox_path.read_text() if outbox_path.exists() else None) == before


def test_a_state_path_whose_buffer_file_is_a_hard_link_to_the_outbox_is_refused(tmp_path):
    folder = tmp_path / "sync"
    folder.mkdir()
    outbox_path = folder / "outbox.json"
    rt = k.SyncRuntime(config(tmp_path))
    rt.record("note.written", "note", "1", "{}", signature="s")
    del rt
    before = outbox_path.read_text()
    os.link(outbox_path, folder / "other.buffer.jsonl")
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(config(tmp_path, state_path=str(folder / "other.state")))
    assert str(e.value) == (f"Failed to initialize sync runtime: invalid config: state_path {folder / 'other.state'} "
                            f"puts the pulled-events buffer file at {folder / 'other.buffer.jsonl'}, which is the "
                            "outbox file; give the state file another name")
    assert outbox_path.read_text() == before


def test_every_pairing_of_a_state_file_and_a_buffer_file_opens_as_the_state_file_was_saved_or_is_refused(
        sequencer, tmp_path):
    """The state file and the buffer file copied at any two moments around
    two pulls and two drains (every order a file-by-file copy of a running
    till can take): opening either hands the buffer and the cursor of the
    state file's own moment, or refuses, saying to put back files saved
    together. The events of the two pulls have lines of one length, so
    only the digest tells them apart."""
    folder = tmp_path / "sync"
    buffer, state = folder / "outbox.state.buffer.jsonl", folder / "outbox.state.json"
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    moments = []

    def keep():
        moments.append(({p: p.read_bytes() if p.exists() else None for p in (buffer, state)},
                        ([str(e.id) for e in rt.buffered_events()], rt.remote_cursor)))

    for first in (1, 3):
        sequencer.answer({"events": [envelope(first), envelope(first + 1)], "headSequence": first + 1})
        rt.pull()
        keep()
        rt.drain_buffer()
        keep()
    del rt
    refused = set()
    for (i, (state_files, seen)), (j, (buffer_files, _)) in itertools.product(enumerate(moments), repeat=2):
        state.write_bytes(state_files[state])
        if buffer_files[buffer] is None:
            buffer.unlink(missing_ok=True)
        else:
            buffer.write_bytes(buffer_files[buffer])
        try:
            opened = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
        except RuntimeError as e:
            assert str(e).startswith("Failed to initialize sync runtime: storage error: read pulled-events buffer "
                                     f"failed: sync file {buffer} ") and str(e).endswith(RESTORE), str(e)
            refused.add((i, j))
            continue
        assert ([str(e.id) for e in opened.buffered_events()], opened.remote_cursor) == seen, (i, j)
        del opened
    # Refused: a state file that counts pulled events (saved after a pull)
    # beside the buffer file of any other moment.
    assert refused == {(i, j) for i in (0, 2) for j in range(4) if j != i}


def described(folder):
    import grp
    import pwd
    st = os.stat(folder)
    try:
        owner = "user %s (uid %d)" % (pwd.getpwuid(st.st_uid).pw_name, st.st_uid)
    except KeyError:
        owner = "uid %d" % st.st_uid
    try:
        group = "group %s (gid %d)" % (grp.getgrgid(st.st_gid).gr_name, st.st_gid)
    except KeyError:
        group = "gid %d" % st.st_gid
    return "(owned by %s, %s, mode %04o)" % (owner, group, st.st_mode & 0o7777)


# The sync folder's mode, whether another user made it (root only), where
# the outbox goes below it, and whether the runtime is refused.
SYNC_FOLDERS = [
    ("its folder of mode 1777", 0o1777, False, "sync", True),
    ("its folder of mode 0777, made first by another user", 0o777, True, "sync", True),
    ("its folder of mode 0777", 0o777, False, "sync", True),
    ("a folder of mode 1777 it would be made in", 0o1777, False, "sync/made", True),
    ("its own folder", 0o700, False, "sync", False),
    ("a folder of its own made in one of this user's", 0o700, False, "sync/made", False),
]


@pytest.fixture
def reachable_tmp():
    """A folder of its own on a way every user may search: a folder's owner
    who may not reach it (inside pytest's own, of mode 0700) renames nothing
    in it, and the folder is then judged by who else may write it."""
    base = tempfile.mkdtemp(prefix="kestrune-sync-files-", dir="/tmp")
    os.chmod(base, 0o755)
    yield pathlib.Path(base)
    shutil.rmtree(base, ignore_errors=True)


@pytest.mark.parametrize("mode, stranger, where, refused", [c[1:] for c in SYNC_FOLDERS],
                         ids=[c[0] for c in SYNC_FOLDERS])
def test_a_sync_runtime_whose_folder_others_may_write_is_refused_before_a_file_is_made(
        reachable_tmp, mode, stranger, where, refused):
    tmp_path = reachable_tmp
    if stranger and os.geteuid() != 0:
        pytest.skip("giving a folder away needs root")
    folder = tmp_path / "sync"
    folder.mkdir()
    if stranger:
        os.chown(folder, 12345, 12345)
    os.chmod(folder, mode)
    outbox = str(tmp_path / where / "outbox.json")
    doc = runtime_config(BASE, tmp_path, engine=engine_config(tmp_path, outbox_path=outbox))
    if not refused:
        k.SyncRuntime(doc).record("t", "e", "1", "{}")
        assert os.path.exists(outbox)
        return
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(doc)
    who = "its owner, who may not write %s" % outbox if stranger else "every user"
    if stranger:
        fix = "keep the sync files in a folder that only this user may write"
    elif mode & 0o1000:
        fix = "keep the sync files in a folder of its own in %s (mkdir -m 700)" % folder
    else:
        import grp
        import pwd
        group = grp.getgrgid(os.stat(folder).st_gid)
        members = {pwd.getpwnam(n).pw_uid for n in group.gr_mem} | {
            u.pw_uid for u in pwd.getpwall() if u.pw_gid == group.gr_gid}
        bits = "o" if members == {os.geteuid()} else "go"  # a group of this user's alone writes as it does
        fix = "make %s writable by nobody else (chmod %s-w %s)" % (folder, bits, folder)
    place = ("its folder %s %s may be written by" if where == "sync" else
             "its folder would be made in %s %s, which may be written by") % (folder, described(folder))
    assert str(e.value) == (
        "Failed to initialize sync runtime: storage error: the outbox file %s is not opened: %s %s, and a user "
        "who may not write %s could remove or replace it there: %s" % (outbox, place, who, outbox, fix))
    assert os.listdir(folder) == []
