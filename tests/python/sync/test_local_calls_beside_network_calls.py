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

from sync_support import HOLD_LIMIT_S, engine_config, envelope, runtime_config

# Where a network call is held by the sequencer until the test lets it go,
# the runtime must not give up first: the hold, not a clock, says how long
# the call is on the network, and a local call that returns while it is
# held did not wait for it, however slow the machine.
HELD_TIMEOUT_MS = 120000
IN_MEMORY = {"outbox_path": None}


def runtime(sequencer, tmp_path, timeout_ms=HELD_TIMEOUT_MS, **engine):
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
    rt = runtime(sequencer, tmp_path, timeout_ms=HELD_TIMEOUT_MS, **IN_MEMORY)
    rt.record("t", "order", "A", "{}", signature="s")
    held = sequencer.hold()
    call = Background(getattr(rt, method))
    held.wait_for_request()
    assert rt.record("t", "order", "B", "{}", signature="s") == 2
    status = rt.status()
    rt.snapshot_json()
    assert rt.dead_letters() == [] and rt.drain_buffer() == []
    rt.confirmations()
    # Every local call returned while the sequencer still held the request.
    waiting = call.is_alive()
    held.drop()
    call.join(timeout=HELD_TIMEOUT_MS / 1000 + 10)
    assert waiting
    assert (status.local_head, status.pending) == (2, 2)
    assert "sequencer request failed: error sending request" in str(call.error)
    assert rt.pending_count == 2


def test_an_event_recorded_beside_a_stalled_push_is_pushed_later_exactly_once(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, timeout_ms=HELD_TIMEOUT_MS, **IN_MEMORY)
    rt.record("t", "order", "A", "{}", signature="s")
    held = sequencer.hold()
    push = Background(rt.push)
    held.wait_for_request()
    rt.record("t", "order", "B", "{}", signature="s")
    # Recorded while the push was on the network, held there.
    assert push.is_alive()
    held.drop()
    push.join(timeout=HELD_TIMEOUT_MS / 1000 + 10)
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
    rt = runtime(sequencer, tmp_path, timeout_ms=HELD_TIMEOUT_MS)
    rt.record("t", "order", "A", '{"v":1}', signature="s")
    held = sequencer.hold()
    pull = Background(rt.pull)
    held.wait_for_request()
    rt.record("t", "order", "A", '{"v":2}', signature="s")
    assert pull.is_alive()
    held.give({"events": [envelope(1, "A")], "headSequence": 1})
    pull.join(timeout=HELD_TIMEOUT_MS / 1000 + 10)
    assert pull.error is None and len(pull.result.events) == 1
    pending = [r for r in json.loads(rt.snapshot_json())["kernel_receipts"] if r["status"] == "local_pending"]
    assert [r["local_sequence"] for r in pending] == [2]
    assert rt.pending_count == 1 and rt.buffered_count == 1


class Moody:
    """Answers each push as the script says: slowly, with a failure, by
    holding it (then failing it) until the host's local calls have run beside
    it, with part of the batch to be retried, or at once. Records what it
    settled, and every event sent again after the runtime was told it was
    settled."""

    SCRIPT = ["slow", "hold", "partial", "fail", "slow", "partial", "slow", "hold", "fast"]
    # Local calls that must return while a push is held: each kind is
    # counted when it began and ended inside one hold.
    CALLS_BESIDE_A_HOLD = 3

    def __init__(self, writers_active):
        self.writers_active = writers_active
        self.acks = Acknowledger()
        self.settled = []
        self.resent = []
        self.pushes = 0
        self.holds = 0
        self.held_out = []  # the holds no local call returned beside
        self.lock = threading.Lock()
        self.beside = threading.Condition()
        self.hold_number = 0  # the hold in progress, 0 when none
        self.returned = {"record": 0, "host": 0}

    def local_call(self, kind, call):
        """Runs call() and counts it when it began and ended inside one hold."""
        with self.beside:
            began_in = self.hold_number
        value = call()
        with self.beside:
            if began_in and self.hold_number == began_in:
                self.returned[kind] += 1
                self.beside.notify_all()
        return value

    def _held_until_local_calls_returned(self):
        def enough():
            records_done = self.returned["record"] >= self.CALLS_BESIDE_A_HOLD or not self.writers_active()
            return records_done and self.returned["host"] >= self.CALLS_BESIDE_A_HOLD
        with self.beside:
            self.holds += 1
            self.hold_number = self.holds
            self.returned = {"record": 0, "host": 0}
            if not self.beside.wait_for(enough, timeout=HOLD_LIMIT_S):
                self.held_out.append(dict(self.returned))
            self.hold_number = 0

    def __call__(self, request):
        with self.lock:
            kind = self.SCRIPT[self.pushes] if self.pushes < len(self.SCRIPT) else "fast"
            self.pushes += 1
        if kind == "hold":
            self._held_until_local_calls_returned()
        with self.lock:
            sent = sent_entities(request)
            self.resent += [e for e in sent if e in self.settled]
            if kind == "fail":
                return 500, "down", 0.0
            if kind == "hold":
                return 503, "late", 0.0
            count = len(sent) // 2 if kind == "partial" else len(sent)
            body = self.acks.receipts(request, count)
            events = json.loads(request["body"])["events"]
            body["rejections"] = [{"eventId": e["event_id"], "code": "BUSY", "retryable": True}
                                  for e in events[count:]]
            body["eventsRejected"] = len(events) - count
            self.settled += sent[:count]
            return 200, body, 0.3 if kind == "slow" else 0.0


def test_threads_record_while_pushes_answer_slowly_fail_and_are_held(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, timeout_ms=HELD_TIMEOUT_MS, batch_size=6)
    writers, per_writer = 3, 12
    writing = []
    moody = Moody(writers_active=lambda: any(t.is_alive() for t in writing))
    sequencer.respond_with(moody)
    sequence_of = {}
    drained = []
    failures = []
    recording = threading.Event()
    recording.set()

    def writer(w):
        rng = random.Random(w)
        for i in range(per_writer):
            entity = f"w{w}-{i}"
            sequence_of[entity] = moody.local_call(
                "record", lambda: rt.record("t", "order", entity, json.dumps({"i": i}), signature="s"))
            time.sleep(rng.uniform(0.03, 0.12))

    def host_calls():
        rt.status()
        rt.dead_letters()
        return rt.drain_confirmations()

    def host():
        # The host's other local calls, draining confirmations as they come.
        while recording.is_set() or rt.pending_count:
            drained.extend(moody.local_call("host", host_calls))
            time.sleep(0.02)

    def pusher():
        deadline = time.monotonic() + 4 * HOLD_LIMIT_S
        while (recording.is_set() or rt.pending_count) and time.monotonic() < deadline:
            try:
                rt.push()
            except RuntimeError as e:
                failures.append(str(e))
            time.sleep(0.01)

    writing.extend(threading.Thread(target=writer, args=(w,)) for w in range(writers))
    helpers = [threading.Thread(target=host), threading.Thread(target=pusher)]
    for t in writing + helpers:
        t.start()
    for t in writing:
        t.join(timeout=4 * HOLD_LIMIT_S)
    recording.clear()
    for t in helpers:
        t.join(timeout=4 * HOLD_LIMIT_S)
    drained.extend(rt.drain_confirmations())

    total = writers * per_writer
    assert sorted(sequence_of.values()) == list(range(1, total + 1))
    # Records (while any were still to come) and the host's calls returned
    # while each push was held on the network: none waited for it.
    assert moody.holds == 2 and moody.held_out == []
    assert len(failures) >= 3  # the script's failure and both holds were met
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
