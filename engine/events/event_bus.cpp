// The event bus: store, broadcast, webhook hand-over.
#include "engine/events/event_bus.hpp"

#include "engine/events/webhook_dispatch.hpp"

namespace kestrune::events {

std::vector<CommerceEvent> EventSubscription::drain() {
  std::lock_guard lock(mutex_);
  std::vector<CommerceEvent> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

std::size_t EventSubscription::lagged() const {
  std::lock_guard lock(mutex_);
  return lagged_;
}

void EventSubscription::deliver(const CommerceEvent& event) {
  std::lock_guard lock(mutex_);
  if (queue_.size() >= kBusCapacity) {
    queue_.pop_front();
    ++lagged_;
  }
  queue_.push_back(event);
}

EventBus::EventBus(std::size_t store_capacity) : store_(std::make_unique<InMemoryEventStore>(store_capacity)) {}

EventBus::~EventBus() = default;

void EventBus::set_webhooks(std::unique_ptr<WebhookDispatcher> dispatcher) { webhooks_ = std::move(dispatcher); }

std::shared_ptr<EventSubscription> EventBus::subscribe() {
  auto subscription = std::make_shared<EventSubscription>();
  std::lock_guard lock(subscribers_mutex_);
  subscribers_.push_back(subscription);
  return subscription;
}

void EventBus::publish(CommerceEvent event) noexcept {
  // Whatever goes wrong past this point (memory exhausted) must not undo or
  // fail the change that was already committed: each step is on its own.
  try {
    (void)store_->append(event);
  } catch (...) {
  }
  try {
    std::lock_guard lock(subscribers_mutex_);
    for (auto it = subscribers_.begin(); it != subscribers_.end();) {
      if (auto subscriber = it->lock()) {
        subscriber->deliver(event);
        ++it;
      } else {
        it = subscribers_.erase(it);
      }
    }
  } catch (...) {
  }
  try {
    if (webhooks_) webhooks_->dispatch(std::move(event));
  } catch (...) {
  }
}

}  // namespace kestrune::events
