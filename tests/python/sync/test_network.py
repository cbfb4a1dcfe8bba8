import json
import uuid

import pytest

import kestrune_embedded as k
from sync_checks_support import ScriptedSequencer, runtime_json

SR = k.SyncRuntime


@pytest.fixture
def seq():
    s = ScriptedSequencer()
    yield s
    s.close()


def _rt(tmp_path, seq, **kw):
    return SR(runtime_json(tmp_path, base_url=seq.url, **kw))


@pytest.mark.parametrize("auth, expect", [
    ({"type": "api_key", "value": "kr_secret"}, ("x-api-key", "kr_secret")),
    ({"type": "api_key", "value": "KR_secret"}, ("authorization", "Bearer KR_secret")),
    ({"type": "api_key", "value": "kr"}, ("authorization", "Bearer kr")),
    ({"type": "bearer_token", "value": "tok"}, ("authorization", "Bearer tok")),
    (None, None),
])
def test_credential_headers_on_health(tmp_path, seq, auth, expect):
    rt = _rt(tmp_path, seq, auth=auth)
    assert rt.healthcheck() is True
    req = seq.requests[-1]
    assert req["method"] == "GET" and req["path"] == "/health"
    hdrs = req["headers"]
    if expect is None:
        assert "authorization" not in hdrs and "x-api-key" not in hdrs
    else:
        assert hdrs[expect[0]] == expect[1]
        other = "authorization" if expect[0] == "x-api-key" else "x-api-key"
        assert other not in hdrs


@pytest.mark.parametrize("status, body, text", [
    (503, "down", "503 Service Unavailable down"),
    (409, "", "409 Conflict "),
    (500, "down", "500 Internal Server Error down"),
    (599, "x", "599 <unknown status code> x"),
    (302, "", "302 Found "),
    (404, b"a\xffb", "404 Not Found a\ufffdb"),
])
def test_health_failure_text(tmp_path, seq, status, body, text):
    rt = _rt(tmp_path, seq)
    seq.queue(status, body)
    with pytest.raises(RuntimeError) as e:
        rt.healthcheck()
    assert str(e.value) == "Healthcheck failed: transport error: sequencer request failed: " + text


def test_health_under_base_path(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url + "/api///"))
    seq.queue(204, "")
    assert rt.healthcheck() is True
    assert seq.requests[-1]["path"] == "/api/health"


def _record(rt, **kw):
    args = dict(signature="sig")
    args.update(kw)
    return rt.record("order.created", "order", "o-1", '{"b":1,"a":2}', **args)


def test_push_body_and_ack(tmp_path, seq):
    rt = _rt(tmp_path, seq, auth={"type": "api_key", "value": "kr_abc"})
    assert _record(rt) == 1
    assert _record(rt, agent_key_id=3, source_agent_id="src", base_version=4, command_id="c") == 2
    assert rt.local_head == 2 and rt.pending_count == 2
    seq.queue(200, {"eventsAccepted": 2, "sequenceStart": 10, "headSequence": 11, "batchId": "B"})
    res = rt.push()
    req = seq.requests[-1]
    assert req["method"] == "POST" and req["path"] == "/api/v1/zel/events/ingest"
    assert req["headers"]["content-type"] == "application/json"
    assert req["headers"]["x-api-key"] == "kr_abc"
    body = json.loads(req["body"])
    assert list(body) == ["agentId", "events"]
    assert body["agentId"] == "agent-1"
    e1, e2 = body["events"]
    assert list(e1) == ["event_id", "tenant_id", "store_id", "entity_type", "entity_id", "event_type", "zel_version",
                        "payload", "payload_kind", "payload_plain_hash", "payload_cipher_hash", "agent_key_id",
                        "agent_signature", "source_agent_id", "created_at"]
    assert e1["agent_key_id"] == 7 and e1["source_agent_id"] == "agent-1"
    assert e1["zel_version"] == 1 and e1["payload_kind"] == 0 and e1["payload_cipher_hash"] == "0" * 64
    assert e1["created_at"].endswith("+00:00")
    assert e2["agent_key_id"] == 3 and e2["source_agent_id"] == "src"
    assert e2["command_id"] == "c" and e2["base_version"] == 4
    assert b'"payload":{"a":2,"b":1}' in req["body"]
    assert res.accepted == 2 and res.remote_head == 11 and res.acknowledged_head == 11
    assert [(a.remote_sequence, a.receipt) for a in res.acknowledgements] == [(10, "B"), (11, "B")]
    assert rt.pending_count == 0 and rt.confirmation_count == 2
    assert rt.remote_head == 11 and rt.last_acknowledged_remote_sequence == 11


def test_push_empty_outbox_sends_nothing(tmp_path, seq):
    rt = _rt(tmp_path, seq)
    assert rt.push_json() == '{"accepted":0,"remote_head":0}'
    r = rt.push()
    assert (r.accepted, r.remote_head, r.acknowledged_head, r.acknowledgements, r.rejections) == (0, 0, None, [], [])
    assert seq.requests == []


@pytest.mark.parametrize("answer, text", [
    ((500, "down"), "transport error: sequencer request failed: 500 Internal Server Error down"),
    ((200, "not json"), "transport error: failed to decode sequencer ingest response: error decoding response body"),
    ((204, ""), "transport error: failed to decode sequencer ingest response: error decoding response body"),
    ((200, {"receipts": None}), "transport error: failed to decode sequencer ingest response: error decoding response body"),
    ((200, {"eventsAccepted": 1, "rejections": [{"code": "x"}]}), "transport error: sequencer rejection was missing event_id"),
    ((200, {"eventsRejected": 2, "rejections": [{"eventId": str(uuid.uuid4())}]}),
     "transport error: sequencer reported 2 rejected events without enough per-event ids"),
])
def test_push_failure_texts_leave_outbox(tmp_path, seq, answer, text):
    rt = _rt(tmp_path, seq)
    _record(rt)
    seq.queue(*answer)
    with pytest.raises(RuntimeError) as e:
        rt.push()
    assert str(e.value) == "Failed to push sync events: " + text
    assert rt.pending_count == 1 and rt.dead_letter_count == 0


def test_push_partial_without_sequence_start(tmp_path, seq):
    rt = _rt(tmp_path, seq)
    _record(rt)
    _record(rt)
    seq.queue(200, {"eventsAccepted": 1, "rejections": [{"eventId": str(uuid.uuid4())}]})
    with pytest.raises(RuntimeError) as e:
        rt.push()
    assert str(e.value) == ("Failed to push sync events: transport error: "
                            "sequencer returned partial acceptance without sequence_start metadata")


def test_missing_signature_dead_lettered_by_the_push_that_meets_it(tmp_path, seq):
    rt = _rt(tmp_path, seq)
    rt.record("t", "e", "1", "{}")
    _record(rt)
    with pytest.raises(RuntimeError, match="^Failed to push sync events: invalid event: event .* is missing an agent "
                                           "signature required for sequencer push$"):
        rt.push()
    assert seq.requests == []
    assert rt.pending_count == 1 and rt.dead_letter_count == 1
    dl = rt.dead_letters()[0]
    assert dl.event.event_type == "t"
    assert "is missing an agent signature required for sequencer push" in (dl.rejection.reason or "")
    seq.queue(200, {"eventsAccepted": 1, "sequenceStart": 3, "headSequence": 3})
    assert rt.push().accepted == 1
    assert rt.pending_count == 0 and rt.dead_letter_count == 1


def seq_body_after_push(rt, seq, answer):
    seq.queue(200, answer)
    try:
        rt.push()
    except RuntimeError:
        pass
    return seq.requests[-1]["body"]


def test_rejections_final_and_retryable(tmp_path, seq):
    rt = _rt(tmp_path, seq)
    _record(rt)
    _record(rt)
    body = json.loads(seq_body_after_push(rt, seq, {"eventsRejected": 99, "rejections": []}))
    a, b = [e["event_id"] for e in body["events"]]
    assert rt.pending_count == 2
    seq.queue(200, {"eventsRejected": 2, "rejections": [
        {"eventId": a, "code": "C", "reason": "R"},
        {"event_id": b.upper(), "error_code": "X", "message": "M", "retryable": True}]})
    res = rt.push()
    assert [(r.event_id, r.code, r.reason, r.retryable) for r in res.rejections] == [(a, "C", "R", None), (b, "X", "M", True)]
    assert rt.pending_count == 1 and rt.dead_letter_count == 1
    dl = rt.dead_letters()[0]
    assert dl.event.id == a and dl.rejection.retryable is None and dl.rejected_at.endswith("+00:00")
    with pytest.raises(RuntimeError) as e:
        rt.discard_dead_letter(str(uuid.UUID(b)))
    assert str(e.value) == "Failed to discard dead letter: not found: dead-letter event " + b


def test_pull_request_query(tmp_path, seq):
    rt = _rt(tmp_path, seq, tenant_id="t 1&x", store_id="s/é")
    seq.queue(200, {"events": [], "headSequence": 5, "hasMore": False})
    res = rt.pull()
    req = seq.requests[-1]
    assert req["method"] == "GET"
    assert req["path"].startswith("/api/v1/events?tenant_id=t+1%26x&store_id=s%2F%C3%A9&from=1&limit=")
    assert res.remote_head == 5 and res.has_more is False and res.events == []


def test_head_request(tmp_path, seq):
    rt = _rt(tmp_path, seq, auth={"type": "bearer_token", "value": "tk"})
    seq.queue(200, {"headSequence": 4})
    h = rt.refresh_remote_head()
    req = seq.requests[-1]
    assert req["method"] == "GET" and req["path"].split("?")[0] == "/api/v1/head"
    assert req["headers"]["authorization"] == "Bearer tk"
    assert (h.remote_head, h.state_root, h.last_commitment_id) == (4, None, None)


def test_head_unsigned_state_root_refused(tmp_path, seq):
    rt = _rt(tmp_path, seq)
    seq.queue(200, {"headSequence": 3})
    assert rt.refresh_remote_head_json() == '{"remote_head":3}'
    seq.queue(200, {"headSequence": 5, "stateRoot": "ab"})
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == (
        "Failed to refresh remote head: trust error: remote head 5 included commitment metadata "
        "(state_root / commitment id) but no signed manifest; the default trust policy fails closed because an "
        "unsigned state root has no authenticity. Configure the sequencer to publish a signed manifest, or "
        "explicitly opt out with `SyncConfig::with_unauthenticated_remote_head_allowed()` in a trusted environment")
    assert rt.remote_head == 3 and rt.remote_state_root is None


def test_head_unsigned_allowed_when_opted_out(tmp_path, seq, capfd):
    rt = _rt(tmp_path, seq, commitment_trust={"require_manifest": False})
    seq.queue(200, {"headSequence": 5, "stateRoot": "ab"})
    h = rt.refresh_remote_head()
    assert (h.remote_head, h.state_root) == (5, "ab")
    err = capfd.readouterr().err
    assert ("WARN kestrune_sync: recording UNAUTHENTICATED remote head 5 (state_root / commitment id with no signed "
            "manifest); commitment-signer pinning is bypassed for this head because "
            "`with_unauthenticated_remote_head_allowed()` is set\n") in err


def test_pull_converts_event(tmp_path, seq):
    import hashlib
    rt = _rt(tmp_path, seq)
    payload = {"b": 1, "a": 2}
    canon = json.dumps(payload, separators=(",", ":"), sort_keys=True).encode()
    digest = hashlib.sha256(b"ZEL_PAYLOAD_PLAIN_V1" + canon).hexdigest()
    eid = str(uuid.uuid4())
    env = {"event_id": eid, "event_type": "t", "entity_type": "e", "entity_id": "x'y", "payload": payload,
           "payload_plain_hash": digest, "sequence_number": 12, "created_at": "2025-01-02T03:04:05Z"}
    seq.queue(200, {"events": [{"envelope": env}], "headSequence": 12, "hasMore": False})
    res = rt.pull()
    assert res.remote_head == 12 and len(res.events) == 1
    ev = res.events[0]
    assert (ev.id, ev.sequence, ev.sequence_authority, ev.canonical_sequence, ev.local_sequence) == (
        eid, 12, "canonical_remote", 12, None)
    assert ev.payload_json == '{"a":2,"b":1}'
    assert ev.timestamp == "2025-01-02T03:04:05+00:00"
    assert repr(ev) == "SyncEvent(event_type='t', entity_type='e', entity_id='x'y', sequence=12)"
    assert rt.buffered_count == 1 and rt.remote_cursor == 12
    snap = rt.snapshot()
    a, b = snap.buffered_events, snap.buffered_events
    assert a is not b and len(b) == 1
    a.clear()
    assert len(snap.buffered_events) == 1
    drained = rt.drain_buffer()
    assert [e.id for e in drained] == [eid] and rt.buffered_count == 0
