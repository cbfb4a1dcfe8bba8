// The sequencer over HTTP/1.1 (libcurl): TLS verified against the system's
// certificates, redirects never followed, no proxy unless configured (and
// none for a loopback sequencer), and a connect and a total time-out on
// every request.
//
// Answers are read only up to a bound, so that a sequencer (or whatever
// answers in its place) cannot make the host hold an answer of any size: a
// success answer larger than kMaxSequencerAnswerBytes fails the exchange, and
// of a failed answer at most kMaxSequencerErrorBodyBytes are read and a
// prefix of at most kQuotedErrorBodyBytes is quoted in the error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sync/config.hpp"
#include "engine/sync/transport.hpp"
#include "engine/sync/wire.hpp"

namespace kestrune::sync {

// Far above any page of events a sequencer sends for a batch; a larger
// success answer is refused ("failed to decode sequencer <kind> response:
// response body larger than 8388608 bytes"), never cut. The pull asks such
// a page again with fewer events (engine_remote.cpp).
inline constexpr std::size_t kMaxSequencerAnswerBytes = 8 * 1024 * 1024;
// What is read of an answer outside 200-299 ...
inline constexpr std::size_t kMaxSequencerErrorBodyBytes = 4 * 1024;
// ... and what of it the error text quotes; a longer body is quoted up to
// here (never inside a character) followed by kTruncatedMark.
inline constexpr std::size_t kQuotedErrorBodyBytes = 512;
inline constexpr std::string_view kTruncatedMark = "... [truncated]";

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
  // error with the fixed texts. The success body is read for the exchange
  // named by `decode_kind` ("ingest", "pull", "head"), up to
  // kMaxSequencerAnswerBytes; with no kind it is not read at all.
  SyncResult<Response> send(const std::string& url, const std::string* post_body, const char* decode_kind);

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
