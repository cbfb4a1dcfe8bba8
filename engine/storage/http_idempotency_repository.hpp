// The HTTP idempotency store: per tenant and idempotency key, the response
// an HTTP front end returned, so that a repeated request can be answered from
// storage (table http_idempotency_keys, created_at in Unix milliseconds).
// The first stored response for a key wins; expiry is by cut-off instants
// chosen by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::storage {

struct StoredHttpResponse {
  std::string tenant;
  std::string idempotency_key;
  std::string request_fingerprint;
  std::uint16_t response_status = 0;
  std::optional<std::string> content_type;
  std::vector<std::uint8_t> response_body;
  Instant created_at;  // stored to the millisecond (rounded towards the past)

  bool operator==(const StoredHttpResponse&) const = default;
};

class HttpIdempotencyRepository {
 public:
  virtual ~HttpIdempotencyRepository() = default;

  // The stored response for tenant and key. A row created at or before
  // `expiry_cutoff` is expired: it is deleted and not returned.
  virtual Result<std::optional<StoredHttpResponse>, CommerceError> lookup(
      const std::string& tenant, const std::string& idempotency_key,
      const Instant& expiry_cutoff) const = 0;
  // Stores the response: true when written, false when the tenant already
  // had a response for that key (which is kept unchanged).
  virtual Result<bool, CommerceError> store_response(const StoredHttpResponse& response) const = 0;
  // Deletes every row created strictly before `cutoff`, all tenants; gives
  // the number removed.
  virtual Result<std::uint64_t, CommerceError> purge(const Instant& cutoff) const = 0;
};

class SqliteHttpIdempotencyRepository final : public HttpIdempotencyRepository {
 public:
  explicit SqliteHttpIdempotencyRepository(DbPool pool) : pool_(std::move(pool)) {}

  Result<std::optional<StoredHttpResponse>, CommerceError> lookup(
      const std::string& tenant, const std::string& idempotency_key,
      const Instant& expiry_cutoff) const override;
  Result<bool, CommerceError> store_response(const StoredHttpResponse& response) const override;
  Result<std::uint64_t, CommerceError> purge(const Instant& cutoff) const override;

 private:
  DbPool pool_;
};

}  // namespace kestrune::storage
