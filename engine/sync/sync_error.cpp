/*
 * Words sync failures as text: one function renders a SyncError by its kind, the other an errno
 * value passed in by the caller.
 */
#include "engine/sync/sync_error.hpp"

#include <cstring>

namespace kestrune::sync {

// The meaning of `a` and `b` depends on `kind`, so whoever fills them must keep this order: a
// RemoteRollback with a = 5 and b = 9 reads "head 5, below sequence 9".
std::string SyncError::display() const {
  switch (kind) {
    case Kind::OutboxFull:
      return "outbox full: capacity " + std::to_string(a) + ", current " + std::to_string(b);
    case Kind::BufferFull: return "buffer full: capacity " + std::to_string(a);
    case Kind::Transport: return "transport error: " + message;
    case Kind::Trust: return "trust error: " + message;
    case Kind::Conflict: return "conflict on entity " + entity_type + "/" + entity_id + ": " + message;
    case Kind::NotInitialized: return "sync engine not initialized";
    case Kind::NotFound: return "not found: " + message;
    case Kind::Serialization: return "serialization error: " + message;
    case Kind::Storage: return "storage error: " + message;
    case Kind::InvalidConfig: return "invalid config: " + message;
    case Kind::DuplicateEventId: return "duplicate event id: " + message;
    case Kind::InvalidEvent: return "invalid event: " + message;
    case Kind::SequenceOutOfRange:
      return "sequence " + std::to_string(a) + " is out of range (head: " + std::to_string(b) + ")";
    case Kind::RemoteRollback:
      return "sequencer lost events it had acknowledged: it reports head " + std::to_string(a) +
             ", below sequence " + std::to_string(b) + " that this runtime already had from it";
  }
  // Reached only when `kind` matches no case above; the text is then empty.
  return {};
}

std::string os_error_text(int errnum) {
  char buf[256];
  // This is the GNU strerror_r, which may return a fixed string and leave `buf` unfilled, so only
  // `text` is read.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace kestrune::sync
