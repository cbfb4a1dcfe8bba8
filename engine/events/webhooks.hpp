// Webhook delivery for one event system: the registry, the delivery history,
// the dispatch permits, the HTTP client and the runtime the deliveries run on.
//
// dispatch() selects the active webhooks that want the event, takes one of
// max_concurrent dispatch permits without waiting (none free: the event's
// webhooks are skipped) and starts a dispatch on the runtime. A dispatch
// delivers to its webhooks, at most max_concurrent at a time, and gives its
// permit back when the last delivery has ended (or when the runtime drops it).
//
// Settings that no request may run with (webhook_settings_problem) fail
// every delivery at once, its record naming the reason; nothing is sent.
//
// One delivery: the target check (no request when it fails: "unsafe webhook
// URL"), the payload written once, then up to max_retries + 1 signed POSTs
// with back-off between them; a 2xx answer ends it as delivered. Only the
// finished record is kept, in the history of that webhook.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/events/webhook.hpp"
#include "engine/events/webhook_dispatch.hpp"
#include "engine/events/webhook_runtime.hpp"

namespace kestrune::events {

class Webhooks final : public WebhookDispatcher {
 public:
  explicit Webhooks(WebhookConfig config = {});
  ~Webhooks() override;

  void dispatch(CommerceEvent event) override;

  WebhookRegistry& registry() { return registry_; }
  const DeliveryHistory& history() const;
  // Dispatch permits not held by a running dispatch.
  std::size_t free_permits() const;
  const WebhookRuntime& runtime() const { return *runtime_; }

  struct Shared;

 private:
  WebhookRegistry registry_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<WebhookRuntime> runtime_;
};

}  // namespace kestrune::events
