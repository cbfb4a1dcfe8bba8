// The HTTP client of webhook deliveries (libcurl, blocking, one request per
// call). A request goes only where the target check allowed: named hosts are
// pinned to the addresses the check approved, and every socket the client
// opens is checked against them again. Redirects are not followed (a 3xx is
// an answer like any other) and no proxy is used, so neither can carry the
// request elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/events/webhook_target.hpp"

namespace kestrune::events {

struct HttpOutcome {
  std::optional<std::uint16_t> status;  // none when no response came
  std::string body;                     // the response body as UTF-8 text, invalid bytes replaced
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
