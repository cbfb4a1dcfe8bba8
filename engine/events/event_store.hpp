// The in-memory event store: the most recent published events of one
// Commerce, numbered by a sequence that starts at 1 and is never reused, each
// filed under the aggregate it concerns. It holds at most `max_events`
// records and drops the oldest first; nothing is written to disk.
//
// Records keep the event's JSON text; the reads decode it again, and the
// first record that does not decode fails the whole read ("Failed to
// deserialize event <id>: <message>").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

// Events the store of every Commerce holds before it drops the oldest.
inline constexpr std::size_t kEventStoreCapacity = 10000;
// Room reserved for one event's JSON text before it is written.
inline constexpr std::size_t kEventJsonReserveBytes = 128;

struct StoredEvent {
  Uuid id;                                // drawn at append
  std::uint64_t sequence = 0;             // 1 for the first event of a store
  std::string event_type;                 // CommerceEvent::event_type
  std::optional<std::string> aggregate_type;
  std::optional<std::string> aggregate_id;
  std::string payload;                    // the event's JSON text
  Instant timestamp;                      // when it was appended
};

class EventStore {
 public:
  virtual ~EventStore() = default;
  // Keeps the event; returns its sequence number.
  virtual Result<std::uint64_t, CommerceError> append(const CommerceEvent& event) = 0;
  // Up to `limit` events with a sequence above `after_sequence`, oldest first.
  virtual Result<std::vector<std::pair<std::uint64_t, CommerceEvent>>, CommerceError> events_since(
      std::uint64_t after_sequence, std::uint32_t limit) const = 0;
  // Every kept event of one aggregate, oldest first.
  virtual Result<std::vector<CommerceEvent>, CommerceError> events_for_aggregate(
      std::string_view aggregate_type, std::string_view aggregate_id) const = 0;
  // The last sequence number handed out; 0 for a new store.
  virtual std::uint64_t latest_sequence() const = 0;
};

class InMemoryEventStore final : public EventStore {
 public:
  explicit InMemoryEventStore(std::size_t max_events = kEventStoreCapacity) : max_events_(max_events) {}

  Result<std::uint64_t, CommerceError> append(const CommerceEvent& event) override;
  Result<std::vector<std::pair<std::uint64_t, CommerceEvent>>, CommerceError> events_since(
      std::uint64_t after_sequence, std::uint32_t limit) const override;
  Result<std::vector<CommerceEvent>, CommerceError> events_for_aggregate(
      std::string_view aggregate_type, std::string_view aggregate_id) const override;
  std::uint64_t latest_sequence() const override { return sequence_.load(); }

  std::size_t size() const;
  std::size_t capacity() const { return max_events_; }
  // Copies of the kept records, oldest first.
  std::vector<StoredEvent> records() const;
  // Every kept event decoded, oldest first (events_since over the whole store).
  std::vector<CommerceEvent> snapshot() const;

 private:
  const std::size_t max_events_;
  std::atomic<std::uint64_t> sequence_{0};
  mutable std::shared_mutex mutex_;
  std::deque<StoredEvent> events_;
};

}  // namespace kestrune::events
