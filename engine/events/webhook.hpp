// Webhooks: the registered endpoints, the delivery settings, the registry and
// the per-webhook delivery history.
//
// A webhook receives every published event whose event-type name it lists
// (all events when its list is empty) while it is active. Registration
// refuses what would make requests unsafe or unsignable: an empty secret, and
// header names or values holding CR, LF or NUL (which could smuggle extra
// header lines into a request).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/events/webhook_target.hpp"

namespace kestrune::events {

struct Webhook {
  Uuid id;
  std::string url;
  std::optional<std::string> secret;  // requests are signed when present
  std::vector<std::string> event_types;  // empty: every event
  std::map<std::string, std::string> headers;  // added after the standard headers
  bool active = true;
};

// Delivery settings, fixed when the event system is built.
struct WebhookConfig {
  std::uint32_t timeout_secs = 30;           // whole request
  std::uint32_t max_concurrent = 8;          // dispatch permits; deliveries per dispatch at once
  std::uint64_t retry_base_delay_ms = 1000;  // back-off before attempt k: base x 2^(k-1), at most 60 s
  std::size_t max_history = 1000;            // delivery records kept per webhook
  std::uint32_t max_retries = 3;             // repeated attempts after the first
  std::vector<std::string> allowed_hosts;    // empty: every public host
  // How host names are resolved and which addresses may be reached. The
  // defaults are the system resolver and the public-address rules; engine
  // tests replace them to reach a receiver on the loopback interface.
  TargetNetwork network;
};

// The longest request time-out every libcurl keeps as given (it takes the
// milliseconds as a long, some versions hold them in an unsigned int).
inline constexpr std::uint32_t kMaxWebhookTimeoutSecs = static_cast<std::uint32_t>(
    std::min<std::uint64_t>(std::numeric_limits<long>::max(), std::numeric_limits<unsigned int>::max()) / 1000);

// Why deliveries cannot run with these settings, or nothing: a time-out of 0
// (which libcurl would take as none) or beyond kMaxWebhookTimeoutSecs.
// "invalid webhook settings: timeout_secs must be greater than 0".
std::optional<std::string> webhook_settings_problem(const WebhookConfig& config);

// The longest back-off between two attempts.
inline constexpr std::uint64_t kMaxRetryDelayMs = 60000;
// The wait before attempt index k (k >= 1), saturating at kMaxRetryDelayMs.
std::uint64_t retry_delay_ms(std::uint64_t base_delay_ms, std::uint32_t attempt_index);

enum class DeliveryStatus : std::uint8_t { Pending, Delivered, Retrying, Failed };

struct WebhookDelivery {
  Uuid id;
  Uuid webhook_id;
  std::string event_type;
  DeliveryStatus status = DeliveryStatus::Pending;
  std::uint32_t attempts = 0;
  std::optional<std::uint16_t> response_status;
  std::optional<std::string> response_body;
  std::optional<std::string> error;
  Instant created_at;
  std::optional<Instant> last_attempt_at;
};

// Finished deliveries per webhook, oldest first, at most max_history each.
class DeliveryHistory {
 public:
  void record(const Uuid& webhook_id, WebhookDelivery delivery, std::size_t max_history);
  std::vector<WebhookDelivery> deliveries(const Uuid& webhook_id) const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<Uuid, std::deque<WebhookDelivery>> by_webhook_;
};

class WebhookRegistry {
 public:
  // Adds or replaces the webhook under its id. Refuses an empty secret and
  // header names or values containing CR, LF or NUL.
  Status<CommerceError> register_webhook(Webhook webhook);
  // True when a webhook was removed.
  bool remove(const Uuid& id);
  // Copies of the active webhooks that want this event type, in registry order.
  std::vector<Webhook> select(std::string_view event_type) const;
  // The read lock is held while a dispatch is handed over (see dispatch).
  std::shared_mutex& mutex() const { return mutex_; }
  std::vector<Webhook> select_locked(std::string_view event_type) const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<Uuid, Webhook> webhooks_;
};

}  // namespace kestrune::events
