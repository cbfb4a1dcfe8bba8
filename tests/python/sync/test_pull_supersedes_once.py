"""A pulled event supersedes only the local events of its entity that were
queued before it was first received: a crash between the outbox save and the
state save of a pull, a restart, or a page fetched again because the receive
buffer was full never lets it take a local event recorded after that."""

import json

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config

# Two canonical events, one page each: X at sequence 1, Y at sequence 2.
CANONICAL = [envelope(1, entity_id="X", event_id="00000000-0000-4000-8000-000000000001"),
             envelope(2, entity_id="Y", event_id="00000000-0000-4000-8000-000000000002")]


def serve_pages(request):
    """One event per page, from the asked position on, as a sequencer does."""
    since = int(request["query"]["from"]) - 1
    rest = [e for e in CANONICAL if e["envelope"]["sequence_number"] > since]
    page = rest[:1]
    answer = {"events": page, "headSequence": 2, "hasMore": len(rest) > 1}
    if len(rest) > 1:
        answer["nextSequence"] = page[0]["envelope"]["sequence_number"]
    return 200, answer, 0.0


def record(rt, entity, v):
    rt.record("t", "order", entity, json.dumps({"v": v}), signature="s")


def queued(tmp_path):
    events = json.loads((tmp_path / "sync" / "outbox.json").read_text())["events"]
    return [(e["entity_id"], e["payload"]["v"]) for e in events]


def pull_all(rt):
    while rt.pull().has_more:
        pass


@pytest.mark.parametrize("page", [1, 2])
@pytest.mark.parametrize("saved", ["outbox only", "outbox and state"])
def test_a_crash_at_any_save_of_a_pull_never_supersedes_a_later_event(sequencer, tmp_path, page, saved):
    config = runtime_config(sequencer.url, tmp_path)
    outbox, state = tmp_path / "sync" / "outbox.json", tmp_path / "sync" / "outbox.state.json"
    rt = k.SyncRuntime(config)
    record(rt, "X", 1)
    record(rt, "Y", 1)
    record(rt, "Z", 9)
    sequencer.respond_with(serve_pages)
    # The files after each pull: a pull saves the outbox (its removals), then
    # the state (its cursor).
    files = [(outbox.read_text(), state.read_text())]
    for _ in CANONICAL:
        rt.pull()
        files.append((outbox.read_text(), state.read_text()))
    assert queued(tmp_path) == [("Z", 9)]
    del rt
    # The process died after the given page's outbox save, before or after
    # its state save.
    outbox.write_text(files[page][0])
    state.write_text(files[page][1] if saved == "outbox and state" else files[page - 1][1])
    rt = k.SyncRuntime(config)
    record(rt, "X", 2)
    record(rt, "Y", 2)
    pull_all(rt)
    # Pages received before the crash superseded their entity's first event
    # and leave the second alone; a page first received after the restart
    # supersedes the newest event of its entity.
    expected = [("Y", 1)] if page == 1 else []
    expected += [("Z", 9), ("X", 2)] + ([("Y", 2)] if page == 2 else [])
    assert queued(tmp_path) == expected
    assert rt.pending_count == len(expected)
    assert rt.remote_cursor == 2 and rt.next_pull_cursor is None


@pytest.mark.parametrize("full_buffer", [False, True], ids=["left out of a page", "refused by a full buffer"])
def test_a_page_fetched_again_for_want_of_room_supersedes_what_was_queued_at_first(sequencer, tmp_path,
                                                                                  full_buffer):
    config = runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path, buffer_capacity=1))
    rt = k.SyncRuntime(config)
    record(rt, "X", 1)
    other = envelope(1, entity_id="A")
    x = envelope(2, entity_id="X")
    if full_buffer:
        sequencer.answer({"events": [other], "headSequence": 2, "hasMore": True, "nextSequence": 1})
        rt.pull()
        sequencer.answer({"events": [x], "headSequence": 2})
        with pytest.raises(RuntimeError, match="^Failed to pull sync events: buffer full: capacity 1$"):
            rt.pull()
    else:
        sequencer.answer({"events": [other, x], "headSequence": 2})
        page = rt.pull()
        assert [e.entity_id for e in page.events] == ["A"] and rt.remote_cursor == 1
    assert queued(tmp_path) == [("X", 1)]
    # What the first receipt allows survives a restart too.
    del rt
    rt = k.SyncRuntime(config)
    record(rt, "X", 2)
    rt.drain_buffer()
    sequencer.answer({"events": [x], "headSequence": 2})
    assert [e.entity_id for e in rt.pull().events] == ["X"]
    assert queued(tmp_path) == [("X", 2)]


@pytest.mark.parametrize("continuation", ["buffer cut", "sequencer's next position"])
def test_an_event_taken_from_a_page_supersedes_nothing_when_the_next_page_holds_it_again(sequencer, tmp_path,
                                                                                         continuation):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path, buffer_capacity=2)))
    record(rt, "Z", 1)
    x, a, b = envelope(3, entity_id="X"), envelope(1, entity_id="A"), envelope(2, entity_id="B")
    if continuation == "buffer cut":
        # Out of order: X and A are taken, B is left out, so the cursor
        # stops at 1 and the next page holds X again.
        sequencer.answer({"events": [x, a, b], "headSequence": 3})
    else:
        # The sequencer says to go on from 1, below the X it sent.
        sequencer.answer({"events": [x], "headSequence": 3, "hasMore": True, "nextSequence": 1})
    rt.pull()
    assert queued(tmp_path) == [("Z", 1)] and rt.next_pull_cursor == 1
    # Recorded after X was received: X may not supersede it when it comes
    # again.
    record(rt, "X", 2)
    rt.drain_buffer()
    sequencer.answer({"events": [b, x], "headSequence": 3})
    assert [e.entity_id for e in rt.pull().events] == ["B", "X"]
    assert queued(tmp_path) == [("Z", 1), ("X", 2)]


def test_marks_of_pulled_events_leave_the_outbox_file_once_the_cursor_is_saved(sequencer, tmp_path):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    outbox = tmp_path / "sync" / "outbox.json"
    record(rt, "X", 1)
    record(rt, "Y", 1)
    sequencer.answer({"events": [envelope(1, entity_id="X")], "headSequence": 1})
    rt.pull()
    doc = json.loads(outbox.read_text())
    assert list(doc) == ["pulled_events", "events", "next_sequence"]
    assert [(m["sequence"], m["supersedes_through"]) for m in doc["pulled_events"]] == [(1, 0)]
    # The state file now holds cursor 1: the next whole write of the outbox
    # file leaves the mark out, and the file is the plain two-key form again.
    sequencer.answer({"events": [envelope(2, entity_id="Y")], "headSequence": 2})
    rt.pull()
    doc = json.loads(outbox.read_text())
    assert [m["sequence"] for m in doc["pulled_events"]] == [2]
    sequencer.answer({"events": [], "headSequence": 2})
    rt.pull()
    record(rt, "Y", 2)
    (event_id,) = [r["event_id"] for r in json.loads(rt.snapshot_json())["kernel_receipts"]]
    sequencer.answer({"eventsAccepted": 1, "headSequence": 3, "receipts": [{"eventId": event_id, "sequenceNumber": 3}]})
    rt.push()
    assert outbox.read_text() == '{\n  "events": [],\n  "next_sequence": 4\n}'


def test_a_page_whose_outbox_save_failed_supersedes_what_was_queued_when_it_came(sequencer, tmp_path):
    folder = tmp_path / "sync"
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    record(rt, "X", 1)
    x = envelope(1, entity_id="X")
    # The outbox file cannot be replaced while the page is applied: a folder
    # that is not empty stands under its name (a live runtime keeps the
    # folder it opened, so moving that folder aside would not stop it).
    outbox = folder / "outbox.json"
    outbox.rename(tmp_path / "aside")
    outbox.mkdir()
    (outbox / "entry").write_text("")
    sequencer.answer({"events": [x], "headSequence": 1})
    with pytest.raises(RuntimeError, match="^Failed to pull sync events: storage error: "):
        rt.pull()
    (outbox / "entry").unlink()
    outbox.rmdir()
    (tmp_path / "aside").rename(outbox)
    assert queued(tmp_path) == [("X", 1)] and rt.remote_cursor == 0
    record(rt, "X", 2)
    sequencer.answer({"events": [x], "headSequence": 1})
    rt.pull()
    assert queued(tmp_path) == [("X", 2)]
