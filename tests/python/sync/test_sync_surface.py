import inspect

import pytest

import kestrune_embedded as k
from text_signatures import CONSTRUCTORS as CONSTRUCTOR_SIGNATURES, METHODS as SIGNATURES

SR = k.SyncRuntime

CLASS_DOC = ("SyncRuntime(config_json)\n--\n\n"
             "Sync runtime for pushing local events to a remote sequencer and pulling\n"
             "canonical remote events back into the local buffer.\n\n"
             "Construct from a serialized `SyncRuntimeConfig` JSON document, or use\n"
             "`from_file` / `from_env` for file and environment-backed config loading.")


def test_class_doc():
    assert SR.__doc__ == CLASS_DOC or SR.__doc__ == CLASS_DOC.split("--\n\n", 1)[1]
    assert SR.__text_signature__ == CONSTRUCTOR_SIGNATURES["SyncRuntime"]


@pytest.mark.parametrize("name, sig, doc", [
    ("from_file", SIGNATURES["SyncRuntime"]["from_file"], "Create a sync runtime from a JSON config file."),
    ("from_env", SIGNATURES["SyncRuntime"]["from_env"],
     "Create a sync runtime from environment variables.\n\nUses `KESTRUNE_SYNC_` by default, or a custom prefix when provided."),
    ("record", SIGNATURES["SyncRuntime"]["record"],
     "Record a new local event from basic Python-friendly inputs."),
    ("record_event_json", SIGNATURES["SyncRuntime"]["record_event_json"], "Record a full JSON-serialized `SyncEvent`."),
    ("healthcheck", SIGNATURES["SyncRuntime"]["healthcheck"], "Probe the remote sequencer health endpoint."),
    ("status_json", SIGNATURES["SyncRuntime"]["status_json"], "Serialize the current sync status as JSON."),
    ("snapshot_json", SIGNATURES["SyncRuntime"]["snapshot_json"], "Serialize the full runtime snapshot as JSON."),
    ("requeue_dead_letter", SIGNATURES["SyncRuntime"]["requeue_dead_letter"], "Requeue a dead-lettered event back into the local outbox."),
    ("discard_dead_letter_json", SIGNATURES["SyncRuntime"]["discard_dead_letter_json"],
     "Discard a dead-lettered event and serialize the removed record as JSON."),
    ("drain_buffer_json", SIGNATURES["SyncRuntime"]["drain_buffer_json"], "Drain buffered pulled events and serialize them as JSON."),
])
def test_method_signature_and_doc(name, sig, doc):
    m = getattr(SR, name)
    assert m.__text_signature__ == sig
    assert m.__doc__ == doc


METHODS = ["record", "record_event_json", "push", "push_json", "pull", "pull_json", "refresh_remote_head",
           "refresh_remote_head_json", "full_sync", "full_sync_json", "healthcheck", "status", "status_json",
           "snapshot", "snapshot_json", "confirmations", "confirmations_json", "confirmation_for_event",
           "confirmation_for_event_json", "drain_confirmations", "drain_confirmations_json", "dead_letters",
           "dead_letters_json", "dead_letter_for_event", "dead_letter_for_event_json", "discard_dead_letter",
           "discard_dead_letter_json", "drain_dead_letters", "drain_dead_letters_json", "requeue_dead_letter",
           "buffered_events", "buffered_events_json", "drain_buffer", "drain_buffer_json"]
ATTRS = {"initialized": "Whether the runtime is initialized.",
         "caught_up": "Whether the runtime has no pending events and has observed the known remote head.",
         "local_head": "Current local outbox head sequence.",
         "remote_head": "Current known remote head sequence.",
         "remote_cursor": "Current observed canonical remote cursor.",
         "next_pull_cursor": "Current next-pull continuation cursor, if present.",
         "remote_state_root": "Current known remote state root, if present.",
         "last_commitment_id": "Current known remote commitment id, if present.",
         "last_acknowledged_remote_sequence":
             "Latest canonical remote sequence acknowledged for a local push, if present.",
         "lag": "Canonical lag between the known remote head and the local pull cursor.",
         "pending_count": "Number of pending local events.",
         "confirmation_count": "Number of retained confirmations.",
         "dead_letter_count": "Number of retained dead letters.",
         "buffered_count": "Number of buffered pulled events."}


def test_members_and_attribute_docs():
    for name in METHODS:
        assert callable(getattr(SR, name)), name
    for name, doc in ATTRS.items():
        d = SR.__dict__[name]
        assert inspect.isdatadescriptor(d), name
        assert d.__doc__ == doc, name
    for name in ("status", "snapshot"):
        assert SR.__dict__[name].__doc__ in (None, "", name + "($self)\n--\n\n")


@pytest.mark.parametrize("cls, attrs", [
    ("SyncEvent", ["id", "sequence", "sequence_authority", "canonical_sequence", "local_sequence", "event_type",
                   "entity_type", "entity_id", "payload_json", "hash", "signature", "command_id", "base_version",
                   "source_agent_id", "agent_key_id", "timestamp"]),
    ("SyncStatus", ["initialized", "local_head", "remote_head", "remote_state_root", "last_commitment_id",
                    "remote_cursor", "next_pull_cursor", "last_acknowledged_remote_sequence", "pending",
                    "dead_letters", "retained_confirmations", "lag", "caught_up", "last_push", "last_pull",
                    "buffered_events", "remote_rollback_from", "remote_rollback_to"]),
    ("SyncSnapshot", ["status", "confirmations", "dead_letters", "buffered_events"]),
    ("SyncConfirmation", ["event_id", "command_id", "event_type", "entity_type", "entity_id", "local_sequence",
                          "remote_sequence", "hash", "receipt", "confirmed_at"]),
    ("SyncDeadLetter", ["event", "rejection", "rejected_at"]),
    ("SyncRejection", ["event_id", "code", "reason", "retryable"]),
    ("SyncAcknowledgement", ["event_id", "remote_sequence", "receipt"]),
    ("SyncPushResult", ["accepted", "remote_head", "acknowledged_head", "acknowledgements", "rejections"]),
    ("SyncPullResult", ["events", "remote_head", "has_more"]),
    ("SyncRemoteHead", ["remote_head", "state_root", "last_commitment_id"]),
    ("SyncFullSyncResult", ["push", "pull"]),
])
def test_record_class_attributes(cls, attrs):
    c = getattr(k, cls)
    got = [n for n, v in c.__dict__.items() if inspect.isdatadescriptor(v) and not n.startswith("__")]
    assert got == attrs
    assert not c.__doc__
    with pytest.raises(TypeError):
        c()
