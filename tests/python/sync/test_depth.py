"""How deep a recorded payload may nest: as deep as the engine's files can
hold it and read it back (a dead letter in the state file is the deepest
place), and not one level deeper."""

import json
import re
import uuid

import pytest

import kestrune_embedded as k

from sync_support import runtime_config

LIMIT = 123


def nested(depth):
    """JSON text of `depth` arrays, one inside the other."""
    return "[" * depth + "1" + "]" * depth


def refusal(what, depth):
    return re.compile(
        r"Failed to record sync event: invalid event: event [0-9a-f-]{36} %s is nested %d levels deep, "
        r"deeper than the 123 levels the sync files can hold" % (what, depth))


def test_a_payload_at_the_limit_survives_a_dead_letter_and_a_reopen(sequencer, tmp_path):
    config = runtime_config(sequencer.url, tmp_path)
    rt = k.SyncRuntime(config)
    assert rt.record("t", "order", "A", nested(LIMIT), signature="s") == 1
    (event_id,) = [r["event_id"] for r in json.loads(rt.snapshot_json())["kernel_receipts"]]
    sequencer.answer({"eventsRejected": 1, "rejections": [{"eventId": event_id, "code": "no"}]})
    rt.push()
    assert rt.pending_count == 0 and len(rt.dead_letters()) == 1
    del rt
    rt = k.SyncRuntime(config)
    assert rt.dead_letters()[0].event.payload_json == nested(LIMIT)
    assert rt.requeue_dead_letter(event_id) == 2
    del rt
    assert k.SyncRuntime(config).pending_count == 1


@pytest.mark.parametrize("depth", [LIMIT + 1, 127])
def test_a_deeper_payload_is_refused_and_nothing_is_kept(sequencer, tmp_path, depth):
    config = runtime_config(sequencer.url, tmp_path)
    rt = k.SyncRuntime(config)
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "order", "A", nested(depth), signature="s")
    assert refusal("payload", depth).fullmatch(str(e.value)), str(e.value)
    assert rt.pending_count == 0 and rt.local_head == 0
    doc = {"id": str(uuid.uuid4()), "sequence": 0, "event_type": "t", "entity_type": "order", "entity_id": "A",
           "payload": {}, "hash": "h", "signature": "s", "timestamp": "2024-05-01T10:00:00Z",
           "agent_signature_bundle": "BUNDLE"}
    text = json.dumps(doc).replace('"BUNDLE"', nested(LIMIT + 1))
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(text)
    assert refusal("agent_signature_bundle", LIMIT + 1).fullmatch(str(e.value)), str(e.value)
    # What fits is still taken, and the files read back.
    assert rt.record_event_json(json.dumps(doc).replace('"BUNDLE"', nested(LIMIT))) == 1
    del rt
    assert k.SyncRuntime(config).pending_count == 1
