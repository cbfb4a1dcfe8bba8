#include "engine/domains/search/embeddings_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/http_text.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::search {

namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A loopback base URL: "http://127.0.0.1:<port>" or "http://[::1]:<port>",
// the port 1 to 65535 in digits, nothing after it.
bool loopback_url(std::string_view url) {
  std::string_view rest;
  for (std::string_view prefix : {std::string_view("http://127.0.0.1:"), std::string_view("http://[::1]:")}) {
    if (url.substr(0, prefix.size()) == prefix) rest = url.substr(prefix.size());
  }
  if (rest.empty() || rest.size() > 5) return false;
  unsigned long port = 0;
  for (char ch : rest) {
    if (ch < '0' || ch > '9') return false;
    port = port * 10 + static_cast<unsigned long>(ch - '0');
  }
  return port >= 1 && port <= 65535;
}

CommerceError service_error(std::string message) { return CommerceError::external_service_error(std::move(message)); }

// Counts the JSON values of a body as its bytes arrive, without keeping
// them: every string (member names included), number, literal, object and
// array is one. A success answer is refused as soon as it holds more than
// its texts can need, before a byte more is read or any of it is parsed.
class JsonValueCounter {
 public:
  std::uint64_t count() const { return count_; }
  void feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      switch (in_) {
        case In::String:
          if (c == '\\') in_ = In::Escape;
          else if (c == '"') in_ = In::Between;
          continue;
        case In::Escape:
          in_ = In::String;
          continue;
        case In::Bare:
          if (bare(c)) continue;
          in_ = In::Between;
          break;
        case In::Between:
          break;
      }
      if (c == '"') {
        ++count_;
        in_ = In::String;
      } else if (c == '{' || c == '[') {
        ++count_;
      } else if (bare(c)) {
        ++count_;
        in_ = In::Bare;
      }
    }
  }

 private:
  enum class In : std::uint8_t { Between, String, Escape, Bare };
  // The characters of numbers and of true, false and null.
  static bool bare(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
           c == '.';
  }
  In in_ = In::Between;
  std::uint64_t count_ = 0;
};

// Values an answer for `texts` texts of `dimensions` may hold: each item's
// vector and a few members around it, twice over (an item may be repeated,
// the later one kept), and the list's own members.
constexpr std::uint64_t kAnswerValuesPerItem = 64;
constexpr std::uint64_t kAnswerItemsPerText = 2;
constexpr std::uint64_t kAnswerValuesAround = 256;
std::uint64_t answer_value_bound(std::size_t texts, std::uint32_t dimensions) {
  return static_cast<std::uint64_t>(texts) * kAnswerItemsPerText * (dimensions + kAnswerValuesPerItem) +
         kAnswerValuesAround;
}

struct Exchange {
  CURL* easy = nullptr;
  JsonValueCounter values;
  std::uint64_t max_values = 0;  // of a 2xx body
  bool too_many_values = false;
  Clock::time_point started;
  std::optional<Clock::time_point> head_at;  // when the response head was complete
  bool timed_out = false;
  std::string body;
  bool over_limit = false;  // a 2xx body beyond kMaxEmbeddingsAnswerBytes
  bool error_cut = false;   // a failed answer's body stopped at its bound
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* p) {
  auto* x = static_cast<Exchange*>(p);
  const std::size_t n = size * count;
  // The blank line that ends a final (non-1xx) head starts the body's clock.
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    long status = 0;
    curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) x->head_at = Clock::now();
  }
  return n;
}

// The status is known before the first byte of the body, so the bound
// follows from it. Taking less than offered stops the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* p) {
  auto* x = static_cast<Exchange*>(p);
  const std::size_t len = size * count;
  long status = 0;
  curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
  const bool success = status >= 200 && status <= 299;
  const std::size_t limit = success ? kMaxEmbeddingsAnswerBytes : kMaxEmbeddingsErrorBodyBytes;
  const std::size_t room = x->body.size() >= limit ? 0 : limit - x->body.size();
  if (success) {
    x->values.feed(data, len);
    if (x->values.count() > x->max_values) {
      x->too_many_values = true;
      x->body.clear();
      x->body.shrink_to_fit();
      return 0;
    }
  }
  if (len > room) {
    if (success) {
      x->over_limit = true;
      x->body.clear();
      x->body.shrink_to_fit();
    } else {
      x->body.append(data, room);
      x->error_cut = true;
    }
    return 0;
  }
  x->body.append(data, len);
  return len;
}

// Thirty seconds for the head, then thirty again for the body.
int on_progress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(p);
  const auto since = x->head_at ? *x->head_at : x->started;
  if (Clock::now() - since > std::chrono::seconds(kEmbeddingsTimeoutSeconds)) {
    x->timed_out = true;
    return 1;
  }
  return 0;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct ServiceAnswer {
  long status = 0;
  std::string body;
  bool error_cut = false;
};

// The failure text of a transfer that ended early.
std::string transfer_error(CURLcode code, const Exchange& x, const char* error_text) {
  if (x.timed_out) return "operation timed out";
  return error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
}

Result<ServiceAnswer, CommerceError> post(const EmbeddingsClient& client, const std::string& body,
                                          std::uint64_t max_values) {
  init_curl_once();
  for (unsigned char c : client.api_key) {
    if ((c < 32 && c != '\t') || c == 127) {
      return Err(service_error("OpenAI API request failed: builder error: invalid HTTP header value"));
    }
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Err(service_error("OpenAI API request failed: failed to create HTTP request"));
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& line : {"Authorization: Bearer " + client.api_key, std::string("Content-Type: application/json"),
                                  std::string("Expect:")}) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) return Err(service_error("OpenAI API request failed: failed to build HTTP request"));
    (void)headers.release();
    headers.reset(next);
  }
  const std::string url = client.base_url + std::string(kEmbeddingsPath);
  const bool https = url.rfind("https://", 0) == 0;
  CURL* h = easy.get();
  Exchange x;
  x.easy = h;
  x.started = Clock::now();
  x.max_values = max_values;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kEmbeddingsTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!https) {
    // The loopback service is reached directly, whatever proxy the
    // environment names.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (x.too_many_values) {
    return Err(service_error("Failed to parse OpenAI response: response body holds more than " +
                             std::to_string(max_values) + " JSON values"));
  }
  if (x.over_limit) {
    return Err(service_error("Failed to parse OpenAI response: response body larger than " +
                             std::to_string(kMaxEmbeddingsAnswerBytes) + " bytes"));
  }
  // A failed answer stopped at its bound has all that will be quoted of it.
  if (code == CURLE_WRITE_ERROR && x.error_cut) code = CURLE_OK;
  if (code != CURLE_OK) {
    const std::string why = transfer_error(code, x, error_text);
    if (!x.head_at) return Err(service_error("OpenAI API request failed: " + why));
    if (status < 200 || status > 299) {
      return Err(service_error("OpenAI API error (" + http_status_text(status) + "); failed to read error body: " + why));
    }
    return Err(service_error("Failed to parse OpenAI response: error decoding response body: " + why));
  }
  return ServiceAnswer{status, std::move(x.body), x.error_cut};
}

// What an error names of a failed answer. Of a JSON error body only its
// decoded "error.message" and "error.code" are quoted, so that a key the
// service echoes in \u escapes elsewhere in it is never shown; any other
// body is quoted as it came. Either is masked after decoding, and a run that
// holds a long piece of the key (in any letter case or percent-encoded, or
// cut short by the read bound) is dropped whole. A JSON error whose message
// and code say nothing (absent, null, not text, or blank) is quoted as a
// body like any other: the body is not empty, so the error does not say so.
std::string quoted_service_error(const ServiceAnswer& answer, const std::string& key) {
  std::string text = answer.body;
  if (!answer.error_cut) {
    auto parsed = json::parse(answer.body);
    const json::Value* error = parsed.ok() ? parsed.value().find("error") : nullptr;
    if (error != nullptr && error->is_object()) {
      const json::Value* message = error->find("message");
      const json::Value* code = error->find("code");
      std::string said = message != nullptr && message->is_string() ? message->as_string() : std::string();
      std::string code_text;
      if (code != nullptr && code->is_string()) code_text = code->as_string();
      if (code != nullptr && code->is_integer()) code_text = json::to_compact(*code);
      if (!code_text.empty()) said += (said.empty() ? "" : " ") + std::string("(") + code_text + ")";
      if (!is_blank(said)) text = std::move(said);
    }
  }
  return quoted_error_body(without_secret_pieces(mask_credentials(text, key), key), answer.error_cut,
                           kQuotedEmbeddingsErrorBytes, key);
}

// What a decode error of a success answer names of it. The decoder quotes
// the value that did not fit, decoded and whole, so a key the service puts
// in any member (escaped or not) would be shown, and a value of megabytes
// would make a message of megabytes. The description goes through the same
// read bound, masking and quote bound as an error body; the type it
// expected ("..., expected usize") and the place are kept, since they are
// the decoder's own words.
std::string quoted_decode_error(const json::JsonError& error, const std::string& key) {
  constexpr std::string_view kExpected = ", expected ";
  constexpr std::size_t kMaxExpectedBytes = 128;
  std::string_view said = error.description;
  std::string_view expected;
  const std::size_t at = said.rfind(kExpected);
  if (at != std::string_view::npos && said.size() - at <= kMaxExpectedBytes &&
      said.find('"', at) == std::string_view::npos) {
    expected = said.substr(at);
    said = said.substr(0, at);
  }
  const bool cut = said.size() > kMaxEmbeddingsErrorBodyBytes;
  if (cut) said = without_cut_utf8_sequence(said.substr(0, kMaxEmbeddingsErrorBodyBytes));
  const std::string quoted = quoted_error_body(without_secret_pieces(mask_credentials(said, key), key), cut,
                                               kQuotedEmbeddingsErrorBytes, key);
  return json::JsonError(quoted + std::string(expected), error.position).message();
}

}  // namespace

Result<std::string, CommerceError> embeddings_endpoint() {
  const char* named = std::getenv(std::string(kEmbeddingsUrlVariable).c_str());
  if (named == nullptr) return std::string(kEmbeddingsServiceUrl);
  if (!loopback_url(named)) {
    return Err(CommerceError::not_permitted(std::string(kEmbeddingsUrlVariable) +
                                            " may name only http://127.0.0.1:<port> or http://[::1]:<port>, not '" +
                                            quoted_url(named) + "'"));
  }
  return std::string(named);
}

std::string http_status_text(long code) {
  const char* phrase = http_reason_phrase(code);
  return std::to_string(code) + " " + (phrase != nullptr ? phrase : "<unknown status code>");
}

std::string embeddings_request_body(const EmbeddingsClient& client, const std::vector<std::string>& texts) {
  std::string out = "{\"model\":";
  json::write_json_string(out, client.model);
  out += ",\"input\":[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    json::write_json_string(out, texts[i]);
  }
  out += "],\"dimensions\":" + std::to_string(client.dimensions) + "}";
  return out;
}

Result<std::vector<EmbeddingResult>, CommerceError> request_embeddings(const EmbeddingsClient& client,
                                                                       const std::vector<std::string>& texts) {
  std::vector<std::string> hashes;
  hashes.reserve(texts.size());
  for (const std::string& text : texts) hashes.push_back(crypto::sha256_hex(text));

  KR_ASSIGN(ServiceAnswer answer, post(client, embeddings_request_body(client, texts),
                                       answer_value_bound(texts.size(), client.dimensions)));
  if (answer.status < 200 || answer.status > 299) {
    const std::string body = quoted_service_error(answer, client.api_key);
    if (!answer.error_cut && is_blank(body)) {
      return Err(service_error("OpenAI API error (" + http_status_text(answer.status) + ") with empty response body"));
    }
    return Err(service_error("OpenAI API error (" + http_status_text(answer.status) + "): " + body));
  }

  // Values past the client's dimensions are counted, not kept: the answer
  // is refused below, and an oversized vector costs no memory meanwhile.
  struct Item {
    std::vector<float> embedding;
    std::uint64_t values = 0;
    bool finite = true;
    std::uint64_t index = 0;
  };
  std::vector<Item> data;
  auto decoded = json::decode_text(answer.body, [&](const json::Decoder& dec, const json::Value& v) {
    using json::Field;
    using json::JsonError;
    using json::Presence;
    using json::Value;
    return json::decode_struct(
        dec, v, {"struct OpenAIEmbeddingResponse"},
        {Field{"data", Presence::Required,
               [&](const Value& list) -> Status<JsonError> {
                 return dec.sequence(list, [&](const Value& element) -> Status<JsonError> {
                   Item item;
                   KR_TRY(json::decode_struct(
                       dec, element, {"struct EmbeddingData"},
                       {Field{"embedding", Presence::Required,
                              [&](const Value& numbers) -> Status<JsonError> {
                                return dec.sequence(numbers, [&](const Value& n) -> Status<JsonError> {
                                  KR_ASSIGN(double d, dec.f64(n));
                                  ++item.values;
                                  if (item.embedding.size() >= client.dimensions) return Unit{};
                                  const float f = static_cast<float>(d);
                                  if (!std::isfinite(f)) item.finite = false;
                                  item.embedding.push_back(f);
                                  return Unit{};
                                });
                              }},
                        Field{"index", Presence::Required, [&](const Value& n) -> Status<JsonError> {
                                KR_ASSIGN(item.index, dec.usize(n));
                                return Unit{};
                              }}}));
                   data.push_back(std::move(item));
                   return Unit{};
                 });
               }},
         Field{"model", Presence::Required, [&](const Value& m) -> Status<JsonError> {
           KR_TRY(dec.string(m));
           return Unit{};
         }},
         Field{"usage", Presence::Required, [&](const Value& u) -> Status<JsonError> {
                 return json::decode_struct(
                     dec, u, {"struct EmbeddingUsage"},
                     {Field{"prompt_tokens", Presence::Required,
                            [&](const Value& n) -> Status<JsonError> {
                              KR_TRY(dec.u32(n));
                              return Unit{};
                            }},
                      Field{"total_tokens", Presence::Required,
                            [&](const Value& n) -> Status<JsonError> {
                              KR_TRY(dec.u32(n));
                              return Unit{};
                            }}});
               }}});
  });
  if (!decoded.ok()) {
    return Err(service_error("Failed to parse OpenAI response: error decoding response body: " +
                             quoted_decode_error(decoded.error(), client.api_key)));
  }

  std::vector<Item*> slots(texts.size(), nullptr);
  for (Item& item : data) {
    if (item.index >= texts.size()) {
      // The index is the service's number: one written from the key's
      // digits is masked as any other echo of it.
      return Err(service_error("OpenAI response index out of bounds: " +
                               without_secret_pieces(mask_credentials(std::to_string(item.index), client.api_key),
                                                     client.api_key)));
    }
    slots[item.index] = &item;
  }
  for (const Item* item : slots) {
    if (item == nullptr) return Err(service_error("OpenAI response missing embeddings"));
  }
  // A vector of another length scores 0 against every stored one, and a
  // value that does not fit a 32-bit float (1e39) would turn every score
  // into NaN: such an answer is refused whole, before anything is stored.
  for (const Item* item : slots) {
    if (item->values != client.dimensions) {
      return Err(service_error("OpenAI response embedding " + std::to_string(item->index) + " has " +
                               std::to_string(item->values) + " values, expected " +
                               std::to_string(client.dimensions)));
    }
    if (!item->finite) {
      return Err(service_error("OpenAI response embedding " + std::to_string(item->index) +
                               " holds a value that is not a finite 32-bit float"));
    }
  }
  std::vector<EmbeddingResult> results;
  results.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    results.push_back(EmbeddingResult{std::move(slots[i]->embedding), hashes[i]});
  }
  return results;
}

Result<EmbeddingResult, CommerceError> embed_text(const EmbeddingsClient& client, const std::string& text) {
  KR_ASSIGN(std::vector<EmbeddingResult> results, request_embeddings(client, {text}));
  if (results.empty()) return Err(service_error("No embedding returned"));
  return std::move(results.front());
}

}  // namespace kestrune::search
