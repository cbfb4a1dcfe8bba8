// The retrying write unit, the plain immediate transaction and the retry
// jitter.
#include "engine/storage/write_unit.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace kestrune::storage {

namespace {

constexpr const char* kDeferForeignKeys = "PRAGMA defer_foreign_keys = ON";
constexpr const char* kReadDeferForeignKeys = "PRAGMA defer_foreign_keys";
constexpr const char* kBeginImmediate = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

std::uint64_t random_seed() {
  std::random_device device;
  std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return seed == 0 ? 1 : seed;
}

// The fixed statements run on every write unit, so they come from the
// connection's statement cache.
Status<SqliteAccessError> run_cached(Connection& connection, const char* sql) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  KR_TRY(statement.step());
  return Unit{};
}

void rollback_if_open(Connection& connection) {
  if (connection.in_transaction()) (void)run_cached(connection, kRollback);
}

// Body, then COMMIT; on failure ROLLBACK while a transaction is open.
Status<SqliteAccessError> body_and_commit(Connection& connection, detail::WriteBodyFn body,
                                          void* context) {
  auto ran = body(context, connection);
  if (!ran.ok()) {
    rollback_if_open(connection);
    return ran;
  }
  auto committed = run_cached(connection, kCommit);
  if (!committed.ok()) rollback_if_open(connection);
  return committed;
}

// Turns the foreign-key deferral on for the next transaction (COMMIT and
// ROLLBACK turn it off again). SQLite sets the flag while it compiles the
// pragma; running the compiled pragma then only expires every prepared
// statement of the connection, so that each cached statement of the unit
// would be compiled again. The pragma is therefore compiled and not run, and
// the flag read back: a library that sets it only when the pragma runs gets
// it run.
Status<SqliteAccessError> defer_foreign_keys(Connection& connection) {
  { KR_ASSIGN(Statement compiled, connection.prepare(kDeferForeignKeys)); }
  KR_ASSIGN(Statement read, connection.prepare_cached(kReadDeferForeignKeys));
  KR_ASSIGN(bool has_row, read.step());
  bool on = false;
  if (has_row) {
    KR_ASSIGN(std::int64_t value, read.get_i64(0));
    on = value == 1;
  }
  read.reset();
  if (on) return Unit{};
  return run_cached(connection, kDeferForeignKeys);
}

// One attempt of the write unit on a connection already taken.
Status<SqliteAccessError> attempt(Connection& connection, detail::WriteBodyFn body, void* context) {
  KR_TRY(defer_foreign_keys(connection));
  KR_TRY(run_cached(connection, kBeginImmediate));
  return body_and_commit(connection, body, context);
}

}  // namespace

std::uint64_t retry_jitter_step(std::uint64_t& state, std::uint64_t k) {
  std::uint64_t x = state + k;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  state = x;
  return x % kRetryJitterSpanMs;
}

std::uint64_t next_retry_jitter_ms(std::uint64_t k) {
  thread_local std::uint64_t state = random_seed();
  return retry_jitter_step(state, k);
}

Result<PooledConnection, CommerceError> get_pooled_connection(const DbPool& pool) {
  auto connection = pool->get();
  if (!connection.ok()) return Err(CommerceError::database(std::move(connection).error()));
  return std::move(connection).value();
}

namespace detail {

Status<CommerceError> run_write_unit_erased(const DbPool& pool, WriteBodyFn body, void* context,
                                           const RetryPause* pause) {
  std::uint64_t delay_ms = kRetryBaseDelayMs;
  for (int retries = 0;; ) {
    std::optional<SqliteAccessError> failure;
    {
      auto taken = pool->get();
      if (!taken.ok()) {
        // A pool time-out counts as a busy database; a refusal (the file
        // gone, a forked child's) would only be met again.
        if (!is_connection_wait_timeout(taken.error())) return Err(CommerceError::database(taken.error()));
        failure = SqliteAccessError::sqlite_failure(SQLITE_BUSY, SQLITE_BUSY, taken.error());
      } else {
        auto result = attempt(*taken.value(), body, context);
        if (result.ok()) return Unit{};
        failure = std::move(result).error();
      }
    }  // the connection goes back before any pause
    if (!is_busy_failure(*failure) || retries == kWriteUnitMaxRetries)
      return Err(map_sqlite_error(std::move(*failure)));
    ++retries;
    const std::uint64_t jitter = next_retry_jitter_ms(static_cast<std::uint64_t>(retries));
    if (pause != nullptr && pause->pause != nullptr)
      pause->pause(pause->context, delay_ms + jitter);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms + jitter));
    delay_ms = std::min(delay_ms * 2, kRetryMaxDelayMs);
  }
}

Status<SqliteAccessError> run_immediate_transaction_erased(Connection& connection, WriteBodyFn body,
                                                           void* context) {
  KR_TRY(run_cached(connection, kBeginImmediate));
  return body_and_commit(connection, body, context);
}

}  // namespace detail

}  // namespace kestrune::storage
