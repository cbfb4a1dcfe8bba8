"""Payloads nested as deep as the sync files can hold, and one level deeper:
what is accepted must read back after a reopen, in the outbox, as a dead
letter and in the saved buffer; what is refused is refused by its text."""
import json
import re
import uuid

import pytest

import kestrune_embedded as k
from sync_peer_support import event_doc, nested, pulled, runtime, seq  # noqa: F401

LIMIT = 123
DEAD = "http://127.0.0.1:9"


def refusal(event_id, depth):
    return (f"invalid event: event {event_id} payload is nested {depth} levels deep, "
            f"deeper than the {LIMIT} levels the sync files can hold")


@pytest.mark.parametrize("shape", ["arrays", "objects", "mixed"])
def test_record_at_the_limit_reopens(tmp_path, shape):
    text = {
        "arrays": nested(LIMIT),
        "objects": "{\"a\":" * LIMIT + "1" + "}" * LIMIT,
        "mixed": "[{\"a\":" * (LIMIT // 2) + "[1]" + "}]" * (LIMIT // 2),
    }[shape]
    rt = runtime(DEAD, tmp_path)
    assert rt.record("t", "order", "A", text, signature="s") == 1
    del rt
    again = runtime(DEAD, tmp_path)
    assert again.pending_count == 1
    ev = json.loads(again.snapshot_json())["kernel_receipts"]
    assert len(ev) == 1
    assert again.record("t", "order", "B", "1") == 2


@pytest.mark.parametrize("depth", [LIMIT + 1, LIMIT + 4])
def test_one_level_deeper_is_refused_with_its_text(tmp_path, depth):
    rt = runtime(DEAD, tmp_path)
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "order", "A", nested(depth))
    m = re.fullmatch(r"Failed to record sync event: (.*)", str(e.value))
    assert m
    ids = re.findall(r"event ([0-9a-f-]{36}) payload", m.group(1))
    assert ids and m.group(1) == refusal(ids[0], depth)
    assert rt.pending_count == 0
    # No sequence number was used up.
    assert rt.record("t", "order", "A", "1") == 1


def test_record_event_json_refusal_names_the_event(tmp_path):
    eid = str(uuid.UUID(int=77))
    doc = json.dumps(event_doc(77)).replace('{"n": 77}', nested(LIMIT + 1))
    rt = runtime(DEAD, tmp_path)
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(doc)
    assert str(e.value) == "Failed to record sync event: " + refusal(eid, LIMIT + 1)


def test_beyond_the_reader_is_a_value_error(tmp_path):
    rt = runtime(DEAD, tmp_path)
    with pytest.raises(ValueError) as e:
        rt.record("t", "order", "A", nested(400))
    assert str(e.value).startswith("Invalid payload JSON: ")


def test_a_deep_signature_bundle_cannot_make_the_outbox_unreadable(tmp_path):
    # The bundle is stored in the same files with the same wrapping.
    doc = event_doc(5, agent_signature_bundle=json.loads(nested(125)))
    rt = runtime(DEAD, tmp_path)
    try:
        rt.record_event_json(json.dumps(doc))
    except (RuntimeError, ValueError):
        return  # refused: fine
    del rt
    again = runtime(DEAD, tmp_path)  # must still open
    assert again.pending_count == 1


def test_a_dead_letter_at_the_limit_reopens(seq, tmp_path):
    """The state file wraps a dead letter's payload one level deeper than the
    outbox does."""
    rt = runtime(seq.url, tmp_path)
    rt.record_event_json(json.dumps(event_doc(1, payload=json.loads(nested(LIMIT)))))
    eid = str(uuid.UUID(int=1))
    seq.answer({"eventsRejected": 1, "rejections": [{"eventId": eid, "code": "bad", "retryable": False}]})
    res = rt.push()
    assert [r.event_id for r in res.rejections] == [eid]
    assert rt.dead_letter_count == 1
    del rt
    again = runtime(seq.url, tmp_path)
    assert again.dead_letter_count == 1
    assert json.loads(again.dead_letters()[0].event.payload_json) == json.loads(nested(LIMIT))
    # ... and it can be requeued back into the outbox and reopened again.
    assert again.requeue_dead_letter(eid) == 2
    del again
    assert runtime(seq.url, tmp_path).pending_count == 1


def test_pulled_event_at_the_limit_is_buffered_and_reopens(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    seq.answer({"events": [pulled(1, payload=json.loads(nested(LIMIT)))], "headSequence": 1})
    assert len(rt.pull().events) == 1
    del rt
    runtime(seq.url, tmp_path)  # opens


@pytest.mark.parametrize("field", ["payload", "agent_signature_bundle"])
def test_pulled_event_one_level_deeper_is_refused(seq, tmp_path, field):
    # The page wraps a payload four levels deep, so one nested a level past
    # the files' limit is already past the page reader's: the page is refused
    # as undecodable, naming the event and the member.
    rt = runtime(seq.url, tmp_path)
    eid = str(uuid.UUID(int=99))
    ev = pulled(1, event_id=eid)
    ev["envelope"][field] = json.loads(nested(LIMIT + 1))
    seq.answer({"events": [ev], "headSequence": 1})
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == (
        "Failed to pull sync events: transport error: failed to decode sequencer pull response: "
        f"error decoding response body: the event at sequence 1 (event 1 of the page) cannot be read: `{field}` "
        "nests arrays and objects deeper than a page may hold (127 levels in all, 123 within a member of an "
        "envelope), and the sequencer must cut it")
    assert rt.buffered_count == 0
    assert rt.remote_cursor == 0
    del rt
    runtime(seq.url, tmp_path)
