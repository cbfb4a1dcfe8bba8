// Webhook delivery against a real HTTP receiver on the loopback interface.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/json.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/events/webhook_http.hpp"
#include "engine/events/webhooks.hpp"
#include "tests/engine/events/loopback_receiver.hpp"

namespace kestrune::events {
namespace {

using testing::Answer;
using testing::LoopbackReceiver;

// Publishes events through an EventBus with webhooks attached and compares what the receiver got
// with what the delivery history recorded. Delivery runs in the background, so tests register a
// hook, publish, and then poll the history before checking results. The target network is replaced
// by one that resolves a test name and permits loopback, which the default address rules refuse.
// The last tests check registration, history limits, settings and back-off directly, mostly
// without sending anything.
const IpAddress kLoopback = IpAddress::v4_of(127, 0, 0, 1);

// Resolves "receiver.test" to 127.0.0.1 and lets only that address through.
TargetNetwork loopback_network() {
  TargetNetwork n;
  n.resolve = [](const std::string& host, std::uint16_t) {
    // An empty list means that the name has no address.
    return host == "receiver.test" ? std::vector<IpAddress>{kLoopback} : std::vector<IpAddress>{};
  };
  n.address_allowed = [](const IpAddress& ip) { return ip == kLoopback; };
  return n;
}

// With a 20 ms base and the default three retries, the waits are 20, 40 and 80 ms, so a delivery
// that fails throughout still ends quickly.
WebhookConfig fast_config() {
  WebhookConfig c;
  c.retry_base_delay_ms = 20;
  c.timeout_secs = 5;
  c.network = loopback_network();
  return c;
}

// Fixed ids, amount and time make the payload repeatable, so a test can spell out the expected
// timestamp.
CommerceEvent order_created() {
  return OrderCreated{*Uuid::parse("00000000-0000-4000-8000-000000000001"),
                      *Uuid::parse("00000000-0000-4000-8000-000000000002"), *Decimal::parse("59.90"), 2,
                      *Instant::parse_rfc3339("2025-01-02T03:04:05.120Z")};
}

// The URL uses a host name, so delivery has to go through the configured resolver. Leaving out the
// secret gives an unsigned hook; an empty string is a different case, which registration refuses.
Webhook hook_to(int port, std::optional<std::string> secret = std::nullopt) {
  Webhook w;
  w.id = Uuid::new_v4();
  w.url = "http://receiver.test:" + std::to_string(port) + "/hooks";
  w.secret = std::move(secret);
  return w;
}

// Polls every 5 ms until at least n records exist. On a time-out it returns whatever is there, so
// callers must still check the size; the result can also hold more than n.
std::vector<WebhookDelivery> wait_for_records(const Webhooks& hooks, const Uuid& id, std::size_t n,
                                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto records = hooks.history().deliveries(id);
    if (records.size() >= n) return records;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return hooks.history().deliveries(id);
}

struct Fixture {
  explicit Fixture(WebhookConfig config = fast_config()) {
    auto owned = std::make_unique<Webhooks>(std::move(config));
    // The raw pointer is taken before ownership moves to the bus, and it stays usable only while
    // the bus keeps these webhooks.
    hooks = owned.get();
    bus.set_webhooks(std::move(owned));
  }
  EventBus bus;
  Webhooks* hooks;
};

TEST(WebhookDelivery, SignedPayloadReachesTheReceiver) {
  // Declared before the fixture and so destroyed after it: deliveries are torn down while the
  // receiver still exists.
  LoopbackReceiver receiver({{204, ""}});
  Fixture f;
  Webhook signed_hook = hook_to(receiver.port(), "s3cret");
  // The second header reuses a name that the sender sets itself. Both values are expected below,
  // the sender's first, so a custom header adds to the built-in one and does not replace it.
  signed_hook.headers = {{"X-Custom", "one"}, {"X-Event-Type", "extra"}};
  ASSERT_TRUE(f.hooks->registry().register_webhook(signed_hook).ok());
  const CommerceEvent event = order_created();
  f.bus.publish(event);

  auto records = wait_for_records(*f.hooks, signed_hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Delivered);
  EXPECT_EQ(records[0].attempts, 1u);
  EXPECT_EQ(records[0].response_status, 204);
  EXPECT_EQ(records[0].event_type, "order_created");
  ASSERT_EQ(receiver.count(), 1u);

  const auto r = receiver.requests()[0];
  EXPECT_EQ(r.request_line, "POST /hooks HTTP/1.1");
  EXPECT_EQ(r.value("content-type"), "application/json");
  EXPECT_EQ(r.value("x-webhook-id"), signed_hook.id.to_string());
  EXPECT_EQ(r.values("x-event-type"), (std::vector<std::string>{"order_created", "extra"}));
  EXPECT_EQ(r.value("x-delivery-attempt"), "1");
  EXPECT_EQ(r.value("x-custom"), "one");
  // The delivery id is not known in advance, so it is read from the header and put into the
  // expected body, which also proves that the two agree.
  const std::string delivery_id = r.value("x-delivery-id");
  EXPECT_EQ(r.body, "{\"id\":\"" + delivery_id +
                        "\",\"event_type\":\"order_created\",\"timestamp\":\"2025-01-02T03:04:05.120Z\",\"data\":" +
                        event.to_json() + "}");
  // The stored payload is the same JSON that was sent under "data", without the envelope around
  // it.
  EXPECT_EQ(f.bus.store().records().back().payload, event.to_json());
  // The signature covers the exact bytes of the whole body, envelope included. The key is the 6
  // bytes of the secret, without the terminating null.
  const auto mac = crypto::hmac_sha256({reinterpret_cast<const std::uint8_t*>("s3cret"), 6},
                                       {reinterpret_cast<const std::uint8_t*>(r.body.data()), r.body.size()});
  EXPECT_EQ(r.value("x-signature"), "sha256=" + crypto::to_hex(mac));
}

TEST(WebhookDelivery, NoSecretNoSignatureAndSelectionByEventType) {
  LoopbackReceiver receiver({{200, ""}});
  Fixture f;
  Webhook all = hook_to(receiver.port());
  Webhook quotes = hook_to(receiver.port());
  // A hook with an empty event_types list, such as the first one, receives all the event types
  // published here; this one is limited to a single type.
  quotes.event_types = {"a2a_quote_requested"};
  Webhook inactive = hook_to(receiver.port());
  inactive.active = false;
  for (const Webhook& w : {all, quotes, inactive}) ASSERT_TRUE(f.hooks->registry().register_webhook(w).ok());

  f.bus.publish(order_created());
  // Waiting here ensures that the order request is the receiver's first, so requests 1 and 2 both
  // belong to the quote event.
  ASSERT_EQ(wait_for_records(*f.hooks, all.id, 1).size(), 1u);
  f.bus.publish(A2AQuoteRequested{Uuid::new_v4(), Uuid::new_v4(), Uuid::new_v4(), Decimal::from_i64(3), 1,
                                  Instant::now()});
  ASSERT_EQ(wait_for_records(*f.hooks, quotes.id, 1).size(), 1u);
  ASSERT_EQ(wait_for_records(*f.hooks, all.id, 2).size(), 2u);
  EXPECT_TRUE(f.hooks->history().deliveries(inactive.id).empty());
  // One request for the order plus two for the quote; the inactive hook adds none.
  EXPECT_EQ(receiver.count(), 3u);
  for (const auto& r : receiver.requests()) EXPECT_TRUE(r.values("x-signature").empty());
  // The quote event goes to two hooks and their arrival order is not fixed, so the matching
  // request may be at either index.
  const auto quote_request = receiver.requests()[1].value("x-event-type") == "a2a_quote_requested"
                                 ? receiver.requests()[1]
                                 : receiver.requests()[2];
  EXPECT_EQ(quote_request.value("x-event-type"), "a2a_quote_requested");
  // The type tag inside the data is spelled differently from the event type used for selection and
  // in the header. Both spellings are visible to receivers, so they must not be unified casually.
  EXPECT_NE(quote_request.body.find("\"data\":{\"type\":\"a2_a_quote_requested\""), std::string::npos);
}

TEST(WebhookDelivery, ServerErrorsAreRetriedWithBackOff) {
  LoopbackReceiver receiver({{500, "nope"}});
  Fixture f;
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Failed);
  // One first attempt plus the three default retries. The history holds a single record for the
  // whole delivery, not one per attempt.
  EXPECT_EQ(records[0].attempts, 4u);
  EXPECT_EQ(records[0].response_status, 500);
  EXPECT_EQ(records[0].response_body, "nope");
  // An HTTP error status is reported through the response fields; the error text stays unset
  // because an answer did arrive.
  EXPECT_FALSE(records[0].error.has_value());
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].value("x-delivery-attempt"), std::to_string(i + 1));
    // Retries repeat the id and the body and change only the attempt number, so a receiver can
    // recognise a repeat.
    EXPECT_EQ(requests[i].value("x-delivery-id"), requests[0].value("x-delivery-id"));
    EXPECT_EQ(requests[i].body, requests[0].body);
  }
  using std::chrono::milliseconds;
  // The waits double from the 20 ms base: 20, 40, 80. Only lower bounds are checked, because
  // scheduling and the answer itself can lengthen a gap.
  EXPECT_GE(requests[1].at - requests[0].at, milliseconds(20));
  EXPECT_GE(requests[2].at - requests[1].at, milliseconds(40));
  EXPECT_GE(requests[3].at - requests[2].at, milliseconds(80));
}

TEST(WebhookDelivery, SuccessAfterFailuresIsDelivered) {
  LoopbackReceiver receiver({{500, "a"}, {500, "b"}, {200, ""}});
  Fixture f;
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Delivered);
  EXPECT_EQ(records[0].attempts, 3u);
  // The bodies "a" and "b" of the failed attempts are not carried over into the record of a
  // delivery that finally succeeded.
  EXPECT_FALSE(records[0].response_body.has_value());
}

TEST(WebhookDelivery, ResponseBodiesAreKeptAsText) {
  LoopbackReceiver receiver({{503, "busy \xFF\xFE now"}});
  WebhookConfig config = fast_config();
  // Without retries the single answer is final, which gives exactly one attempt.
  config.max_retries = 0;
  Fixture f(config);
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Failed);
  EXPECT_EQ(records[0].attempts, 1u);
  EXPECT_EQ(records[0].response_status, 503);
  // The bytes FF and FE are not valid UTF-8, and each is replaced by U+FFFD, whose encoding is EF
  // BF BD. The text around them is kept.
  EXPECT_EQ(records[0].response_body, "busy \xEF\xBF\xBD\xEF\xBF\xBD now");
}

// A receiver decides how long its answer is: a failed answer is kept only up
// to the bound (never ending inside a character), even when the rest of it
// never comes, and a 2xx answer's body is not waited for.
TEST(WebhookDelivery, AnswersAreReadOnlyAsFarAsNeeded) {
  // One single byte followed by two-byte characters puts each character at an odd offset, so an
  // even bound splits one. The kept text is then one byte shorter than the bound. The full body
  // has 1 + 4000 * 2 = 8001 bytes.
  std::string long_body = "a";
  for (int i = 0; i < 4000; ++i) long_body += "\xC3\xA9";  // U+00E9, the bound falls inside one
  struct Case {
    Answer answer;
    DeliveryStatus status;
    std::optional<std::string> kept;
  };
  // The second and third answers declare 2^30 bytes but send far fewer, and the receiver then
  // holds the connection open. The failed one must still yield the bounded text, and the
  // successful one must succeed without its body.
  const Case cases[] = {
      {{500, long_body}, DeliveryStatus::Failed, long_body.substr(0, kMaxWebhookResponseBodyBytes - 1)},
      {{500, long_body, "", 0, std::size_t{1} << 30}, DeliveryStatus::Failed,
       long_body.substr(0, kMaxWebhookResponseBodyBytes - 1)},
      {{200, std::string(2048, 'x'), "", 0, std::size_t{1} << 30}, DeliveryStatus::Delivered, std::nullopt},
  };
  for (const Case& c : cases) {
    LoopbackReceiver receiver({c.answer});
    WebhookConfig config = fast_config();
    config.max_retries = 0;
    Fixture f(config);
    Webhook hook = hook_to(receiver.port());
    ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
    f.bus.publish(order_created());
    auto records = wait_for_records(*f.hooks, hook.id, 1);
    ASSERT_EQ(records.size(), 1u) << c.answer.status;
    EXPECT_EQ(records[0].status, c.status) << c.answer.status;
    EXPECT_EQ(records[0].response_status, c.answer.status);
    // Waiting for the missing bytes would end in a transport error such as a time-out, so an unset
    // error shows that reading stopped early.
    EXPECT_FALSE(records[0].error.has_value()) << records[0].error.value_or("");
    // Compared whole but not printed: a failure would print kilobytes.
    EXPECT_EQ(records[0].response_body.value_or("").size(), c.kept.value_or("").size()) << c.answer.status;
    EXPECT_TRUE(records[0].response_body == c.kept) << c.answer.status;
    EXPECT_EQ(receiver.count(), 1u);
  }
}

TEST(WebhookDelivery, RedirectsAreNotFollowed) {
  // A followed redirect would meet the second answer and turn the delivery into a success.
  LoopbackReceiver receiver({{302, "moved", "Location: /elsewhere\r\n"}, {200, ""}});
  WebhookConfig config = fast_config();
  config.max_retries = 0;
  Fixture f(config);
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Failed);
  EXPECT_EQ(records[0].attempts, 1u);
  EXPECT_EQ(records[0].response_status, 302);
  // Gives a late second request time to show up; with retries off, it could only come from
  // following the redirect.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(receiver.count(), 1u);
}

TEST(WebhookDelivery, UnsafeTargetsGetNoRequest) {
  LoopbackReceiver receiver({{200, ""}});
  // The URL below holds the address itself, so the refusal depends on the address rules and not on
  // the test resolver.
  WebhookConfig config;  // the real address rules: loopback is not public
  Fixture f(config);
  Webhook hook;
  hook.id = Uuid::new_v4();
  hook.url = "http://127.0.0.1:" + std::to_string(receiver.port()) + "/";
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Failed);
  // The target is refused before the first attempt, so the count stays at 0 and no retry takes
  // place.
  EXPECT_EQ(records[0].attempts, 0u);
  EXPECT_EQ(records[0].error, "unsafe webhook URL");
  EXPECT_EQ(receiver.count(), 0u);
}

TEST(WebhookDelivery, RebindingBetweenCheckAndRequestNeverReachesThePrivateAddress) {
  LoopbackReceiver receiver({{200, ""}});
  WebhookConfig config = fast_config();
  config.max_retries = 0;
  // 127.0.0.2 stands for a public address, 127.0.0.1 (the receiver) for a
  // private one. The first answer is "public", every later one "private".
  auto calls = std::make_shared<std::atomic<int>>(0);
  // Copies of this function share one counter through the shared pointer, so the first call gives
  // the permitted address whichever copy is used. The counter is atomic because lookups may run on
  // a delivery thread.
  config.network.resolve = [calls](const std::string&, std::uint16_t) {
    return std::vector<IpAddress>{calls->fetch_add(1) == 0 ? IpAddress::v4_of(127, 0, 0, 2) : kLoopback};
  };
  config.network.address_allowed = [](const IpAddress& ip) { return ip == IpAddress::v4_of(127, 0, 0, 2); };
  Fixture f(config);
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Failed);
  EXPECT_EQ(records[0].attempts, 1u);
  EXPECT_TRUE(records[0].error.has_value());
  EXPECT_EQ(receiver.count(), 0u);
}

TEST(WebhookDelivery, PermitsComeBackAfterEveryDispatch) {
  LoopbackReceiver receiver({{200, ""}});
  Fixture f;
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  // Twenty dispatches run one after another against 8 permits. If each kept its permit, the ninth
  // event would be skipped and its wait would time out.
  for (std::size_t i = 1; i <= 20; ++i) {
    f.bus.publish(order_created());
    ASSERT_EQ(wait_for_records(*f.hooks, hook.id, i).size(), i);
  }
  EXPECT_EQ(receiver.count(), 20u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The record may become visible slightly before the permit is returned, so the count is polled
  // instead of checked once.
  while (f.hooks->free_permits() != 8 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(f.hooks->free_permits(), 8u);
}

TEST(WebhookDelivery, EventsBeyondEightRunningDispatchesAreSkipped) {
  // The receiver answers one request at a time after 60 ms, so eight answers take at least 480 ms.
  // The nine publishes finish long before that, with all permits still in use.
  LoopbackReceiver receiver({{200, "", "", 60}});
  Fixture f;
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  for (int i = 0; i < 9; ++i) f.bus.publish(order_created());
  // Checked straight after publishing, so this relies on permits being taken before publish
  // returns and not later on a delivery thread.
  EXPECT_EQ(f.hooks->free_permits(), 0u);
  auto records = wait_for_records(*f.hooks, hook.id, 8);
  EXPECT_EQ(records.size(), 8u);
  // Leaves time for a ninth delivery to appear if it had been queued instead of skipped.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(f.hooks->history().deliveries(hook.id).size(), 8u);  // the ninth was never dispatched
  EXPECT_EQ(receiver.count(), 8u);
  EXPECT_EQ(f.bus.store().size(), 9u);  // but it was stored
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (f.hooks->free_permits() != 8 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(f.hooks->free_permits(), 8u);
  // Once the permits are back, new events are delivered again; the skipped one is not made up for,
  // so the history reaches 9 and not 10.
  f.bus.publish(order_created());
  EXPECT_EQ(wait_for_records(*f.hooks, hook.id, 9).size(), 9u);
}

TEST(WebhookDelivery, HeadersARequestCannotCarryFailTheAttempt) {
  LoopbackReceiver receiver({{200, ""}});
  WebhookConfig config = fast_config();
  config.max_retries = 1;
  Fixture f(config);
  Webhook hook = hook_to(receiver.port());
  // The space makes the first name invalid, while a tab inside a value is acceptable. Registration
  // takes both, so the bad name comes to light when a request is built.
  hook.headers = {{"Bad Name", "v"}, {"X-Ok", "tab\tallowed"}};
  ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
  f.bus.publish(order_created());
  auto records = wait_for_records(*f.hooks, hook.id, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, DeliveryStatus::Failed);
  // Such a failure is retried like others: one attempt plus one retry, with nothing sent either
  // time.
  EXPECT_EQ(records[0].attempts, 2u);
  EXPECT_FALSE(records[0].response_status.has_value());
  ASSERT_TRUE(records[0].error.has_value());
  EXPECT_NE(records[0].error->find("invalid HTTP header"), std::string::npos);
  EXPECT_EQ(receiver.count(), 0u);
}

TEST(WebhookDelivery, ReleasingTheEventSystemAbandonsDeliveriesInFlight) {
  // The answer takes longer than the 2000 ms allowed for the release below, so a teardown that
  // waited for it would fail the test.
  LoopbackReceiver receiver({{200, "", "", 2500}});
  auto f = std::make_unique<Fixture>();
  Webhook hook = hook_to(receiver.port());
  ASSERT_TRUE(f->hooks->registry().register_webhook(hook).ok());
  f->bus.publish(order_created());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The receiver counts a request before it starts its delay, so leaving this loop on a count of 1
  // means that the delivery is in flight.
  while (receiver.count() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(receiver.count(), 1u);
  const auto start = std::chrono::steady_clock::now();
  f.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST(WebhookDelivery, RegistrationRefusesEmptySecretsAndHeaderBreaks) {
  WebhookRegistry registry;
  // The registry is used alone and nothing is sent, so the port number does not matter.
  Webhook ok = hook_to(1);
  EXPECT_TRUE(registry.register_webhook(ok).ok());
  Webhook empty_secret = hook_to(1, "");
  EXPECT_FALSE(registry.register_webhook(empty_secret).ok());
  // Covers a full line break, a lone line feed and a null byte in values, then a line break in a
  // name and an empty name. The null case passes its length, because a plain literal would end at
  // the null.
  for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-A", "a\r\nX-Injected: 1"}, {"X-A", "a\nb"}, {"X-A", std::string("a\0b", 3)}, {"X\r\nB", "v"}, {"", "v"}}) {
    Webhook bad = hook_to(1);
    bad.headers = {{name, value}};
    EXPECT_FALSE(registry.register_webhook(bad).ok()) << name << ": " << value;
  }
  // Refused hooks leave nothing behind: just the first one is selected.
  EXPECT_EQ(registry.select("order_created").size(), 1u);
}

TEST(WebhookDelivery, HistoryKeepsTheNewestPerWebhook) {
  DeliveryHistory history;
  const Uuid id = Uuid::new_v4();
  for (std::uint32_t i = 0; i < 1001; ++i) {
    WebhookDelivery d;
    // The attempt count serves as a label here: 0 to 1000 are recorded under a limit of 1000, so
    // label 0 drops out and 1 to 1000 remain in order.
    d.attempts = i;
    history.record(id, d, 1000);
  }
  auto kept = history.deliveries(id);
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front().attempts, 1u);
  EXPECT_EQ(kept.back().attempts, 1000u);
  EXPECT_TRUE(history.deliveries(Uuid::new_v4()).empty());
}

// A time-out libcurl would take as none (0), or would cut, is refused: each
// delivery fails with the reason and no request is made.
TEST(WebhookDelivery, TimeOutsCurlCannotKeepAreRefused) {
  // The largest number of whole seconds whose milliseconds fit in 32 bits: 4294967 * 1000 is
  // 4294967000, and one second more gives 4294968000, above 4294967295.
  EXPECT_EQ(kMaxWebhookTimeoutSecs, 4294967u);
  struct Case {
    std::uint32_t timeout_secs;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {0, "invalid webhook settings: timeout_secs must be greater than 0"},
      {kMaxWebhookTimeoutSecs + 1, "invalid webhook settings: timeout_secs must be at most 4294967"},
      {UINT32_MAX, "invalid webhook settings: timeout_secs must be at most 4294967"},
      {kMaxWebhookTimeoutSecs, std::nullopt},
      {1, std::nullopt},
  };
  for (const Case& c : cases) {
    LoopbackReceiver receiver({{200, ""}});
    WebhookConfig config = fast_config();
    config.timeout_secs = c.timeout_secs;
    // The same text is expected from the direct check and, further down, as the error of the
    // delivery record.
    EXPECT_EQ(webhook_settings_problem(config), c.problem) << c.timeout_secs;
    Fixture f(config);
    Webhook hook = hook_to(receiver.port());
    ASSERT_TRUE(f.hooks->registry().register_webhook(hook).ok());
    f.bus.publish(order_created());
    auto records = wait_for_records(*f.hooks, hook.id, 1);
    ASSERT_EQ(records.size(), 1u) << c.timeout_secs;
    EXPECT_EQ(records[0].status, c.problem ? DeliveryStatus::Failed : DeliveryStatus::Delivered) << c.timeout_secs;
    // Refused settings end the delivery before an attempt is made; the accepted limits, 1 and the
    // maximum, both deliver at the first attempt.
    EXPECT_EQ(records[0].attempts, c.problem ? 0u : 1u) << c.timeout_secs;
    EXPECT_EQ(records[0].error, c.problem) << c.timeout_secs;
    EXPECT_EQ(receiver.count(), c.problem ? 0u : 1u) << c.timeout_secs;
  }
}

// Other tests depend on these defaults, such as the four attempts per failed delivery and the
// eight permits, so changing one here means revisiting them.
TEST(WebhookDelivery, DefaultSettings) {
  const WebhookConfig c;
  EXPECT_EQ(c.timeout_secs, 30u);
  EXPECT_EQ(c.max_concurrent, 8u);
  EXPECT_EQ(c.retry_base_delay_ms, 1000u);
  EXPECT_EQ(c.max_history, 1000u);
  EXPECT_EQ(c.max_retries, 3u);
  EXPECT_TRUE(c.allowed_hosts.empty());
  EXPECT_FALSE(webhook_settings_problem(c).has_value());
  Webhooks hooks;
  EXPECT_EQ(hooks.free_permits(), 8u);
  EXPECT_FALSE(hooks.runtime().failure().has_value());
  EXPECT_EQ(EventBus().store().capacity(), 10000u);
}

TEST(WebhookDelivery, BackOffDoublesAndSaturates) {
  EXPECT_EQ(retry_delay_ms(1000, 1), 1000u);
  EXPECT_EQ(retry_delay_ms(1000, 2), 2000u);
  EXPECT_EQ(retry_delay_ms(1000, 3), 4000u);
  // Doubling would give 1000 * 2^6 = 64000, which is cut to the ceiling of 60000.
  EXPECT_EQ(retry_delay_ms(1000, 7), 60000u);
  EXPECT_EQ(retry_delay_ms(1000, 100), 60000u);
  // The doubled value does not fit in 64 bits, so the ceiling must apply without the product
  // wrapping round to a short delay.
  EXPECT_EQ(retry_delay_ms(UINT64_MAX, 2), 60000u);
}

}  // namespace
}  // namespace kestrune::events
