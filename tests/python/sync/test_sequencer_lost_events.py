"""A sequencer that comes back with fewer events than it had acknowledged
(restored from an older backup under the same key, or restarted with
nothing kept) is never taken for one the tills are caught up with: the
push, pull, full sync and head refresh that see its head below what the
runtime already had from it raise, naming both numbers; the status keeps
the two numbers for good, across a restart; recording goes on. A head that
is not below (an event sent again after a lost answer and acknowledged at
its first number, below the cursor) is no such sign.

The sequencer is the example's (examples/sync_tills/sequencer.py), run in
this process so that the test can put it back to a shorter ledger."""
import json
import os
import sys
import threading
import uuid
from pathlib import Path

import pytest

import kestrune_embedded as ke
from sync_support import runtime_config

EXAMPLE = Path(__file__).resolve().parents[3] / "examples" / "sync_tills"
sys.path.insert(0, str(EXAMPLE))
import sequencer as example_sequencer  # noqa: E402

LOST = "sequencer lost events it had acknowledged: it reports head {head}, below sequence {held} " \
       "that this runtime already had from it"


@pytest.fixture
def shop_sequencer():
    key = example_sequencer.Ed25519Key(os.urandom(32))
    seq = example_sequencer.Sequencer(key, token=None, agent_secret=None, answer_delay=0.0)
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


def restore(seq, keep):
    """The sequencer put back to a backup holding its first `keep` events:
    the same key, the same numbers for those, nothing after them."""
    with seq.lock:
        for ledger in seq.ledgers.values():
            ledger.events = ledger.events[:keep]
            ledger.by_id = {e["event_id"]: e for e in ledger.events}
            ledger.roots = ledger.roots[:keep + 1]
            ledger.commitment = None


def till(seq, folder, name):
    engine = {"agent_id": name, "tenant_id": "demo", "store_id": "main", "buffer_capacity": 100,
              "batch_size": 10, "outbox_capacity": 100, "outbox_path": str(folder / name / "outbox.json"),
              "commitment_trust": {"signer_trust": "pinned_keys",
                                   "trusted_signer_public_keys": [seq.key.public_key.hex()]}}
    return runtime_config(seq.url, folder, engine=engine)


def sell(rt, name, n):
    return rt.record("sale.recorded", "sale", f"{name}/{n}", json.dumps({"sale": n, "till": name}), signature="s")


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
        backup = [dict(e) for e in seq.ledger("demo", "main").events]
    restore(seq, 1)
    sell(rt, "till-a", 4)
    with pytest.raises(RuntimeError, match="sequencer lost events it had acknowledged: it reports head 2, "):
        rt.push()
    with seq.lock:
        ledger = seq.ledger("demo", "main")
        ledger.events, ledger.by_id, ledger.roots, ledger.commitment = [], {}, [bytes(32)], None
        for e in backup:
            ledger.append(e)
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
