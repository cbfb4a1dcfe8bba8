// The fixed setup every pooled connection receives once, right after it is
// opened and before anyone uses it: three PRAGMA batches (foreign keys and
// busy wait; WAL; synchronous, cache, temp store, mmap and checkpoint
// interval) and the decimal aggregates. The connections of a file that
// lives only as long as its process (an in-memory database's) never sync it.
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
// "PRAGMA synchronous = OFF;": the connections of a file that lives only as
// long as its process write it without ever waiting for the disk.
extern const char* const kSetupBatchNoSync;

// Whether what a connection writes must survive its process. A file that
// dies with the process (an in-memory database's, removed when it is
// released and swept after a crash) is never read by anyone after a power
// loss or a crash, so nothing a caller sees depends on its sync: its
// connections run with synchronous OFF, which also drops the checkpoints'
// syncs of the "-wal" and the main file.
enum class FileLife { kOutlivesProcess, kProcessOnly };

// Runs the batches in order, then registers decimal_sum and
// decimal_sum_product; the first failure ends the setup and is returned.
// For kProcessOnly the no-sync batch runs before the switch to WAL (which
// writes the new file's header) and again after the tuning batch (which
// sets NORMAL), so not one of its writes is synced.
// A WAL request answered with another journal mode is accepted as it is.
// Switching a file to WAL mode waits for every other process's lock on it
// (up to the busy time); a non-empty `stop` can end that wait early
// (busy_wait.hpp), the setup then failing with SQLite's "database is
// locked".
Status<SqliteAccessError> setup_connection(Connection& connection,
                                           const WaitInterrupt& stop = {},
                                           FileLife life = FileLife::kOutlivesProcess);

}  // namespace kestrune::storage
