import json

import pytest

import kestrune_embedded as k
from sync_checks_support import runtime_json

SR = k.SyncRuntime


def test_record_numbering_and_status_repr(tmp_path):
    rt = SR(runtime_json(tmp_path, outbox_capacity=2))
    assert rt.record("t", "e", "a'b", "[1, 2]") == 1
    assert rt.record("t", "e", "x", "null", agent_key_id=None) == 2
    with pytest.raises(RuntimeError) as e:
        rt.record("t", "e", "y", "{}")
    assert str(e.value) == "Failed to record sync event: outbox full: capacity 2, current 2"
    st = rt.status()
    assert repr(st) == "SyncStatus(local_head=2, remote_head=0, pending=2, lag=0)"
    assert st.pending == 2 and st.dead_letters == 0 and st.last_push is None
    snap = rt.snapshot()
    assert snap.status.pending == 2


def test_record_argument_errors(tmp_path):
    rt = SR(runtime_json(tmp_path))
    with pytest.raises(ValueError) as e:
        rt.record("t", "e", "1", "{")
    assert str(e.value).startswith("Invalid payload JSON: ")
    with pytest.raises(ValueError):
        rt.record("t", "e", "1", "{} x")
    with pytest.raises(OverflowError):
        rt.record("t", "e", "1", "{}", base_version=-1)
    with pytest.raises(OverflowError):
        rt.record("t", "e", "1", "{}", agent_key_id=2 ** 32)
    with pytest.raises(TypeError):
        rt.record("t", "e", "1")
    assert rt.record("t", "e", "1", "{}") == 1


def _event_doc(**over):
    doc = {"id": "6f1c2a3e-0000-4000-8000-000000000001", "sequence": 999, "sequence_authority": "local_outbox",
           "event_type": "t", "entity_type": "e", "entity_id": "1", "payload": {"b": 1, "a": 2},
           "hash": "deadbeef", "timestamp": "2025-01-02T03:04:05.500Z"}
    doc.update(over)
    return json.dumps(doc)


def test_record_event_json(tmp_path):
    rt = SR(runtime_json(tmp_path))
    assert rt.record_event_json(_event_doc()) == 1
    with pytest.raises(RuntimeError) as e:
        rt.record_event_json(_event_doc(id="6f1c2a3e-0000-4000-8000-000000000002",
                                        sequence_authority="canonical_remote"))
    assert str(e.value) == ("Failed to record sync event: invalid event: "
                            "canonical remote events cannot be appended to the local outbox")
    with pytest.raises(ValueError) as e:
        rt.record_event_json("{")
    assert str(e.value).startswith("Invalid sync event JSON: ")
    snap = rt.snapshot_json()
    ev = json.loads(snap)
    assert list(ev) == ["status", "verified_commitment_manifests", "command_attestations", "command_convergences",
                        "kernel_receipts", "confirmations", "dead_letters", "buffered_events"]


def test_discard_unknown_dead_letter(tmp_path):
    rt = SR(runtime_json(tmp_path))
    eid = "6f1c2a3e-0000-4000-8000-0000000000aa"
    assert rt.dead_letter_for_event(eid) is None
    assert rt.dead_letter_for_event_json(event_id=eid) == "null"
    assert rt.confirmation_for_event_json(eid) == "null"
    with pytest.raises(RuntimeError) as e:
        rt.discard_dead_letter(eid)
    assert str(e.value) == "Failed to discard dead letter: not found: dead-letter event " + eid
    assert rt.drain_buffer() == [] and rt.drain_buffer_json() == "[]"
    assert rt.confirmations_json() == "[]" and rt.dead_letters_json() == "[]"
