#include "engine/sync/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "engine/core/http_text.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/sync/file_store.hpp"

namespace kestrune::sync {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where an answer's body goes while it is read. The status is known before
// the first byte of the body, so the bound follows from it: a success body
// up to the exchange's limit, a failed one up to kMaxSequencerErrorBodyBytes.
// Past its bound the transfer is stopped (the callback takes nothing).
struct BodySink {
  CURL* curl = nullptr;
  std::string body;
  std::size_t success_limit = 0;
  bool success_over_limit = false;  // a 2xx body beyond success_limit
  bool error_cut = false;           // a failed answer's body stopped at its bound
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t len = size * n;
  long status = 0;
  curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
  const bool success = status >= 200 && status <= 299;
  const std::size_t limit = success ? sink->success_limit : kMaxSequencerErrorBodyBytes;
  const std::size_t room = sink->body.size() >= limit ? 0 : limit - sink->body.size();
  if (len > room) {
    if (success) {
      sink->success_over_limit = true;
      sink->body.clear();
    } else {
      sink->body.append(data, room);
      sink->error_cut = true;
    }
    return 0;  // taking less than was offered stops the transfer
  }
  sink->body.append(data, len);
  return len;
}

// The bytes without a UTF-8 sequence that was cut short at their end.
std::string_view without_cut_sequence(std::string_view bytes) {
  std::size_t i = bytes.size(), continuation = 0;
  while (i > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++continuation;
  }
  if (i == 0) return bytes;
  const unsigned char lead = static_cast<unsigned char>(bytes[i - 1]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (wanted > 1 && continuation + 1 < wanted) return bytes.substr(0, i - 1);
  return bytes;
}

// A failed answer's body as the error text quotes it: at most
// kQuotedErrorBodyBytes, invalid UTF-8 replaced, kTruncatedMark after a
// body that was longer (or whose reading was stopped).
std::string quoted_body(const std::string& body, bool cut) {
  if (!cut && body.size() <= kQuotedErrorBodyBytes) return lossy_utf8(body);
  std::string_view head(body.data(), std::min(body.size(), kQuotedErrorBodyBytes));
  return lossy_utf8(std::string(without_cut_sequence(head))) + std::string(kTruncatedMark);
}

bool valid_header_value(const std::string& v) {
  for (unsigned char c : v)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
}

std::string form_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

SyncResult<std::unique_ptr<HttpTransport>> HttpTransport::create(const SyncRuntimeConfig& config) {
  global_init();
  std::unique_ptr<HttpTransport> t(new HttpTransport());
  t->curl_ = curl_easy_init();
  if (t->curl_ == nullptr) return Err(SyncError::transport("failed to create the HTTP client"));
  if (is_blank(config.engine.agent_id)) return Err(SyncError::invalid_config("sequencer transport agent_id must not be empty"));
  if (is_blank(config.engine.tenant_id)) return Err(SyncError::invalid_config("sequencer transport tenant_id must not be empty"));
  if (is_blank(config.engine.store_id)) return Err(SyncError::invalid_config("sequencer transport store_id must not be empty"));
  KR_ASSIGN(t->base_url_, normalize_sequencer_base_url(config.sequencer_base_url, config.auth.has_value()));
  t->identity_ = TransportIdentity{config.engine.agent_id, config.engine.tenant_id, config.engine.store_id,
                                   config.agent_key_id};
  if (config.auth) {
    if (config.auth->kind == SyncRuntimeAuth::Kind::ApiKey) t->api_key_ = config.auth->value;
    else t->bearer_token_ = config.auth->value;
  }
  // A time-out libcurl would read as none (or cut) never reaches it.
  KR_TRY(config.validate_http_limits());
  t->connect_timeout_ms_ = config.connect_timeout_ms;
  t->request_timeout_ms_ = config.request_timeout_ms;
  // Plain http is allowed with a credential only toward a loopback host; a
  // proxy would carry that credential in clear to another host (and could
  // not reach this machine's loopback anyway), so such a sequencer is always
  // reached directly.
  if (!url_host_is_loopback(t->base_url_)) t->proxy_url_ = config.proxy_url;
  return t;
}

HttpTransport::~HttpTransport() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

SyncResult<std::string> HttpTransport::endpoint(const std::string& path) const {
  std::string text = base_url_ + path;
  CURLU* u = curl_url();
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, text.c_str(), 0);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK)
    return Err(SyncError::transport("failed to build sequencer endpoint `" + text + "`: " + curl_url_strerror(rc)));
  return text;
}

SyncResult<HttpTransport::Response> HttpTransport::send(const std::string& url, const std::string* post_body,
                                                        const char* decode_kind) {
  CURL* c = static_cast<CURL*>(curl_);
  struct curl_slist* headers = nullptr;
  auto cleanup = [&] {
    if (headers) curl_slist_free_all(headers);
  };
  std::string credential_header;
  if (api_key_) {
    if (!valid_header_value(*api_key_)) return Err(SyncError::transport("sequencer request failed: builder error"));
    credential_header = api_key_->rfind("kr_", 0) == 0 ? "x-api-key: " + *api_key_ : "Authorization: Bearer " + *api_key_;
  } else if (bearer_token_) {
    if (!valid_header_value(*bearer_token_)) return Err(SyncError::transport("sequencer request failed: builder error"));
    credential_header = "Authorization: Bearer " + *bearer_token_;
  }
  headers = curl_slist_append(headers, "Accept: */*");
  headers = curl_slist_append(headers, "Expect:");
  if (!credential_header.empty()) headers = curl_slist_append(headers, credential_header.c_str());
  if (post_body) headers = curl_slist_append(headers, "content-type: application/json");

  BodySink sink;
  sink.curl = c;
  sink.success_limit = decode_kind != nullptr ? kMaxSequencerAnswerBytes : 0;
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_ms_));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request_timeout_ms_));
  curl_easy_setopt(c, CURLOPT_PROXY, proxy_url_ ? proxy_url_->c_str() : "");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (post_body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post_body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  CURLcode rc = curl_easy_perform(c);
  cleanup();
  // A transfer stopped at a body bound has its answer; only the body is short.
  if (rc == CURLE_WRITE_ERROR && (sink.success_over_limit || sink.error_cut)) rc = CURLE_OK;
  if (rc != CURLE_OK) {
    // The fault's kind and the URL; credentials never appear in either.
    std::string kind = rc == CURLE_OPERATION_TIMEDOUT ? "operation timed out" : "error sending request";
    return Err(SyncError::transport("sequencer request failed: " + kind + " for url (" + url + ")"));
  }
  Response response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status < 200 || response.status > 299) {
    const char* phrase = http_reason_phrase(response.status);
    std::string status = std::to_string(response.status) + " " + (phrase ? phrase : "<unknown status code>");
    return Err(SyncError::transport("sequencer request failed: " + status + " " + quoted_body(sink.body, sink.error_cut)));
  }
  if (decode_kind != nullptr && sink.success_over_limit)
    return Err(SyncError::answer_too_large(std::string("failed to decode sequencer ") + decode_kind +
                                           " response: response body larger than " +
                                           std::to_string(kMaxSequencerAnswerBytes) + " bytes"));
  response.body = std::move(sink.body);
  return response;
}

SyncResult<PushResult> HttpTransport::push(const std::vector<SyncEvent>& events) {
  if (events.empty()) return PushResult{};
  KR_ASSIGN(std::string body, build_ingest_body(events, identity_));
  KR_ASSIGN(std::string url, endpoint("/api/v1/zel/events/ingest"));
  KR_ASSIGN(Response r, send(url, &body, "ingest"));
  return decode_ingest_response(r.body, events);
}

SyncResult<PullPage> HttpTransport::pull_page(std::uint64_t since, std::uint64_t limit) {
  KR_ASSIGN(std::string url, endpoint("/api/v1/events"));
  std::uint64_t from = since == ~std::uint64_t{0} ? since : since + 1;
  url += "?tenant_id=" + form_encode(identity_.tenant_id) + "&store_id=" + form_encode(identity_.store_id) +
         "&from=" + std::to_string(from) + "&limit=" + std::to_string(limit);
  KR_ASSIGN(Response r, send(url, nullptr, "pull"));
  KR_ASSIGN(PullPage page, decode_pull_response(r.body, since));
  page.answer_bytes = r.body.size();
  page.answer_bound = kMaxSequencerAnswerBytes;
  return page;
}

SyncResult<SequencerHead> HttpTransport::head() {
  KR_ASSIGN(std::string url, endpoint("/api/v1/head"));
  url += "?tenant_id=" + form_encode(identity_.tenant_id) + "&store_id=" + form_encode(identity_.store_id);
  KR_ASSIGN(Response r, send(url, nullptr, "head"));
  return decode_head_response(r.body);
}

SyncStatus_ HttpTransport::health() {
  KR_ASSIGN(std::string url, endpoint("/health"));
  // The probe needs only the status; its body is not read.
  KR_ASSIGN(Response r, send(url, nullptr, nullptr));
  (void)r;
  return Unit{};
}

}  // namespace kestrune::sync
