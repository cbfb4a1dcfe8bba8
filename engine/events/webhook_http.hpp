// The HTTP client of webhook deliveries (libcurl, blocking, one request per
// call). A request goes only where the target check allowed: named hosts are
// pinned to the addresses the check approved, and every socket the client
// opens is checked against them again. Redirects are not followed (a 3xx is
// an answer like any other) and no proxy is used, so neither can carry the
// request elsewhere.
//
// A receiver decides how much it answers, so the answer is read only as far
// as delivery needs it: of a 2xx answer nothing past the status, of any other
// at most kMaxWebhookResponseBodyBytes, which is what the delivery history
// keeps of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/events/webhook_target.hpp"

namespace kestrune::events {

inline constexpr std::size_t kMaxWebhookResponseBodyBytes = 4 * 1024;

struct HttpOutcome {
  std::optional<std::uint16_t> status;  // none when no response came
  // A non-2xx answer's body as UTF-8 text (invalid bytes replaced), at most
  // its first kMaxWebhookResponseBodyBytes; empty for a 2xx answer.
  std::string body;
  std::string error;                    // why no response came
};

class WebhookHttpClient {
 public:
  explicit WebhookHttpClient(std::uint32_t timeout_secs);

  // POSTs `body` to `url`. `cancelled` is polled while the request runs and
  // aborts it when it returns true.
  HttpOutcome post(const std::string& url, const CheckedTarget& target,
                   const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
                   const std::function<bool()>& cancelled) const;

 private:
  std::uint32_t timeout_secs_;
};

}  // namespace kestrune::events
