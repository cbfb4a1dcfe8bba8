// Dispatch and delivery of webhooks.
#include "engine/events/webhooks.hpp"

#include <algorithm>
#include <mutex>

#include "engine/core/crypto/sha.hpp"
#include "engine/events/webhook_http.hpp"
#include "engine/events/webhook_payload.hpp"

namespace kestrune::events {

// Turns a commerce event into HTTP posts to the webhooks selected for it and keeps the record of
// each delivery that finishes. dispatch() takes a permit and opens several lanes; in a lane,
// start_next posts begin to the runtime, begin checks the target and writes the body, attempt
// sends and may repost itself, and finish stores the record and calls start_next again. Ownership
// carries the lifetimes: a queued job holds its Delivery, which holds the Dispatch, which holds
// the permit and the shared state, so dropping the last job returns the permit without an explicit
// call.
struct Webhooks::Shared {
  // Members are initialised in declaration order, so config must stay declared first: the other
  // initialisers read it.
  explicit Shared(WebhookConfig c)
      : config(std::move(c)),
        settings_problem(webhook_settings_problem(config)),
        client(config.timeout_secs),
        permits(config.max_concurrent) {}
  const WebhookConfig config;
  const std::optional<std::string> settings_problem;
  const WebhookHttpClient client;
  DeliveryHistory history;
  std::atomic<std::size_t> permits;
};

namespace {

using Shared = Webhooks::Shared;

// Holds one dispatch permit and gives it back when released.
class Permit {
 public:
  // Expects the count to be lowered already, as try_take does. A Permit made any other way would
  // raise the pool above its starting size when destroyed.
  explicit Permit(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  Permit(const Permit&) = delete;
  Permit& operator=(const Permit&) = delete;
  ~Permit() { shared_->permits.fetch_add(1); }

  static std::unique_ptr<Permit> try_take(const std::shared_ptr<Shared>& shared) {
    std::size_t free = shared->permits.load();
    // A failed exchange reloads free, so the loop goes on with the current count and stops at zero
    // instead of wrapping the unsigned value. With one permit left and two threads racing, one
    // stores 0 and the other reads 0 and gets null.
    while (free > 0) {
      if (shared->permits.compare_exchange_weak(free, free - 1)) return std::make_unique<Permit>(shared);
    }
    return nullptr;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

struct Dispatch {
  explicit Dispatch(CommerceEvent e) : event(std::move(e)) {}
  std::shared_ptr<Shared> shared;
  // Not owned: the runtime belongs to Webhooks, and an owning pointer here would let a queued job
  // keep alive the runtime that holds it.
  WebhookRuntime* runtime;
  CommerceEvent event;
  std::vector<Webhook> hooks;
  std::unique_ptr<Permit> permit;
  // Guards next. The list of hooks does not change once the lanes have started, so it is read
  // without the lock.
  std::mutex mutex;
  std::size_t next = 0;
};

struct Delivery {
  std::shared_ptr<Dispatch> dispatch;
  Webhook hook;
  WebhookDelivery record;
  CheckedTarget target;
  std::string payload_id;
  std::string body;
};

void start_next(const std::shared_ptr<Dispatch>& dispatch);

// Ends a delivery, delivered or failed, and moves its lane on. A path that ends a delivery must
// call this exactly once: without it the lane stops early, and a second call would split the lane
// in two.
void finish(const std::shared_ptr<Delivery>& delivery) {
  const auto& shared = delivery->dispatch->shared;
  shared->history.record(delivery->hook.id, delivery->record, shared->config.max_history);
  start_next(delivery->dispatch);
}

// The delivery id is the payload id, not the id of the history record, and stays the same over
// retries, so a receiver can recognise a repeat; the attempt number changes.
std::vector<std::pair<std::string, std::string>> request_headers(const Delivery& d, std::uint32_t attempt) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "application/json"},
      {"X-Webhook-ID", d.hook.id.to_string()},
      {"X-Event-Type", std::string(d.dispatch->event.event_type())},
      {"X-Delivery-ID", d.payload_id},
      {"X-Delivery-Attempt", std::to_string(attempt)},
  };
  // The signature covers the exact body bytes that are posted, not the headers. A webhook without
  // a secret gets no signature header.
  if (d.hook.secret) {
    const auto* key = reinterpret_cast<const std::uint8_t*>(d.hook.secret->data());
    const auto* data = reinterpret_cast<const std::uint8_t*>(d.body.data());
    const auto mac = crypto::hmac_sha256({key, d.hook.secret->size()}, {data, d.body.size()});
    headers.emplace_back("X-Signature", "sha256=" + crypto::to_hex(mac));
  }
  for (const auto& [name, value] : d.hook.headers) headers.emplace_back(name, value);
  return headers;
}

// Here k counts from zero while the record and the header count from one: with max_retries 3, k
// runs from 0 to 3, and a delivery that fails throughout ends with attempts at 4.
void attempt(const std::shared_ptr<Delivery>& delivery, std::uint32_t k) {
  Delivery& d = *delivery;
  const WebhookConfig& config = d.dispatch->shared->config;
  WebhookRuntime* runtime = d.dispatch->runtime;
  d.record.attempts = k + 1;
  d.record.last_attempt_at = Instant::now();
  // Cleared so that the record describes the latest attempt alone, with no status or error left
  // over from an earlier one.
  d.record.response_status.reset();
  d.record.response_body.reset();
  d.record.error.reset();
  const HttpOutcome outcome = d.dispatch->shared->client.post(d.hook.url, d.target, request_headers(d, k + 1),
                                                              d.body, [runtime] { return runtime->stopping(); });
  if (!outcome.status) {
    d.record.error = outcome.error;
  } else if (*outcome.status >= 200 && *outcome.status <= 299) {
    d.record.response_status = outcome.status;
    d.record.status = DeliveryStatus::Delivered;
    finish(delivery);
    return;
  } else {
    d.record.response_status = outcome.status;
    d.record.response_body = outcome.body;
  }
  if (k < config.max_retries) {
    d.record.status = DeliveryStatus::Retrying;
    // A runtime that is being released drops the retry, and with it the
    // dispatch and its permit.
    runtime->post([delivery, k] { attempt(delivery, k + 1); }, retry_delay_ms(config.retry_base_delay_ms, k + 1));
    return;
  }
  d.record.status = DeliveryStatus::Failed;
  finish(delivery);
}

// Target, payload id and body are fixed here once, before the first attempt, so retries reuse
// them. A refused target ends the delivery without any retry.
void begin(const std::shared_ptr<Delivery>& delivery) {
  Delivery& d = *delivery;
  const WebhookConfig& config = d.dispatch->shared->config;
  auto target = check_webhook_target(d.hook.url, config.allowed_hosts, config.network);
  if (!target) {
    d.record.status = DeliveryStatus::Failed;
    d.record.error = "unsafe webhook URL";
    finish(delivery);
    return;
  }
  d.target = std::move(*target);
  const Uuid payload_id = Uuid::new_v4();
  d.payload_id = payload_id.to_string();
  d.body = write_webhook_payload(payload_id, d.dispatch->event);
  attempt(delivery, 0);
}

// Claims the next index under the lock, so two lanes cannot take the same hook. When the list is
// used up the call just returns, which ends the lane.
void start_next(const std::shared_ptr<Dispatch>& dispatch) {
  std::size_t index;
  {
    std::lock_guard lock(dispatch->mutex);
    if (dispatch->next >= dispatch->hooks.size()) return;
    index = dispatch->next++;
  }
  auto delivery = std::make_shared<Delivery>();
  delivery->dispatch = dispatch;
  delivery->hook = dispatch->hooks[index];
  delivery->record.id = Uuid::new_v4();
  delivery->record.webhook_id = delivery->hook.id;
  delivery->record.event_type = std::string(dispatch->event.event_type());
  delivery->record.created_at = Instant::now();
  dispatch->runtime->post([delivery] { begin(delivery); });
}

}  // namespace

Webhooks::Webhooks(WebhookConfig config)
    : shared_(std::make_shared<Shared>(std::move(config))), runtime_(std::make_unique<WebhookRuntime>()) {}

Webhooks::~Webhooks() {
  // A forked child's copy: the runtime's workers, and the waiters of its
  // condition variable, are the parent's; it is left as it is (see
  // webhook_runtime.hpp), with the jobs and shared state it holds.
  if (runtime_ && !runtime_->started_here()) {
    (void)runtime_.release();
    return;
  }
  // Stop the workers first: abandoned deliveries give their permits back to
  // the shared state, which they keep alive.
  runtime_.reset();
}

const DeliveryHistory& Webhooks::history() const { return shared_->history; }

std::size_t Webhooks::free_permits() const { return shared_->permits.load(); }

void Webhooks::dispatch(CommerceEvent event) {
  // Held until the function returns, so it covers the selection and the queuing of the first
  // deliveries.
  std::shared_lock lock(registry_.mutex());
  std::vector<Webhook> hooks = registry_.select_locked(event.event_type());
  if (hooks.empty()) return;
  if (shared_->settings_problem) {
    // Settings no request may run with: each delivery fails at once, with
    // the reason in its record, and nothing is sent.
    for (const Webhook& hook : hooks) {
      WebhookDelivery record;
      record.id = Uuid::new_v4();
      record.webhook_id = hook.id;
      record.event_type = std::string(event.event_type());
      record.status = DeliveryStatus::Failed;
      record.error = shared_->settings_problem;
      record.created_at = Instant::now();
      shared_->history.record(hook.id, std::move(record), shared_->config.max_history);
    }
    return;
  }
  std::unique_ptr<Permit> permit = Permit::try_take(shared_);
  if (!permit) return;
  if (!runtime_->available()) return;  // the permit goes back as it is released
  auto dispatch = std::make_shared<Dispatch>(std::move(event));
  dispatch->shared = shared_;
  dispatch->runtime = runtime_.get();
  dispatch->hooks = std::move(hooks);
  dispatch->permit = std::move(permit);
  // With max_concurrent 4 and six hooks, four lanes take hooks 0 to 3, and the lanes that finish
  // first take 4 and 5. With two hooks the surplus calls find the list used up and return.
  const std::size_t lanes = std::max<std::uint32_t>(shared_->config.max_concurrent, 1);
  for (std::size_t i = 0; i < lanes; ++i) start_next(dispatch);
}

}  // namespace kestrune::events
