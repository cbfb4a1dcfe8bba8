/*
 * Builds the sync configuration from JSON text or from environment variables, checks it, and
 * brings sequencer base URLs into one form. Both sources fill a default-constructed config member
 * by member, and from_json and from_env_map end in the same validate(), so a rule added there
 * holds for both; read_json returns its result unchecked. The JSON readers write straight into
 * that config through references, which ties their lifetime to the decode call. The URL functions
 * stand apart: validate() asks only that the base URL is not blank, and the scheme, host and
 * credential rules apply when normalize_sequencer_base_url is called.
 */
#include "engine/sync/config.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>

#include "engine/core/http_text.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/sync/file_store.hpp"

// POSIX leaves this declaration to the program. It points to an array of "NAME=value" strings
// closed by a null pointer, which from_env walks.
extern char** environ;

namespace kestrune::sync {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::RecordShape;
using json::Value;

// Returns at the first rule broken, so the order of the checks decides which message a config with
// several mistakes gets. The four counts have a lower bound of 1 and no upper bound here.
SyncStatus_ SyncConfig::validate() const {
  auto fail = [](const char* m) { return Err(SyncError::invalid_config(m)); };
  if (is_blank(agent_id)) return fail("agent_id must not be empty");
  if (is_blank(tenant_id)) return fail("tenant_id must not be empty");
  if (is_blank(store_id)) return fail("store_id must not be empty");
  if (buffer_capacity == 0) return fail("buffer_capacity must be greater than 0");
  if (batch_size == 0) return fail("batch_size must be greater than 0");
  if (outbox_capacity == 0) return fail("outbox_capacity must be greater than 0");
  if (confirmation_capacity == 0) return fail("confirmation_capacity must be greater than 0");
  // An absent path is valid; only a path that is present but blank is refused.
  if (outbox_path && is_blank(*outbox_path)) return fail("outbox_path must not be empty when provided");
  if (state_path && is_blank(*state_path)) return fail("state_path must not be empty when provided");
  // A std::string can hold a NUL in its middle, but a C path ends at the first one, so "a\0b"
  // would open the file "a" instead of failing.
  if (outbox_path && outbox_path->find('\0') != std::string::npos)
    return fail("outbox_path must not contain a NUL byte");
  if (state_path && state_path->find('\0') != std::string::npos)
    return fail("state_path must not contain a NUL byte");
  // Empty lists pass, since only their entries are checked. Blank entries can come from JSON;
  // split_list drops them from environment values.
  for (const auto& id : commitment_trust.trusted_signer_ids)
    if (is_blank(id)) return fail("trusted commitment signer ids must not be empty");
  for (const auto& key : commitment_trust.trusted_signer_public_keys)
    if (is_blank(key)) return fail("trusted commitment signer public keys must not be empty");
  return Unit{};
}

// The engine part is checked first, so its failure hides any later one. Having no auth at all is
// valid.
SyncStatus_ SyncRuntimeConfig::validate() const {
  KR_TRY(engine.validate());
  if (is_blank(sequencer_base_url)) return Err(SyncError::invalid_config("sequencer_base_url must not be empty"));
  // The kind only picks the wording; the credential itself stays out of the message.
  if (auth && is_blank(auth->value))
    return Err(SyncError::invalid_config(auth->kind == SyncRuntimeAuth::Kind::ApiKey
                                             ? "sync runtime api key must not be empty"
                                             : "sync runtime bearer token must not be empty"));
  return validate_http_limits();
}

// Needs only the two timeouts and the proxy, so it can be called on a config whose other members
// are not filled yet. Each timeout must lie in 1..kMaxSequencerTimeoutMs, both ends included; 0 is
// an error and not a way to ask for no limit.
SyncStatus_ SyncRuntimeConfig::validate_http_limits() const {
  auto timeout = [](const char* name, std::uint64_t ms) -> SyncStatus_ {
    if (ms == 0) return Err(SyncError::invalid_config(std::string(name) + " must be greater than 0"));
    if (ms > kMaxSequencerTimeoutMs)
      return Err(SyncError::invalid_config(std::string(name) + " must be at most " +
                                           std::to_string(kMaxSequencerTimeoutMs)));
    return Unit{};
  };
  KR_TRY(timeout("connect_timeout_ms", connect_timeout_ms));
  KR_TRY(timeout("request_timeout_ms", request_timeout_ms));
  // Only blankness is checked; a malformed proxy URL passes this point.
  if (proxy_url && is_blank(*proxy_url))
    return Err(SyncError::invalid_config("proxy_url must not be empty when provided"));
  return Unit{};
}

// ---------------------------------------------------------------- JSON

namespace {

using Reader = std::function<Status<JsonError>(const Value&)>;

// The returned reader keeps references to both arguments, so it must run while the decoder and the
// target still exist. The same holds for the three makers below.
Reader text_into(const Decoder& dec, std::string& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.string(v));
    return Unit{};
  };
}
// Any string that is read makes the optional present, even "". An empty path in the JSON therefore
// reaches validate() as a blank value and is refused there, not taken as absent.
Reader opt_text_into(const Decoder& dec, std::optional<std::string>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.string(v));
    return Unit{};
  };
}
// Zero is accepted at this stage; validate() refuses it later with a message naming the member.
Reader usize_into(const Decoder& dec, std::uint64_t& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(t, dec.usize(v));
    return Unit{};
  };
}
// The list is cleared first, so a read replaces earlier contents instead of adding to them. If an
// item fails, the items before it stay in the target, which is harmless only because the whole
// decode then fails.
Reader list_into(const Decoder& dec, std::vector<std::string>& t) {
  return [&dec, &t](const Value& v) -> Status<JsonError> {
    t.clear();
    return dec.sequence(v, [&](const Value& item) -> Status<JsonError> {
      KR_ASSIGN(std::string s, dec.string(item));
      t.push_back(std::move(s));
      return Unit{};
    });
  };
}

// Every field is marked Defaulted, and a reader that is not called writes nothing, so a field left
// out keeps the value p already held.
Status<JsonError> decode_trust(const Decoder& dec, const Value& v, CommitmentTrustPolicy& p) {
  static const RecordShape shape{"struct CommitmentTrustPolicy"};
  auto require = [&](const Value& x) -> Status<JsonError> {
    KR_ASSIGN(p.require_manifest, dec.boolean(x));
    return Unit{};
  };
  auto mode = [&](const Value& x) -> Status<JsonError> {
    // The position in this list is cast to the enum, so the names must stand in the order of the
    // enumerators' values: "trust_on_first_use" is index 1 and must be the enumerator with value
    // 1.
    KR_ASSIGN(std::size_t i, dec.enumeration(x, {"pinned_keys", "trust_on_first_use", "allow_any_signer"}));
    p.signer_trust = static_cast<CommitmentSignerTrust>(i);
    return Unit{};
  };
  return json::decode_struct(dec, v, shape,
                             {Field{"require_manifest", Presence::Defaulted, require},
                              Field{"trusted_signer_ids", Presence::Defaulted, list_into(dec, p.trusted_signer_ids)},
                              Field{"trusted_signer_public_keys", Presence::Defaulted,
                                    list_into(dec, p.trusted_signer_public_keys)},
                              Field{"signer_trust", Presence::Defaulted, mode}});
}

Status<JsonError> decode_engine(const Decoder& dec, const Value& v, SyncConfig& c) {
  static const RecordShape shape{"struct SyncConfig"};
  auto trust = [&](const Value& x) { return decode_trust(dec, x, c.commitment_trust); };
  // Keep the order of these fields: input may also come in array form, where position takes the
  // place of the name.
  return json::decode_struct(dec, v, shape,
                             {Field{"agent_id", Presence::Required, text_into(dec, c.agent_id)},
                              Field{"tenant_id", Presence::Required, text_into(dec, c.tenant_id)},
                              Field{"store_id", Presence::Required, text_into(dec, c.store_id)},
                              Field{"buffer_capacity", Presence::Required, usize_into(dec, c.buffer_capacity)},
                              Field{"batch_size", Presence::Required, usize_into(dec, c.batch_size)},
                              Field{"outbox_capacity", Presence::Required, usize_into(dec, c.outbox_capacity)},
                              Field{"outbox_path", Presence::Optional, opt_text_into(dec, c.outbox_path)},
                              Field{"state_path", Presence::Optional, opt_text_into(dec, c.state_path)},
                              Field{"confirmation_capacity", Presence::Defaulted,
                                    usize_into(dec, c.confirmation_capacity)},
                              Field{"commitment_trust", Presence::Defaulted, trust}});
}

// Used both for the record shape and for the length failure in decode_auth, so that the two
// describe the expected form in the same words.
constexpr std::string_view kAuthExpecting = "adjacently tagged enum SyncRuntimeAuth";

// The reader's type, value and variant texts quote what they found
// ("invalid type: integer `8675309`, expected a string", "unknown variant
// `kr_...`"); anywhere in `auth` that may be the credential (its two fields
// swapped, say), so the text names the place instead ("invalid type for
// `auth.value`, expected a string"), position kept. Other texts, which quote
// nothing but names, stay as they are.
Status<JsonError> without_value(Status<JsonError> read, std::string_view path) {
  if (read) return read;
  JsonError e = std::move(read).error();
  struct Quoting {
    std::string_view prefix;
    std::string_view kind;
  };
  static constexpr Quoting kQuoting[] = {{"invalid type: ", "invalid type"},
                                         {"invalid value: ", "invalid value"},
                                         {"unknown variant `", "unknown variant"}};
  for (const Quoting& q : kQuoting) {
    // Only a match at the very start counts, so a text that merely mentions one of these phrases
    // later is left as it is.
    if (e.description.rfind(q.prefix, 0) != 0) continue;
    // The last occurrence is taken because the quoted value may itself contain ", expected ". For
    // a string value "a, expected b", the first match would carry part of that value into the new
    // text; the last one keeps just ", expected a string".
    const std::size_t expected = e.description.rfind(", expected ");
    e.description = std::string(q.kind) + " for `" + std::string(path) + "`" +
                    (expected == std::string::npos ? std::string() : e.description.substr(expected));
    break;
  }
  return Err(std::move(e));
}

Status<JsonError> decode_auth(const Decoder& dec, const Value& v, SyncRuntimeAuth& a) {
  // A short array is refused here with its own length, so ["api_key"] reports length 1 against the
  // whole expected form. Arrays of two or more elements go on to decode_struct.
  if (v.is_array() && v.as_array().size() < 2) return Err(dec.invalid_length(v.as_array().size(), kAuthExpecting, v));
  static const RecordShape shape{kAuthExpecting};
  auto type = [&](const Value& x) -> Status<JsonError> {
    auto i = dec.enumeration(x, {"api_key", "bearer_token"});
    // The error has to pass through without_value before it leaves, which is why the result is
    // tested by hand here instead of with KR_ASSIGN. The index is then cast like the one in
    // decode_trust, so the name order must match Kind.
    if (!i) return without_value(Err(std::move(i).error()), "auth.type");
    a.kind = static_cast<SyncRuntimeAuth::Kind>(*i);
    return Unit{};
  };
  auto value = [&](const Value& x) { return without_value(text_into(dec, a.value)(x), "auth.value"); };
  // The outer call handles failures raised for `auth` as a whole, such as a plain string in place
  // of the object. Errors already rewritten by the inner readers begin "invalid type for", which
  // matches none of the prefixes, so they keep their more exact path.
  return without_value(json::decode_struct(dec, v, shape,
                                           {Field{"type", Presence::Required, type},
                                            Field{"value", Presence::Required, value}}),
                       "auth");
}

}  // namespace

SyncResult<SyncRuntimeConfig> SyncRuntimeConfig::from_json(std::string_view text) {
  KR_ASSIGN(SyncRuntimeConfig c, read_json(text));
  KR_TRY(c.validate());
  return c;
}

// Checks form and types only: a zero capacity or a blank id comes through, so a caller using this
// directly must call validate() before relying on the config. Failures here are serialization
// errors, while those of validate() are invalid_config.
SyncResult<SyncRuntimeConfig> SyncRuntimeConfig::read_json(std::string_view text) {
  SyncRuntimeConfig c;
  auto decoded = json::decode_text(text, [&](const Decoder& dec, const Value& v) -> Status<JsonError> {
    static const RecordShape shape{"struct SyncRuntimeConfig"};
    auto engine = [&](const Value& x) { return decode_engine(dec, x, c.engine); };
    // Decodes into a local first, so c.auth becomes present only once both type and value have
    // been read.
    auto auth = [&](const Value& x) -> Status<JsonError> {
      SyncRuntimeAuth a;
      KR_TRY(decode_auth(dec, x, a));
      c.auth = std::move(a);
      return Unit{};
    };
    // The key id is required in JSON, whereas from_env_map falls back to 0 when its variable is
    // absent.
    auto key_id = [&](const Value& x) -> Status<JsonError> {
      KR_ASSIGN(c.agent_key_id, dec.u32(x));
      return Unit{};
    };
    // The HTTP limits and the proxy exist only in the object form; the array
    // form keeps its four elements.
    std::vector<Field> fields{
        Field{"engine", Presence::Required, engine},
        Field{"sequencer_base_url", Presence::Required, text_into(dec, c.sequencer_base_url)},
        Field{"auth", Presence::Optional, auth},
        Field{"agent_key_id", Presence::Required, key_id}};
    if (!v.is_array()) {
      fields.push_back(Field{"connect_timeout_ms", Presence::Defaulted, usize_into(dec, c.connect_timeout_ms)});
      fields.push_back(Field{"request_timeout_ms", Presence::Defaulted, usize_into(dec, c.request_timeout_ms)});
      fields.push_back(Field{"proxy_url", Presence::OptionalDefaulted, opt_text_into(dec, c.proxy_url)});
    }
    return json::decode_struct(dec, v, shape, std::span<const Field>(fields));
  });
  // The decoder's message is passed on in full, so quoted values must already have been taken out
  // of it, as decode_auth does for `auth`.
  if (!decoded) return Err(SyncError::serialization(decoded.error().message()));
  return c;
}

// ---------------------------------------------------------------- environment

namespace {

// Looks up variables under a common prefix and turns each problem into an invalid_config error
// naming the full variable. It copies the prefix but only refers to the map, so the map must
// outlive the reader.
class EnvReader {
 public:
  EnvReader(std::string_view prefix, const std::map<std::string, std::string>& env)
      : prefix_(prefix), env_(env) {}

  std::string name(std::string_view suffix) const { return prefix_ + std::string(suffix); }

  // The trimmed value, nothing when absent; a blank value fails.
  SyncResult<std::optional<std::string>> get(std::string_view suffix) const {
    std::string full = name(suffix);
    auto it = env_.find(full);
    // Absence is a success with no value, which leaves the choice between a default, an error and
    // "not set" to the caller.
    if (it == env_.end()) return std::optional<std::string>();
    // Only the name: the value may be a credential.
    if (!is_valid_utf8(it->second))
      return Err(SyncError::invalid_config("environment variable `" + full + "` is not valid UTF-8"));
    std::string_view trimmed = trim_unicode_whitespace(it->second);
    if (trimmed.empty())
      return Err(SyncError::invalid_config("environment variable `" + full + "` must not be empty"));
    return std::optional<std::string>(std::string(trimmed));
  }

  // Errors from get(), such as a blank value, pass through unchanged; "missing" is reported only
  // when the variable does not exist.
  SyncResult<std::string> required(std::string_view suffix) const {
    KR_ASSIGN(auto v, get(suffix));
    if (!v) return Err(SyncError::invalid_config("missing required environment variable `" + name(suffix) + "`"));
    return std::move(*v);
  }

  // Reads an unsigned decimal number no greater than max. The fallback is returned as it is,
  // without being compared with max.
  SyncResult<std::uint64_t> number(std::string_view suffix, std::uint64_t fallback, std::uint64_t max) const {
    KR_ASSIGN(auto v, get(suffix));
    if (!v) return fallback;
    std::string_view digits = *v;
    // One leading plus is allowed: "+5" gives 5. A lone "+" leaves nothing and fails just below,
    // and "++5" fails at its second plus.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    auto invalid = [&](const char* why) {
      return SyncError::invalid_config("environment variable `" + name(suffix) + "` is invalid: " + why);
    };
    if (digits.empty()) return Err(invalid("invalid digit found in string"));
    // All characters are checked before any arithmetic, so a long number with a stray letter is
    // reported as a bad digit and not as too large.
    for (char ch : digits)
      if (ch < '0' || ch > '9') return Err(invalid("invalid digit found in string"));
    std::uint64_t n = 0;
    for (char ch : digits) {
      std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
      // Tests before multiplying, so n * 10 + d can neither wrap nor exceed max. With max
      // 4294967295 and n = 429496729, the digit 5 gives a limit of 429496729 and passes; the digit
      // 6 gives 429496728 and fails. The subtraction needs max to be at least 9.
      if (n > (max - d) / 10) return Err(invalid("number too large to fit in target type"));
      n = n * 10 + d;
    }
    return n;
  }

 private:
  std::string prefix_;
  const std::map<std::string, std::string>& env_;
};

// Splits at commas, trims each piece and drops blank ones: " a, ,b," gives "a" and "b". Text
// holding only commas gives an empty list.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes text.size() because a trailing comma puts start exactly there; substr then
  // gives an empty piece, which is dropped, and the loop ends at the break.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    piece = trim_unicode_whitespace(piece);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The mutex is created on first use, so from_env does not depend on the order in which static
// objects are initialized.
std::mutex& environment_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// The suffix is appended to the prefix with nothing in between, so a separator must be part of the
// prefix: "APP_" looks up "APP_AGENT_ID". Variables are read in a fixed order and the first
// failure is returned.
SyncResult<SyncRuntimeConfig> SyncRuntimeConfig::from_env_map(std::string_view prefix,
                                                              const std::map<std::string, std::string>& env) {
  EnvReader r(prefix, env);
  SyncRuntimeConfig c;
  constexpr std::uint64_t kU64Max = ~std::uint64_t{0};
  KR_ASSIGN(c.sequencer_base_url, r.required("SEQUENCER_BASE_URL"));
  KR_ASSIGN(c.engine.agent_id, r.required("AGENT_ID"));
  KR_ASSIGN(c.engine.tenant_id, r.required("TENANT_ID"));
  KR_ASSIGN(c.engine.store_id, r.required("STORE_ID"));
  KR_ASSIGN(c.engine.buffer_capacity, r.number("BUFFER_CAPACITY", 1000, kU64Max));
  KR_ASSIGN(c.engine.batch_size, r.number("BATCH_SIZE", 100, kU64Max));
  KR_ASSIGN(c.engine.outbox_capacity, r.number("OUTBOX_CAPACITY", 10000, kU64Max));
  KR_ASSIGN(c.engine.outbox_path, r.get("OUTBOX_PATH"));
  KR_ASSIGN(c.engine.state_path, r.get("STATE_PATH"));
  KR_ASSIGN(c.engine.confirmation_capacity, r.number("CONFIRMATION_CAPACITY", 1000, kU64Max));
  KR_ASSIGN(auto require, r.get("REQUIRE_COMMITMENT_MANIFEST"));
  if (require) {
    // Only these exact lower-case words count; "TRUE" or "1" fails. With the variable absent, the
    // config's own default stays.
    if (*require == "true") c.engine.commitment_trust.require_manifest = true;
    else if (*require == "false") c.engine.commitment_trust.require_manifest = false;
    else
      return Err(SyncError::invalid_config("environment variable `" + r.name("REQUIRE_COMMITMENT_MANIFEST") +
                                           "` is invalid: provided string was not `true` or `false`"));
  }
  KR_ASSIGN(auto signers, r.get("TRUSTED_COMMITMENT_SIGNERS"));
  // A list that is set replaces the default list as a whole, even when splitting leaves it empty.
  if (signers) c.engine.commitment_trust.trusted_signer_ids = split_list(*signers);
  KR_ASSIGN(auto keys, r.get("TRUSTED_COMMITMENT_PUBLIC_KEYS"));
  if (keys) c.engine.commitment_trust.trusted_signer_public_keys = split_list(*keys);
  KR_ASSIGN(auto mode, r.get("COMMITMENT_SIGNER_TRUST_MODE"));
  if (mode) {
    // Case and hyphens are evened out on a copy, so "Trust-On-First-Use" is accepted. The error
    // below shows this evened-out form, not the text as it was set.
    std::string m = *mode;
    for (char& ch : m) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch == '-') ch = '_';
    }
    if (m == "pinned_keys") c.engine.commitment_trust.signer_trust = CommitmentSignerTrust::PinnedKeys;
    else if (m == "trust_on_first_use") c.engine.commitment_trust.signer_trust = CommitmentSignerTrust::TrustOnFirstUse;
    else if (m == "allow_any_signer") c.engine.commitment_trust.signer_trust = CommitmentSignerTrust::AllowAnySigner;
    else
      return Err(SyncError::invalid_config("environment variable `" + r.name("COMMITMENT_SIGNER_TRUST_MODE") +
                                           "` has unsupported value `" + m +
                                           "`; expected `pinned_keys`, `trust_on_first_use`, or `allow_any_signer`"));
  }
  KR_ASSIGN(auto api_key, r.get("API_KEY"));
  KR_ASSIGN(auto bearer, r.get("BEARER_TOKEN"));
  // Both variables are read before either is used, so the conflict is found whatever their order.
  // Setting one of them to blank does not switch it off: get() has then already failed.
  if (api_key && bearer)
    return Err(SyncError::invalid_config("environment variables `" + r.name("API_KEY") + "` and `" +
                                         r.name("BEARER_TOKEN") + "` are mutually exclusive"));
  if (api_key) c.auth = SyncRuntimeAuth{SyncRuntimeAuth::Kind::ApiKey, std::move(*api_key)};
  if (bearer) c.auth = SyncRuntimeAuth{SyncRuntimeAuth::Kind::BearerToken, std::move(*bearer)};
  // The maximum of 0xFFFFFFFF makes the narrowing cast below lossless; 4294967296 is refused as
  // too large.
  KR_ASSIGN(std::uint64_t key_id, r.number("AGENT_KEY_ID", 0, 0xFFFFFFFFull));
  c.agent_key_id = static_cast<std::uint32_t>(key_id);
  // Timeouts are parsed over the full 64-bit range and bounded by validate(), so an excessive one
  // gets the message stating the allowed maximum.
  KR_ASSIGN(c.connect_timeout_ms, r.number("CONNECT_TIMEOUT_MS", kDefaultConnectTimeoutMs, kU64Max));
  KR_ASSIGN(c.request_timeout_ms, r.number("REQUEST_TIMEOUT_MS", kDefaultRequestTimeoutMs, kU64Max));
  KR_ASSIGN(c.proxy_url, r.get("PROXY_URL"));
  KR_TRY(c.validate());
  return c;
}

// Takes a snapshot of the process environment and leaves all parsing to from_env_map.
SyncResult<SyncRuntimeConfig> SyncRuntimeConfig::from_env(std::string_view prefix) {
  std::map<std::string, std::string> env;
  {
    // Held only while copying; parsing works on the map after the lock is released.
    std::lock_guard<std::mutex> lock(environment_mutex());
    for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
      std::string_view entry(*p);
      // The split is at the first '=', so a value may contain more of them: "A=b=c" gives the name
      // "A" and the value "b=c".
      std::size_t eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      // emplace does not overwrite, so if a name occurs twice the first entry wins.
      env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
  }
  return from_env_map(prefix, env);
}

// ---------------------------------------------------------------- base URL

namespace {

// Owns a libcurl URL handle and frees it on destruction. It must not be copied, since both copies
// would free the same handle. Should curl_url() return null, curl_url_set reports a bad handle, so
// the callers' check of that call covers it.
struct CurlUrl {
  CURLU* h = curl_url();
  ~CurlUrl() { curl_url_cleanup(h); }
  std::optional<std::string> part(CURLUPart what, unsigned flags = 0) const {
    char* out = nullptr;
    // A part the URL does not have and a failed read both come back as nothing. The text belongs
    // to libcurl, so it is copied and then released with curl_free.
    if (curl_url_get(h, what, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
  }
};

// Judges the text alone, without resolving names. The bracketed form is listed because libcurl
// returns IPv6 hosts with their brackets.
bool is_loopback_host(std::string host) {
  for (char& ch : host)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  if (host.rfind("127.", 0) == 0) {
    int dots = 0;
    for (char ch : host) {
      if (ch == '.') ++dots;
      else if (ch < '0' || ch > '9') return false;
    }
    return dots == 3;
  }
  return false;
}

}  // namespace

// Answers false for text that does not parse, which with these flags includes a bare host without
// a scheme and schemes libcurl does not support.
bool url_host_is_loopback(std::string_view text) {
  CurlUrl url;
  // A string_view need not end in a NUL, and libcurl reads a C string.
  const std::string owned(text);
  if (curl_url_set(url.h, CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return false;
  std::optional<std::string> host = url.part(CURLUPART_HOST);
  return host && is_loopback_host(*host);
}

SyncResult<std::string> normalize_sequencer_base_url(std::string_view text, bool has_credential) {
  std::string trimmed(trim_unicode_whitespace(text));
  if (trimmed.empty()) return Err(SyncError::invalid_config("sequencer base URL must not be empty"));
  std::string rewritten = trimmed;
  if (rewritten.rfind("grpc://", 0) == 0) rewritten = "http://" + rewritten.substr(7);
  else if (rewritten.rfind("grpcs://", 0) == 0) rewritten = "https://" + rewritten.substr(8);
  CurlUrl url;
  // The flag lets libcurl parse schemes it does not support, so they reach the check below and are
  // named in its message.
  CURLUcode rc = curl_url_set(url.h, CURLUPART_URL, rewritten.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK)
    return Err(SyncError::invalid_config("invalid sequencer URL `" + quoted_url(trimmed) + "`: " +
                                         curl_url_strerror(rc)));
  std::string scheme = url.part(CURLUPART_SCHEME).value_or("");
  if (scheme != "http" && scheme != "https")
    return Err(SyncError::invalid_config("unsupported sequencer URL scheme `" + scheme + "`"));
  std::optional<std::string> host = url.part(CURLUPART_HOST);
  if (!host || host->empty()) return Err(SyncError::invalid_config("sequencer URL must include a host"));
  // The result is rebuilt from scheme, host, port and path only, so these parts would otherwise
  // vanish without notice.
  if (url.part(CURLUPART_USER) || url.part(CURLUPART_PASSWORD) || url.part(CURLUPART_QUERY) ||
      url.part(CURLUPART_FRAGMENT))
    return Err(SyncError::invalid_config("sequencer URL must not include user information, a query or a fragment"));
  if (has_credential && scheme != "https" && !is_loopback_host(*host))
    return Err(SyncError::invalid_config(
        "sequencer URL must use https when credentials are configured (plain http only for loopback hosts)"));
  // libcurl reports "/" for a URL without a path; stripping the slashes makes that the same as no
  // path at all.
  std::string path = url.part(CURLUPART_PATH).value_or("");
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string out = scheme + "://" + *host;
  // Without a default-port flag, libcurl gives a port only if the URL spelled one out, so none is
  // added here and an explicit 443 is kept.
  if (auto port = url.part(CURLUPART_PORT)) out += ":" + *port;
  out += path;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace kestrune::sync
