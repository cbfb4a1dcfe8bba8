// The local outbox: a bounded first-in first-out queue of the events recorded
// on this node that the sequencer has not settled yet. Each admitted event
// gets the next local sequence; the whole queue is rewritten to the outbox
// file after every change (see file_store.hpp for how).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
  // yet, and appends are refused until the queue drains below capacity.
  SyncStatus_ load();

  // Appends with the next local sequence and persists; on a failed write the
  // queue and the counter are as before. Refuses canonical remote events and
  // a full queue.
  SyncResult<std::uint64_t> append(SyncEvent event);
  std::vector<SyncEvent> peek_batch(std::uint64_t limit) const;
  SyncStatus_ persist() const;

  const std::vector<SyncEvent>& events() const { return events_; }
  std::vector<SyncEvent>& events() { return events_; }
  std::uint64_t next_sequence() const { return next_sequence_; }
  // Raised so that a new local sequence never repeats one already handed out.
  void raise_next_sequence(std::uint64_t at_least) {
    if (next_sequence_ < at_least) next_sequence_ = at_least;
  }
  std::uint64_t capacity() const { return capacity_; }
  const std::optional<std::string>& path() const { return path_; }
  bool contains(const Uuid& id) const;

  // The file text of the present queue (pretty JSON).
  std::string snapshot_text() const;
  void snapshot_text_into(std::string& out) const;

 private:
  std::vector<SyncEvent> events_;
  // The file text of each queued event, by id and sequence: every change
  // rewrites the whole file, and an event's text never changes while it is
  // queued, so only new events are written out afresh.
  struct CachedText {
    std::uint64_t sequence = 0;
    std::string text;
  };
  mutable std::unordered_map<Uuid, CachedText> texts_;
  mutable std::string scratch_;  // the file text, its memory kept between writes
  std::uint64_t capacity_ = 1;
  std::uint64_t next_sequence_ = 1;
  std::optional<std::string> path_;
};

}  // namespace kestrune::sync
