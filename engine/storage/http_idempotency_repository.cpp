// SQLite implementation of the HTTP idempotency store. Statements are
// prepared per call (not cached); failures of the access layer become
// DatabaseError with the layer's text, without the shared error mapping.
#include "engine/storage/http_idempotency_repository.hpp"

#include <limits>

#include "engine/storage/write_unit.hpp"

namespace kestrune::storage {

namespace {

// Inclusive bound: a row created at 1000 goes when the cut-off is 1000. Only the one tenant and
// key are touched, so expired rows under other keys stay until they are looked up or purged.
constexpr const char* kDeleteExpired =
    "DELETE FROM http_idempotency_keys\n"
    "             WHERE tenant = ?1 AND idempotency_key = ?2 AND created_at <= ?3";
// Has no expiry condition, so it relies on lookup running kDeleteExpired first. select_response
// reads the columns by position, counted from 0; a change of order here must be made there too.
constexpr const char* kSelectResponse =
    "SELECT request_fingerprint, response_status, content_type, response_body, created_at\n"
    "             FROM http_idempotency_keys\n"
    "             WHERE tenant = ?1 AND idempotency_key = ?2";
// A taken (tenant, key) pair is not an error: the insert then changes 0 rows, which store_response
// reports as false.
constexpr const char* kInsertResponse =
    "INSERT INTO http_idempotency_keys\n"
    "                 (tenant, idempotency_key, request_fingerprint, response_status,\n"
    "                  content_type, response_body, created_at)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "                 ON CONFLICT(tenant, idempotency_key) DO NOTHING";
// Strict bound, unlike kDeleteExpired: with a cut-off of 1000 a row created at 1000 stays and one
// at 999 goes.
constexpr const char* kPurge = "DELETE FROM http_idempotency_keys WHERE created_at < ?1";

// The stored milliseconds that a date-time can hold (the years of Date).
constexpr std::int64_t kMillisPerDay = 86400000;

// For failures of statements. Those of get_pooled_connection are passed on by KR_ASSIGN as they
// are.
CommerceError access_failure(const SqliteAccessError& error) {
  return CommerceError::database(error.render());
}

// Both ends are inclusive. The upper one is the last millisecond of 31 December: were that day
// number 10, it would be 11 * 86400000 - 1 = 950399999. None outside the range, so that no Instant
// is made from such a value.
std::optional<Instant> instant_from_unix_millis(std::int64_t millis) {
  const std::int64_t min_ms = days_from_civil(Date::kMinYear, 1, 1) * kMillisPerDay;
  const std::int64_t max_ms = (days_from_civil(Date::kMaxYear, 12, 31) + 1) * kMillisPerDay - 1;
  if (millis < min_ms || millis > max_ms) return std::nullopt;
  return Instant::from_unix_millis(millis);
}

struct ResponseRow {
  std::string request_fingerprint;
  std::uint16_t response_status;
  std::optional<std::string> content_type;
  std::vector<std::uint8_t> response_body;
  std::int64_t created_at_ms;
};

// No row is a success holding an empty optional; a failed step or column read returns at once with
// the access layer's error, which lookup converts.
Result<std::optional<ResponseRow>, SqliteAccessError> select_response(
    Connection& connection, const std::string& tenant, const std::string& key) {
  KR_ASSIGN(Statement select, connection.prepare(kSelectResponse));
  select.bind_text(1, tenant).bind_text(2, key);
  KR_ASSIGN(bool row, select.step());
  if (!row) return std::optional<ResponseRow>();
  ResponseRow r;
  KR_ASSIGN(r.request_fingerprint, select.get_text(0));
  KR_ASSIGN(std::int64_t status, select.get_i64(1));
  // Checked while still 64 bits wide, as the cast below would wrap: 65536 would become 0. 65535
  // still passes.
  if (status < 0 || status > std::numeric_limits<std::uint16_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(1, status));
  r.response_status = static_cast<std::uint16_t>(status);
  KR_ASSIGN(r.content_type, select.get_optional_text(2));
  KR_ASSIGN(r.response_body, select.get_blob(3));
  KR_ASSIGN(r.created_at_ms, select.get_i64(4));
  return std::optional<ResponseRow>(std::move(r));
}

}  // namespace

// Deletes before it reads, so even a lookup that finds nothing writes to the database, and a
// failed delete fails the lookup.
Result<std::optional<StoredHttpResponse>, CommerceError> SqliteHttpIdempotencyRepository::lookup(
    const std::string& tenant, const std::string& idempotency_key,
    const Instant& expiry_cutoff) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  {
    // The block ends this statement's life before the select is prepared on the same connection.
    auto remove = connection->prepare(kDeleteExpired);
    if (!remove.ok()) return Err(access_failure(remove.error()));
    remove->bind_text(1, tenant)
        .bind_text(2, idempotency_key)
        .bind_int(3, expiry_cutoff.unix_millis());
    if (auto r = remove->execute(); !r.ok()) return Err(access_failure(r.error()));
  }
  auto found = select_response(*connection, tenant, idempotency_key);
  if (!found.ok()) return Err(access_failure(found.error()));
  if (!found.value()) return std::optional<StoredHttpResponse>();
  ResponseRow& row = *found.value();
  std::optional<Instant> created_at = instant_from_unix_millis(row.created_at_ms);
  // An unreadable time is an error, not a miss: the caller is not told that the key is free while
  // its row still exists.
  if (!created_at)
    return Err(CommerceError::database("http_idempotency_keys.created_at out of range: " +
                                       std::to_string(row.created_at_ms)));
  StoredHttpResponse response;
  // Taken from the arguments, since the select matched on them and does not return them.
  response.tenant = tenant;
  response.idempotency_key = idempotency_key;
  response.request_fingerprint = std::move(row.request_fingerprint);
  response.response_status = row.response_status;
  response.content_type = std::move(row.content_type);
  response.response_body = std::move(row.response_body);
  response.created_at = *created_at;
  return std::optional<StoredHttpResponse>(std::move(response));
}

// Does not look at expiry: an expired row still holds its key, and the result is false, until
// lookup or purge has removed it.
Result<bool, CommerceError> SqliteHttpIdempotencyRepository::store_response(
    const StoredHttpResponse& response) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto insert = connection->prepare(kInsertResponse);
  if (!insert.ok()) return Err(access_failure(insert.error()));
  insert->bind_text(1, response.tenant)
      .bind_text(2, response.idempotency_key)
      .bind_text(3, response.request_fingerprint)
      .bind_int(4, response.response_status)
      .bind_optional_text(5, response.content_type)
      .bind_blob(6, response.response_body.data(), response.response_body.size())
      .bind_int(7, response.created_at.unix_millis());
  auto changed = insert->execute();
  if (!changed.ok()) return Err(access_failure(changed.error()));
  // One row inserted gives true; 0 means the conflict clause kept the earlier response.
  return changed.value() > 0;
}

Result<std::uint64_t, CommerceError> SqliteHttpIdempotencyRepository::purge(
    const Instant& cutoff) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto remove = connection->prepare(kPurge);
  if (!remove.ok()) return Err(access_failure(remove.error()));
  remove->bind_int(1, cutoff.unix_millis());
  auto changed = remove->execute();
  if (!changed.ok()) return Err(access_failure(changed.error()));
  // Finding nothing to delete is a success with 0.
  return static_cast<std::uint64_t>(changed.value());
}

}  // namespace kestrune::storage
