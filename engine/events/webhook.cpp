// Webhook registry, history and back-off.
#include "engine/events/webhook.hpp"

#include <algorithm>
#include <mutex>

namespace kestrune::events {

namespace {

// Checks webhook settings and registrations, computes retry waits, and keeps the registry and the
// delivery history. The registry and the history each guard their map with their own shared mutex:
// changes take it exclusively, lookups share it and return copies that stay valid after it is
// released.
bool holds_line_break_or_nul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; without it the view would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> webhook_settings_problem(const WebhookConfig& config) {
  if (config.timeout_secs == 0) return std::string("invalid webhook settings: timeout_secs must be greater than 0");
  if (config.timeout_secs > kMaxWebhookTimeoutSecs)
    return "invalid webhook settings: timeout_secs must be at most " + std::to_string(kMaxWebhookTimeoutSecs);
  return std::nullopt;
}

std::uint64_t retry_delay_ms(std::uint64_t base_delay_ms, std::uint32_t attempt_index) {
  if (attempt_index == 0) return 0;
  // Capping the shift at 16 keeps it defined for large indexes and loses nothing: 65536 already
  // exceeds the longest wait for any base but 0.
  const std::uint32_t shift = std::min<std::uint32_t>(attempt_index - 1, 16);
  const std::uint64_t factor = std::uint64_t{1} << shift;
  // Dividing first avoids overflow in the product. With base 1000, index 6 gives 32000; index 7
  // has factor 64, above 60000 / 1000 = 60, so it gives 60000.
  if (base_delay_ms != 0 && factor > kMaxRetryDelayMs / base_delay_ms) return kMaxRetryDelayMs;
  return std::min(base_delay_ms * factor, kMaxRetryDelayMs);
}

void DeliveryHistory::record(const Uuid& webhook_id, WebhookDelivery delivery, std::size_t max_history) {
  std::unique_lock lock(mutex_);
  // Creates an empty queue for a webhook's first delivery.
  auto& queue = by_webhook_[webhook_id];
  queue.push_back(std::move(delivery));
  while (queue.size() > max_history) queue.pop_front();
}

std::vector<WebhookDelivery> DeliveryHistory::deliveries(const Uuid& webhook_id) const {
  std::shared_lock lock(mutex_);
  auto it = by_webhook_.find(webhook_id);
  if (it == by_webhook_.end()) return {};
  return std::vector<WebhookDelivery>(it->second.begin(), it->second.end());
}

Status<CommerceError> WebhookRegistry::register_webhook(Webhook webhook) {
  // No secret at all is accepted; only a present but empty one is refused.
  if (webhook.secret && webhook.secret->empty()) {
    return Err(CommerceError::validation_error("webhook secret must not be empty"));
  }
  for (const auto& [name, value] : webhook.headers) {
    if (name.empty() || holds_line_break_or_nul(name) || holds_line_break_or_nul(value)) {
      return Err(CommerceError::validation_error("webhook header must not contain CR, LF or NUL: " + name));
    }
  }
  std::unique_lock lock(mutex_);
  webhooks_[webhook.id] = std::move(webhook);
  return Unit{};
}

bool WebhookRegistry::remove(const Uuid& id) {
  std::unique_lock lock(mutex_);
  return webhooks_.erase(id) > 0;
}

// The caller must already hold the mutex. Calling select instead would lock it a second time on
// the same thread, which std::shared_mutex does not allow.
std::vector<Webhook> WebhookRegistry::select_locked(std::string_view event_type) const {
  std::vector<Webhook> out;
  for (const auto& [id, hook] : webhooks_) {
    if (!hook.active) continue;
    if (hook.event_types.empty() ||
        std::find(hook.event_types.begin(), hook.event_types.end(), event_type) != hook.event_types.end()) {
      out.push_back(hook);
    }
  }
  return out;
}

std::vector<Webhook> WebhookRegistry::select(std::string_view event_type) const {
  std::shared_lock lock(mutex_);
  return select_locked(event_type);
}

}  // namespace kestrune::events
