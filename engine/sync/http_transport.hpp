// The sequencer over HTTP/1.1 (libcurl): TLS verified against the system's
// certificates, redirects never followed, no proxy unless configured, and a
// connect and a total time-out on every request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/sync/config.hpp"
#include "engine/sync/transport.hpp"
#include "engine/sync/wire.hpp"

namespace kestrune::sync {

class HttpTransport final : public SequencerTransport {
 public:
  // Checks the identifiers and normalises the base URL (InvalidConfig).
  static SyncResult<std::unique_ptr<HttpTransport>> create(const SyncRuntimeConfig& config);
  ~HttpTransport() override;

  SyncResult<PushResult> push(const std::vector<SyncEvent>& events) override;
  SyncResult<PullPage> pull_page(std::uint64_t since, std::uint64_t limit) override;
  SyncResult<SequencerHead> head() override;
  SyncStatus_ health() override;

  const std::string& base_url() const { return base_url_; }

 private:
  HttpTransport() = default;
  struct Response {
    long status = 0;
    std::string body;
  };
  SyncResult<std::string> endpoint(const std::string& path) const;
  // One request; a failed send or a status outside 200-299 is a Transport
  // error with the fixed texts.
  SyncResult<Response> send(const std::string& url, const std::string* post_body);

  void* curl_ = nullptr;  // one easy handle: its connection is reused
  std::string base_url_;
  TransportIdentity identity_;
  std::optional<std::string> api_key_;
  std::optional<std::string> bearer_token_;
  std::uint64_t connect_timeout_ms_ = kDefaultConnectTimeoutMs;
  std::uint64_t request_timeout_ms_ = kDefaultRequestTimeoutMs;
  std::optional<std::string> proxy_url_;
};

}  // namespace kestrune::sync
