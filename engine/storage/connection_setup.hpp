// The fixed setup every pooled connection receives once, right after it is
// opened and before anyone uses it: three PRAGMA batches (foreign keys and
// busy wait; WAL; synchronous, cache, temp store, mmap and checkpoint
// interval) and the decimal aggregates.
#pragma once

#include "engine/core/result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/wait_interrupt.hpp"

namespace kestrune::storage {

// How long a connection waits for a locked database before SQLite reports
// it busy.
inline constexpr int kBusyTimeoutMs = 30000;

// The three batches, in the order they run.
extern const char* const kSetupBatchForeignKeysAndBusyTimeout;
extern const char* const kSetupBatchJournalMode;
extern const char* const kSetupBatchTuning;

// Runs the batches in order, then registers decimal_sum and
// decimal_sum_product; the first failure ends the setup and is returned.
// A WAL request answered with another journal mode is accepted as it is.
// Switching a file to WAL mode waits for every other process's lock on it
// (up to the busy time); a non-empty `stop` can end that wait early
// (busy_wait.hpp), the setup then failing with SQLite's "database is
// locked".
Status<SqliteAccessError> setup_connection(Connection& connection,
                                           const WaitInterrupt& stop = {});

}  // namespace kestrune::storage
