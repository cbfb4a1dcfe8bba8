// Webhook requests over libcurl.
#include "engine/events/webhook_http.hpp"

#include <curl/curl.h>
#include <unicode/unistr.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace kestrune::events {

namespace {

// Sends one POST through a fresh libcurl handle and reports either a status or an error. post()
// checks the headers, pins a named host to its approved addresses, then blocks in
// curl_easy_perform. Meanwhile libcurl calls back on the same thread: on_open_socket before
// connecting, on_progress to poll for cancellation, on_body for the answer; all three share one
// Request on post()'s stack. libcurl's global setup runs once per process, from the constructor,
// because it must come before the handles.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the terminating zero of the string it searches, so c == 0 would count as a
  // match without the second test.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// A header the request cannot carry: a name that is no token, or a value
// with a control character other than tab.
bool header_is_valid(const std::string& name, const std::string& value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
    return false;
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 would compare as negative, fall below 0x20 and be
    // refused. Carriage return and line feed are refused, so a value cannot begin another header
    // line.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

struct Request {
  const CheckedTarget* target;
  const std::function<bool()>* cancelled;
  CURL* easy = nullptr;
  std::string body;
  bool stopped = false;  // the body was not read to its end, on purpose
};

// The status is known before the first byte of the body: a 2xx answer's body
// is not wanted at all, any other is kept up to kMaxWebhookResponseBodyBytes.
// Taking less than offered stops the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  const std::size_t len = size * count;
  long status = 0;
  curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
  // With 3000 bytes kept and 2000 offered, room is 1096: that much is appended, and returning 0
  // makes libcurl end with CURLE_WRITE_ERROR, which post() turns back into success. A body of
  // exactly 4096 bytes fits and is not marked as stopped.
  const std::size_t limit = status >= 200 && status <= 299 ? 0 : kMaxWebhookResponseBodyBytes;
  const std::size_t room = request->body.size() >= limit ? 0 : limit - request->body.size();
  if (len > room) {
    request->body.append(data, room);
    request->stopped = true;
    return 0;
  }
  request->body.append(data, len);
  return len;
}

// The bytes without a UTF-8 sequence that was cut short at their end.
void drop_cut_sequence(std::string& bytes) {
  // Steps back over at most three continuation bytes to the lead byte, whose value gives the
  // sequence's length. A tail of E2 82 has one continuation byte while E2 wants 3 bytes in all, so
  // both go; E2 82 AC stays.
  std::size_t i = bytes.size(), continuation = 0;
  while (i > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++continuation;
  }
  if (i == 0) return;
  const unsigned char lead = static_cast<unsigned char>(bytes[i - 1]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (wanted > 1 && continuation + 1 < wanted) bytes.resize(i - 1);
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* request = static_cast<Request*>(user);
  return (*request->cancelled && (*request->cancelled)()) ? 1 : 0;
}

curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  const auto* request = static_cast<Request*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  // Starts as all zeros, and IPv4 fills only the first four bytes, so comparing the whole struct
  // with the approved list works.
  IpAddress peer;
  if (address->family == AF_INET) {
    std::memcpy(peer.bytes.data(), &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, 4);
  } else if (address->family == AF_INET6) {
    peer.v6 = true;
    std::memcpy(peer.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, 16);
  } else {
    return CURL_SOCKET_BAD;
  }
  const auto& approved = request->target->addresses;
  // A literal target has no pins, so for it this is the one comparison with the approved address
  // at connect time.
  if (std::find(approved.begin(), approved.end(), peer) == approved.end()) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

// The body as text: invalid UTF-8 sequences become U+FFFD.
std::string body_text(const std::string& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::string();
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
  return out;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

WebhookHttpClient::WebhookHttpClient(std::uint32_t timeout_secs) : timeout_secs_(timeout_secs) { init_curl_once(); }

HttpOutcome WebhookHttpClient::post(const std::string& url, const CheckedTarget& target,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const std::string& body, const std::function<bool()>& cancelled) const {
  HttpOutcome outcome;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    outcome.error = "failed to create HTTP request";
    return outcome;
  }
  std::unique_ptr<curl_slist, ListDeleter> header_list;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
    // On failure the old list is untouched and header_list still owns it. On success the list's
    // head comes back, the same pointer after the first append, so ownership is released first;
    // reset() alone would free the list it was just given.
    if (next != nullptr) {
      (void)header_list.release();
      header_list.reset(next);
    }
    return next != nullptr;
  };
  for (const auto& [name, value] : headers) {
    if (!header_is_valid(name, value)) {
      outcome.error = "builder error: invalid HTTP header " + name;
      return outcome;
    }
    if (!append(name + ": " + value)) {
      outcome.error = "failed to build HTTP request";
      return outcome;
    }
  }
  append("Expect:");  // send the body at once, no 100-continue round trip

  std::unique_ptr<curl_slist, ListDeleter> pins;
  // A pin reads host:port:address,address with IPv6 in brackets. A literal host has no name to
  // look up.
  if (!target.literal) {
    std::string line = target.host + ":" + std::to_string(target.port) + ":";
    for (std::size_t i = 0; i < target.addresses.size(); ++i) {
      if (i) line += ",";
      const IpAddress& ip = target.addresses[i];
      line += ip.v6 ? "[" + ip.to_string() + "]" : ip.to_string();
    }
    pins.reset(curl_slist_append(nullptr, line.c_str()));
  }

  CURL* h = easy.get();
  Request request{&target, &cancelled, h, {}, false};
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps only this pointer, so body must stay unchanged until the transfer ends. The
  // explicit size below lets it contain zero bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  // Limits the whole transfer, connecting included; libcurl takes 0 as no limit.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_secs_) * 1000L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (pins) curl_easy_setopt(h, CURLOPT_RESOLVE, pins.get());
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &request);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &request);
  // Progress callbacks are off by default; without this, cancelled would never be polled.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_easy_perform(h);
  // Stopped on purpose at the body's bound: the answer is complete enough.
  if (code == CURLE_WRITE_ERROR && request.stopped) code = CURLE_OK;
  if (code != CURLE_OK) {
    // The buffer holds the more detailed message when libcurl wrote one. status stays unset here
    // even if a status line had arrived, for example when time ran out in the middle of the body.
    outcome.error = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    return outcome;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  outcome.status = static_cast<std::uint16_t>(status);
  // Only a tail cut by on_body is dropped; a sequence the receiver itself left incomplete becomes
  // U+FFFD.
  if (request.stopped) drop_cut_sequence(request.body);
  outcome.body = body_text(request.body);
  return outcome;
}

}  // namespace kestrune::events
