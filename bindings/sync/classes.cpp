// Python classes of the sync runtime area: one declaration per class, from
// which the binding runtime builds its type object. Methods and attributes are
// added to a class by adding rows to its tables.

#include <cstdint>

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/sync/bindings.hpp"

namespace kestrune::py {
namespace {


// Each row ties a Python name to its entry point, the Param table its arguments are parsed by, and
// the texts shown to Python. The table must be the one declared beside that entry point in
// bindings.hpp; a method without parameters gives {}. A _json twin with an argument reuses its
// partner's table, so changing kSyncConfirmationForEventParams changes confirmation_for_event and
// confirmation_for_event_json together. from_file and from_env are static because they make the
// runtime and have no object to work on. The error prefixes quoted in the texts are written by
// hand, so they must follow any change to the prefixes the entry points use.
const MethodRow kSyncRuntimeMethods[] = {
    {"from_file", KPY_STATIC_METHOD(sync_runtime_from_file), kSyncRuntimeFromFileParams,
     "Create a sync runtime from a JSON config file.",
     "-> SyncRuntime",
     "Args:\n"
     "    path: Path of a UTF-8 file holding a SyncRuntimeConfig JSON document\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to load sync runtime config: ...\" when the file cannot be read (it must be a\n"
     "        regular file of the user, not a link, that group and others cannot write) or is not a valid\n"
     "        configuration; \"Failed to initialize sync runtime: ...\" when the transport or the engine\n"
     "        cannot be set up (a base URL it refuses, an outbox or state file it cannot open)"},
    {"from_env", KPY_STATIC_METHOD(sync_runtime_from_env), kSyncRuntimeFromEnvParams,
     "Create a sync runtime from environment variables.\n\n"
     "Uses `KESTRUNE_SYNC_` by default, or a custom prefix when provided.",
     "-> SyncRuntime",
     "Args:\n"
     "    prefix: Prefix of the variable names, used as given (\"\" means none)\n"
     "        (default None: \"KESTRUNE_SYNC_\")\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to load sync runtime config: ...\" when the variables do not make a valid\n"
     "        configuration; \"Failed to initialize sync runtime: ...\" when the transport or the engine\n"
     "        cannot be set up (a base URL it refuses, an outbox or state file it cannot open)"},
    {"record", KPY_METHOD(sync_record), kSyncRecordParams,
     "Record a new local event from basic Python-friendly inputs.",
     "-> int",
     "Only the local outbox is written; push sends the event later. A push needs the event's signature:\n"
     "the runtime sends it to the sequencer as agent_signature without checking it (checking it is the\n"
     "sequencer's business), and the push that meets an event recorded without one moves it to the dead\n"
     "letters and raises.\n"
     "\n"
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
     "    signature: The agent's signature of the event, in the scheme the sequencer checks (default None:\n"
     "        none, and a push then refuses the event)\n"
     "\n"
     "Returns:\n"
     "    The local sequence number the outbox gave the event\n"
     "\n"
     "Raises:\n"
     "    ValueError: payload_json is not one JSON value (\"Invalid payload JSON: ...\")\n"
     "    RuntimeError: \"Failed to record sync event: outbox full: capacity <n>, current <n>\", or a storage\n"
     "        error when the outbox file cannot be written (nothing is recorded)"},
    {"record_event_json", KPY_METHOD(sync_record_event_json), kSyncRecordEventJsonParams,
     "Record a full JSON-serialized `SyncEvent`.",
     "-> int",
     "The event is the form in which snapshot_json and buffered_events_json write events\n"
     "(docs/sync_protocol.md, \"Recording an event as JSON\", gives each member's form). Required: id (a\n"
     "UUID), sequence (an integer), event_type, entity_type and entity_id (texts), payload (any JSON value,\n"
     "null too), hash (a text) and timestamp (RFC 3339 with an offset). May be left out or null:\n"
     "sequence_authority (\"local_outbox\", the default; \"canonical_remote\" is refused), signature,\n"
     "agent_signature_scheme, agent_signature_bundle, command_id, base_version, source_agent_id,\n"
     "agent_key_id and kernel. Unknown members are skipped; a member given twice is refused.\n"
     "\n"
     "Every member is kept as given except sequence, which the outbox replaces with its next number, and\n"
     "sequence_authority, which it sets to local_outbox. Nothing is checked: hash is not compared with the\n"
     "payload and is never sent (the push computes payload_plain_hash afresh), and the signature, which a\n"
     "push needs, travels to the sequencer unchecked.\n"
     "\n"
     "Args:\n"
     "    event_json: One SyncEvent as JSON: an object, or an array of its 17 values in order\n"
     "\n"
     "Returns:\n"
     "    The local sequence number the outbox gave the event\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_json is not one SyncEvent (\"Invalid sync event JSON: ...\")\n"
     "    RuntimeError: \"Failed to record sync event: \" and \"duplicate event id: <id>\" when the runtime holds\n"
     "        that id: pending, dead-lettered, or confirmed with its confirmation still retained (not drained by\n"
     "        drain_confirmations, nor dropped for newer ones beyond confirmation_capacity); \"invalid event:\n"
     "        canonical remote events cannot be appended to the local outbox\", \"outbox full: ...\" or a storage\n"
     "        error (nothing is recorded)"},
    {"push", KPY_METHOD(sync_push), {},
     "",
     "-> SyncPushResult",
     "Sends the oldest pending events, at most batch_size of them, in one POST to the sequencer's\n"
     "/api/v1/zel/events/ingest (docs/sync_protocol.md gives the request and every member of the answer),\n"
     "and settles the answer: acknowledged events leave the outbox and become confirmations, events\n"
     "rejected for good become dead letters, and events rejected as retryable or not mentioned stay, to go\n"
     "again (under the same ids) with the next push. The state file, then the outbox file, are written\n"
     "when anything settles. An empty outbox sends nothing. To send them all, push while pending_count is\n"
     "above 0. Events of the batch without a signature are moved to the dead letters before anything is\n"
     "sent, and the push raises; the next push sends the others.\n"
     "\n"
     "Returns:\n"
     "    What the sequencer answered: accepted, the remote head it reported, acknowledged_head and the\n"
     "    acknowledgements and rejections\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to push sync events: invalid event: event <id> is missing an agent signature\n"
     "        required for sequencer push\" (the unsigned events are dead letters now; nothing was sent);\n"
     "        \"...: transport error: ...\" when the request fails, times out, is answered outside 200-299 or\n"
     "        with an answer that does not fit the batch (nothing changes: the same events go again);\n"
     "        \"...: sequencer lost events it had acknowledged: it reports head <h>, below sequence <n> that\n"
     "        this runtime already had from it\" when the answer's headSequence is below the highest sequence\n"
     "        the runtime pulled or had acknowledged (nothing settles: the events stay pending; the status\n"
     "        keeps remote_rollback_from and remote_rollback_to, and caught_up is False from then on);\n"
     "        \"...: storage error: ...\" when a file cannot be written"},
    {"push_json", KPY_METHOD(sync_push_json), {},
     "",
     "-> str",
     "As push: one batch of at most batch_size events, settled as push settles it.\n"
     "\n"
     "Returns:\n"
     "    The sequencer's answer as compact JSON: {\"accepted\": n, \"remote_head\": n} and, when there are any,\n"
     "    \"acknowledgements\" (event_id, remote_sequence, receipt) and \"rejections\"\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As push (\"Failed to push sync events: ...\")"},
    {"pull", KPY_METHOD(sync_pull), {},
     "",
     "-> SyncPullResult",
     "Fetches one page of canonical events: GET /api/v1/events from the cursor + 1, at most batch_size\n"
     "events (docs/sync_protocol.md gives the request and every member of the answer). The events go into\n"
     "the receive buffer (kept on disk until drain_buffer takes them), each superseding the newest\n"
     "pending local event of its entity recorded before it; the remote head and cursor move on. The\n"
     "page's events are added at the end of the buffer's file, then the state file is rewritten. One\n"
     "call is one page: has_more says whether another follows (next_pull_cursor keeps where), and\n"
     "full_sync fetches them all.\n"
     "\n"
     "Returns:\n"
     "    The page's events (the runtime's own included), the remote head it reported and has_more\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to pull sync events: transport error: ...\" when the request fails, times out,\n"
     "        is answered outside 200-299 or with a page that does not decode (nothing changes), or when its\n"
     "        pagination does not advance (the page is applied); \"...: buffer full: capacity <n>\" when the\n"
     "        buffer has no room (drain it); \"...: sequencer lost events it had acknowledged: it reports\n"
     "        head <h>, below sequence <n> that this runtime already had from it\" when the page's headSequence\n"
     "        is below the highest sequence the runtime pulled or had acknowledged (only the remote head is\n"
     "        taken; the status keeps remote_rollback_from and remote_rollback_to, and caught_up is False from\n"
     "        then on); \"...: storage error: ...\" when a file cannot be written"},
    {"pull_json", KPY_METHOD(sync_pull_json), {},
     "",
     "-> str",
     "As pull: one page.\n"
     "\n"
     "Returns:\n"
     "    The page as compact JSON: {\"events\": [SyncEvent JSON, ...], \"remote_head\": n, \"has_more\": bool}\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As pull (\"Failed to pull sync events: ...\")"},
    {"refresh_remote_head", KPY_METHOD(sync_refresh_remote_head), {},
     "",
     "-> SyncRemoteHead",
     "Asks the sequencer for its head (GET /api/v1/head; docs/sync_protocol.md gives the request and every\n"
     "member of the answer) and verifies the signed commitment it carries: Ed25519 over the commitment, by\n"
     "a signer the configuration's commitment_trust accepts. Then records remote_head, remote_state_root\n"
     "and last_commitment_id, keeps the verified manifest and rewrites the state file. A head below the\n"
     "one the runtime knows changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The remote head, state root and commitment id the runtime now knows\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to refresh remote head: trust error: ...\" when the commitment is refused (a\n"
     "        signature that does not verify, a key that is not pinned, a state root without a signed\n"
     "        manifest); \"...: transport error: ...\" when the request fails or the answer does not decode;\n"
     "        \"...: storage error: ...\" when the state file cannot be written. Nothing changes then, except\n"
     "        on \"...: sequencer lost events it had acknowledged: it reports head <h>, below sequence <n> that\n"
     "        this runtime already had from it\", a headSequence below the highest sequence the runtime pulled\n"
     "        or had acknowledged: the status then keeps remote_rollback_from and remote_rollback_to"},
    {"refresh_remote_head_json", KPY_METHOD(sync_refresh_remote_head_json), {},
     "Refresh the known remote head and serialize it as JSON.",
     "-> str",
     "As refresh_remote_head.\n"
     "\n"
     "Returns:\n"
     "    Compact JSON: {\"remote_head\": n} with \"state_root\", \"last_commitment_id\" and the verified\n"
     "    \"commitment_manifest\" when known\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As refresh_remote_head (\"Failed to refresh remote head: ...\")"},
    {"full_sync", KPY_METHOD(sync_full_sync), {},
     "",
     "-> SyncFullSyncResult",
     "One push (one batch of at most batch_size events, as push), then every page of the pull (as pull,\n"
     "until the sequencer reports no more or the buffer is full; at most 10000 pages). A failed push pulls\n"
     "nothing; events the push settled and pages already applied stay when a later page fails.\n"
     "\n"
     "Returns:\n"
     "    The push's result and the pull's (the events of every page, the last remote head, has_more)\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to perform full sync: \" and the push's or a page's error, as push and pull\n"
     "        word them (an unsigned event: \"invalid event: event <id> is missing an agent signature\n"
     "        required for sequencer push\"; a sequencer that lost events: \"sequencer lost events it had\n"
     "        acknowledged: ...\")"},
    {"full_sync_json", KPY_METHOD(sync_full_sync_json), {},
     "Perform a push followed by a pull and serialize the combined result as JSON.",
     "-> str",
     "As full_sync.\n"
     "\n"
     "Returns:\n"
     "    Compact JSON with keys sorted at every level: {\"pull\": {\"events\", \"has_more\", \"remote_head\"},\n"
     "    \"push\": {\"accepted\", \"acknowledgements\", \"rejections\", \"remote_head\"}}\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As full_sync (\"Failed to perform full sync: ...\")"},
    {"healthcheck", KPY_METHOD(sync_healthcheck), {},
     "Probe the remote sequencer health endpoint.",
     "-> bool",
     "Sends GET /health with the configured credential; reads and changes nothing else.\n"
     "\n"
     "Returns:\n"
     "    True (never False: a sequencer that does not answer 2xx raises)\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Healthcheck failed: transport error: ...\" when the sequencer cannot be reached, times\n"
     "        out or answers outside 200-299"},
    {"status", KPY_METHOD(sync_status), {},
     "",
     "-> SyncStatus",
     "The engine's positions and counts; sends and changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The status: local and remote heads, cursors, the pending, dead-letter, confirmation and buffer\n"
     "    counts, lag, caught_up and the last push and pull times. remote_rollback_from and\n"
     "    remote_rollback_to are None until a push, pull or refresh sees the sequencer report a head below\n"
     "    the highest sequence the runtime pulled or had acknowledged: then they hold that sequence and that\n"
     "    head, from the first time on, across restarts (the state file keeps them), and caught_up is\n"
     "    False for good: the sequencer lost events it had acknowledged (docs/sync_protocol.md says what to\n"
     "    do)\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"status_json", KPY_METHOD(sync_status_json), {},
     "Serialize the current sync status as JSON.",
     "-> str",
     "As status; sends and changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The status as compact JSON\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"snapshot", KPY_METHOD(sync_snapshot), {},
     "",
     "-> SyncSnapshot",
     "Everything the engine holds for the host to read; sends and changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The status, the retained confirmations, the dead letters and the buffered events\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"snapshot_json", KPY_METHOD(sync_snapshot_json), kSyncSnapshotJsonParams,
     "Serialize the full runtime snapshot as JSON.",
     "-> str",
     "As snapshot, with more: the verified commitment manifests, command attestations, each command's\n"
     "convergence and one receipt per held event. Sends and changes nothing.\n"
     "\n"
     "Args:\n"
     "    pretty: True lays the JSON out over several lines with two-space indents; False gives compact\n"
     "        text without whitespace (a bool only; default False)\n"
     "\n"
     "Returns:\n"
     "    The snapshot as one JSON object: status, verified_commitment_manifests, command_attestations,\n"
     "    command_convergences, kernel_receipts, confirmations, dead_letters and buffered_events\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"confirmations", KPY_METHOD(sync_confirmations), {},
     "",
     "-> list[SyncConfirmation]",
     "The retained confirmations of acknowledged events, oldest first (at most confirmation_capacity;\n"
     "newer ones push the oldest out). Sends and changes nothing. They stay in the state file, which every\n"
     "push, pull and refresh rewrites whole, until drain_confirmations takes them.\n"
     "\n"
     "Returns:\n"
     "    The confirmations, each with its event and the sequencer's sequence number and receipt\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"confirmations_json", KPY_METHOD(sync_confirmations_json), {},
     "Serialize retained confirmations as JSON.",
     "-> str",
     "As confirmations; sends and changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The confirmations as a compact JSON array\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"confirmation_for_event", KPY_METHOD(sync_confirmation_for_event), kSyncConfirmationForEventParams,
     "",
     "-> SyncConfirmation | None",
     "Sends and changes nothing.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the pushed event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The retained confirmation of that event, or None when there is none\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")"},
    {"confirmation_for_event_json", KPY_METHOD(sync_confirmation_for_event_json), kSyncConfirmationForEventParams,
     "Serialize a retained confirmation for one event id as JSON.",
     "-> str",
     "Sends and changes nothing.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the pushed event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The confirmation as a JSON object, or the text \"null\" when there is none\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")"},
    {"drain_confirmations", KPY_METHOD(sync_drain_confirmations), {},
     "",
     "-> list[SyncConfirmation]",
     "Takes every retained confirmation out and rewrites the state file. Confirmations stay in that file\n"
     "until drained, and every push, pull and refresh rewrites it whole: a host that never drains them\n"
     "makes each of those calls slower. Draining ends the refusal of their ids: record_event_json takes\n"
     "an id whose confirmation was drained as a new event, and the next push sends it again (a sequencer\n"
     "that deduplicates by event id acknowledges it under its first sequence number).\n"
     "\n"
     "Returns:\n"
     "    The confirmations taken, oldest first\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to drain confirmations: storage error: ...\" when the state file cannot be\n"
     "        written (nothing is taken)"},
    {"drain_confirmations_json", KPY_METHOD(sync_drain_confirmations_json), {},
     "Drain retained confirmations and serialize them as JSON.",
     "-> str",
     "As drain_confirmations.\n"
     "\n"
     "Returns:\n"
     "    The confirmations taken, as a compact JSON array\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As drain_confirmations (\"Failed to drain confirmations: ...\")"},
    {"dead_letters", KPY_METHOD(sync_dead_letters), {},
     "",
     "-> list[SyncDeadLetter]",
     "The dead letters, oldest first: events the sequencer refused for good, or that a push could never\n"
     "send (no signature), each with its rejection. Sends and changes nothing. They have no limit and stay\n"
     "in the state file, which every push, pull and refresh rewrites whole, until the host drains,\n"
     "discards or requeues them.\n"
     "\n"
     "Returns:\n"
     "    The dead letters\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"dead_letters_json", KPY_METHOD(sync_dead_letters_json), {},
     "Serialize retained dead letters as JSON.",
     "-> str",
     "As dead_letters; sends and changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The dead letters as a compact JSON array\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"dead_letter_for_event", KPY_METHOD(sync_dead_letter_for_event), kSyncDeadLetterForEventParams,
     "",
     "-> SyncDeadLetter | None",
     "Sends and changes nothing.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The retained dead letter of that event, or None when there is none\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")"},
    {"dead_letter_for_event_json", KPY_METHOD(sync_dead_letter_for_event_json), kSyncDeadLetterForEventParams,
     "Serialize a retained dead letter for one event id as JSON.",
     "-> str",
     "Sends and changes nothing.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The dead letter as a JSON object, or the text \"null\" when there is none\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")"},
    {"discard_dead_letter", KPY_METHOD(sync_discard_dead_letter), kSyncDiscardDeadLetterParams,
     "",
     "-> SyncDeadLetter",
     "The event is dropped for good: it is not sent again. The state file is rewritten.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The dead letter removed\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")\n"
     "    RuntimeError: \"Failed to discard dead letter: not found: dead-letter event <id>\" when there is none;\n"
     "        a storage error when the state file cannot be written (nothing is removed)"},
    {"discard_dead_letter_json", KPY_METHOD(sync_discard_dead_letter_json), kSyncDiscardDeadLetterParams,
     "Discard a dead-lettered event and serialize the removed record as JSON.",
     "-> str",
     "As discard_dead_letter: the event is dropped for good and the state file rewritten.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The dead letter removed, as a JSON object\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")\n"
     "    RuntimeError: As discard_dead_letter (\"Failed to discard dead letter: ...\")"},
    {"drain_dead_letters", KPY_METHOD(sync_drain_dead_letters), {},
     "",
     "-> list[SyncDeadLetter]",
     "Takes every dead letter out (their events are not sent again) and rewrites the state file. Dead\n"
     "letters stay in that file until drained, and every push, pull and refresh rewrites it whole: a host\n"
     "that never drains them makes each of those calls slower.\n"
     "\n"
     "Returns:\n"
     "    The dead letters taken, oldest first\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to drain dead letters: storage error: ...\" when the state file cannot be\n"
     "        written (nothing is taken)"},
    {"drain_dead_letters_json", KPY_METHOD(sync_drain_dead_letters_json), {},
     "Drain retained dead letters and serialize them as JSON.",
     "-> str",
     "As drain_dead_letters.\n"
     "\n"
     "Returns:\n"
     "    The dead letters taken, as a compact JSON array\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As drain_dead_letters (\"Failed to drain dead letters: ...\")"},
    {"requeue_dead_letter", KPY_METHOD(sync_requeue_dead_letter), kSyncRequeueDeadLetterParams,
     "Requeue a dead-lettered event back into the local outbox.",
     "-> int",
     "The event goes back to the end of the outbox under its own id and a new local sequence number, and\n"
     "the next push sends it again (an event still without a signature is set aside again). Both files are\n"
     "written.\n"
     "\n"
     "Args:\n"
     "    event_id: UUID of the dead-lettered event, in any UUID text form\n"
     "\n"
     "Returns:\n"
     "    The new local sequence number the outbox gave the requeued event\n"
     "\n"
     "Raises:\n"
     "    ValueError: event_id is not a UUID (\"Invalid event_id UUID: ...\")\n"
     "    RuntimeError: \"Failed to requeue dead letter: not found: dead-letter event <id>\" when there is none,\n"
     "        \"...: outbox full: ...\", or a storage error (the dead letter stays)"},
    {"buffered_events", KPY_METHOD(sync_buffered_events), {},
     "",
     "-> list[SyncEvent]",
     "The pulled events not yet drained, oldest first (at most buffer_capacity). Sends and changes\n"
     "nothing. They stay on disk until drain_buffer takes them; a pull with no room left fails.\n"
     "\n"
     "Returns:\n"
     "    The buffered events\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"buffered_events_json", KPY_METHOD(sync_buffered_events_json), {},
     "Serialize buffered pulled events as JSON.",
     "-> str",
     "As buffered_events; sends and changes nothing.\n"
     "\n"
     "Returns:\n"
     "    The buffered events as a compact JSON array\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: Only when the runtime is poisoned (see the class)"},
    {"drain_buffer", KPY_METHOD(sync_drain_buffer), {},
     "",
     "-> list[SyncEvent]",
     "Takes every buffered event out, rewrites the state file and empties the buffer's file. Apply them\n"
     "to the host's own store before draining, in a way that can be repeated: a crash between the two\n"
     "leaves them buffered.\n"
     "\n"
     "Returns:\n"
     "    The events taken, oldest first\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: \"Failed to drain buffered events: storage error: ...\" when the state file cannot be\n"
     "        written (nothing is taken)"},
    {"drain_buffer_json", KPY_METHOD(sync_drain_buffer_json), {},
     "Drain buffered pulled events and serialize them as JSON.",
     "-> str",
     "As drain_buffer.\n"
     "\n"
     "Returns:\n"
     "    The events taken, as a compact JSON array\n"
     "\n"
     "Raises:\n"
     "    RuntimeError: As drain_buffer (\"Failed to drain buffered events: ...\")"},
};

// The index travels inside the closure pointer itself: nothing is allocated and the pointer must
// not be dereferenced. For "lag" the closure is the integer 9 cast to void*, which
// sync_runtime_attribute turns back into a number to choose the value. The braces in
// std::intptr_t{index} refuse a narrowing constant, and the pointer-sized integer makes the cast
// keep its width. Index 0 gives a null pointer on common platforms, so the getter cannot take a
// null closure to mean that none was given. The nullptr after the getter stands where a setter
// would go: these attributes are read-only.
#define KPY_SYNC_ATTR(name, index, type, doc) \
  AttrRow { name, sync_runtime_attribute, nullptr, doc, reinterpret_cast<void*>(std::intptr_t{index}), type }

// The numbers are a contract with sync_runtime_attribute, which sees the index and not the name.
// Rows may be reordered freely, but an index may change only together with the getter, or an
// attribute would silently return another one's value. Four names differ from the status record:
// pending_count, confirmation_count, dead_letter_count and buffered_count are pending,
// retained_confirmations, dead_letters and buffered_events there. Each read is a separate call, so
// another thread's push or pull can fall between two of them; a host that needs figures that agree
// with one another reads them from one status() record. "| None" marks the values that are
// optional in SyncStatusPy.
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

// What an event reads as its sequence's authority, from the table its
// conversion renders by.
std::string_view authority_text(sync::SequenceAuthority authority) {
  // Forwards to the engine's own function instead of spelling the texts out, so that the list
  // declared for Python and the text found in an event cannot drift apart when the engine renames
  // or adds an authority. The wrapper gives enum_texts a plain function from the enum to a
  // string_view, which it takes as a template argument.
  return sync::sequence_authority_text(authority);
}
// The name "SequenceAuthority" is the key that the type text "str @SequenceAuthority" in
// kSyncEventFields refers to. The two are joined by spelling alone, so rename them together. The
// table reaches the class through .enums of the SyncEvent declaration below; a record class that
// gains a field with a fixed set of texts needs a table of this kind and its own .enums line.
const EnumDecl kSyncEventEnums[] = {
    {"SequenceAuthority", enum_texts<sync::SequenceAuthority, authority_text>, "the texts a record reads back"},
};

// Builds the row of a plain value. #member turns the C++ name into the Python name, so renaming a
// struct member renames the public attribute too. The member pointer is a template argument, which
// gives each field its own getter and leaves no need for a closure. F(SyncEventPy, id) becomes
// AttrRow { "id", get_field<SyncEventPy, &SyncEventPy::id>, nullptr, nullptr }: no setter, no doc
// text, and the closure and type text left at their defaults.
#define F(R, member) AttrRow { #member, get_field<R, &R::member>, nullptr, nullptr }
// Builds the row of a member that is itself a record. The getter must make a Python object of the
// child's class, and it learns which one from the closure, here the address of that class's
// declaration. The same slot carries a bare index in the runtime's attribute rows, so the compiler
// does not compare decl with Child: they must be paired by hand, SyncStatusPy with SyncStatus. The
// declarations are defined further down, which does no harm, since only their addresses are taken
// here and no content is read.
#define REC(R, Child, member, decl) AttrRow { #member, get_record<R, Child, &R::member>, nullptr, nullptr, &cls::decl }
// Builds the row of a std::vector member that Python reads as a list. Child is the element type,
// not the vector, and decl is the class of one element; both must describe the same record, as for
// a single nested one. An empty vector is an ordinary value and needs no special row. The three
// short macro names are undefined after the last table, so that they do not reach the rest of the
// file; a new field table belongs above those #undef lines.
#define LIST(R, Child, member, decl) \
  AttrRow { #member, get_record_list<R, Child, &R::member>, nullptr, nullptr, &cls::decl }

// The row of sequence_authority is written out in full because F has no place for a type text, and
// this field must point at its list of texts. Its fifth value is an empty closure, there only to
// reach the sixth. payload_json stays JSON text, so a host decodes it itself. The std::optional
// members, such as canonical_sequence, signature and agent_key_id, can be absent, whereas id,
// sequence, hash and timestamp have a value in every record. A member added to SyncEventPy stays
// invisible to Python until it has a row here.
const AttrRow kSyncEventFields[] = {
    F(SyncEventPy, id), F(SyncEventPy, sequence),
    AttrRow{"sequence_authority", get_field<SyncEventPy, &SyncEventPy::sequence_authority>, nullptr, nullptr, nullptr,
            "str @SequenceAuthority"},
    F(SyncEventPy, canonical_sequence), F(SyncEventPy, local_sequence), F(SyncEventPy, event_type),
    F(SyncEventPy, entity_type), F(SyncEventPy, entity_id), F(SyncEventPy, payload_json), F(SyncEventPy, hash),
    F(SyncEventPy, signature), F(SyncEventPy, command_id), F(SyncEventPy, base_version),
    F(SyncEventPy, source_agent_id), F(SyncEventPy, agent_key_id), F(SyncEventPy, timestamp),
};

// pending, dead_letters, retained_confirmations and buffered_events are numbers here, although
// dead_letters and buffered_events name lists in a snapshot; code that handles both records must
// not mix them up. last_push and last_pull are texts. The two rollback fields belong together: if
// the runtime already had sequence 120 from the sequencer and a pull then reports head 100,
// remote_rollback_from reads 120 and remote_rollback_to reads 100. They are optional so that "no
// rollback seen" stays distinct from a rollback to head 0.
const AttrRow kSyncStatusFields[] = {
    F(SyncStatusPy, initialized), F(SyncStatusPy, local_head), F(SyncStatusPy, remote_head),
    F(SyncStatusPy, remote_state_root), F(SyncStatusPy, last_commitment_id), F(SyncStatusPy, remote_cursor),
    F(SyncStatusPy, next_pull_cursor), F(SyncStatusPy, last_acknowledged_remote_sequence), F(SyncStatusPy, pending),
    F(SyncStatusPy, dead_letters), F(SyncStatusPy, retained_confirmations), F(SyncStatusPy, lag),
    F(SyncStatusPy, caught_up), F(SyncStatusPy, last_push), F(SyncStatusPy, last_pull),
    F(SyncStatusPy, buffered_events), F(SyncStatusPy, remote_rollback_from), F(SyncStatusPy, remote_rollback_to),
};

// status is one nested record, the other three are lists, and each row names the C++ element type
// beside the Python class it is shown as. The nesting goes deeper than this table: an element of
// dead_letters is a SyncDeadLetter, whose event and rejection are records again through
// kSyncDeadLetterFields. A field added to SyncEvent therefore shows up in a snapshot in two
// places, in buffered_events and inside the dead letters, with no change here.
const AttrRow kSyncSnapshotFields[] = {
    REC(SyncSnapshotPy, SyncStatusPy, status, SyncStatus),
    LIST(SyncSnapshotPy, SyncConfirmationPy, confirmations, SyncConfirmation),
    LIST(SyncSnapshotPy, SyncDeadLetterPy, dead_letters, SyncDeadLetter),
    LIST(SyncSnapshotPy, SyncEventPy, buffered_events, SyncEvent),
};

// A confirmation is flat and carries only part of the event: its ids, its type and entity, and its
// hash, but no payload, signature or event timestamp. A host that wants those after a push must
// have kept them under event_id. local_sequence is optional while remote_sequence is a plain
// number, so code that orders confirmations can rely on the latter being present. command_id and
// receipt can also be None.
const AttrRow kSyncConfirmationFields[] = {
    F(SyncConfirmationPy, event_id), F(SyncConfirmationPy, command_id), F(SyncConfirmationPy, event_type),
    F(SyncConfirmationPy, entity_type), F(SyncConfirmationPy, entity_id), F(SyncConfirmationPy, local_sequence),
    F(SyncConfirmationPy, remote_sequence), F(SyncConfirmationPy, hash), F(SyncConfirmationPy, receipt),
    F(SyncConfirmationPy, confirmed_at),
};

// Unlike a confirmation, a dead letter holds the whole event, so a host can look at payload_json,
// or see that signature is None, before it chooses between discarding and requeueing. The id to
// pass to discard_dead_letter or requeue_dead_letter is event.id. rejected_at belongs to the dead
// letter itself and not to the nested rejection, because the same rejection record also appears in
// push results, where no such time is given.
const AttrRow kSyncDeadLetterFields[] = {
    REC(SyncDeadLetterPy, SyncEventPy, event, SyncEvent),
    REC(SyncDeadLetterPy, SyncRejectionPy, rejection, SyncRejection),
    F(SyncDeadLetterPy, rejected_at),
};

// Everything but event_id may be missing. retryable has three states, True, False and None, so
// "not retryable" must be tested with "is False"; a plain "not rejection.retryable" would also
// match a rejection that says nothing about retrying. These rows serve two owners, the rejections
// of a push result and the rejection of a dead letter, and a change to them shows in both.
const AttrRow kSyncRejectionFields[] = {
    F(SyncRejectionPy, event_id), F(SyncRejectionPy, code), F(SyncRejectionPy, reason), F(SyncRejectionPy, retryable),
};

// One answer for one event of a batch: event_id leads back to what was recorded, and
// remote_sequence is the number in the sequencer's order, not the local one that record returned.
// The receipt may be None even though the event was acknowledged, so its absence is no sign of
// failure. What lasts beyond the call is the confirmation, which also has the local sequence and
// the time.
const AttrRow kSyncAcknowledgementFields[] = {
    F(SyncAcknowledgementPy, event_id), F(SyncAcknowledgementPy, remote_sequence), F(SyncAcknowledgementPy, receipt),
};

// The two lists need not add up to the batch. If a push sends 5 events and the answer has 3
// acknowledgements and 1 rejection, the fifth was not mentioned and stays pending for the next
// push. A rejection does not by itself mean a dead letter either, since a retryable one leaves its
// event in the outbox. acknowledged_head can be None, unlike accepted and remote_head, and must be
// tested before it is compared with a sequence number.
const AttrRow kSyncPushResultFields[] = {
    F(SyncPushResultPy, accepted), F(SyncPushResultPy, remote_head), F(SyncPushResultPy, acknowledged_head),
    LIST(SyncPushResultPy, SyncAcknowledgementPy, acknowledgements, SyncAcknowledgement),
    LIST(SyncPushResultPy, SyncRejectionPy, rejections, SyncRejection),
};

// The events use the same record as the receive buffer, and after a pull they are in both places.
// A host that applies them from this result and later applies what drain_buffer returns meets each
// one twice, so it should settle on one source or apply them in a way that can be repeated. An
// empty events list is an ordinary result; whether to pull again is told by has_more, not by the
// length of the list.
const AttrRow kSyncPullResultFields[] = {
    LIST(SyncPullResultPy, SyncEventPy, events, SyncEvent),
    F(SyncPullResultPy, remote_head),
    F(SyncPullResultPy, has_more),
};

// state_root and last_commitment_id are None as long as the runtime knows none, while remote_head
// is a plain number that starts at 0. The same root is called remote_state_root in the status
// record and among the runtime's attributes, so code shared between them needs both names. The
// commitment manifest has no field here; refresh_remote_head_json is the form that includes it.
const AttrRow kSyncRemoteHeadFields[] = {
    F(SyncRemoteHeadPy, remote_head), F(SyncRemoteHeadPy, state_root), F(SyncRemoteHeadPy, last_commitment_id),
};

// Both halves reuse the records of the single calls, so code written for a push or pull result
// works on them unchanged. Their reach differs: push describes one batch, whereas pull gathers the
// events of several pages, and pending events may remain after a full sync. When a later page
// fails the call raises, and no such record reaches the caller, not even for the push that was
// already settled; its outcome is then found in confirmations and dead_letters.
const AttrRow kSyncFullSyncResultFields[] = {
    REC(SyncFullSyncResultPy, SyncPushResultPy, push, SyncPushResult),
    REC(SyncFullSyncResultPy, SyncPullResultPy, pull, SyncPullResult),
};

#undef F
#undef REC
#undef LIST

}  // namespace

namespace cls {

// The one declaration here with a constructor, methods and getters; the others describe plain
// records through .fields. Its object holds a SyncHandle, a shared pointer to the core, so
// dealloc_record gives up one share, and the core with its file locks goes when the last share
// does. .basicsize and .dealloc must name the same type: otherwise the object would be allocated
// for one layout and destroyed as another. The initializers must keep the order in which ClassDecl
// declares its members, as C++ requires of designated initializers. .init_params describes the
// constructor alone; from_file and from_env have their own tables.
ClassDecl SyncRuntime{
    .name = "SyncRuntime",
    .doc = "Sync runtime for pushing local events to a remote sequencer and pulling\n"
        "canonical remote events back into the local buffer.\n"
        "\n"
        "Construct from a serialized `SyncRuntimeConfig` JSON document, or use\n"
        "`from_file` / `from_env` for file and environment-backed config loading.",
    .basicsize = sizeof(RecordObject<SyncHandle>),
    .dealloc = dealloc_record<SyncHandle>,
    .constructor = construct_sync_runtime,
    .methods = kSyncRuntimeMethods,
    .getters = kSyncRuntimeGetters,
    .init_params = kConstructSyncRuntimeParams,
    .init_stub_doc = "A SyncRuntime holds its sync files for as long as it lives (a lock on a file beside the outbox\n"
                     "and one beside the state file, \"outbox.json.lock\"): a second SyncRuntime on the same files, in\n"
                     "this process or another, raises RuntimeError \"Failed to initialize sync runtime: storage error:\n"
                     "sync folder <folder> is in use by another SyncRuntime ...\" until the first is released (its\n"
                     "last reference dropped) or its process ends.\n"
                     "Every method and attribute raises RuntimeError \"Lock error: poisoned lock: another task failed\n"
                     "inside\" once a call has ended abnormally inside the runtime; drop it and open a new SyncRuntime\n"
                     "on the same files. The network methods (push, pull, full_sync, refresh_remote_head, healthcheck)\n"
                     "speak the protocol of docs/sync_protocol.md. caught_up (here and in status()) is False\n"
                     "for good once a push, pull or head refresh has seen the sequencer lose events it had\n"
                     "acknowledged (status().remote_rollback_from and remote_rollback_to are then set).\n"
                     "In a child of os.fork() every method and attribute raises RuntimeError with the\n"
                     "method's prefix and \"this SyncRuntime was made in another process (pid <pid>) and its\n"
                     "outbox and state files are that process's, held by it while that runtime lives: make a new\n"
                     "SyncRuntime in this process on sync files of its own\".\n"
                     "\n"
                     "Args:\n"
                     "    config_json: A SyncRuntimeConfig JSON document (engine settings, sequencer_base_url,\n"
                     "        agent_key_id and an optional api_key or bearer_token credential)\n"
                     "\n"
                     "Raises:\n"
                     "    RuntimeError: \"Failed to parse sync runtime config: ...\" when config_json is not a valid\n"
                     "        configuration; \"Failed to initialize sync runtime: ...\" when the transport or the engine\n"
                     "        cannot be set up (a base URL it refuses, an outbox or state file it cannot open)",
};

// The only class here with .enums, which makes the @SequenceAuthority mark in its field table
// resolvable. sync_event_repr reads the object as a SyncEventPy, so it must not be given to a
// class with another record type. Events reach Python straight from pull buffers as well as nested
// in pull results, dead letters and snapshots, and this one declaration serves them all.
ClassDecl SyncEvent{
    .name = "SyncEvent",
    .basicsize = sizeof(RecordObject<SyncEventPy>),
    .dealloc = dealloc_record<SyncEventPy>,
    .repr = sync_event_repr,
    .fields = kSyncEventFields,
    .enums = kSyncEventEnums,
};

// An object of this class is a picture of one moment. SyncStatusPy holds numbers, flags and texts
// by value and no share of the runtime core, so it does not change when a push or pull follows,
// and keeping it does not keep the sync files locked. To watch progress, call status() again. It
// has its own repr, as SyncEvent has, and that function expects exactly this record type.
ClassDecl SyncStatus{
    .name = "SyncStatus",
    .basicsize = sizeof(RecordObject<SyncStatusPy>),
    .dealloc = dealloc_record<SyncStatusPy>,
    .repr = sync_status_repr,
    .fields = kSyncStatusFields,
};

// refresh_remote_head is the one method that returns this class. After a refresh the same values
// can also be read from the runtime's attributes and from status(), so a host need not keep the
// object. It sets no .repr of its own.
ClassDecl SyncRemoteHead{
    .name = "SyncRemoteHead",
    .basicsize = sizeof(RecordObject<SyncRemoteHeadPy>),
    .dealloc = dealloc_record<SyncRemoteHeadPy>,
    .fields = kSyncRemoteHeadFields,
};

// No method returns this class directly; it is reached through the acknowledgements of a push
// result. It still needs a declaration of its own, because the LIST row there passes its address
// as the class of the elements.
ClassDecl SyncAcknowledgement{
    .name = "SyncAcknowledgement",
    .basicsize = sizeof(RecordObject<SyncAcknowledgementPy>),
    .dealloc = dealloc_record<SyncAcknowledgementPy>,
    .fields = kSyncAcknowledgementFields,
};

// Shared by two owners: the rejections list of a push result and the rejection member of a dead
// letter both point at this declaration. Code that receives one cannot tell from the class whether
// the event is still pending or was set aside; the owner tells that.
ClassDecl SyncRejection{
    .name = "SyncRejection",
    .basicsize = sizeof(RecordObject<SyncRejectionPy>),
    .dealloc = dealloc_record<SyncRejectionPy>,
    .fields = kSyncRejectionFields,
};

// Returned by push and also found as the push member of a full sync result. The acknowledgements
// and rejections are vectors inside the record, so .dealloc must run the record's destructor and
// not merely free the memory, or their elements would leak.
ClassDecl SyncPushResult{
    .name = "SyncPushResult",
    .basicsize = sizeof(RecordObject<SyncPushResultPy>),
    .dealloc = dealloc_record<SyncPushResultPy>,
    .fields = kSyncPushResultFields,
};

// Serves the methods that read confirmations, the one that drains them, and the snapshot. The
// objects look the same in each case but weigh differently: after drain_confirmations the runtime
// no longer holds them, so the returned list is what the host has left and should be stored before
// it is dropped.
ClassDecl SyncConfirmation{
    .name = "SyncConfirmation",
    .basicsize = sizeof(RecordObject<SyncConfirmationPy>),
    .dealloc = dealloc_record<SyncConfirmationPy>,
    .fields = kSyncConfirmationFields,
};

// Returned in lists by dead_letters and drain_dead_letters, and singly by dead_letter_for_event
// and discard_dead_letter. In the draining and discarding cases the object is the removed record
// itself, the last chance to keep the event's payload. requeue_dead_letter returns a sequence
// number instead, since the event lives on in the outbox.
ClassDecl SyncDeadLetter{
    .name = "SyncDeadLetter",
    .basicsize = sizeof(RecordObject<SyncDeadLetterPy>),
    .dealloc = dealloc_record<SyncDeadLetterPy>,
    .fields = kSyncDeadLetterFields,
};

// Returned by pull for one page and used as the pull member of a full sync result, where events
// spans the pages fetched. Dropping the object loses nothing: its events also wait in the receive
// buffer until drain_buffer takes them.
ClassDecl SyncPullResult{
    .name = "SyncPullResult",
    .basicsize = sizeof(RecordObject<SyncPullResultPy>),
    .dealloc = dealloc_record<SyncPullResultPy>,
    .fields = kSyncPullResultFields,
};

// sizeof covers the fixed part of the record only. The list elements live in the vectors' own heap
// memory, so the object needs no variable size, and Python's sys.getsizeof may report far less
// than a snapshot really occupies. A snapshot holds its own records of every buffered event and
// dead letter, payloads included, so keeping many of them can take much memory; status() is the
// lighter choice when counts are enough.
ClassDecl SyncSnapshot{
    .name = "SyncSnapshot",
    .basicsize = sizeof(RecordObject<SyncSnapshotPy>),
    .dealloc = dealloc_record<SyncSnapshotPy>,
    .fields = kSyncSnapshotFields,
};

// The push and pull records are members by value, so this object contains both in one allocation
// and its destructor releases both. Its size follows theirs through sizeof, with no number to
// update when SyncPushResultPy or SyncPullResultPy gains a member. The position of the class
// declarations in this file does not matter to the field tables, which refer to them by address.
ClassDecl SyncFullSyncResult{
    .name = "SyncFullSyncResult",
    .basicsize = sizeof(RecordObject<SyncFullSyncResultPy>),
    .dealloc = dealloc_record<SyncFullSyncResultPy>,
    .fields = kSyncFullSyncResultFields,
};

}  // namespace cls
}  // namespace kestrune::py
