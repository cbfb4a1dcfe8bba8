// Sync configuration: the engine's settings (SyncConfig), the trust policy
// for the sequencer's signed commitments, the sequencer's base URL, its
// credential and the HTTP limits; read from a JSON document or from
// prefixed environment variables, both ending in the same validation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

enum class CommitmentSignerTrust : std::uint8_t { PinnedKeys, TrustOnFirstUse, AllowAnySigner };

struct CommitmentTrustPolicy {
  bool require_manifest = true;
  std::vector<std::string> trusted_signer_ids;
  std::vector<std::string> trusted_signer_public_keys;
  CommitmentSignerTrust signer_trust = CommitmentSignerTrust::PinnedKeys;
};

struct SyncConfig {
  std::string agent_id;
  std::string tenant_id;
  std::string store_id;
  std::uint64_t buffer_capacity = 1000;
  std::uint64_t batch_size = 100;
  std::uint64_t outbox_capacity = 10000;
  std::optional<std::string> outbox_path;
  std::optional<std::string> state_path;
  std::uint64_t confirmation_capacity = 1000;
  CommitmentTrustPolicy commitment_trust;

  SyncConfig& with_trusted_commitment_signer_public_key(std::string key) {
    commitment_trust.trusted_signer_public_keys.push_back(std::move(key));
    return *this;
  }
  SyncConfig& with_commitment_trust_on_first_use() {
    commitment_trust.signer_trust = CommitmentSignerTrust::TrustOnFirstUse;
    return *this;
  }
  SyncConfig& with_allow_any_commitment_signer() {
    commitment_trust.signer_trust = CommitmentSignerTrust::AllowAnySigner;
    return *this;
  }
  SyncConfig& with_unauthenticated_remote_head_allowed() {
    commitment_trust.require_manifest = false;
    return *this;
  }

  SyncStatus_ validate() const;
};

struct SyncRuntimeAuth {
  enum class Kind : std::uint8_t { ApiKey, BearerToken };
  Kind kind = Kind::ApiKey;
  std::string value;
};

// Limits of every sequencer request, so that a sequencer that never answers
// cannot hold the runtime (and its lock) forever.
inline constexpr std::uint64_t kDefaultConnectTimeoutMs = 10000;
inline constexpr std::uint64_t kDefaultRequestTimeoutMs = 60000;
// The longest time-out every libcurl keeps as given (about 49.7 days): it
// takes a long, and some versions hold the value in an unsigned int,
// cutting anything larger. 0 would mean no time-out at all, so both ends are
// refused rather than handed on.
inline constexpr std::uint64_t kMaxSequencerTimeoutMs =
    std::min<std::uint64_t>(std::numeric_limits<long>::max(), std::numeric_limits<unsigned int>::max());

struct SyncRuntimeConfig {
  SyncConfig engine;
  std::string sequencer_base_url;
  std::optional<SyncRuntimeAuth> auth;
  std::uint32_t agent_key_id = 0;
  std::uint64_t connect_timeout_ms = kDefaultConnectTimeoutMs;
  std::uint64_t request_timeout_ms = kDefaultRequestTimeoutMs;
  // The only proxy ever used; none when absent (the proxy environment
  // variables are not consulted). A loopback sequencer is reached directly.
  std::optional<std::string> proxy_url;

  static SyncResult<SyncRuntimeConfig> from_json(std::string_view text);
  // The document read without validate(): for a caller with checks of its
  // own to make first.
  static SyncResult<SyncRuntimeConfig> read_json(std::string_view text);
  static SyncResult<SyncRuntimeConfig> from_env(std::string_view prefix);
  // As from_env, over a given environment (name to value).
  static SyncResult<SyncRuntimeConfig> from_env_map(std::string_view prefix,
                                                    const std::map<std::string, std::string>& env);
  SyncStatus_ validate() const;
  // The time-out and proxy rules of validate() alone (InvalidConfig).
  SyncStatus_ validate_http_limits() const;
};

inline constexpr std::string_view kDefaultEnvPrefix = "KESTRUNE_SYNC_";

// The sequencer base URL as the transport uses it: trimmed, "grpc://" and
// "grpcs://" rewritten to "http://" and "https://", parsed, checked (http or
// https, a host, no user information, query or fragment; with a credential,
// https unless the host is a loopback address), trailing "/" removed.
// Failures are InvalidConfig.
SyncResult<std::string> normalize_sequencer_base_url(std::string_view text, bool has_credential);

// True when the URL's host is "localhost", an address in 127.0.0.0/8 or
// ::1. Such a sequencer may take a credential over plain http, and is
// therefore never reached through the proxy.
bool url_host_is_loopback(std::string_view url);

}  // namespace kestrune::sync
