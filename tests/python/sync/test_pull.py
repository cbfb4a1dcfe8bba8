"""Pull and full sync against the scripted sequencer: paging, cursors,
superseded local events, the receive buffer and the pulled events' hashes."""

import json

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config


def runtime(sequencer, tmp_path, **engine):
    return k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path, **engine)))


def test_first_pull_request_and_empty_page(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, batch_size=25, tenant_id="t 1/x")
    sequencer.answer("{}")
    assert rt.pull_json() == '{"events":[],"remote_head":0,"has_more":false}'
    req = sequencer.last()
    assert (req["method"], req["path"]) == ("GET", "/api/v1/events")
    assert req["query"] == {"tenant_id": "t 1/x", "store_id": "store-1", "from": "1", "limit": "25"}


def test_pages_cursors_and_buffer(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    sequencer.answer({"events": [envelope(1), envelope(2, payload={"b": 1, "a": 2})], "hasMore": True,
                      "nextSequence": 2, "headSequence": 5})
    page = rt.pull()
    assert page.has_more and page.remote_head == 5
    ev = page.events[1]
    assert ev.sequence_authority == "canonical_remote" and ev.canonical_sequence == 2 and ev.local_sequence is None
    assert ev.payload_json == '{"a":2,"b":1}' and ev.timestamp == "2024-01-02T03:04:05+00:00"
    assert ev.hash == k.payload_plain_hash('{"a":2,"b":1}').hex()
    assert rt.next_pull_cursor == 2 and rt.remote_cursor == 2 and rt.lag == 3
    sequencer.answer({"events": [envelope(3)], "headSequence": 5})
    rt.pull()
    assert sequencer.last()["query"]["from"] == "3"
    assert rt.next_pull_cursor is None and rt.remote_cursor == 3 and rt.buffered_count == 3
    drained = rt.drain_buffer()
    assert [e.sequence for e in drained] == [1, 2, 3] and rt.drain_buffer() == []


@pytest.mark.parametrize(
    "answer, message",
    [
        ({"events": [envelope(4)], "hasMore": True, "nextSequence": 0},
         "pull pagination cursor did not advance (since=0, next_cursor=0)"),
        ({"hasMore": True}, "pull pagination stalled: has_more=true but no advancing cursor available"),
        ({"hasMore": None}, "failed to decode sequencer pull response: error decoding response body"),
        ({"events": [{"envelope": {**envelope(1)["envelope"], "sequence_number": 0}}]},
         "sequencer event had sequence_number=0: event 1 of the page, and the sequencer must cut it"),
        ({"events": [{"envelope": {k: v for k, v in envelope(1)["envelope"].items() if k != "sequence_number"}}]},
         "sequencer event was missing sequence_number: event 1 of the page, and the sequencer must cut it"),
        ({"events": [{"envelope": {k: v for k, v in envelope(1)["envelope"].items() if k != "created_at"}}]},
         "sequencer event was missing created_at and sequenced_at: the event at sequence 1 "
         "(event 1 of the page), and the sequencer must cut it"),
        ({"events": [envelope(1, created_at="2024-01-02")]},
         "sequencer event had an invalid timestamp `2024-01-02`: premature end of input: `created_at` of the "
         "event at sequence 1 (event 1 of the page), and the sequencer must cut it"),
    ],
)
def test_pull_failures(sequencer, tmp_path, answer, message):
    rt = runtime(sequencer, tmp_path)
    sequencer.answer(answer)
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == "Failed to pull sync events: transport error: " + message


def test_pulled_hash_must_match_the_payload(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    good = envelope(1, payload={"x": 1})
    good["envelope"]["payload_plain_hash"] = k.payload_plain_hash('{"x":1}').hex().upper()
    forged = envelope(2, payload={"x": 2})
    forged["envelope"]["payload_plain_hash"] = k.payload_plain_hash('{"x":1}').hex()
    sequencer.answer({"events": [good, forged]})
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert "carried a payload hash that does not match its payload" in str(e.value)
    assert rt.buffered_count == 0 and rt.remote_cursor == 0
    sequencer.answer({"events": [good]})
    assert rt.pull().events[0].sequence == 1


def test_pulled_event_supersedes_the_newest_local_event_of_its_entity(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    rt.record("t", "order", "A", '{"v": 1}', signature="s")
    rt.record("t", "order", "A", '{"v": 2}', signature="s")
    rt.record("t", "order", "B", '{"v": 3}', signature="s")
    sequencer.answer({"events": [envelope(1, entity_id="A")]})
    rt.pull()
    left = json.loads((tmp_path / "sync" / "outbox.json").read_text())["events"]
    assert [(e["entity_id"], e["payload"]) for e in left] == [("A", {"v": 1}), ("B", {"v": 3})]
    assert rt.pending_count == 2


def test_events_at_or_below_the_cursor_and_repeated_ids_are_dropped(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    first = envelope(5, entity_id="X")
    sequencer.answer({"events": [first], "headSequence": 5})
    rt.pull()
    assert rt.remote_cursor == 5
    rt.record("t", "order", "A", '{"v": 1}', signature="s")
    rt.record("t", "order", "B", '{"v": 2}', signature="s")
    # Neither the events at or below the cursor, nor an id already buffered,
    # nor an id met twice in the page is new: none of them supersedes a
    # pending local event, enters the buffer or is handed out.
    repeat = envelope(6, event_id=first["envelope"]["event_id"], entity_id="B")
    fresh = envelope(7, entity_id="C")
    sequencer.answer({"events": [envelope(5, entity_id="A"), envelope(2, entity_id="A"), repeat, fresh, fresh],
                      "headSequence": 7})
    page = rt.pull()
    assert sequencer.last()["query"]["from"] == "6"
    assert [(e.canonical_sequence, e.entity_id) for e in page.events] == [(7, "C")]
    assert rt.pending_count == 2
    left = json.loads((tmp_path / "sync" / "outbox.json").read_text())["events"]
    assert [e["entity_id"] for e in left] == ["A", "B"]
    assert [e.sequence for e in rt.buffered_events()] == [5, 7]
    assert rt.remote_cursor == 7 and rt.remote_head == 7


def test_a_page_larger_than_the_free_buffer_loses_nothing(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, buffer_capacity=2)
    sequencer.answer({"events": [envelope(1), envelope(2), envelope(3)], "headSequence": 3})
    page = rt.pull()
    assert [e.sequence for e in page.events] == [1, 2] and page.has_more
    assert rt.remote_cursor == 2 and rt.next_pull_cursor == 2
    # Full buffer: nothing more is taken and the cursor stays.
    sequencer.answer({"events": [envelope(3)], "headSequence": 3})
    with pytest.raises(RuntimeError, match="^Failed to pull sync events: buffer full: capacity 2$"):
        rt.pull()
    assert rt.remote_cursor == 2
    assert [e.sequence for e in rt.drain_buffer()] == [1, 2]
    sequencer.answer({"events": [envelope(3)], "headSequence": 3})
    rt.pull()
    assert sequencer.last()["query"]["from"] == "3"
    assert [e.sequence for e in rt.buffered_events()] == [3] and rt.remote_cursor == 3


def test_undrained_pulled_events_survive_a_restart(sequencer, tmp_path):
    config = runtime_config(sequencer.url, tmp_path)
    rt = k.SyncRuntime(config)
    sequencer.answer({"events": [envelope(1), envelope(2)], "headSequence": 2})
    rt.pull()
    del rt
    rt = k.SyncRuntime(config)
    assert rt.remote_cursor == 2
    assert [e.sequence for e in rt.buffered_events()] == [1, 2]
    rt.drain_buffer()
    del rt
    assert k.SyncRuntime(config).buffered_count == 0


def test_full_sync(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    sequencer.answer({"events": [envelope(1)], "hasMore": True, "nextSequence": 1, "headSequence": 2})
    sequencer.answer({"events": [envelope(2, payload={"b": 1, "a": 2})], "headSequence": 2})
    text = rt.full_sync_json()
    doc = json.loads(text)
    assert list(doc) == ["pull", "push"] and doc["push"] == {"accepted": 0, "remote_head": 0}
    assert doc["pull"]["has_more"] is False and doc["pull"]["remote_head"] == 2
    event = doc["pull"]["events"][1]
    assert list(event) == sorted(event) and event["signature"] is None and "command_id" not in event
    assert '"payload":{"a":2,"b":1}' in text
    assert rt.next_pull_cursor is None and rt.remote_cursor == 2
    # The push half fails first: no page is asked for.
    rt.record("t", "order", "A", "{}", signature="s")
    sequencer.answer("down", status=503)
    count = len(sequencer.requests)
    with pytest.raises(RuntimeError) as e:
        rt.full_sync()
    assert str(e.value) == "Failed to perform full sync: transport error: sequencer request failed: 503 Service Unavailable down"
    assert len(sequencer.requests) == count + 1
    (event_id,) = [r["event_id"] for r in json.loads(rt.snapshot_json())["kernel_receipts"]]
    sequencer.answer({"eventsAccepted": 1, "headSequence": 3, "receipts": [{"eventId": event_id, "sequenceNumber": 3}]})
    sequencer.answer({"events": [], "headSequence": 3})
    result = rt.full_sync()
    assert result.push.acknowledged_head == 3 and result.pull.events == [] and not result.pull.has_more
