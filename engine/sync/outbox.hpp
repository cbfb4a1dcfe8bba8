// The local outbox: a bounded first-in first-out queue of the events recorded
// on this node that the sequencer has not settled yet. Each admitted event
// gets the next local sequence.
//
// The outbox file always holds the pretty JSON form of the whole queue,
// {"events": [...], "next_sequence": n}. An append does not rewrite it: the
// file ends with the fixed tail "\n  ],\n  \"next_sequence\": n\n}", and the
// append overwrites that tail in place with the new event and a new tail,
// then flushes once, which leaves the file byte for byte what a whole write
// of the new queue gives. The marks of pulled events (model.hpp), when there
// are any, come first, as "pulled_events", so that no append touches them. Only a removal (push, pull, a take-back) writes the
// file whole and renames it into place (see file_store.hpp). Opening cuts an
// append that was torn (the process killed mid-write) back to the last
// complete event and writes the file whole again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/sync/file_store.hpp"
#include "engine/sync/model.hpp"
#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

class Outbox {
 public:
  Outbox() = default;
  Outbox(std::uint64_t capacity, std::optional<std::string> path)
      : capacity_(capacity == 0 ? 1 : capacity), path_(std::move(path)) {}

  // Loads the outbox file (creating it with the empty snapshot when it is
  // missing). Events beyond the capacity are all kept: none of them was sent
  // yet, and appends are refused until the queue drains below capacity. A
  // file that ends in a torn append is cut back to its last complete event
  // and written whole.
  SyncStatus_ load();

  // Appends with the next local sequence and persists; on a failed write the
  // queue and the counter are as before. Refuses canonical remote events and
  // a full queue.
  SyncResult<std::uint64_t> append(SyncEvent event);
  // Takes back the newest append and its sequence and persists; on a failed
  // write the queue and the counter keep it.
  SyncStatus_ undo_append();
  std::vector<SyncEvent> peek_batch(std::uint64_t limit) const;
  // Writes the whole file from the present queue.
  SyncStatus_ persist() const;
  // Removes every event whose id is among `ids` (the others keep their
  // order) and writes the file; on a failed write the queue is as before.
  // Settled events sit at the front, so the search stops at the last one.
  SyncStatus_ remove_ids(const std::unordered_set<Uuid>& ids);
  // Drops the event from the queue in memory alone, after a write that
  // would have dropped it from the file failed: the file still holds it
  // until the next whole write, which every later change makes (see
  // write_if_behind).
  void forget_unwritten(const Uuid& id);
  // Writes the file whole when it still holds an event forgotten unwritten;
  // a change that makes such an event pending again on opening (its dead
  // letter discarded) writes this first.
  SyncStatus_ write_if_behind() const { return file_behind_ ? persist() : SyncStatus_(Unit{}); }

  // The marks of canonical events pulled while events were queued, as the
  // file holds them; changed by the pull road, followed by persist().
  const std::vector<PulledEventMark>& pulled_events() const { return pulled_; }
  std::vector<PulledEventMark>& pulled_events() { return pulled_; }
  // Marks of events at or below `sequence` are no longer needed (no pull
  // can fetch those events again): the next whole write leaves them out.
  void forget_pulled_through(std::uint64_t sequence) {
    if (sequence > forget_through_) forget_through_ = sequence;
  }

  const std::vector<SyncEvent>& events() const { return events_; }
  // For removals made by hand and followed by persist().
  std::vector<SyncEvent>& events() {
    index_stale_ = true;
    return events_;
  }
  std::size_t size() const { return events_.size(); }
  std::uint64_t next_sequence() const { return next_sequence_; }
  // Raised so that a new local sequence never repeats one already handed out.
  void raise_next_sequence(std::uint64_t at_least) {
    if (next_sequence_ < at_least) next_sequence_ = at_least;
  }
  std::uint64_t capacity() const { return capacity_; }
  const std::optional<std::string>& path() const { return path_; }
  bool contains(const Uuid& id) const { return count(id) > 0; }
  // How many queued events carry the id (more than one only in a file
  // edited by hand).
  std::size_t count(const Uuid& id) const;

  // The file text of the present queue (pretty JSON).
  std::string snapshot_text() const;

 private:
  // The file text of one queued event. It never changes while the event is
  // queued, so it is made once, when the event comes in.
  struct EventText {
    Uuid id;
    std::uint64_t sequence = 0;
    std::shared_ptr<const std::string> text;  // shared by the copies a whole write makes
  };
  // Where the file stands, when this outbox wrote it (or read it in exactly
  // the form it writes): the next append starts at `append_at`, the end of
  // the newest event (just after the "[" of an empty queue).
  struct Layout {
    FileStamp stamp;
    std::uint64_t append_at = 0;
  };

  // The texts of the present queue, in queue order: those already made are
  // taken over (the queue only loses events between two writes, or is put
  // back as it was), the others are made afresh.
  std::vector<EventText> texts_for_queue() const;
  // The whole file text as pieces in order (`head` and `tail` hold the
  // pieces made for this write); returns where the next append starts.
  std::uint64_t file_pieces(const std::vector<EventText>& texts, std::string& head, std::string& tail,
                            std::vector<std::string_view>& pieces) const;
  SyncStatus_ append_in_place(const std::string& text);
  void index_add(const Uuid& id) const { ++ids_[id]; }
  void index_remove(const Uuid& id) const;

  std::vector<SyncEvent> events_;
  mutable std::vector<PulledEventMark> pulled_;
  std::uint64_t forget_through_ = 0;
  mutable std::vector<EventText> texts_;
  mutable std::optional<Layout> layout_;
  // The queued ids and their counts, made again after a change by hand.
  mutable std::unordered_map<Uuid, std::uint32_t> ids_;
  mutable bool index_stale_ = false;
  // The file holds an event the queue no longer does (forget_unwritten).
  mutable bool file_behind_ = false;
  std::uint64_t capacity_ = 1;
  std::uint64_t next_sequence_ = 1;
  std::optional<std::string> path_;
};

// The queue (and the marks of pulled events) held by an outbox file whose
// last append was torn: the file's text up to its last complete event, followed by what an unfinished append
// leaves (a "," and the start of the next event, or a cut tail). None when
// the text is not of that shape. The queue's next_sequence is 0 (the tail
// that held it is gone).
std::optional<OutboxSnapshot> read_torn_append(std::string_view text);

}  // namespace kestrune::sync
