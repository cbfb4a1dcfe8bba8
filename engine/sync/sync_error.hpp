// SyncError: the one failure value of every sync engine operation. Its
// display text is what users see after the operation's own prefix.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/result.hpp"

namespace kestrune::sync {

struct SyncError {
  enum class Kind : std::uint8_t {
    OutboxFull,
    BufferFull,
    Transport,
    Trust,
    Conflict,
    NotInitialized,
    NotFound,
    Serialization,
    Storage,
    InvalidConfig,
    DuplicateEventId,
    InvalidEvent,
    SequenceOutOfRange,
    RemoteRollback,
  };

  Kind kind = Kind::NotInitialized;
  std::string message;      // texts of the message-carrying kinds
  std::string entity_type;  // Conflict
  std::string entity_id;    // Conflict
  std::uint64_t a = 0;      // OutboxFull capacity, BufferFull capacity, sequence, RemoteRollback head
  std::uint64_t b = 0;      // OutboxFull current, head, RemoteRollback sequence held
  // Transport: a success answer that was refused for its size alone. The
  // pull asks such a page again with fewer events.
  bool answer_over_bound = false;

  static SyncError make(Kind k, std::string m = {}, std::uint64_t x = 0, std::uint64_t y = 0) {
    SyncError e;
    e.kind = k;
    e.message = std::move(m);
    e.a = x;
    e.b = y;
    return e;
  }
  static SyncError outbox_full(std::uint64_t capacity, std::uint64_t current) {
    return make(Kind::OutboxFull, {}, capacity, current);
  }
  static SyncError buffer_full(std::uint64_t capacity) { return make(Kind::BufferFull, {}, capacity); }
  static SyncError transport(std::string m) { return make(Kind::Transport, std::move(m)); }
  static SyncError answer_too_large(std::string m) {
    SyncError e = make(Kind::Transport, std::move(m));
    e.answer_over_bound = true;
    return e;
  }
  static SyncError trust(std::string m) { return make(Kind::Trust, std::move(m)); }
  static SyncError conflict(std::string type, std::string id, std::string m) {
    SyncError e = make(Kind::Conflict, std::move(m));
    e.entity_type = std::move(type);
    e.entity_id = std::move(id);
    return e;
  }
  static SyncError not_initialized() { return make(Kind::NotInitialized); }
  static SyncError not_found(std::string m) { return make(Kind::NotFound, std::move(m)); }
  static SyncError serialization(std::string m) { return make(Kind::Serialization, std::move(m)); }
  static SyncError storage(std::string m) { return make(Kind::Storage, std::move(m)); }
  static SyncError invalid_config(std::string m) { return make(Kind::InvalidConfig, std::move(m)); }
  static SyncError duplicate_event_id(std::string m) { return make(Kind::DuplicateEventId, std::move(m)); }
  static SyncError invalid_event(std::string m) { return make(Kind::InvalidEvent, std::move(m)); }
  static SyncError sequence_out_of_range(std::uint64_t sequence, std::uint64_t head) {
    return make(Kind::SequenceOutOfRange, {}, sequence, head);
  }
  // The sequencer reported `head`, below `held`, a sequence the runtime
  // already had from it.
  static SyncError remote_rollback(std::uint64_t head, std::uint64_t held) {
    return make(Kind::RemoteRollback, {}, head, held);
  }

  // The display text, e.g. "outbox full: capacity 2, current 2".
  std::string display() const;
};

template <typename T>
using SyncResult = Result<T, SyncError>;
using SyncStatus_ = Status<SyncError>;

// "<description> (os error <n>)": the system error text of file failures.
std::string os_error_text(int errnum);

}  // namespace kestrune::sync
