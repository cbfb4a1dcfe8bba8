// Per-connection PRAGMAs and aggregate registration.
#include "engine/storage/connection_setup.hpp"

#include <optional>

#include "engine/storage/busy_wait.hpp"
#include "engine/storage/decimal_aggregates.hpp"

namespace kestrune::storage {

// Built from kBusyTimeoutMs; spelled out so the text is visible here.
const char* const kSetupBatchForeignKeysAndBusyTimeout =
    "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 30000;";
const char* const kSetupBatchJournalMode = "PRAGMA journal_mode = WAL;";
// A negative cache_size counts KiB, so the page cache may reach about 16 MB. wal_autocheckpoint
// counts pages: with 4096-byte pages, 10000 of them let the log reach about 41 MB before a
// checkpoint is tried.
const char* const kSetupBatchTuning =
    "PRAGMA synchronous = NORMAL;PRAGMA cache_size = -16000;PRAGMA temp_store = MEMORY;"
    "PRAGMA mmap_size = 268435456;PRAGMA wal_autocheckpoint = 10000;";
const char* const kSetupBatchNoSync = "PRAGMA synchronous = OFF;";

static_assert(kBusyTimeoutMs == 30000, "keep kSetupBatchForeignKeysAndBusyTimeout in step");

Status<SqliteAccessError> setup_connection(Connection& connection, const WaitInterrupt& stop,
                                           FileLife life) {
  const bool never_synced = life == FileLife::kProcessOnly;
  // The busy timeout has to be set before the switch to WAL, which may meet another process's lock
  // and relies on this wait.
  KR_TRY(connection.execute_batch(kSetupBatchForeignKeysAndBusyTimeout));
  if (never_synced) KR_TRY(connection.execute_batch(kSetupBatchNoSync));
  {
    // Built only for a non-empty `stop`, and destroyed at the end of this block on success or
    // failure, so the tuning batch runs without it.
    std::optional<InterruptibleBusyWait> wait;
    if (stop) wait.emplace(connection, std::chrono::milliseconds(kBusyTimeoutMs), stop);
    KR_TRY(connection.execute_batch(kSetupBatchJournalMode));
  }
  KR_TRY(connection.execute_batch(kSetupBatchTuning));
  if (never_synced) KR_TRY(connection.execute_batch(kSetupBatchNoSync));
  KR_TRY(register_decimal_aggregates(connection));
  return Unit{};
}

}  // namespace kestrune::storage
