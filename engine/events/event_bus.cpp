// The bounded event store and the bus's publish.
#include "engine/events/event_bus.hpp"

#include <mutex>

namespace kestrune::events {

void EventStore::append(CommerceEvent event) {
  std::unique_lock lock(mutex_);
  if (capacity_ == 0) return;
  if (events_.size() == capacity_) events_.pop_front();
  events_.push_back(std::move(event));
}

std::vector<CommerceEvent> EventStore::snapshot() const {
  std::shared_lock lock(mutex_);
  return std::vector<CommerceEvent>(events_.begin(), events_.end());
}

std::size_t EventStore::size() const {
  std::shared_lock lock(mutex_);
  return events_.size();
}

void EventBus::publish(CommerceEvent event) noexcept {
  // A failure to keep the event (memory exhausted) must not undo or fail the
  // change that was already committed; the event is lost instead.
  try {
    store_.append(std::move(event));
  } catch (...) {
  }
}

}  // namespace kestrune::events
