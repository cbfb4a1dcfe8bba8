"""Local calls of a SyncRuntime beside its network calls: a record, a status
or a dead-letter call returns at once while a push, pull or full sync waits
on the sequencer, and what is recorded meanwhile is pushed later, once and
in order, whether the sequencer answers slowly, fails or stalls."""

import json
import random
import threading
import time

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config

TIMEOUT_MS = 2000  # how long the runtime waits for an answer
SILENT_S = TIMEOUT_MS / 1000 + 2  # a sequencer that holds the request longer
# A local call takes milliseconds; one that waited for the sequencer would
# take the whole time-out. Where only the wait is measured, the outbox is
# kept in memory, so that a slow disk flush on a busy machine does not count.
LOCAL_BOUND_S = 1.0
IN_MEMORY = {"outbox_path": None}


def runtime(sequencer, tmp_path, timeout_ms=TIMEOUT_MS, **engine):
    return k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path, **engine),
                                        request_timeout_ms=timeout_ms))


class Background(threading.Thread):
    def __init__(self, call):
        super().__init__(daemon=True)
        self.call, self.result, self.error = call, None, None
        self.start()

    def run(self):
        try:
            self.result = self.call()
        except Exception as e:  # noqa: BLE001 - handed to the test
            self.error = e


def wait_for_requests(sequencer, n):
    deadline = time.monotonic() + 10
    while len(sequencer.requests) < n:
        assert time.monotonic() < deadline, "the sequencer was never asked"
        time.sleep(0.01)


def sent_entities(request):
    return [e["entity_id"] for e in json.loads(request["body"])["events"]]


class Acknowledger:
    """Acknowledges every event it is sent, numbering them in arrival order."""

    def __init__(self):
        self.next = 1

    def receipts(self, request, count=None):
        events = json.loads(request["body"])["events"]
        count = len(events) if count is None else count
        receipts = []
        for e in events[:count]:
            receipts.append({"eventId": e["event_id"], "sequenceNumber": self.next})
            self.next += 1
        return {"eventsAccepted": count, "headSequence": self.next - 1, "receipts": receipts}

    def __call__(self, request):
        return 200, self.receipts(request), 0.0


NETWORK_CALLS = ["push", "pull", "full_sync", "refresh_remote_head", "healthcheck"]


@pytest.mark.parametrize("method", NETWORK_CALLS)
def test_local_calls_return_at_once_while_a_network_call_waits_on_a_silent_sequencer(
        sequencer, tmp_path, method):
    rt = runtime(sequencer, tmp_path, **IN_MEMORY)
    rt.record("t", "order", "A", "{}", signature="s")
    sequencer.answer("{}", delay=SILENT_S)
    call = Background(getattr(rt, method))
    wait_for_requests(sequencer, 1)
    started = time.monotonic()
    assert rt.record("t", "order", "B", "{}", signature="s") == 2
    status = rt.status()
    rt.snapshot_json()
    assert rt.dead_letters() == [] and rt.drain_buffer() == []
    rt.confirmations()
    elapsed = time.monotonic() - started
    waiting = call.is_alive()
    call.join(timeout=TIMEOUT_MS / 1000 + 10)
    assert elapsed < LOCAL_BOUND_S and waiting, elapsed
    assert (status.local_head, status.pending) == (2, 2)
    assert "operation timed out" in str(call.error)
    assert rt.pending_count == 2


def test_an_event_recorded_beside_a_stalled_push_is_pushed_later_exactly_once(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, **IN_MEMORY)
    rt.record("t", "order", "A", "{}", signature="s")
    sequencer.answer("{}", delay=SILENT_S)
    push = Background(rt.push)
    wait_for_requests(sequencer, 1)
    started = time.monotonic()
    rt.record("t", "order", "B", "{}", signature="s")
    assert time.monotonic() - started < LOCAL_BOUND_S and push.is_alive()
    push.join(timeout=TIMEOUT_MS / 1000 + 10)
    assert str(push.error).startswith("Failed to push sync events: transport error: sequencer request failed: ")
    assert rt.pending_count == 2
    sequencer.respond_with(Acknowledger())
    assert rt.push().accepted == 2
    assert rt.push().accepted == 0
    # The failed push sent A alone; B went once, behind A.
    assert [sent_entities(r) for r in sequencer.requests] == [["A"], ["A", "B"]]
    assert [(c.entity_id, c.local_sequence, c.remote_sequence) for c in rt.confirmations()] == [
        ("A", 1, 1), ("B", 2, 2)]
    assert rt.pending_count == 0


def test_an_event_recorded_while_a_pull_is_on_the_network_is_not_superseded_by_its_page(sequencer, tmp_path):
    # The pulled event of entity A replaces the local A that was pending when
    # the page was asked for; an A recorded while the page was on the way
    # comes after it and stays.
    rt = runtime(sequencer, tmp_path)
    rt.record("t", "order", "A", '{"v":1}', signature="s")
    sequencer.answer({"events": [envelope(1, "A")], "headSequence": 1}, delay=1.5)
    pull = Background(rt.pull)
    wait_for_requests(sequencer, 1)
    rt.record("t", "order", "A", '{"v":2}', signature="s")
    assert pull.is_alive()
    pull.join(timeout=10)
    assert pull.error is None and len(pull.result.events) == 1
    pending = [r for r in json.loads(rt.snapshot_json())["kernel_receipts"] if r["status"] == "local_pending"]
    assert [r["local_sequence"] for r in pending] == [2]
    assert rt.pending_count == 1 and rt.buffered_count == 1


class Moody:
    """Answers each push as the script says: slowly, with a failure, by
    stalling beyond the runtime's time-out, with part of the batch to be
    retried, or at once. Records what it settled, and every event sent again
    after the runtime was told it was settled."""

    SCRIPT = ["slow", "stall", "partial", "fail", "slow", "partial", "slow", "stall", "fast"]

    def __init__(self, stall_s):
        self.stall_s = stall_s
        self.acks = Acknowledger()
        self.settled = []
        self.resent = []
        self.pushes = 0
        self.lock = threading.Lock()

    def __call__(self, request):
        with self.lock:
            kind = self.SCRIPT[self.pushes] if self.pushes < len(self.SCRIPT) else "fast"
            self.pushes += 1
            sent = sent_entities(request)
            self.resent += [e for e in sent if e in self.settled]
            if kind == "fail":
                return 500, "down", 0.0
            if kind == "stall":
                return 503, "late", self.stall_s
            count = len(sent) // 2 if kind == "partial" else len(sent)
            body = self.acks.receipts(request, count)
            events = json.loads(request["body"])["events"]
            body["rejections"] = [{"eventId": e["event_id"], "code": "BUSY", "retryable": True}
                                  for e in events[count:]]
            body["eventsRejected"] = len(events) - count
            self.settled += sent[:count]
            return 200, body, 0.3 if kind == "slow" else 0.0


def test_threads_record_while_pushes_answer_slowly_fail_and_stall(sequencer, tmp_path):
    timeout_ms = 2000
    rt = runtime(sequencer, tmp_path, timeout_ms=timeout_ms, batch_size=6)
    moody = Moody(stall_s=timeout_ms / 1000 + 1)
    sequencer.respond_with(moody)
    writers, per_writer = 3, 12
    sequence_of = {}
    latencies = []
    drained = []
    failures = []
    recording = threading.Event()
    recording.set()

    def writer(w):
        rng = random.Random(w)
        for i in range(per_writer):
            entity = f"w{w}-{i}"
            started = time.monotonic()
            sequence_of[entity] = rt.record("t", "order", entity, json.dumps({"i": i}), signature="s")
            latencies.append(time.monotonic() - started)
            time.sleep(rng.uniform(0.03, 0.12))

    def host():
        # The host's other local calls, draining confirmations as they come.
        while recording.is_set() or rt.pending_count:
            started = time.monotonic()
            rt.status()
            rt.dead_letters()
            drained.extend(rt.drain_confirmations())
            latencies.append(time.monotonic() - started)
            time.sleep(0.02)

    def pusher():
        deadline = time.monotonic() + 60
        while (recording.is_set() or rt.pending_count) and time.monotonic() < deadline:
            try:
                rt.push()
            except RuntimeError as e:
                failures.append(str(e))
            time.sleep(0.01)

    threads = [threading.Thread(target=writer, args=(w,)) for w in range(writers)]
    helpers = [threading.Thread(target=host), threading.Thread(target=pusher)]
    for t in threads + helpers:
        t.start()
    for t in threads:
        t.join(timeout=60)
    recording.clear()
    for t in helpers:
        t.join(timeout=90)
    drained.extend(rt.drain_confirmations())

    total = writers * per_writer
    assert sorted(sequence_of.values()) == list(range(1, total + 1))
    # The files are flushed on every record: a busy disk may delay one call,
    # while a call that waited for a stalled push would be one of several.
    slow = [t for t in latencies if t >= LOCAL_BOUND_S]
    assert len(slow) <= 1 and max(latencies) < timeout_ms / 1000, sorted(latencies)[-5:]
    assert len(failures) >= 3  # the script's failure and both stalls were met
    # Every event settled exactly once, none sent again once settled, and
    # settled in the order it was recorded.
    assert moody.resent == []
    assert sorted(moody.settled) == sorted(sequence_of)
    assert [sequence_of[e] for e in moody.settled] == list(range(1, total + 1))
    pushed = [sent_entities(r) for r in sequencer.requests]
    for batch in pushed:
        assert [sequence_of[e] for e in batch] == sorted(sequence_of[e] for e in batch)
    assert sorted((c.local_sequence, c.remote_sequence) for c in drained) == [
        (n, n) for n in range(1, total + 1)]
    assert rt.pending_count == 0 and rt.dead_letter_count == 0 and rt.local_head == total
