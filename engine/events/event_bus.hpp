// The in-process event bus of one Commerce.
//
// publish() runs on the caller's thread, after the caller's storage work has
// committed and while it holds the Commerce mutex, and never fails the
// caller. It appends the event to the store, broadcasts a copy to the
// subscribers, and hands the selected webhooks to the delivery runtime (see
// webhook_dispatch.hpp), which works on its own threads.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/events/commerce_event.hpp"
#include "engine/events/event_store.hpp"

namespace kestrune::events {

// Events a subscriber may fall behind by before the oldest unread ones are
// dropped for it.
inline constexpr std::size_t kBusCapacity = 1024;

class WebhookDispatcher;

// The receiving end of one subscription: a bounded queue the bus fills.
class EventSubscription {
 public:
  // Every unread event, oldest first.
  std::vector<CommerceEvent> drain();
  // Events dropped because the queue was full.
  std::size_t lagged() const;

 private:
  friend class EventBus;
  void deliver(const CommerceEvent& event);

  mutable std::mutex mutex_;
  std::deque<CommerceEvent> queue_;
  std::size_t lagged_ = 0;
};

class EventBus {
 public:
  explicit EventBus(std::size_t store_capacity = kEventStoreCapacity);
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Stores, broadcasts and dispatches the event; never fails the caller.
  void publish(CommerceEvent event) noexcept;

  // A new receiver of every event published from now on; it stops receiving
  // when the handle is released.
  std::shared_ptr<EventSubscription> subscribe();

  const InMemoryEventStore& store() const { return *store_; }

  // The webhook side: registry, history and delivery runtime; null when the
  // bus was built without one.
  WebhookDispatcher* webhooks() { return webhooks_.get(); }
  void set_webhooks(std::unique_ptr<WebhookDispatcher> dispatcher);

 private:
  std::unique_ptr<InMemoryEventStore> store_;
  std::mutex subscribers_mutex_;
  std::vector<std::weak_ptr<EventSubscription>> subscribers_;
  std::unique_ptr<WebhookDispatcher> webhooks_;
};

}  // namespace kestrune::events
