// The records the sync engine moves and keeps: events, push outcomes, the
// engine state, commitment manifests and attestations, and the views built
// from them. Plain values: copies are deep.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::sync {

enum class SequenceAuthority : std::uint8_t { LocalOutbox, CanonicalRemote };
enum class CheckpointDecision : std::uint8_t { Allowed, Denied, RequiresApproval };

const char* sequence_authority_text(SequenceAuthority a);
const char* checkpoint_decision_text(CheckpointDecision d);

struct PolicyCheckpoint {
  std::string domain;
  CheckpointDecision decision = CheckpointDecision::Allowed;
  std::optional<std::string> reason;
};

struct BudgetCheckpoint {
  std::string budget_id;
  std::uint64_t reserved_amount_minor = 0;
  std::string currency;
  std::optional<std::uint64_t> remaining_amount_minor;
};

struct KernelMetadata {
  std::optional<PolicyCheckpoint> policy;
  std::optional<BudgetCheckpoint> budget;
  bool empty() const { return !policy && !budget; }
};

// Payloads and signature bundles are held with every object's members in
// ascending byte order of their keys, each key once (see sorted_value).
struct SyncEvent {
  Uuid id;
  std::uint64_t sequence = 0;
  SequenceAuthority sequence_authority = SequenceAuthority::LocalOutbox;
  std::string event_type;
  std::string entity_type;
  std::string entity_id;
  json::Value payload;
  std::string hash;
  std::optional<std::string> signature;
  std::optional<std::int32_t> agent_signature_scheme;
  std::optional<json::Value> agent_signature_bundle;
  std::optional<std::string> command_id;
  std::optional<std::uint64_t> base_version;
  std::optional<std::string> source_agent_id;
  std::optional<std::uint32_t> agent_key_id;
  std::optional<KernelMetadata> kernel;
  Instant timestamp;

  // The local sequence of the event: its sequence when the outbox assigned
  // it and it is not 0.
  std::optional<std::uint64_t> local_sequence() const {
    if (sequence_authority == SequenceAuthority::LocalOutbox && sequence != 0) return sequence;
    return std::nullopt;
  }
};

struct PushRejection {
  Uuid event_id;
  std::optional<std::string> code;
  std::optional<std::string> reason;
  std::optional<bool> retryable;
};

struct PushConfirmation {
  Uuid event_id;
  std::optional<std::string> command_id;
  std::string event_type;
  std::string entity_type;
  std::string entity_id;
  std::optional<std::uint64_t> local_sequence;
  std::uint64_t remote_sequence = 0;
  std::string hash;
  std::optional<std::string> source_agent_id;
  std::optional<KernelMetadata> kernel;
  Instant event_timestamp;
  std::optional<std::string> receipt;
  Instant confirmed_at;
};

struct DeadLetter {
  SyncEvent event;
  PushRejection rejection;
  Instant rejected_at;
};

struct CommandAttestation {
  std::string command_id;
  std::string state_root;
  std::optional<std::string> commitment_id;
  std::optional<std::string> manifest_signer_id;
  std::optional<Instant> manifest_verified_at;
  std::string leaf_hash;
  std::uint64_t max_remote_sequence = 0;
  std::uint64_t remote_head = 0;
  std::uint64_t remote_cursor = 0;
  bool settled = false;
  std::uint32_t leaf_index = 0;
  std::uint32_t total_leaves = 0;
  std::vector<std::string> sibling_hashes;
  Instant verified_at;
};

// A signed statement of the sequencer's state, not yet verified.
struct CommitmentManifest {
  std::string commitment_id;
  std::optional<std::string> previous_commitment_id;
  std::string state_root;
  std::uint64_t remote_head = 0;
  std::string signer_id;
  std::string signature_scheme;
  std::optional<std::string> signer_public_key;
  std::optional<std::string> signature;
  Instant issued_at;
};

struct VerifiedCommitmentManifest {
  std::string commitment_id;
  std::optional<std::string> previous_commitment_id;
  std::string state_root;
  std::uint64_t remote_head = 0;
  std::string signer_id;
  std::string signature_scheme;
  std::string signer_public_key;
  std::string signature;
  Instant issued_at;
  Instant verified_at;
};

struct SyncState {
  std::uint64_t local_head = 0;
  std::uint64_t remote_head = 0;
  std::optional<std::string> remote_state_root;
  std::optional<std::string> last_commitment_id;
  std::uint64_t remote_cursor = 0;
  std::optional<std::uint64_t> last_acknowledged_remote_sequence;
  std::optional<Instant> last_push;
  std::optional<Instant> last_pull;
  std::uint64_t pending_count = 0;
};

// What the runtime saw when the sequencer showed a head below a sequence it
// already had from it (the highest it pulled, or the highest acknowledged to
// its pushes): the sequencer lost events it had acknowledged. Kept from the
// first time it is seen, in the state file, for good.
struct RemoteRollback {
  std::uint64_t from = 0;  // the highest sequence the runtime had from the sequencer
  std::uint64_t to = 0;    // the head the sequencer then reported
};

// The engine state file. `buffered_events` holds pulled events that were not
// drained yet, so that a restart does not lose them after the cursor moved.
struct SyncEngineSnapshot {
  SyncState state;
  std::optional<std::uint64_t> next_pull_cursor;
  std::optional<RemoteRollback> remote_rollback;
  std::vector<DeadLetter> dead_letters;
  std::vector<PushConfirmation> confirmations;
  std::vector<CommandAttestation> attestations;
  std::vector<VerifiedCommitmentManifest> manifests;
  std::map<std::string, std::string> tofu_signer_pins;
  std::vector<SyncEvent> buffered_events;
};

// A canonical event that a pull received while local events were queued.
// Until the pull cursor saved in the state file has passed its sequence the
// event can be fetched again (after a crash between the outbox save and the
// state save, or when the receive buffer had no room for it), and it may
// then supersede only the local events queued before it was first received,
// and none once it has been taken in.
struct PulledEventMark {
  Uuid event_id;
  std::uint64_t sequence = 0;  // the canonical sequence
  // The highest local sequence the event may still supersede; 0 once taken in.
  std::uint64_t supersedes_through = 0;
};

// `pulled_events` is kept in the same file as the queue, so that a removal
// made by a pull and the marks that stop it from being made twice are saved
// by one write. Written only when not empty, before "events", where an
// append made in place never reaches.
struct OutboxSnapshot {
  std::vector<SyncEvent> events;
  std::uint64_t next_sequence = 1;
  std::vector<PulledEventMark> pulled_events;
};

struct PushAcknowledgement {
  Uuid event_id;
  std::uint64_t remote_sequence = 0;
  std::optional<std::string> receipt;
};

struct PushResult {
  std::vector<PushAcknowledgement> acknowledgements;
  std::vector<PushRejection> rejections;
  std::uint64_t accepted = 0;
  std::uint64_t remote_head = 0;
  // "headSequence" when the answer gave it: only that is the sequencer's own
  // head ("sequenceEnd", which remote_head falls back to, ends the run of
  // this batch, whose numbers may be old ones given again).
  std::optional<std::uint64_t> head_sequence;
  std::optional<std::uint64_t> acknowledged_head() const;
};

struct PullPage {
  std::optional<std::uint64_t> next_cursor;
  std::optional<std::uint64_t> highest_sequence;
  std::vector<SyncEvent> events;
  std::uint64_t remote_head = 0;
  bool has_more = false;
  // "headSequence" when the page gave it; remote_head is otherwise derived
  // from the page and the cursor, not said by the sequencer.
  std::optional<std::uint64_t> head_sequence;
  // The answer's size and the most the transport reads of one (0: not
  // known): how much room the page left.
  std::size_t answer_bytes = 0;
  std::size_t answer_bound = 0;
};

struct PullResult {
  std::vector<SyncEvent> events;
  std::uint64_t remote_head = 0;
  bool has_more = false;
  std::optional<std::uint64_t> next_cursor;
};

struct SequencerHead {
  std::uint64_t remote_head = 0;
  std::optional<std::uint64_t> head_sequence;  // "headSequence" when given
  std::optional<std::string> state_root;
  std::optional<std::string> commitment_id;
  std::optional<CommitmentManifest> manifest;
};

struct RemoteHeadRefresh {
  std::uint64_t remote_head = 0;
  std::optional<std::string> state_root;
  std::optional<std::string> last_commitment_id;
  std::optional<CommitmentManifest> commitment_manifest;
};

struct SyncStatusView {
  bool initialized = false;
  std::uint64_t local_head = 0;
  std::uint64_t remote_head = 0;
  std::optional<std::string> remote_state_root;
  std::optional<std::string> last_commitment_id;
  std::uint64_t remote_cursor = 0;
  std::optional<std::uint64_t> next_pull_cursor;
  std::optional<std::uint64_t> last_acknowledged_remote_sequence;
  std::uint64_t pending = 0;
  std::uint64_t dead_letters = 0;
  std::uint64_t retained_confirmations = 0;
  std::uint64_t lag = 0;
  bool caught_up = false;
  std::optional<Instant> last_push;
  std::optional<Instant> last_pull;
  std::uint64_t buffered_events = 0;
  // Both present once the sequencer was seen to have lost events it had
  // acknowledged (RemoteRollback); caught_up is then false for good.
  std::optional<std::uint64_t> remote_rollback_from;
  std::optional<std::uint64_t> remote_rollback_to;
};

enum class ReceiptStatus : std::uint8_t { LocalPending, ConfirmedRemote, RejectedRemote };
enum class ConvergenceStatus : std::uint8_t {
  LocalPending,
  ConfirmedRemote,
  CommittedRemote,
  Settled,
  RejectedRemote
};

struct ConvergenceReceipt {
  Uuid event_id;
  ReceiptStatus status = ReceiptStatus::LocalPending;
  std::optional<std::string> command_id;
  std::string event_type;
  std::string entity_type;
  std::string entity_id;
  std::optional<std::uint64_t> local_sequence;
  std::optional<std::uint64_t> remote_sequence;
  std::string hash;
  std::optional<std::string> source_agent_id;
  std::optional<KernelMetadata> kernel;
  Instant event_timestamp;
  Instant observed_at;
  std::optional<std::string> remote_receipt;
  std::optional<std::string> rejection_code;
  std::optional<std::string> rejection_reason;
  std::optional<bool> retryable;
};

struct ConvergenceCommitment {
  std::uint64_t remote_head = 0;
  std::uint64_t remote_cursor = 0;
  std::optional<std::string> state_root;
  std::optional<std::string> commitment_id;
  std::optional<std::string> signer_id;
  std::optional<Instant> manifest_verified_at;
};

struct CommandConvergence {
  std::string command_id;
  ConvergenceStatus status = ConvergenceStatus::LocalPending;
  std::uint64_t pending_receipts = 0;
  std::uint64_t confirmed_receipts = 0;
  std::uint64_t rejected_receipts = 0;
  std::optional<std::uint64_t> max_local_sequence;
  std::optional<std::uint64_t> max_remote_sequence;
  std::vector<std::string> remote_receipts;
  std::vector<std::string> rejection_codes;
  std::vector<std::string> rejection_reasons;
  std::optional<ConvergenceCommitment> commitment;
  std::vector<ConvergenceReceipt> receipts;
};

struct SyncSnapshotView {
  SyncStatusView status;
  std::vector<VerifiedCommitmentManifest> verified_commitment_manifests;
  std::vector<CommandAttestation> command_attestations;
  std::vector<CommandConvergence> command_convergences;
  std::vector<ConvergenceReceipt> kernel_receipts;
  std::vector<PushConfirmation> confirmations;
  std::vector<DeadLetter> dead_letters;
  std::vector<SyncEvent> buffered_events;
};

// The value with every object's members in ascending byte order of their
// keys, a repeated key keeping its last value: the form in which payloads
// and signature bundles are held.
json::Value sorted_value(const json::Value& v);

}  // namespace kestrune::sync
