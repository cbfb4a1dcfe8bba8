// The sync engine: the outbox, the receive buffer of pulled events, the
// engine state with its confirmations, dead letters, verified manifests and
// signer pins, and the roads that change them (record, push, pull, remote
// head, requeue, drains). Not synchronised: the runtime holds it behind its
// lock. Every change is persisted when it is made; a failed write leaves
// memory as it was before the call unless the operation says otherwise.
//
// The receive buffer is kept in a file of its own beside the state file
// (derive_buffer_path), one compact event a line, which a pull extends at
// its end: the state file, rewritten whole at every save, only counts the
// bytes and events of it that it vouches for ("buffer_file"). A save writes
// the events buffered since the last one into the buffer file, flushed,
// before the state file that counts them, so the cursor saved never passes
// an event the files lost; what a crash left beyond the counted bytes is not
// read and is overwritten by the next save. The state file's mark also
// holds a digest of the counted lines, so a buffer file of another moment
// is refused, never read as its own.
//
// An engine with files holds them for its life (files_lock.hpp): a second
// engine on the same outbox, state or buffer file, in this process or another, is
// refused before it reads anything.
//
// The network roads (push, pull, full sync, remote head) may have the
// runtime's lock released while their transport call is on the network
// (runtime.hpp), so local operations can run meanwhile. Network roads never
// overlap one another. A road therefore takes copies of what it sends, holds
// no reference into its state across the call, and reads the state again to
// apply the answer. Meanwhile the outbox only grows at its end (records,
// requeued dead letters; a failed one takes itself back before the lock is
// let go), and the dead letters, confirmations and buffer may be drained.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sync/config.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/files_lock.hpp"
#include "engine/sync/model.hpp"
#include "engine/sync/outbox.hpp"
#include "engine/sync/sync_error.hpp"
#include "engine/sync/transport.hpp"

namespace kestrune::sync {

// The state file beside an outbox file: "sync/outbox.json" gives
// "sync/outbox.state.json", "q" gives "q.state.json".
std::string derive_state_path(const std::string& outbox_path);

// The receive buffer's file beside the state file: the state file's name
// with its last extension replaced, "sync/outbox.state.json" giving
// "sync/outbox.state.buffer.jsonl", "s" giving "s.buffer.jsonl".
std::string derive_buffer_path(const std::string& state_path);

// The Unicode-trimmed, lower-cased key without a leading "0x".
std::string normalize_signer_key(std::string_view key);

// The signing digest of a commitment manifest; `state_root` is the decoded
// 32 bytes.
std::array<std::uint8_t, 32> commitment_digest(const CommitmentManifest& m,
                                               const std::vector<std::uint8_t>& state_root);

struct FullSyncResult {
  PushResult push;
  PullResult pull;
};

class SyncEngine {
 public:
  static SyncResult<SyncEngine> open(SyncConfig config);

  const SyncConfig& config() const { return config_; }
  const SyncState& state() const { return state_; }
  const std::optional<std::string>& state_path() const { return state_path_; }
  const Outbox& outbox() const { return outbox_; }
  const std::vector<DeadLetter>& dead_letters() const { return dead_letters_; }
  const std::vector<PushConfirmation>& confirmations() const { return confirmations_; }
  const std::vector<VerifiedCommitmentManifest>& manifests() const { return manifests_; }
  const std::map<std::string, std::string>& signer_pins() const { return pins_; }
  std::optional<std::uint64_t> next_pull_cursor() const { return next_pull_cursor_; }
  // Set, for good, once the sequencer showed a head below a sequence this
  // engine already had from it: it lost events it had acknowledged.
  const std::optional<RemoteRollback>& remote_rollback() const { return remote_rollback_; }
  std::size_t buffered_count() const { return buffer_.size(); }

  SyncStatus_ persist_state_snapshot() const;

  // Recording: appends to the outbox; an id the engine already holds (queued,
  // dead-lettered or confirmed) is refused as DuplicateEventId.
  SyncResult<std::uint64_t> record(SyncEvent event);

  SyncResult<PushResult> push(SequencerTransport& transport);
  SyncResult<PullResult> pull(SequencerTransport& transport);
  SyncResult<FullSyncResult> full_sync(SequencerTransport& transport);
  SyncResult<RemoteHeadRefresh> refresh_remote_head(SequencerTransport& transport);

  SyncResult<VerifiedCommitmentManifest> verify_commitment_manifest(const CommitmentManifest& manifest,
                                                                    const SyncState& expected);
  void record_verified_manifest(VerifiedCommitmentManifest manifest);

  SyncStatusView status() const;
  std::vector<SyncEvent> buffered_events() const;
  std::vector<ConvergenceReceipt> convergence_receipts() const;
  SyncSnapshotView snapshot() const;

  SyncResult<DeadLetter> discard_dead_letter(const Uuid& event_id);
  SyncResult<std::vector<DeadLetter>> drain_dead_letters();
  SyncResult<std::vector<PushConfirmation>> drain_confirmations();
  // Drained events leave the persisted buffer too.
  SyncResult<std::vector<SyncEvent>> drain_buffer();
  SyncResult<std::uint64_t> requeue_dead_letter(const Uuid& event_id);

  // Where a pull starts: the continuation cursor, else the remote cursor.
  std::uint64_t pull_start() const { return next_pull_cursor_.value_or(state_.remote_cursor); }

  // Test seams: direct access for engine tests that build states by hand.
  SyncState& mutable_state() { return state_; }
  std::vector<DeadLetter>& mutable_dead_letters() { return dead_letters_; }
  std::vector<PushConfirmation>& mutable_confirmations() {
    confirmation_texts_.clear();
    return confirmations_;
  }
  std::vector<CommandAttestation>& mutable_attestations() { return attestations_; }

 private:
  SyncEngine() = default;
  // Takes the locks of the outbox, state and buffer files (files_lock.hpp).
  SyncStatus_ lock_files(const SyncConfig& config);
  SyncResult<PullResult> pull_step(SequencerTransport& transport, std::uint64_t since);
  // One page from `since`. A page whose answer was too large to read is
  // asked again with half the events, down to one; an event that alone
  // does not fit fails the pull, naming its sequence. The limit reached is
  // kept for the next pages (memory only) and grows back by doubling, up to
  // batch_size, after each page that used at most half the bound.
  SyncResult<PullPage> fetch_page(SequencerTransport& transport, std::uint64_t since);
  // The state save of the pull roads: once the state file holds the cursor,
  // the marks of pulled events that no pull can fetch again are let go at
  // the outbox file's next whole write.
  SyncStatus_ save_pull_state();
  void forget_pulled_marks_behind_saved_cursor();
  // Moves the events of a push batch the sequencer could never take to the
  // dead letters; fails with the first one's reason when there were any.
  SyncStatus_ set_aside_unsendable(const std::vector<SyncEvent>& batch);
  // The highest sequence this engine has from the sequencer: the highest it
  // took in by pulling, or the highest acknowledged to a push, whichever is
  // higher. The sequencer's own head can never be below it.
  std::uint64_t highest_held_remote_sequence() const {
    return std::max(state_.remote_cursor, state_.last_acknowledged_remote_sequence.value_or(0));
  }
  // A head the sequencer itself reported ("headSequence", not a head derived
  // from a page or a run) below highest_held_remote_sequence(): records the
  // rollback (the first one seen is kept), saves the state file and returns
  // the error the call reports. Success when there is no such head.
  SyncStatus_ check_reported_head(std::optional<std::uint64_t> reported);
  std::uint64_t keep_count() const {
    return config_.confirmation_capacity == 0 ? 1 : config_.confirmation_capacity;
  }
  bool knows_event(const Uuid& id) const;
  // The record road's save of the state file: only local_head and
  // pending_count changed, so when their texts keep their lengths they are
  // overwritten in place in the file this engine last wrote, without a
  // flush when the outbox file (flushed by the append) holds the same
  // numbers; otherwise the file is written whole.
  SyncStatus_ save_counters();

  // The pretty text of the confirmation list at the snapshot's depth. A
  // confirmation is never changed once made (a new acknowledgement of the
  // same event replaces it), so its text is made once and taken over by
  // later writes, matched by event id, remote sequence and time.
  void write_confirmations(std::string& out) const;
  struct ConfirmationText {
    Uuid event_id;
    std::uint64_t remote_sequence = 0;
    Instant confirmed_at;
    std::shared_ptr<const std::string> text;
    bool same(const PushConfirmation& c) const {
      return c.event_id == event_id && c.remote_sequence == remote_sequence &&
             c.confirmed_at.unix_seconds() == confirmed_at.unix_seconds() &&
             c.confirmed_at.subsec_nanos() == confirmed_at.subsec_nanos();
    }
  };

  // What the buffer file holds that the state file vouches for: its first
  // `bytes` bytes are the lines of the buffer's first `events` events, and
  // `digest` is chained over those lines (each line's SHA-256 taken over the
  // digest before it and the line, from 32 zero bytes), so that a buffer
  // file of another moment is told from the one the state file counts even
  // when its lines add up to the same length. Chained by line, a save that
  // extends the file hashes only the lines it adds.
  struct BufferFileMark {
    std::uint64_t bytes = 0;
    std::size_t events = 0;
    std::array<std::uint8_t, 32> digest{};
  };
  // Writes the events buffered since the mark the state file holds into the
  // buffer file (flushed) and returns the mark a state file saved next may
  // hold; the file as this engine left it is extended in place, any other
  // written whole. Empty buffer: nothing written, an empty mark.
  SyncResult<BufferFileMark> write_buffer_file() const;
  // Reads the events the state text's mark vouches for from the buffer file.
  SyncStatus_ load_buffer_file(std::string_view state_text);

  // The state file as this engine last wrote it, and where its two counters
  // stand in it.
  struct StateFileImage {
    FileStamp stamp;
    std::string text;
    std::size_t head_at = 0, head_len = 0;
    std::size_t pending_at = 0, pending_len = 0;
  };

  // The locks on the files, held for the engine's life; first, so that
  // they go last.
  std::vector<SyncFilesLock> locks_;
  SyncConfig config_;
  SyncState state_;
  std::optional<std::uint64_t> next_pull_cursor_;
  // The page size the pull asks for while pages came back too large; 0
  // means batch_size.
  std::uint64_t pull_limit_ = 0;
  std::optional<RemoteRollback> remote_rollback_;
  Outbox outbox_;
  std::deque<SyncEvent> buffer_;
  std::vector<DeadLetter> dead_letters_;
  std::vector<PushConfirmation> confirmations_;
  std::vector<CommandAttestation> attestations_;
  std::vector<VerifiedCommitmentManifest> manifests_;
  std::map<std::string, std::string> pins_;
  std::optional<std::string> state_path_;
  std::optional<std::string> buffer_path_;
  // The mark held by the state file this engine last saved (or opened), and
  // the buffer file as this engine last left it (none: write it whole).
  mutable BufferFileMark buffer_saved_;
  mutable std::optional<FileStamp> buffer_stamp_;
  mutable std::optional<StateFileImage> state_image_;
  mutable std::vector<ConfirmationText> confirmation_texts_;
  bool initialized_ = false;
};

}  // namespace kestrune::sync
