// The in-process event bus and the bounded event store behind it.
//
// publish() runs on the caller's thread, after the caller's storage work has
// committed, and never fails the caller: whatever goes wrong while an event is
// being kept stays inside the bus. The store keeps the most recent events up
// to its capacity, dropping the oldest first, and may be read from any thread
// (a reader-writer lock guards it).
//
// Broadcast to in-process subscribers and webhook delivery join publish()
// when the event system grows them; callers do not change.
#pragma once

#include <cstddef>
#include <deque>
#include <shared_mutex>
#include <vector>

#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

// Events the in-memory store holds before it drops the oldest.
inline constexpr std::size_t kEventStoreCapacity = 10000;

class EventStore {
 public:
  explicit EventStore(std::size_t capacity = kEventStoreCapacity) : capacity_(capacity) {}

  // Appends, dropping the oldest event when the store is full.
  void append(CommerceEvent event);
  // A copy of the stored events, oldest first.
  std::vector<CommerceEvent> snapshot() const;
  std::size_t size() const;
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  mutable std::shared_mutex mutex_;
  std::deque<CommerceEvent> events_;
};

class EventBus {
 public:
  explicit EventBus(std::size_t store_capacity = kEventStoreCapacity) : store_(store_capacity) {}
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Keeps the event; never fails the caller.
  void publish(CommerceEvent event) noexcept;

  const EventStore& store() const { return store_; }

 private:
  EventStore store_;
};

}  // namespace kestrune::events
