// Transactions for repository writes.
//
// run_write_unit: the retrying write unit. Each attempt takes a pooled
// connection, runs "PRAGMA defer_foreign_keys = ON", "BEGIN IMMEDIATE", the
// body and "COMMIT" (or "ROLLBACK" while a transaction is open after a
// failure) and gives the connection back. A busy or locked failure, a pool
// time-out included, is retried up to 50 times after the first attempt,
// pausing 1, 2, 4, ... ms (capped at 200) plus 0-49 ms of per-thread jitter;
// any other failure ends the unit at once. After a retry the body runs again
// from its start, so it must not keep effects outside the transaction.
//
// run_immediate_transaction: one plain "BEGIN IMMEDIATE" ... "COMMIT"
// attempt, no deferral, no retry.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::storage {

inline constexpr int kWriteUnitMaxRetries = 50;
inline constexpr std::uint64_t kRetryBaseDelayMs = 1;
inline constexpr std::uint64_t kRetryMaxDelayMs = 200;
inline constexpr std::uint64_t kRetryJitterSpanMs = 50;  // jitter is 0..49 ms

// A pooled connection, or DatabaseError "timed out waiting for connection"
// (with ": " and the pool's last opening error when it has one).
Result<PooledConnection, CommerceError> get_pooled_connection(const DbPool& pool);

// The jitter (0..49 ms) for retry number `k` of a write unit, drawn from the
// calling thread's xorshift state (seeded randomly on first use, never 0).
std::uint64_t next_retry_jitter_ms(std::uint64_t k);
// The xorshift step on an explicit state, as next_retry_jitter_ms applies it.
std::uint64_t retry_jitter_step(std::uint64_t& state, std::uint64_t k);

// The pause between attempts of a write unit. Tests hand one in to count the
// waits without sleeping; by default the thread sleeps.
struct RetryPause {
  void (*pause)(void* context, std::uint64_t milliseconds) = nullptr;
  void* context = nullptr;
};

namespace detail {

// The type-erased body: runs on the connection inside the transaction and
// stores its value somewhere the caller knows.
using WriteBodyFn = Status<SqliteAccessError> (*)(void* context, Connection& connection);

Status<CommerceError> run_write_unit_erased(const DbPool& pool, WriteBodyFn body, void* context,
                                           const RetryPause* pause = nullptr);
Status<SqliteAccessError> run_immediate_transaction_erased(Connection& connection, WriteBodyFn body,
                                                           void* context);

template <typename R>
struct ResultValue;
template <typename T>
struct ResultValue<Result<T, SqliteAccessError>> {
  using type = T;
};

template <typename F>
using BodyValue = typename ResultValue<std::decay_t<std::invoke_result_t<F&, Connection&>>>::type;

template <typename F>
struct BodyContext {
  F* body;
  std::optional<BodyValue<F>> value;
  static Status<SqliteAccessError> call(void* p, Connection& connection) {
    auto* self = static_cast<BodyContext*>(p);
    auto result = (*self->body)(connection);
    if (!result.ok()) return Err(std::move(result).error());
    self->value.emplace(std::move(result).value());
    return Unit{};
  }
};

}  // namespace detail

// Runs `body(Connection&) -> Result<T, SqliteAccessError>` in the retrying
// write unit and gives its value, or the failure mapped by map_sqlite_error.
template <typename F>
Result<detail::BodyValue<F>, CommerceError> run_write_unit(const DbPool& pool, F&& body,
                                                           const RetryPause* pause = nullptr) {
  detail::BodyContext<std::remove_reference_t<F>> context{&body, std::nullopt};
  KR_TRY(detail::run_write_unit_erased(pool, &decltype(context)::call, &context, pause));
  return std::move(*context.value);
}

// Runs `body(Connection&) -> Result<T, SqliteAccessError>` once on a pooled
// connection, outside any transaction it does not open itself, and gives its
// value or the failure mapped by map_sqlite_error.
template <typename F>
Result<detail::BodyValue<F>, CommerceError> run_on_pooled_connection(const DbPool& pool, F&& body) {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool));
  auto result = body(connection.get());
  if (!result.ok()) return Err(map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

// run_on_pooled_connection for a search: the connection comes from the
// pool's search share (ConnectionPool::get_for_search), waited for as long
// as any connection, so searches never hold the connection a write needs.
template <typename F>
Result<detail::BodyValue<F>, CommerceError> run_on_search_connection(const DbPool& pool, F&& body) {
  auto taken = pool->get_for_search(ConnectionPool::Clock::now() + pool->settings().connection_wait);
  if (!taken.ok()) return Err(CommerceError::database(std::move(taken).error()));
  auto result = body(taken.value().get());
  if (!result.ok()) return Err(map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

// Runs `body` once between "BEGIN IMMEDIATE" and "COMMIT" on `connection`;
// on failure the transaction is rolled back and the failure returned.
template <typename F>
Result<detail::BodyValue<F>, SqliteAccessError> run_immediate_transaction(Connection& connection,
                                                                          F&& body) {
  detail::BodyContext<std::remove_reference_t<F>> context{&body, std::nullopt};
  KR_TRY(detail::run_immediate_transaction_erased(connection, &decltype(context)::call, &context));
  return std::move(*context.value);
}

}  // namespace kestrune::storage
