// Python classes of the sync runtime area: one declaration per class, from
// which the binding runtime builds its type object. Methods and attributes are
// added to a class by adding rows to its tables.

#include <cstdint>

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/sync/bindings.hpp"

namespace kestrune::py {
namespace {

constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;

const MethodRow kSyncRuntimeMethods[] = {
    {"from_file", KPY_METHOD(sync_runtime_from_file), kArgs | METH_STATIC,
     "from_file(path)\n--\n\nCreate a sync runtime from a JSON config file.",
     "path: str -> SyncRuntime",
     "Args:\n"
     "    path: Path of a UTF-8 file holding a SyncRuntimeConfig JSON document"},
    {"from_env", KPY_METHOD(sync_runtime_from_env), kArgs | METH_STATIC,
     "from_env(prefix=None)\n--\n\nCreate a sync runtime from environment variables.\n\n"
     "Uses `KESTRUNE_SYNC_` by default, or a custom prefix when provided.",
     "prefix: str | None -> SyncRuntime",
     "Args:\n"
     "    prefix: Prefix of the variable names, used as given (\"\" means none)\n"
     "        (default None: \"KESTRUNE_SYNC_\")"},
    {"record", KPY_METHOD(sync_record), kArgs,
     "record($self, event_type, entity_type, entity_id, payload_json, command_id=None, base_version=None, "
     "source_agent_id=None, agent_key_id=None, signature=None)\n--\n\n"
     "Record a new local event from basic Python-friendly inputs.",
     "event_type: str, entity_type: str, entity_id: str, payload_json: str, command_id: str | None, base_version: int | None, source_agent_id: str | None, agent_key_id: int | None, signature: str | None -> int",
     "Only the local outbox is written; push sends the event later.\n\n"
     "Args:\n"
     "    event_type: Name of what happened (free text)\n"
     "    entity_type: Kind of record the event is about (free text)\n"
     "    entity_id: Id of that record, any text (not parsed as a UUID)\n"
     "    payload_json: The event's payload, one JSON value of any kind\n"
     "    command_id: Id of the command that caused the event, any text (default None: none)\n"
     "    base_version: Version of the record the event builds on, not negative (default None: none)\n"
     "    source_agent_id: Id of the agent that produced the event (default None: none)\n"
     "    agent_key_id: Number of the agent key that signed it, 32-bit unsigned; the runtime configuration's\n"
     "        key is not used in its place (default None: none)\n"
     "    signature: The agent's signature of the event (default None: none)\n\n"
     "Returns:\n"
     "    The local sequence number the outbox gave the event"},
    {"record_event_json", KPY_METHOD(sync_record_event_json), kArgs,
     "record_event_json($self, event_json)\n--\n\nRecord a full JSON-serialized `SyncEvent`.",
     "event_json: str -> int",
     "Every field is kept as given except sequence, which the outbox assigns; hash is not checked.\n\n"
     "Args:\n"
     "    event_json: One SyncEvent as JSON (object or array form); a canonical_remote event is refused\n\n"
     "Returns:\n"
     "    The local sequence number the outbox gave the event"},
    {"push", KPY_METHOD(sync_push), METH_NOARGS, "push($self)\n--\n\n",
     "-> SyncPushResult"},
    {"push_json", KPY_METHOD(sync_push_json), METH_NOARGS,
     "push_json($self)\n--\n\n",
     "-> str"},
    {"pull", KPY_METHOD(sync_pull), METH_NOARGS, "pull($self)\n--\n\n",
     "-> SyncPullResult"},
    {"pull_json", KPY_METHOD(sync_pull_json), METH_NOARGS,
     "pull_json($self)\n--\n\n",
     "-> str"},
    {"refresh_remote_head", KPY_METHOD(sync_refresh_remote_head), METH_NOARGS, "refresh_remote_head($self)\n--\n\n",
     "-> SyncRemoteHead"},
    {"refresh_remote_head_json", KPY_METHOD(sync_refresh_remote_head_json), METH_NOARGS,
     "refresh_remote_head_json($self)\n--\n\nRefresh the known remote head and serialize it as JSON.",
     "-> str"},
    {"full_sync", KPY_METHOD(sync_full_sync), METH_NOARGS, "full_sync($self)\n--\n\n",
     "-> SyncFullSyncResult"},
    {"full_sync_json", KPY_METHOD(sync_full_sync_json), METH_NOARGS,
     "full_sync_json($self)\n--\n\nPerform a push followed by a pull and serialize the combined result as JSON.",
     "-> str"},
    {"healthcheck", KPY_METHOD(sync_healthcheck), METH_NOARGS,
     "healthcheck($self)\n--\n\nProbe the remote sequencer health endpoint.",
     "-> bool"},
    {"status", KPY_METHOD(sync_status), METH_NOARGS, "status($self)\n--\n\n",
     "-> SyncStatus"},
    {"status_json", KPY_METHOD(sync_status_json), METH_NOARGS,
     "status_json($self)\n--\n\nSerialize the current sync status as JSON.",
     "-> str"},
    {"snapshot", KPY_METHOD(sync_snapshot), METH_NOARGS, "snapshot($self)\n--\n\n",
     "-> SyncSnapshot"},
    {"snapshot_json", KPY_METHOD(sync_snapshot_json), kArgs,
     "snapshot_json($self, pretty=False)\n--\n\nSerialize the full runtime snapshot as JSON.",
     "pretty: bool -> str",
     "Args:\n"
     "    pretty: True lays the JSON out over several lines with two-space indents; False gives compact\n"
     "        text without whitespace (a bool only; default False)"},
    {"confirmations", KPY_METHOD(sync_confirmations), METH_NOARGS, "confirmations($self)\n--\n\n",
     "-> list[SyncConfirmation]"},
    {"confirmations_json", KPY_METHOD(sync_confirmations_json), METH_NOARGS,
     "confirmations_json($self)\n--\n\nSerialize retained confirmations as JSON.",
     "-> str"},
    {"confirmation_for_event", KPY_METHOD(sync_confirmation_for_event), kArgs,
     "confirmation_for_event($self, event_id)\n--\n\n",
     "event_id: str -> SyncConfirmation | None",
     "Args:\n"
     "    event_id: UUID of the pushed event, in any UUID text form\n\n"
     "Returns:\n"
     "    The retained confirmation of that event, or None when there is none"},
    {"confirmation_for_event_json", KPY_METHOD(sync_confirmation_for_event_json), kArgs,
     "confirmation_for_event_json($self, event_id)\n--\n\nSerialize a retained confirmation for one event id as JSON.",
     "event_id: str -> str",
     "Args:\n"
     "    event_id: UUID of the pushed event, in any UUID text form\n\n"
     "Returns:\n"
     "    The confirmation as a JSON object, or the text \"null\" when there is none"},
    {"drain_confirmations", KPY_METHOD(sync_drain_confirmations), METH_NOARGS, "drain_confirmations($self)\n--\n\n",
     "-> list[SyncConfirmation]"},
    {"drain_confirmations_json", KPY_METHOD(sync_drain_confirmations_json), METH_NOARGS,
     "drain_confirmations_json($self)\n--\n\nDrain retained confirmations and serialize them as JSON.",
     "-> str"},
    {"dead_letters", KPY_METHOD(sync_dead_letters), METH_NOARGS, "dead_letters($self)\n--\n\n",
     "-> list[SyncDeadLetter]"},
    {"dead_letters_json", KPY_METHOD(sync_dead_letters_json), METH_NOARGS,
     "dead_letters_json($self)\n--\n\nSerialize retained dead letters as JSON.",
     "-> str"},
    {"dead_letter_for_event", KPY_METHOD(sync_dead_letter_for_event), kArgs,
     "dead_letter_for_event($self, event_id)\n--\n\n",
     "event_id: str -> SyncDeadLetter | None",
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n\n"
     "Returns:\n"
     "    The retained dead letter of that event, or None when there is none"},
    {"dead_letter_for_event_json", KPY_METHOD(sync_dead_letter_for_event_json), kArgs,
     "dead_letter_for_event_json($self, event_id)\n--\n\nSerialize a retained dead letter for one event id as JSON.",
     "event_id: str -> str",
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n\n"
     "Returns:\n"
     "    The dead letter as a JSON object, or the text \"null\" when there is none"},
    {"discard_dead_letter", KPY_METHOD(sync_discard_dead_letter), kArgs, "discard_dead_letter($self, event_id)\n--\n\n",
     "event_id: str -> SyncDeadLetter",
     "The event is dropped for good: it is not sent again. An id with no dead letter raises RuntimeError.\n\n"
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n\n"
     "Returns:\n"
     "    The dead letter removed"},
    {"discard_dead_letter_json", KPY_METHOD(sync_discard_dead_letter_json), kArgs,
     "discard_dead_letter_json($self, event_id)\n--\n\n"
     "Discard a dead-lettered event and serialize the removed record as JSON.",
     "event_id: str -> str",
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form; an id with no dead letter\n"
     "        raises RuntimeError"},
    {"drain_dead_letters", KPY_METHOD(sync_drain_dead_letters), METH_NOARGS, "drain_dead_letters($self)\n--\n\n",
     "-> list[SyncDeadLetter]"},
    {"drain_dead_letters_json", KPY_METHOD(sync_drain_dead_letters_json), METH_NOARGS,
     "drain_dead_letters_json($self)\n--\n\nDrain retained dead letters and serialize them as JSON.",
     "-> str"},
    {"requeue_dead_letter", KPY_METHOD(sync_requeue_dead_letter), kArgs,
     "requeue_dead_letter($self, event_id)\n--\n\nRequeue a dead-lettered event back into the local outbox.",
     "event_id: str -> int",
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n\n"
     "Returns:\n"
     "    The new local sequence number the outbox gave the requeued event"},
    {"buffered_events", KPY_METHOD(sync_buffered_events), METH_NOARGS, "buffered_events($self)\n--\n\n",
     "-> list[SyncEvent]"},
    {"buffered_events_json", KPY_METHOD(sync_buffered_events_json), METH_NOARGS,
     "buffered_events_json($self)\n--\n\nSerialize buffered pulled events as JSON.",
     "-> str"},
    {"drain_buffer", KPY_METHOD(sync_drain_buffer), METH_NOARGS, "drain_buffer($self)\n--\n\n",
     "-> list[SyncEvent]"},
    {"drain_buffer_json", KPY_METHOD(sync_drain_buffer_json), METH_NOARGS,
     "drain_buffer_json($self)\n--\n\nDrain buffered pulled events and serialize them as JSON.",
     "-> str"},
};

#define KPY_SYNC_ATTR(name, index, type, doc) \
  AttrRow { name, sync_runtime_attribute, nullptr, doc, reinterpret_cast<void*>(std::intptr_t{index}), type }

const AttrRow kSyncRuntimeGetters[] = {
    KPY_SYNC_ATTR("initialized", 0, "bool", "Whether the runtime is initialized."),
    KPY_SYNC_ATTR("caught_up", 1, "bool", "Whether the runtime has no pending events and has observed the known remote head."),
    KPY_SYNC_ATTR("local_head", 2, "int", "Current local outbox head sequence."),
    KPY_SYNC_ATTR("remote_head", 3, "int", "Current known remote head sequence."),
    KPY_SYNC_ATTR("remote_cursor", 4, "int", "Current observed canonical remote cursor."),
    KPY_SYNC_ATTR("next_pull_cursor", 5, "int | None", "Current next-pull continuation cursor, if present."),
    KPY_SYNC_ATTR("remote_state_root", 6, "str | None", "Current known remote state root, if present."),
    KPY_SYNC_ATTR("last_commitment_id", 7, "str | None", "Current known remote commitment id, if present."),
    KPY_SYNC_ATTR("last_acknowledged_remote_sequence", 8, "int | None",
                  "Latest canonical remote sequence acknowledged for a local push, if present."),
    KPY_SYNC_ATTR("lag", 9, "int", "Canonical lag between the known remote head and the local pull cursor."),
    KPY_SYNC_ATTR("pending_count", 10, "int", "Number of pending local events."),
    KPY_SYNC_ATTR("confirmation_count", 11, "int", "Number of retained confirmations."),
    KPY_SYNC_ATTR("dead_letter_count", 12, "int", "Number of retained dead letters."),
    KPY_SYNC_ATTR("buffered_count", 13, "int", "Number of buffered pulled events."),
};

#define F(R, member) AttrRow { #member, get_field<R, &R::member>, nullptr, nullptr }
#define REC(R, Child, member, decl) AttrRow { #member, get_record<R, Child, &R::member>, nullptr, nullptr, &cls::decl }
#define LIST(R, Child, member, decl) \
  AttrRow { #member, get_record_list<R, Child, &R::member>, nullptr, nullptr, &cls::decl }

const AttrRow kSyncEventFields[] = {
    F(SyncEventPy, id), F(SyncEventPy, sequence), F(SyncEventPy, sequence_authority),
    F(SyncEventPy, canonical_sequence), F(SyncEventPy, local_sequence), F(SyncEventPy, event_type),
    F(SyncEventPy, entity_type), F(SyncEventPy, entity_id), F(SyncEventPy, payload_json), F(SyncEventPy, hash),
    F(SyncEventPy, signature), F(SyncEventPy, command_id), F(SyncEventPy, base_version),
    F(SyncEventPy, source_agent_id), F(SyncEventPy, agent_key_id), F(SyncEventPy, timestamp),
};

const AttrRow kSyncStatusFields[] = {
    F(SyncStatusPy, initialized), F(SyncStatusPy, local_head), F(SyncStatusPy, remote_head),
    F(SyncStatusPy, remote_state_root), F(SyncStatusPy, last_commitment_id), F(SyncStatusPy, remote_cursor),
    F(SyncStatusPy, next_pull_cursor), F(SyncStatusPy, last_acknowledged_remote_sequence), F(SyncStatusPy, pending),
    F(SyncStatusPy, dead_letters), F(SyncStatusPy, retained_confirmations), F(SyncStatusPy, lag),
    F(SyncStatusPy, caught_up), F(SyncStatusPy, last_push), F(SyncStatusPy, last_pull),
    F(SyncStatusPy, buffered_events),
};

const AttrRow kSyncSnapshotFields[] = {
    REC(SyncSnapshotPy, SyncStatusPy, status, SyncStatus),
    LIST(SyncSnapshotPy, SyncConfirmationPy, confirmations, SyncConfirmation),
    LIST(SyncSnapshotPy, SyncDeadLetterPy, dead_letters, SyncDeadLetter),
    LIST(SyncSnapshotPy, SyncEventPy, buffered_events, SyncEvent),
};

const AttrRow kSyncConfirmationFields[] = {
    F(SyncConfirmationPy, event_id), F(SyncConfirmationPy, command_id), F(SyncConfirmationPy, event_type),
    F(SyncConfirmationPy, entity_type), F(SyncConfirmationPy, entity_id), F(SyncConfirmationPy, local_sequence),
    F(SyncConfirmationPy, remote_sequence), F(SyncConfirmationPy, hash), F(SyncConfirmationPy, receipt),
    F(SyncConfirmationPy, confirmed_at),
};

const AttrRow kSyncDeadLetterFields[] = {
    REC(SyncDeadLetterPy, SyncEventPy, event, SyncEvent),
    REC(SyncDeadLetterPy, SyncRejectionPy, rejection, SyncRejection),
    F(SyncDeadLetterPy, rejected_at),
};

const AttrRow kSyncRejectionFields[] = {
    F(SyncRejectionPy, event_id), F(SyncRejectionPy, code), F(SyncRejectionPy, reason), F(SyncRejectionPy, retryable),
};

const AttrRow kSyncAcknowledgementFields[] = {
    F(SyncAcknowledgementPy, event_id), F(SyncAcknowledgementPy, remote_sequence), F(SyncAcknowledgementPy, receipt),
};

const AttrRow kSyncPushResultFields[] = {
    F(SyncPushResultPy, accepted), F(SyncPushResultPy, remote_head), F(SyncPushResultPy, acknowledged_head),
    LIST(SyncPushResultPy, SyncAcknowledgementPy, acknowledgements, SyncAcknowledgement),
    LIST(SyncPushResultPy, SyncRejectionPy, rejections, SyncRejection),
};

const AttrRow kSyncPullResultFields[] = {
    LIST(SyncPullResultPy, SyncEventPy, events, SyncEvent),
    F(SyncPullResultPy, remote_head),
    F(SyncPullResultPy, has_more),
};

const AttrRow kSyncRemoteHeadFields[] = {
    F(SyncRemoteHeadPy, remote_head), F(SyncRemoteHeadPy, state_root), F(SyncRemoteHeadPy, last_commitment_id),
};

const AttrRow kSyncFullSyncResultFields[] = {
    REC(SyncFullSyncResultPy, SyncPushResultPy, push, SyncPushResult),
    REC(SyncFullSyncResultPy, SyncPullResultPy, pull, SyncPullResult),
};

#undef F
#undef REC
#undef LIST

}  // namespace

namespace cls {

ClassDecl SyncRuntime{
    .name = "SyncRuntime",
    .doc = "SyncRuntime(config_json)\n--\n\n"
        "Sync runtime for pushing local events to a remote sequencer and pulling\n"
        "canonical remote events back into the local buffer.\n"
        "\n"
        "Construct from a serialized `SyncRuntimeConfig` JSON document, or use\n"
        "`from_file` / `from_env` for file and environment-backed config loading.",
    .basicsize = sizeof(RecordObject<SyncHandle>),
    .dealloc = dealloc_record<SyncHandle>,
    .constructor = construct_sync_runtime,
    .methods = kSyncRuntimeMethods,
    .getters = kSyncRuntimeGetters,
    .init_types = "config_json: str",
    .init_stub_doc = "Args:\n"
                     "    config_json: A SyncRuntimeConfig JSON document (engine settings, sequencer_base_url,\n"
                     "        agent_key_id and an optional api_key or bearer_token credential)",
};

ClassDecl SyncEvent{
    .name = "SyncEvent",
    .basicsize = sizeof(RecordObject<SyncEventPy>),
    .dealloc = dealloc_record<SyncEventPy>,
    .repr = sync_event_repr,
    .fields = kSyncEventFields,
};

ClassDecl SyncStatus{
    .name = "SyncStatus",
    .basicsize = sizeof(RecordObject<SyncStatusPy>),
    .dealloc = dealloc_record<SyncStatusPy>,
    .repr = sync_status_repr,
    .fields = kSyncStatusFields,
};

ClassDecl SyncRemoteHead{
    .name = "SyncRemoteHead",
    .basicsize = sizeof(RecordObject<SyncRemoteHeadPy>),
    .dealloc = dealloc_record<SyncRemoteHeadPy>,
    .fields = kSyncRemoteHeadFields,
};

ClassDecl SyncAcknowledgement{
    .name = "SyncAcknowledgement",
    .basicsize = sizeof(RecordObject<SyncAcknowledgementPy>),
    .dealloc = dealloc_record<SyncAcknowledgementPy>,
    .fields = kSyncAcknowledgementFields,
};

ClassDecl SyncRejection{
    .name = "SyncRejection",
    .basicsize = sizeof(RecordObject<SyncRejectionPy>),
    .dealloc = dealloc_record<SyncRejectionPy>,
    .fields = kSyncRejectionFields,
};

ClassDecl SyncPushResult{
    .name = "SyncPushResult",
    .basicsize = sizeof(RecordObject<SyncPushResultPy>),
    .dealloc = dealloc_record<SyncPushResultPy>,
    .fields = kSyncPushResultFields,
};

ClassDecl SyncConfirmation{
    .name = "SyncConfirmation",
    .basicsize = sizeof(RecordObject<SyncConfirmationPy>),
    .dealloc = dealloc_record<SyncConfirmationPy>,
    .fields = kSyncConfirmationFields,
};

ClassDecl SyncDeadLetter{
    .name = "SyncDeadLetter",
    .basicsize = sizeof(RecordObject<SyncDeadLetterPy>),
    .dealloc = dealloc_record<SyncDeadLetterPy>,
    .fields = kSyncDeadLetterFields,
};

ClassDecl SyncPullResult{
    .name = "SyncPullResult",
    .basicsize = sizeof(RecordObject<SyncPullResultPy>),
    .dealloc = dealloc_record<SyncPullResultPy>,
    .fields = kSyncPullResultFields,
};

ClassDecl SyncSnapshot{
    .name = "SyncSnapshot",
    .basicsize = sizeof(RecordObject<SyncSnapshotPy>),
    .dealloc = dealloc_record<SyncSnapshotPy>,
    .fields = kSyncSnapshotFields,
};

ClassDecl SyncFullSyncResult{
    .name = "SyncFullSyncResult",
    .basicsize = sizeof(RecordObject<SyncFullSyncResultPy>),
    .dealloc = dealloc_record<SyncFullSyncResultPy>,
    .fields = kSyncFullSyncResultFields,
};

}  // namespace cls
}  // namespace kestrune::py
