"""Push against the scripted sequencer: the request, acknowledgements,
rejections, dead letters, requeue, and what a failed save leaves behind."""

import json
import uuid

import pytest

import kestrune_embedded as k

from sync_support import engine_config, no_new_files_in, runtime_config


def runtime(sequencer, tmp_path, auth=None, **engine):
    return k.SyncRuntime(runtime_config(sequencer.url, tmp_path, auth=auth, engine=engine_config(tmp_path, **engine)))


def record(rt, n):
    for i in range(n):
        rt.record("order.updated", "order", f"o{i}", json.dumps({"i": i}), command_id="cmd-1", signature="sig")


def pending_ids(rt):
    return [r["event_id"] for r in json.loads(rt.snapshot_json())["kernel_receipts"] if r["status"] == "local_pending"]


def test_empty_outbox_makes_no_request(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    result = rt.push()
    assert (result.accepted, result.remote_head, result.acknowledged_head) == (0, 0, None)
    assert result.acknowledgements == [] and result.rejections == []
    assert rt.push_json() == '{"accepted":0,"remote_head":0}'
    assert sequencer.requests == []


def test_push_request_and_acknowledgements(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, auth={"type": "api_key", "value": "kr_live_1"})
    record(rt, 2)
    ids = pending_ids(rt)
    sequencer.answer({"eventsAccepted": 2, "headSequence": 11, "receipts": [
        {"eventId": ids[0], "sequenceNumber": 10, "receiptHash": "r1"},
        {"event_id": ids[1], "remote_sequence": 11},
    ]})
    result = rt.push()
    req = sequencer.last()
    assert (req["method"], req["path"]) == ("POST", "/api/v1/zel/events/ingest")
    assert req["headers"]["x-api-key"] == "kr_live_1" and "authorization" not in req["headers"]
    assert req["headers"]["content-type"] == "application/json"
    body = json.loads(req["body"])
    assert list(body) == ["agentId", "events"] and body["agentId"] == "agent-1"
    sent = body["events"][0]
    assert list(sent) == ["event_id", "command_id", "tenant_id", "store_id", "entity_type", "entity_id", "event_type",
                          "zel_version", "payload", "payload_kind", "payload_plain_hash", "payload_cipher_hash",
                          "agent_key_id", "agent_signature", "source_agent_id", "created_at"]
    assert sent["agent_key_id"] == 7 and sent["source_agent_id"] == "agent-1"
    assert sent["payload_plain_hash"] == k.payload_plain_hash('{"i":0}').hex()
    assert sent["payload_cipher_hash"] == "0" * 64 and sent["created_at"].endswith("+00:00")
    assert result.accepted == 2 and result.remote_head == 11 and result.acknowledged_head == 11
    assert [(a.event_id, a.remote_sequence, a.receipt) for a in result.acknowledgements] == [
        (ids[0], 10, "r1"), (ids[1], 11, None)]
    assert rt.pending_count == 0 and rt.remote_head == 11 and rt.last_acknowledged_remote_sequence == 11
    confirmations = rt.confirmations()
    assert [c.remote_sequence for c in confirmations] == [10, 11]
    assert confirmations[0].local_sequence == 1 and confirmations[0].receipt == "r1"
    assert rt.confirmation_for_event(ids[0].upper()).event_id == ids[0]
    assert rt.confirmation_for_event(str(uuid.uuid4())) is None
    assert rt.confirmation_for_event_json(str(uuid.uuid4())) == "null"
    snap = json.loads(rt.snapshot_json())
    conv = snap["command_convergences"][0]
    assert conv["command_id"] == "cmd-1" and conv["status"] == "confirmed_remote" and conv["confirmed_receipts"] == 2


@pytest.mark.parametrize(
    "auth, header, value",
    [
        ({"type": "api_key", "value": "KR_upper"}, "authorization", "Bearer KR_upper"),
        ({"type": "api_key", "value": "kr"}, "authorization", "Bearer kr"),
        ({"type": "bearer_token", "value": "tok"}, "authorization", "Bearer tok"),
        (None, None, None),
    ],
)
def test_credential_headers(sequencer, tmp_path, auth, header, value):
    rt = runtime(sequencer, tmp_path, auth=auth)
    sequencer.answer("{}")
    rt.healthcheck()
    headers = sequencer.last()["headers"]
    assert "x-api-key" not in headers
    if header is None:
        assert "authorization" not in headers
    else:
        assert headers[header] == value


def test_credential_with_a_line_feed_is_never_sent(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, auth={"type": "api_key", "value": "kr_a\nb"})
    with pytest.raises(RuntimeError) as e:
        rt.healthcheck()
    assert str(e.value) == "Healthcheck failed: transport error: sequencer request failed: builder error"
    assert sequencer.requests == []


def test_accepted_count_without_receipts_settles_the_prefix(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    record(rt, 3)
    ids = pending_ids(rt)
    sequencer.answer({"eventsAccepted": 2})
    result = rt.push()
    assert result.acknowledged_head is None and result.accepted == 2
    assert pending_ids(rt) == [ids[2]] and rt.confirmation_count == 0


def test_rejections_dead_letters_and_requeue(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    record(rt, 3)
    ids = pending_ids(rt)
    sequencer.answer({"eventsAccepted": 1, "eventsRejected": 2, "sequenceStart": 5, "headSequence": 5, "batchId": "b1",
                      "rejections": [{"eventId": ids[0], "code": "stale", "message": "old", "retryable": True},
                                     {"event_id": ids[1], "error_code": "bad", "reason": "no"}]})
    result = rt.push()
    assert [(a.event_id, a.remote_sequence, a.receipt) for a in result.acknowledgements] == [(ids[2], 5, "b1")]
    assert [(r.code, r.reason, r.retryable) for r in result.rejections] == [("stale", "old", True), ("bad", "no", None)]
    assert pending_ids(rt) == [ids[0]]
    letters = rt.dead_letters()
    assert len(letters) == 1 and letters[0].event.id == ids[1] and letters[0].rejection.code == "bad"
    assert letters[0].rejected_at.endswith("+00:00")
    assert json.loads(rt.dead_letter_for_event_json(ids[1]))["rejection"] == {"event_id": ids[1], "code": "bad",
                                                                               "reason": "no"}
    assert rt.requeue_dead_letter(ids[1]) == 4
    assert rt.dead_letter_count == 0 and rt.pending_count == 2
    with pytest.raises(RuntimeError) as e:
        rt.requeue_dead_letter(ids[1])
    assert str(e.value) == f"Failed to requeue dead letter: not found: dead-letter event {ids[1]}"
    with pytest.raises(RuntimeError) as e:
        rt.discard_dead_letter(ids[1])
    assert str(e.value) == f"Failed to discard dead letter: not found: dead-letter event {ids[1]}"
    with pytest.raises(ValueError, match="^Invalid event_id UUID: "):
        rt.discard_dead_letter("not-a-uuid")
    with pytest.raises(TypeError):
        rt.dead_letter_for_event(5)


@pytest.mark.parametrize("call, prefix", [("push", "Failed to push sync events: "),
                                          ("full_sync", "Failed to perform full sync: ")])
def test_push_meeting_unsigned_events_sends_nothing_and_raises(sequencer, tmp_path, call, prefix):
    rt = runtime(sequencer, tmp_path)
    rt.record("t", "order", "a", "{}")  # no signature
    rt.record("t", "order", "b", "{}", signature="s")
    rt.record("t", "order", "c", "{}")  # no signature either
    unsigned, signed, unsigned_too = pending_ids(rt)
    with pytest.raises(RuntimeError) as e:
        getattr(rt, call)()
    # The first one met is named; every unsigned one of the batch is set aside, and no request is made.
    assert str(e.value) == (prefix + f"invalid event: event {unsigned} is missing an agent signature required "
                                     "for sequencer push")
    assert sequencer.requests == []
    assert [d.event.id for d in rt.dead_letters()] == [unsigned, unsigned_too]
    letter = rt.dead_letter_for_event(unsigned)
    assert letter.rejection.reason == f"event {unsigned} is missing an agent signature required for sequencer push"
    assert letter.rejection.retryable is False and letter.rejection.code is None
    assert pending_ids(rt) == [signed] and rt.pending_count == 1
    # Both files say so: a runtime opened afresh holds the same.
    del rt
    rt = runtime(sequencer, tmp_path)
    assert pending_ids(rt) == [signed] and rt.dead_letter_count == 2
    sequencer.answer({"eventsAccepted": 1, "receipts": [{"eventId": signed, "sequenceNumber": 1}], "headSequence": 1})
    result = rt.push()
    assert [e["event_id"] for e in sequencer.bodies()[0]["events"]] == [signed]
    assert result.accepted == 1 and rt.pending_count == 0 and rt.confirmation_count == 1


@pytest.mark.parametrize(
    "answer, message",
    [
        (lambda ids: {"eventsAccepted": 3}, "push acknowledged more events than were sent (sent=2, accepted=3)"),
        (lambda ids: {"eventsAccepted": 2, "eventsRejected": 1, "sequenceStart": 1, "rejections": [
            {"eventId": ids[0], "retryable": True}]},
         "sequencer accepted 2 events but only 1 local events could be matched"),
        (lambda ids: {"eventsAccepted": 1, "receipts": [{"eventId": str(uuid.UUID(int=1)), "sequenceNumber": 3}],
                      "headSequence": 3}, "push acknowledgement did not match a sent local event"),
        (lambda ids: {"eventsAccepted": 1, "receipts": [{"eventId": ids[0], "sequenceNumber": 9}], "headSequence": 8},
         "push acknowledgement head exceeded remote head (ack_head=9, remote_head=8)"),
        (lambda ids: {"eventsAccepted": 2, "receipts": [{"eventId": ids[0], "sequenceNumber": 1}], "headSequence": 8},
         "push acknowledgements did not match accepted count (accepted=2, acknowledgements=1)"),
        (lambda ids: {"rejections": [{"code": "x"}]}, "sequencer rejection was missing event_id"),
        (lambda ids: {"eventsRejected": 2, "rejections": [{"eventId": ids[0]}]},
         "sequencer reported 2 rejected events without enough per-event ids"),
        (lambda ids: {"eventsAccepted": 1, "rejections": [{"eventId": ids[1]}]},
         "sequencer returned partial acceptance without sequence_start metadata"),
        (lambda ids: {"receipts": None}, "failed to decode sequencer ingest response: error decoding response body"),
        (lambda ids: '{"batchId": "a", "batch_id": "b"}', "failed to decode sequencer ingest response: error decoding response body"),
    ],
)
def test_answers_that_do_not_fit_change_nothing(sequencer, tmp_path, answer, message):
    rt = runtime(sequencer, tmp_path)
    record(rt, 2)
    ids = pending_ids(rt)
    before = (tmp_path / "sync" / "outbox.json").read_text()
    sequencer.answer(answer(ids))
    with pytest.raises(RuntimeError) as e:
        rt.push()
    assert str(e.value) == "Failed to push sync events: transport error: " + message
    assert pending_ids(rt) == ids and rt.confirmation_count == 0 and rt.dead_letter_count == 0
    assert (tmp_path / "sync" / "outbox.json").read_text() == before


def test_outcomes_are_saved_before_the_outbox_drops_events(sequencer, tmp_path):
    state_dir = tmp_path / "state"
    config = runtime_config(sequencer.url, tmp_path,
                            engine=engine_config(tmp_path, state_path=str(state_dir / "engine.json")))
    rt = k.SyncRuntime(config)
    record(rt, 1)
    (event_id,) = pending_ids(rt)
    rt.drain_confirmations()
    # The state file cannot be replaced: a crash at this point of the push
    # must not have dropped the event from the outbox already.
    for p in state_dir.iterdir():
        p.unlink()
    state_dir.rmdir()
    state_dir.write_text("")
    sequencer.answer({"rejections": [{"eventId": event_id, "code": "bad", "retryable": False}], "eventsRejected": 1})
    with pytest.raises(RuntimeError, match="^Failed to push sync events: storage error: "):
        rt.push()
    del rt
    state_dir.unlink()
    state_dir.mkdir()
    reopened = k.SyncRuntime(config)
    assert pending_ids(reopened) == [event_id]


def test_a_crash_between_the_two_saves_loses_nothing(sequencer, tmp_path):
    config = runtime_config(sequencer.url, tmp_path)
    rt = k.SyncRuntime(config)
    record(rt, 2)
    ids = pending_ids(rt)
    outbox = tmp_path / "sync" / "outbox.json"
    before = outbox.read_text()
    sequencer.answer({"eventsAccepted": 1, "eventsRejected": 1, "headSequence": 4,
                      "receipts": [{"eventId": ids[0], "sequenceNumber": 4}],
                      "rejections": [{"eventId": ids[1], "code": "bad"}]})
    rt.push()
    del rt
    # As if the process died after the state was saved and before the
    # outbox was rewritten.
    outbox.write_text(before)
    reopened = k.SyncRuntime(config)
    assert reopened.pending_count == 0
    assert [c.event_id for c in reopened.confirmations()] == [ids[0]]
    assert [d.event.id for d in reopened.dead_letters()] == [ids[1]]


def test_failed_state_writes_leave_dead_letters_in_place(sequencer, tmp_path):
    state_dir = tmp_path / "state"
    config = runtime_config(sequencer.url, tmp_path,
                            engine=engine_config(tmp_path, state_path=str(state_dir / "engine.json")))
    rt = k.SyncRuntime(config)
    record(rt, 3)
    ids = pending_ids(rt)
    sequencer.answer({"eventsRejected": 3, "rejections": [{"eventId": i} for i in ids]})
    rt.push()
    for p in state_dir.iterdir():
        p.unlink()
    state_dir.rmdir()
    state_dir.write_text("")
    for call, prefix in [(lambda: rt.discard_dead_letter(ids[1]), "Failed to discard dead letter: storage error: "),
                         (rt.drain_dead_letters, "Failed to drain dead letters: storage error: "),
                         (lambda: rt.requeue_dead_letter(ids[1]), "Failed to requeue dead letter: storage error: ")]:
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value).startswith(prefix)
        assert [d.event.id for d in rt.dead_letters()] == ids
    assert rt.pending_count == 0
    state_dir.unlink()
    # The failed requeue used up its number: the next one is higher.
    assert rt.requeue_dead_letter(ids[1]) == 5


def test_a_requeue_whose_take_back_fails_stays_a_dead_letter_in_memory_and_on_opening(sequencer, tmp_path):
    config = runtime_config(sequencer.url, tmp_path)
    rt = k.SyncRuntime(config)
    record(rt, 2)
    ids = pending_ids(rt)
    sequencer.answer({"eventsRejected": 2, "rejections": [{"eventId": i, "code": "bad"} for i in ids]})
    rt.push()
    folder = tmp_path / "sync"
    # The requeue's append reaches the outbox file in place; the state file
    # cannot be saved, nor the outbox file written back without the event.
    with no_new_files_in(folder):
        with pytest.raises(RuntimeError) as e:
            rt.requeue_dead_letter(ids[0])
    assert str(e.value).startswith(
        f"Failed to requeue dead letter: storage error: dead letter {ids[0]} was not requeued and stays a dead "
        f"letter, not pending: the state file could not be saved (storage error: write sync-state snapshot failed: ")
    assert str(e.value).endswith("which holds it until its next write; opening, and every later change, read it "
                                 "as the dead letter it is")
    outbox = folder / "outbox.json"
    assert [e["id"] for e in json.loads(outbox.read_text())["events"]] == [ids[0]]

    def standing(runtime):
        return pending_ids(runtime), [d.event.id for d in runtime.dead_letters()]

    # Memory says what opening the files says: nothing was requeued.
    assert standing(rt) == ([], ids)
    # A discard writes the stale event out of the outbox file first: opened
    # after it, the discarded event is neither pending nor a dead letter.
    assert rt.discard_dead_letter(ids[0]).event.id == ids[0]
    assert json.loads(outbox.read_text())["events"] == []
    rt.requeue_dead_letter(ids[1])
    assert standing(rt) == ([ids[1]], [])
    del rt
    assert standing(k.SyncRuntime(config)) == ([ids[1]], [])


@pytest.mark.parametrize("then", ["reopened", "drained"])
def test_a_stale_requeued_event_never_opens_as_pending(sequencer, tmp_path, then):
    config = runtime_config(sequencer.url, tmp_path)
    rt = k.SyncRuntime(config)
    record(rt, 1)
    ids = pending_ids(rt)
    sequencer.answer({"eventsRejected": 1, "rejections": [{"eventId": ids[0], "code": "bad"}]})
    rt.push()
    with no_new_files_in(tmp_path / "sync"):
        with pytest.raises(RuntimeError, match="was not requeued and stays a dead letter"):
            rt.requeue_dead_letter(ids[0])
    if then == "drained":
        assert [d.event.id for d in rt.drain_dead_letters()] == ids
    del rt
    again = k.SyncRuntime(config)
    assert again.pending_count == 0
    assert [d.event.id for d in again.dead_letters()] == ([] if then == "drained" else ids)
