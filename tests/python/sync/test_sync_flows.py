import copy
import hashlib
import json
import threading
import time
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


def _hash(p):
    return hashlib.sha256(b"ZEL_PAYLOAD_PLAIN_V1" + json.dumps(p, separators=(",", ":"), sort_keys=True).encode()).hexdigest()


def _env(n, entity_id="o1"):
    payload = {"n": n}
    return {"envelope": {"event_id": str(uuid.uuid4()), "event_type": "t", "entity_type": "order",
                         "entity_id": entity_id, "payload": payload, "payload_plain_hash": _hash(payload),
                         "sequence_number": n, "created_at": "2025-01-02T03:04:05Z"}}


def _sent_ids(seq):
    return [e["event_id"] for e in json.loads(seq.requests[-1]["body"])["events"]]


@pytest.mark.parametrize("answer, text", [
    ({"eventsAccepted": 4}, "push acknowledged more events than were sent (sent=3, accepted=4)"),
    ({"eventsAccepted": 2, "receipts": [{"eventId": 0, "sequenceNumber": 5}], "headSequence": 9},
     "push acknowledgements did not match accepted count (accepted=2, acknowledgements=1)"),
    ({"eventsAccepted": 1, "receipts": [{"eventId": "new", "sequenceNumber": 5}], "headSequence": 9},
     "push acknowledgement did not match a sent local event"),
    ({"eventsAccepted": 2, "receipts": [{"eventId": 0, "sequenceNumber": 5}, {"eventId": 0, "sequenceNumber": 6}],
      "headSequence": 9}, "push acknowledgement contained duplicate event ids"),
    ({"eventsAccepted": 2, "receipts": [{"eventId": 0, "sequenceNumber": 5}, {"eventId": 1, "sequenceNumber": 9}],
      "headSequence": 8}, "push acknowledgement head exceeded remote head (ack_head=9, remote_head=8)"),
    ({"eventsAccepted": 1, "receipts": [{"eventId": 0, "sequenceNumber": 5}], "rejections": [{"eventId": 0}],
      "headSequence": 9}, "push result contained duplicate event ids across acknowledgements/rejections"),
])
def test_push_validation_texts(tmp_path, seq, answer, text):
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    for i in range(3):
        rt.record("t", "order", "o%d" % i, "{}", signature="s")
    seq.queue(200, {"eventsRejected": 9})
    with pytest.raises(RuntimeError):
        rt.push()
    ids = _sent_ids(seq)
    # The case's answer is filled in on a copy: the table is shared by every
    # run of the case in this process.
    answer = copy.deepcopy(answer)
    for r in answer.get("receipts", []) + answer.get("rejections", []):
        r["eventId"] = ids[r["eventId"]] if isinstance(r["eventId"], int) else str(uuid.uuid4())
    seq.queue(200, answer)
    with pytest.raises(RuntimeError) as e:
        rt.push()
    assert str(e.value) == "Failed to push sync events: transport error: " + text
    assert rt.pending_count == 3 and rt.confirmation_count == 0 and rt.status().last_push is None


def test_confirmation_capacity_and_receipts(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url, confirmation_capacity=2))
    for i in range(3):
        rt.record("t", "order", "o%d" % i, "{}", signature="s", command_id="c")
    seq.queue(200, {"eventsRejected": 9})
    with pytest.raises(RuntimeError):
        rt.push()
    ids = _sent_ids(seq)
    seq.queue(200, {"eventsAccepted": 3, "headSequence": 9, "receipts": [
        {"eventId": i, "sequenceNumber": n, "receiptHash": "h%d" % n} for i, n in zip(ids, (7, 9, 8))]})
    res = rt.push()
    assert res.acknowledged_head == 9
    confs = rt.confirmations()
    assert [(c.event_id, c.remote_sequence, c.local_sequence, c.receipt, c.command_id) for c in confs] == [
        (ids[1], 9, 2, "h9", "c"), (ids[2], 8, 3, "h8", "c")]
    assert confs[0].confirmed_at.endswith("+00:00")
    assert rt.confirmation_for_event(ids[2].upper()).remote_sequence == 8
    assert rt.last_acknowledged_remote_sequence == 9 and rt.remote_head == 9
    assert json.loads(rt.drain_confirmations_json())[0]["event_id"] == ids[1]
    assert rt.confirmation_count == 0
    assert rt.status().last_push.endswith("+00:00")


def test_dead_letter_requeue_and_retryable(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    rt.record("t", "order", "o1", "{}", signature="s")
    rt.record("t", "order", "o2", "{}", signature="s")
    seq.queue(200, {"eventsRejected": 9})
    with pytest.raises(RuntimeError):
        rt.push()
    a, b = _sent_ids(seq)
    seq.queue(200, {"eventsRejected": 2, "rejections": [{"eventId": a, "code": "X"},
                                                         {"eventId": b, "retryable": True}]})
    rt.push()
    assert rt.pending_count == 1 and rt.dead_letter_count == 1
    assert rt.requeue_dead_letter(event_id=a) == 3
    assert rt.pending_count == 2 and rt.dead_letter_count == 0 and rt.local_head == 3
    with pytest.raises(RuntimeError) as e:
        rt.requeue_dead_letter(a)
    assert str(e.value) == "Failed to requeue dead letter: not found: dead-letter event " + a
    with pytest.raises(ValueError) as e:
        rt.requeue_dead_letter("not-a-uuid")
    assert str(e.value).startswith("Invalid event_id UUID: ")
    seq.queue(200, {"eventsAccepted": 2})
    rt.push()
    assert _sent_ids(seq) == [b, a] and rt.pending_count == 0


def test_pull_paging_supersede_and_full_sync(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url + "/root", batch_size=2))
    rt.record("t", "order", "o1", "{}", signature="s")
    rt.record("t", "order", "o1", "{}", signature="s")
    seq.queue(200, {"events": [_env(1), _env(2, "o9")], "headSequence": 4, "hasMore": True, "nextSequence": 2})
    res = rt.pull()
    assert seq.requests[-1]["path"] == "/root/api/v1/events?tenant_id=tenant-1&store_id=store-1&from=1&limit=2"
    assert (len(res.events), res.remote_head, res.has_more) == (2, 4, True)
    assert rt.next_pull_cursor == 2 and rt.remote_cursor == 2 and rt.lag == 2 and rt.pending_count == 1
    seq.queue(200, {"eventsAccepted": 1})
    seq.queue(200, {"events": [_env(3)], "headSequence": 4, "hasMore": True, "nextSequence": 3})
    seq.queue(200, {"events": [_env(4)], "head_sequence": 4, "has_more": False})
    out = json.loads(rt.full_sync_json())
    assert list(out) == ["pull", "push"]
    assert [e["sequence"] for e in out["pull"]["events"]] == [3, 4]
    assert "from=3&" in seq.requests[-2]["path"] and "from=4&" in seq.requests[-1]["path"]
    assert rt.next_pull_cursor is None and rt.caught_up and rt.buffered_count == 4
    assert [e.sequence for e in rt.drain_buffer()] == [1, 2, 3, 4]


def test_pull_refuses_wrong_hash_and_stalled_paging(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    bad = _env(1)
    bad["envelope"]["payload_plain_hash"] = "00" * 32
    seq.queue(200, {"events": [bad], "headSequence": 1})
    with pytest.raises(RuntimeError):
        rt.pull()
    assert rt.buffered_count == 0 and rt.remote_cursor == 0
    seq.queue(200, {"events": [], "headSequence": 1, "hasMore": True})
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == ("Failed to pull sync events: transport error: "
                            "pull pagination stalled: has_more=true but no advancing cursor available")


def test_push_releases_interpreter(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    rt.record("t", "order", "o1", "{}", signature="s")
    # The push is answered only once another thread has ticked 50 times
    # while it was on the network: a push that kept the interpreter lock
    # would leave that thread (and the answer) waiting until it gave up.
    seq.gate = threading.Event()
    seq.queue(200, {"eventsAccepted": 1})
    ticked = {"while_pushing": 0}

    def spin():
        while not seq.requests and not seq.gate.is_set():
            time.sleep(0.01)
        while ticked["while_pushing"] < 50 and not seq.gate.is_set():
            time.sleep(0.01)
            ticked["while_pushing"] += 1
        seq.gate.set()

    th = threading.Thread(target=spin)
    th.start()
    try:
        result = rt.push()
    finally:
        seq.gate.set()
        th.join()
    assert ticked["while_pushing"] == 50
    assert result.accepted == 1
    assert rt.pending_count == 0


def test_smaller_capacity_reopen_keeps_events(tmp_path):
    rt = SR(runtime_json(tmp_path, outbox_capacity=5))
    for i in range(4):
        rt.record("t", "e", str(i), "{}")
    del rt
    rt = SR(runtime_json(tmp_path, outbox_capacity=2))
    assert rt.pending_count == 4
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "e", "x", "{}")
    assert str(e.value) == "Failed to record sync event: outbox full: capacity 2, current 4"


def test_local_call_beside_a_running_push_sees_its_batch_still_pending(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    rt.record("t", "order", "o1", "{}", signature="s")
    # The push's request is held until the local call is done.
    seq.gate = threading.Event()
    seq.queue(200, {"eventsAccepted": 1})
    seen = {}

    def push():
        rt.push()

    th = threading.Thread(target=push)
    th.start()
    deadline = time.monotonic() + 60
    while not seq.requests and time.monotonic() < deadline:
        time.sleep(0.01)
    seen["pending"] = rt.status().pending
    seen["pushing"] = th.is_alive() and bool(seq.requests)
    seq.gate.set()
    th.join()
    assert seen == {"pending": 1, "pushing": True}
    assert rt.pending_count == 0


def test_snapshot_receipts_grouped_by_command(tmp_path, seq):
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    rt.record("t", "o", "1", "{}", signature="s", command_id="cmdB")
    rt.record("t", "o", "2", "{}", signature="s", command_id="cmdB")
    rt.record("t", "o", "3", "{}", signature="s", command_id="cmdA")
    rt.record("t", "o", "4", "{}", signature="s")
    rt.record("t", "o", "5", "{}", signature="s", command_id="cmdC")
    seq.queue(200, {"eventsRejected": 9})
    with pytest.raises(RuntimeError):
        rt.push()
    ids = _sent_ids(seq)
    seq.queue(200, {"eventsAccepted": 2, "eventsRejected": 1, "headSequence": 8, "receipts": [
        {"eventId": ids[0], "sequenceNumber": 7, "receiptHash": "r7"},
        {"eventId": ids[1], "sequenceNumber": 8, "batchId": "b"}],
        "rejections": [{"eventId": ids[4], "code": "E", "reason": "why", "retryable": False}]})
    rt.push()
    snap = json.loads(rt.snapshot_json())
    conv = {c["command_id"]: c for c in snap["command_convergences"]}
    assert list(conv) == ["cmdA", "cmdB", "cmdC"]
    assert conv["cmdA"]["status"] == "local_pending" and "commitment" not in conv["cmdA"]
    assert conv["cmdB"]["status"] == "confirmed_remote" and conv["cmdB"]["remote_receipts"] == ["r7", "b"]
    assert conv["cmdC"]["status"] == "rejected_remote" and conv["cmdC"]["rejection_codes"] == ["E"]
    assert [r.get("command_id") for r in snap["kernel_receipts"]] == ["cmdB", "cmdB", "cmdA", None, "cmdC"]
    rej = snap["kernel_receipts"][-1]
    assert (rej["status"], rej["rejection_reason"], rej["retryable"]) == ("rejected_remote", "why", False)
