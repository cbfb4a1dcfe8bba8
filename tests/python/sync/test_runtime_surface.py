"""Texts and orders of the sync runtime's Python surface, with the stand-in
sequencer: record, push reconciliation, pull paging, head, full sync, status,
snapshot and the dead-letter methods."""
import json
import re
import uuid

import pytest

import kestrune_embedded as k
from sync_peer_support import engine, event_doc, pulled, runtime, seq  # noqa: F401

DEAD = "http://127.0.0.1:9"


def u(n):
    return str(uuid.UUID(int=n))


def recorded(rt, n):
    for i in range(1, n + 1):
        rt.record_event_json(json.dumps(event_doc(i)))
    return [u(i) for i in range(1, n + 1)]


# ---------------------------------------------------------------- record

def test_record_numbers_and_failures(tmp_path):
    rt = runtime(DEAD, tmp_path, eng=engine(tmp_path, outbox_capacity=2))
    assert rt.record("t", "order", "A", "[1, 2]") == 1
    with pytest.raises(ValueError) as e:
        rt.record("t", "order", "A", "{} x")
    assert str(e.value).startswith("Invalid payload JSON: ")
    with pytest.raises(OverflowError):
        rt.record("t", "order", "A", "{}", base_version=-1)
    assert rt.record_event_json(json.dumps(event_doc(5, sequence=999))) == 2
    assert (rt.local_head, rt.pending_count) == (2, 2)
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "order", "A", "null")
    assert str(e.value) == "Failed to record sync event: outbox full: capacity 2, current 2"


def test_record_event_json_refusals(tmp_path):
    rt = runtime(DEAD, tmp_path)
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(json.dumps(event_doc(1, sequence_authority="canonical_remote")))
    assert str(e.value) == ("Failed to record sync event: invalid event: canonical remote events cannot be "
                            "appended to the local outbox")
    rt.record_event_json(json.dumps(event_doc(1)))
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(json.dumps(event_doc(1)))
    assert str(e.value) == "Failed to record sync event: duplicate event id: " + u(1)
    with pytest.raises(ValueError) as e:
        d = event_doc(3)
        values = [d["id"], 0, "local_outbox", d["event_type"], d["entity_type"], d["entity_id"], d["payload"],
                  d["hash"], "sig"] + [None] * 7
        rt.record_event_json(json.dumps(values))
    assert str(e.value).startswith("Invalid sync event JSON: invalid length 16, expected struct SyncEvent with 17 elements")
    assert rt.pending_count == 1


# ---------------------------------------------------------------- push

def _rt3(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    return rt, recorded(rt, 3)


@pytest.mark.parametrize("answer, text", [
    (lambda ids: {"eventsAccepted": 4, "headSequence": 9}, "push acknowledged more events than were sent (sent=3, accepted=4)"),
    (lambda ids: {"eventsAccepted": 2, "headSequence": 9, "receipts": [{"eventId": ids[2], "sequenceNumber": 1}],
                  "rejections": [{"eventId": ids[0]}, {"eventId": ids[1]}]},
     "push reported more terminal outcomes than were sent (sent=3, accepted=2, rejected=2)"),
    (lambda ids: {"eventsAccepted": 2, "headSequence": 9, "receipts": [{"eventId": ids[0], "sequenceNumber": 1}]},
     "push acknowledgements did not match accepted count (accepted=2, acknowledgements=1)"),
    (lambda ids: {"eventsAccepted": 2, "headSequence": 9,
                  "receipts": [{"eventId": ids[0], "sequenceNumber": 5}, {"eventId": ids[1], "sequenceNumber": 9}]}
     | {"headSequence": 8}, "push acknowledgement head exceeded remote head (ack_head=9, remote_head=8)"),
    (lambda ids: {"eventsAccepted": 2, "headSequence": 9,
                  "receipts": [{"eventId": ids[0], "sequenceNumber": 5}, {"eventId": ids[0], "sequenceNumber": 6}]},
     "push acknowledgement contained duplicate event ids"),
    (lambda ids: {"eventsAccepted": 1, "headSequence": 9, "receipts": [{"eventId": ids[0], "sequenceNumber": 5}],
                  "rejections": [{"eventId": ids[0]}]},
     "push result contained duplicate event ids across acknowledgements/rejections"),
    (lambda ids: {"eventsAccepted": 1, "headSequence": 9, "receipts": [{"eventId": u(999), "sequenceNumber": 5}]},
     "push acknowledgement did not match a sent local event"),
    (lambda ids: {"rejections": [{"eventId": u(999)}]}, "push rejection did not match a sent local event"),
    (lambda ids: {"eventsAccepted": 1, "rejections": [{"eventId": ids[1]}]},
     "sequencer returned partial acceptance without sequence_start metadata"),
    (lambda ids: {"eventsAccepted": 2, "sequenceStart": 5, "rejections": [{"eventId": ids[0]}, {"eventId": ids[1]}]},
     "sequencer accepted 2 events but only 1 local events could be matched"),
    (lambda ids: {"eventsRejected": 2, "rejections": [{"eventId": ids[0]}]},
     "sequencer reported 2 rejected events without enough per-event ids"),
    (lambda ids: {"rejections": [{"code": "x"}]}, "sequencer rejection was missing event_id"),
    (lambda ids: {"receipts": [{"eventId": ids[0], "sequenceNumber": 1, "remote_sequence": 1}]},
     "failed to decode sequencer ingest response: error decoding response body"),
    (lambda ids: "{} x", "failed to decode sequencer ingest response: error decoding response body"),
    (lambda ids: {"receipts": None}, "failed to decode sequencer ingest response: error decoding response body"),
])
def test_push_answers_that_do_not_fit_change_nothing(seq, tmp_path, answer, text):
    rt, ids = _rt3(seq, tmp_path)
    outbox = (tmp_path / "sync" / "outbox.json").read_bytes()
    seq.answer(answer(ids))
    with pytest.raises(RuntimeError) as e:
        rt.push()
    assert str(e.value) == "Failed to push sync events: transport error: " + text
    assert rt.pending_count == 3 and rt.dead_letter_count == 0 and rt.confirmation_count == 0
    assert rt.status().last_push is None
    assert (tmp_path / "sync" / "outbox.json").read_bytes() == outbox


def test_push_settles_and_reports_in_order(seq, tmp_path):
    rt, ids = _rt3(seq, tmp_path)
    seq.answer({"eventsAccepted": 1, "eventsRejected": 2, "headSequence": 12, "batchId": "b1",
                "receipts": [{"eventId": ids[2], "sequenceNumber": 12, "receiptHash": "r3"}],
                "rejections": [{"eventId": ids[0], "code": "C", "reason": "R", "retryable": True},
                               {"event_id": ids[1], "error_code": "D"}]})
    res = rt.push_json()
    assert res == ('{"accepted":1,"remote_head":12,"acknowledgements":[{"event_id":"%s","remote_sequence":12,'
                   '"receipt":"r3"}],"rejections":[{"event_id":"%s","code":"C","reason":"R","retryable":true},'
                   '{"event_id":"%s","code":"D"}]}' % (ids[2], ids[0], ids[1]))
    assert rt.pending_count == 1 and rt.dead_letter_count == 1 and rt.confirmation_count == 1
    assert rt.last_acknowledged_remote_sequence == 12 and rt.remote_head == 12
    body = json.loads(seq.requests[-1]["body"])
    assert list(body) == ["agentId", "events"]
    first = body["events"][0]
    assert list(first) == ["event_id", "tenant_id", "store_id", "entity_type", "entity_id", "event_type",
                           "zel_version", "payload", "payload_kind", "payload_plain_hash", "payload_cipher_hash",
                           "agent_key_id", "agent_signature", "source_agent_id", "created_at"]
    assert first["created_at"] == "2024-05-01T12:00:01+00:00"
    assert first["agent_key_id"] == 7 and first["source_agent_id"] == "agent-1"
    assert first["payload_cipher_hash"] == "0" * 64
    # The retryable one is sent again, alone.
    seq.answer({"eventsAccepted": 1, "headSequence": 13})
    again = rt.push()
    assert (again.accepted, again.acknowledged_head, again.remote_head) == (1, None, 13)
    assert [e["event_id"] for e in json.loads(seq.requests[-1]["body"])["events"]] == [ids[0]]
    assert rt.pending_count == 0


def test_empty_push_sends_nothing(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    assert rt.push_json() == '{"accepted":0,"remote_head":0}'
    r = rt.push()
    assert (r.accepted, r.remote_head, r.acknowledged_head, r.acknowledgements, r.rejections) == (0, 0, None, [], [])
    assert seq.requests == []


# ---------------------------------------------------------------- pull

def test_pull_request_and_paging_texts(seq, tmp_path):
    rt = runtime(seq.url, tmp_path, eng=engine(tmp_path, batch_size=7))
    seq.answer({})
    assert rt.pull_json() == '{"events":[],"remote_head":0,"has_more":false}'
    q = seq.requests[-1]
    assert q["path"] == "/api/v1/events"
    assert q["raw_path"].split("?")[1] == "tenant_id=tenant-1&store_id=store-1&from=1&limit=7"
    seq.answer({"events": [pulled(2, entity_id="X")], "hasMore": True, "nextSequence": 2})
    rt.pull()
    assert rt.next_pull_cursor == 2
    seq.answer({"events": [pulled(3, entity_id="Y")], "hasMore": True, "nextSequence": 2})
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == ("Failed to pull sync events: transport error: pull pagination cursor did not advance "
                            "(since=2, next_cursor=2)")
    assert seq.requests[-1]["query"]["from"] == "3"


@pytest.mark.parametrize("env, text", [
    ({"sequence_number": None}, "sequencer event was missing sequence_number: event 1 of the page, and the sequencer must cut it"),
    ({"sequence_number": 0}, "sequencer event had sequence_number=0: event 1 of the page, and the sequencer must cut it"),
    ({"created_at": None}, "sequencer event was missing created_at and sequenced_at: the event at sequence 1 "
                                      "(event 1 of the page), and the sequencer must cut it"),
])
def test_pulled_envelope_refusals(seq, tmp_path, env, text):
    rt = runtime(seq.url, tmp_path)
    ev = pulled(1)
    ev["envelope"].update(env)
    seq.answer({"events": [ev]})
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == "Failed to pull sync events: transport error: " + text
    assert rt.buffered_count == 0


def test_pulled_timestamp_and_offsets(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    ev = pulled(1, created_at="2024-01-02 03:04:05.5+02:00", payload={"b": 1, "a": 2})
    seq.answer({"events": [ev]})
    got = rt.pull().events[0]
    assert got.timestamp == "2024-01-02T01:04:05.500+00:00"
    assert got.payload_json == '{"a":2,"b":1}'
    assert (got.sequence_authority, got.canonical_sequence, got.local_sequence) == ("canonical_remote", 1, None)
    assert json.loads(rt.buffered_events_json())[0]["timestamp"] == "2024-01-02T01:04:05.500Z"


# ---------------------------------------------------------------- head

def test_head_texts(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    seq.answer({"headSequence": 5})
    assert rt.refresh_remote_head_json() == '{"remote_head":5}'
    seq.answer({"headSequence": 6, "stateRoot": "ab"})
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == (
        "Failed to refresh remote head: trust error: remote head 6 included commitment metadata (state_root / "
        "commitment id) but no signed manifest; the default trust policy fails closed because an unsigned state "
        "root has no authenticity. Configure the sequencer to publish a signed manifest, or explicitly opt out with "
        "`SyncConfig::with_unauthenticated_remote_head_allowed()` in a trusted environment")
    assert rt.remote_head == 5
    seq.answer({"latestCommitment": {"batchId": "c1", "signerId": "s"}})
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == ("Failed to refresh remote head: transport error: latest commitment `c1` is missing "
                            "state_root required for signed manifest")


# ---------------------------------------------------------------- full sync, status, snapshot

def test_full_sync_json_is_key_sorted(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    seq.answer({"events": [pulled(1, payload={"b": 1, "a": 2})], "headSequence": 1})
    text = rt.full_sync_json()
    doc = json.loads(text)
    assert list(doc) == ["pull", "push"]
    assert list(doc["pull"]) == ["events", "has_more", "remote_head"]
    ev = doc["pull"]["events"][0]
    assert list(ev) == sorted(ev)
    assert "command_id" not in ev and ev["signature"] is None
    assert '"payload":{"a":2,"b":1}' in text
    assert doc["push"] == {"accepted": 0, "remote_head": 0}
    assert rt.next_pull_cursor is None


def test_fresh_status_and_snapshot(tmp_path):
    rt = runtime(DEAD, tmp_path)
    assert rt.status_json() == ('{"initialized":true,"local_head":0,"remote_head":0,"remote_cursor":0,"pending":0,'
                                '"dead_letters":0,"retained_confirmations":0,"lag":0,"caught_up":true,'
                                '"last_push":null,"last_pull":null,"buffered_events":0}')
    snap = json.loads(rt.snapshot_json())
    assert list(snap) == ["status", "verified_commitment_manifests", "command_attestations",
                          "command_convergences", "kernel_receipts", "confirmations", "dead_letters",
                          "buffered_events"]
    assert rt.snapshot_json() == rt.snapshot_json(pretty=False)
    assert json.loads(rt.snapshot_json(pretty=True)) == snap and "\n  \"status\": {" in rt.snapshot_json(True)
    for bad in (1, None):
        with pytest.raises(TypeError):
            rt.snapshot_json(pretty=bad)
    assert repr(rt.status()) == "SyncStatus(local_head=0, remote_head=0, pending=0, lag=0)"


# ---------------------------------------------------------------- dead letters

def test_dead_letter_methods(seq, tmp_path):
    rt, ids = _rt3(seq, tmp_path)
    seq.answer({"eventsRejected": 1, "rejections": [{"eventId": ids[1], "code": "no"}]})
    rt.push()
    assert rt.dead_letter_count == 1 and rt.pending_count == 2
    assert rt.dead_letter_for_event(ids[1].upper().replace("-", "")).event.id == ids[1]
    assert rt.dead_letter_for_event_json(u(999)) == "null"
    for name in ("dead_letter_for_event", "discard_dead_letter", "requeue_dead_letter",
                 "confirmation_for_event", "dead_letter_for_event_json"):
        with pytest.raises(ValueError) as e:
            getattr(rt, name)("not-a-uuid")
        assert str(e.value).startswith("Invalid event_id UUID: ")
        with pytest.raises(TypeError):
            getattr(rt, name)(5)
    with pytest.raises(RuntimeError) as e:
        rt.discard_dead_letter(u(999))
    assert str(e.value) == "Failed to discard dead letter: not found: dead-letter event " + u(999)
    assert rt.requeue_dead_letter(ids[1]) == 4
    ev = rt.snapshot().status
    assert (ev.pending, ev.dead_letters) == (3, 0)
    with pytest.raises(RuntimeError) as e:
        rt.requeue_dead_letter(ids[1])
    assert str(e.value) == "Failed to requeue dead letter: not found: dead-letter event " + ids[1]
    assert rt.drain_dead_letters_json() == "[]"
    assert rt.drain_buffer_json() == "[]"
