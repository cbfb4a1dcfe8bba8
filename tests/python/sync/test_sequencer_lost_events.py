"""A sequencer that comes back with fewer events than it had acknowledged
(restored from an older backup under the same key, or restarted with
nothing kept) is never taken for one the tills are caught up with: the
push, pull, full sync and head refresh that see its head below what the
runtime already had from it raise, naming both numbers; the status keeps
the two numbers for good, across a restart; recording goes on. A head that
is not below (an event sent again after a lost answer and acknowledged at
its first number, below the cursor) is no such sign, nor is the head of a
push answer that takes none of its batch. Once the loss is seen no command
is reported settled.

The sequencer is the example's (examples/sync_tills/sequencer.py), run in
this process so that the test can put it back to a shorter ledger."""
import json
import os
import sys
import threading
import uuid
from contextlib import contextmanager
from pathlib import Path

import pytest

import kestrune_embedded as ke
from sync_support import runtime_config

EXAMPLE = Path(__file__).resolve().parents[3] / "examples" / "sync_tills"
sys.path.insert(0, str(EXAMPLE))
import sequencer as example_sequencer  # noqa: E402

LOST = "sequencer lost events it had acknowledged: it reports head {head}, below sequence {held} " \
       "that this runtime already had from it"


@contextmanager
def serving(agent_secret=None):
    key = example_sequencer.Ed25519Key(os.urandom(32))
    seq = example_sequencer.Sequencer(key, token=None, agent_secret=agent_secret, answer_delay=0.0)
    server = example_sequencer.Server(0, seq)
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    seq.url = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        yield seq
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=5)


@pytest.fixture
def shop_sequencer():
    with serving() as seq:
        yield seq


def restore(seq, keep):
    """The sequencer put back to a backup holding its first `keep` events:
    the same key, the same numbers for those, nothing after them."""
    with seq.lock:
        for ledger in seq.ledgers.values():
            ledger.events = ledger.events[:keep]
            ledger.by_id = {e.event_id: n for n, e in enumerate(ledger.events, 1)}
            ledger.roots = ledger.roots[:keep + 1]
            ledger.commitment = None


def till(seq, folder, name):
    engine = {"agent_id": name, "tenant_id": "demo", "store_id": "main", "buffer_capacity": 100,
              "batch_size": 10, "outbox_capacity": 100, "outbox_path": str(folder / name / "outbox.json"),
              "commitment_trust": {"signer_trust": "pinned_keys",
                                   "trusted_signer_public_keys": [seq.key.public_key.hex()]}}
    return runtime_config(seq.url, folder, engine=engine)


def sell(rt, name, n, signature="s"):
    return rt.record("sale.recorded", "sale", f"{name}/{n}", json.dumps({"sale": n, "till": name}),
                     signature=signature)


def rollback(rt):
    status = rt.status()
    return status.remote_rollback_from, status.remote_rollback_to


# Back from a backup of its first 5 events, or restarted with none (the
# example keeps nothing on disk): till-a's new sale is stored at a number it
# had given another event.
@pytest.mark.parametrize("kept, head", [(5, 6), (0, 1)])
def test_a_sequencer_restored_with_fewer_events_is_never_caught_up_with(shop_sequencer, tmp_path, kept, head):
    seq = shop_sequencer
    configs = {name: till(seq, tmp_path, name) for name in ("till-a", "till-b")}
    a, b = (ke.SyncRuntime(configs[name]) for name in ("till-a", "till-b"))
    for rt, name in ((a, "till-a"), (b, "till-b")):
        for n in range(1, 5):
            sell(rt, name, n)
        rt.push()
    for rt in (a, b):
        rt.full_sync()
        rt.drain_buffer()
        assert (rt.remote_head, rt.remote_cursor, rt.caught_up) == (8, 8, True)
        assert rt.status().remote_rollback_from is None and rt.status().remote_rollback_to is None

    restore(seq, kept)
    sell(a, "till-a", 5)
    with pytest.raises(RuntimeError) as lost:
        a.push()
    assert str(lost.value) == "Failed to push sync events: " + LOST.format(head=head, held=8)
    # Nothing of that answer settled: the sale is still pending.
    receipts = json.loads(a.snapshot_json())["kernel_receipts"]
    assert a.pending_count == 1 and [r["status"] for r in receipts].count("local_pending") == 1

    with pytest.raises(RuntimeError) as lost:
        b.pull()
    assert str(lost.value) == "Failed to pull sync events: " + LOST.format(head=head, held=8)
    # The head is taken, lower as it is; nothing of the page is.
    assert (b.remote_head, b.remote_cursor, b.lag, b.buffered_count) == (head, 8, 0, 0)
    with pytest.raises(RuntimeError) as lost:
        b.full_sync()
    assert str(lost.value) == "Failed to perform full sync: " + LOST.format(head=head, held=8)
    with pytest.raises(RuntimeError) as lost:
        b.refresh_remote_head()
    assert str(lost.value) == "Failed to refresh remote head: " + LOST.format(head=head, held=8)

    for rt in (a, b):
        assert rt.caught_up is False
        status = rt.status()
        assert (status.remote_rollback_from, status.remote_rollback_to, status.caught_up) == (8, head, False)
        doc = json.loads(rt.status_json())
        assert (doc["remote_rollback_from"], doc["remote_rollback_to"], doc["caught_up"]) == (8, head, False)
        snap = json.loads(rt.snapshot_json())["status"]
        assert (snap["remote_rollback_from"], snap["remote_rollback_to"]) == (8, head)
        assert rt.snapshot().status.remote_rollback_to == head
    # Recording goes on.
    assert sell(b, "till-b", 5) == 5 and b.pending_count == 1

    # A restart keeps it: the state file holds it.
    del a, b, rt
    for name in ("till-a", "till-b"):
        rt = ke.SyncRuntime(configs[name])
        status = rt.status()
        assert (status.remote_rollback_from, status.remote_rollback_to, rt.caught_up) == (8, head, False)
        state = json.loads((tmp_path / name / "outbox.state.json").read_text())
        assert state["remote_rollback"] == {"from": 8, "to": head}


def test_restoring_every_acknowledged_event_loses_no_sale(shop_sequencer, tmp_path):
    """The push that saw the loss settled nothing, so the sale it carried is
    still pending; once the sequencer has all its events back the sale goes
    again and is stored. The runtime still remembers what it saw."""
    seq = shop_sequencer
    rt = ke.SyncRuntime(till(seq, tmp_path, "till-a"))
    for n in range(1, 4):
        sell(rt, "till-a", n)
    rt.full_sync()
    with seq.lock:
        ledger = seq.ledger("demo", "main")
        backup = list(ledger.events), dict(ledger.by_id), list(ledger.roots)
    restore(seq, 1)
    sell(rt, "till-a", 4)
    with pytest.raises(RuntimeError, match="sequencer lost events it had acknowledged: it reports head 2, "):
        rt.push()
    with seq.lock:
        ledger = seq.ledger("demo", "main")
        (ledger.events, ledger.by_id, ledger.roots), ledger.commitment = backup, None
    result = rt.push()
    assert [a.remote_sequence for a in result.acknowledgements] == [4] and rt.pending_count == 0
    rt.full_sync()
    assert (rt.remote_head, rt.remote_cursor) == (4, 4)
    assert (rt.status().remote_rollback_from, rt.status().remote_rollback_to, rt.caught_up) == (3, 2, False)


def test_an_event_sent_again_and_acknowledged_at_its_first_number_is_no_sign(sequencer, tmp_path):
    rt = ke.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    rt.record("t", "order", "X", '{"edit": 1}', signature="s")
    sequencer.answer(status=503, body="gone")  # stored at 5, the answer lost
    with pytest.raises(RuntimeError, match="transport error"):
        rt.push()
    edit = json.loads(sequencer.last()["body"])["events"][0]["event_id"]
    # Pulled back as this till's own echo (it supersedes the second edit,
    # recorded after the first was pushed), beside another till's event.
    rt.record("t", "order", "X", '{"edit": 2}', signature="s")
    echo = {"event_id": edit, "event_type": "t", "entity_type": "order", "entity_id": "X",
            "payload": {"edit": 1}, "sequence_number": 5, "created_at": "2025-01-02T03:04:05Z"}
    other = dict(echo, event_id=str(uuid.uuid4()), entity_id="Y", sequence_number=6)
    sequencer.answer({"events": [{"envelope": echo}, {"envelope": other}], "headSequence": 6, "hasMore": False})
    rt.pull()
    assert (rt.remote_cursor, rt.pending_count) == (6, 1)
    # Sent again, acknowledged under its first number, below the cursor.
    sequencer.answer({"eventsAccepted": 1, "headSequence": 6,
                      "receipts": [{"eventId": edit, "sequenceNumber": 5, "receiptHash": "r5"}]})
    assert [a.remote_sequence for a in rt.push().acknowledgements] == [5]

    rt.record("t", "order", "Z", "{}", signature="s")
    sale, = (r["event_id"] for r in json.loads(rt.snapshot_json())["kernel_receipts"]
             if r["status"] == "local_pending")
    sequencer.answer({"eventsAccepted": 1, "headSequence": 7, "receipts": [{"eventId": sale, "sequenceNumber": 7}]})
    rt.push()
    assert rt.last_acknowledged_remote_sequence == 7
    # Its confirmation drained, the first edit is offered again under its id
    # (as a restarted till offers its newest sale) and acknowledged under its
    # first number, below the highest acknowledged, in an answer that gives
    # only the end of that run: that end is no head of the sequencer's.
    rt.drain_confirmations()
    again = {"id": edit, "sequence": 0, "event_type": "t", "entity_type": "order", "entity_id": "X",
             "payload": {"edit": 1}, "hash": "00", "signature": "s", "timestamp": "2025-01-02T03:04:05Z"}
    rt.record_event_json(json.dumps(again))
    sequencer.answer({"eventsAccepted": 1, "sequenceStart": 5, "sequenceEnd": 5})
    assert [a.remote_sequence for a in rt.push().acknowledgements] == [5]

    sequencer.answer({"events": [{"envelope": dict(echo, event_id=sale, entity_id="Z", payload={},
                                                   sequence_number=7)}], "headSequence": 7, "hasMore": False})
    rt.pull()
    status = rt.status()
    assert (status.remote_rollback_from, status.remote_rollback_to) == (None, None)
    assert "remote_rollback_from" not in json.loads(rt.status_json())
    assert (rt.remote_head, rt.remote_cursor, rt.pending_count, rt.caught_up) == (7, 7, 0, True)


def rejected(event, retryable):
    return {"eventId": event["event_id"], "code": "refused", "reason": "not taken", "retryable": retryable}


def acknowledged_from(first):
    return lambda events: {"eventsAccepted": len(events), "headSequence": first + len(events) - 1,
                           "receipts": [{"eventId": e["event_id"], "sequenceNumber": first + i}
                                        for i, e in enumerate(events)]}


# Answers to a batch of two, sent once the sequencer had acknowledged 1 to 3.
# An answer that takes none of the batch may give any head (a sequencer may
# count its head from the events it took): its refusals settle as ever. One
# that takes some of it gives its own head, and 2 is a head that lost 3.
PUSH_ANSWERS = [
    ("refused whole for good", lambda ev: {"eventsRejected": 2, "headSequence": 0,
                                           "rejections": [rejected(e, False) for e in ev]}, False, 0, 2),
    ("refused whole for now", lambda ev: {"eventsRejected": 2, "headSequence": 0,
                                          "rejections": [rejected(e, True) for e in ev]}, False, 2, 0),
    ("one taken, one refused", lambda ev: {**acknowledged_from(2)(ev[:1]), "eventsRejected": 1,
                                           "rejections": [rejected(ev[1], False)]}, True, 2, 0),
    ("only counted", lambda ev: {"eventsAccepted": 2, "headSequence": 2}, True, 2, 0),
]


def test_only_a_push_answer_that_takes_some_of_the_batch_has_its_head_compared(sequencer, tmp_path):
    for case, answer, lost, pending, dead in PUSH_ANSWERS:
        rt = ke.SyncRuntime(runtime_config(sequencer.url, tmp_path / case))
        sequencer.respond_with(lambda request, answer=acknowledged_from(1): (
            200, answer(json.loads(request["body"])["events"]), 0.0))
        for n in range(1, 4):
            sell(rt, "till-a", n)
        rt.push()
        assert rt.last_acknowledged_remote_sequence == 3
        sell(rt, "till-a", 4)
        sell(rt, "till-a", 5)
        sequencer.respond_with(lambda request, answer=answer: (
            200, answer(json.loads(request["body"])["events"]), 0.0))
        if lost:
            with pytest.raises(RuntimeError) as fault:
                rt.push()
            assert str(fault.value) == "Failed to push sync events: " + LOST.format(head=2, held=3), case
            assert rollback(rt) == (3, 2) and rt.caught_up is False, case
        else:
            result = rt.push()
            assert (len(result.rejections), result.remote_head) == (2, 0), case
            assert rollback(rt) == (None, None), case
            assert "remote_rollback" not in json.loads((tmp_path / case / "sync" / "outbox.state.json").read_text())
        assert (rt.pending_count, rt.dead_letter_count, rt.remote_head) == (pending, dead, 3), case


def test_an_event_the_example_sequencer_refuses_becomes_a_dead_letter(tmp_path):
    """A wrong agent secret: the sequencer refuses the whole batch and
    answers with the head it has."""
    with serving(agent_secret="s3") as seq:
        rt = ke.SyncRuntime(till(seq, tmp_path, "till-a"))

        def sell_signed(secret, n):
            payload = {"sale": n, "till": "till-a"}
            digest = ke.payload_plain_hash(json.dumps(payload)).hex()
            event = {"event_id": str(uuid.uuid4()), "entity_type": "sale", "entity_id": f"till-a/{n}",
                     "event_type": "sale.recorded", "tenant_id": "demo", "store_id": "main",
                     "source_agent_id": "till-a", "payload_plain_hash": digest}
            rt.record_event_json(json.dumps({
                "id": event["event_id"], "sequence": 0, "event_type": event["event_type"],
                "entity_type": event["entity_type"], "entity_id": event["entity_id"], "payload": payload,
                "hash": event["payload_plain_hash"], "signature": example_sequencer.agent_signature(secret, event),
                "source_agent_id": "till-a", "timestamp": "2026-03-02T08:00:00Z"}))

        sell_signed("s3", 1)
        rt.full_sync()
        assert (rt.remote_cursor, rt.last_acknowledged_remote_sequence) == (1, 1)
        sell_signed("wrong", 2)
        result = rt.push()
        assert [r.code for r in result.rejections] == ["bad_signature"]
        assert result.remote_head == 1
        assert (rt.dead_letter_count, rt.pending_count, rt.remote_head) == (1, 0, 1)
        assert rollback(rt) == (None, None) and rt.caught_up is True


def convergences(rt):
    return {c["command_id"]: (c["status"], "commitment" in c)
            for c in json.loads(rt.snapshot_json())["command_convergences"]}


def test_no_command_is_reported_settled_once_the_sequencer_lost_events(shop_sequencer, tmp_path):
    seq = shop_sequencer
    config = till(seq, tmp_path, "till-a")
    rt = ke.SyncRuntime(config)
    for n in range(1, 3):
        rt.record("sale.recorded", "sale", f"till-a/{n}", "{}", command_id=f"cmd-{n}", signature="s")
    rt.full_sync()
    rt.refresh_remote_head()
    assert convergences(rt) == {"cmd-1": ("settled", True), "cmd-2": ("settled", True)}

    restore(seq, 0)
    with pytest.raises(RuntimeError, match="^Failed to refresh remote head: " + LOST.format(head=0, held=2)):
        rt.refresh_remote_head()
    # The refresh records nothing but the rollback: the head, root and
    # commitment it knew stay, and cover nothing any more.
    assert (rt.remote_head, rt.remote_state_root is not None) == (2, True)
    lost = {"cmd-1": ("confirmed_remote", False), "cmd-2": ("confirmed_remote", False)}
    assert convergences(rt) == lost
    with pytest.raises(RuntimeError, match="^Failed to pull sync events: "):
        rt.pull()
    assert convergences(rt) == lost

    # Back above what the runtime had, with a commitment signed anew: the
    # events it lost are still not there.
    other = ke.SyncRuntime(till(seq, tmp_path, "till-b"))
    for n in range(1, 4):
        sell(other, "till-b", n)
    other.push()
    rt.full_sync()
    rt.refresh_remote_head()
    assert (rt.remote_head, rt.remote_cursor) == (3, 3)
    assert convergences(rt) == lost
    del rt
    assert convergences(ke.SyncRuntime(config)) == lost
