// Applies the schema scripts to a database and keeps the bookkeeping table
// `_migrations` (one row per applied script: name, lower-case hex SHA-256 of
// its text, time applied). Each unrecorded script runs in its own
// "BEGIN IMMEDIATE" transaction together with its record, and whether it is
// still due is read again inside that transaction, so processes opening one
// file at once apply each script once and all open. A recorded script is
// never run again, only its checksum compared (or filled in when the row
// predates checksums). A recorded checksum that differs refuses the database.
//
// While it runs, the connection waits for the write lock up to the upgrade
// wait instead of the 30-second busy time of ordinary calls: another
// opener's scripts on a large file hold the lock far longer than any
// ordinary write. That wait sleeps at most kInterruptPollInterval at a time
// and asks the host's WaitInterrupt between sleeps, so the host can end it
// (a script is never cut short: only waits for the lock are). The
// connection's own busy time is put back afterwards.
//
// After an opening that applied a script, the write-ahead log is
// checkpointed and truncated without waiting (what another process's reader
// still holds stays in the log); a file whose scripts were all recorded is
// left as it is.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/migration_list.hpp"
#include "engine/storage/wait_interrupt.hpp"

namespace kestrune::storage {

// The script that needs FTS5; it is skipped (not recorded) where SQLite
// lacks it and applied by a later opening that has it.
inline constexpr std::string_view kFts5MigrationName = "028_bm25_search";
// The script that rebuilds the full-text tables keyed by rowid. It needs
// FTS5 too, and is skipped with the first so that a later opening with
// FTS5 runs both in their order (never the older triggers last); its list
// indexes come with it.
inline constexpr std::string_view kFts5RowidMigrationName = "074_fts_rowid_keys_and_list_indexes";
// The script that rebuilds them again, found through key tables that a dump
// and restore keeps; skipped and applied with the two above.
inline constexpr std::string_view kFts5KeyTablesMigrationName = "076_fts_key_tables";
// The script that first moves an older dispute layout aside.
inline constexpr std::string_view kA2aDisputeKernelMigrationName = "073_a2a_dispute_kernel";

// How long an opener that has scripts due (or must wait to learn whether
// they still are) waits for the write lock: another process upgrading a
// file of a million orders holds it for tens of seconds.
inline constexpr std::chrono::milliseconds kUpgradeLockWait{10 * 60 * 1000};

// The failure when that wait runs out: names the cause and the time waited,
// "timed out after <s.s> s waiting for another process's schema upgrade or
// write lock" (the seconds to a tenth).
std::string upgrade_lock_wait_message(std::chrono::milliseconds waited);

// Lower-case hexadecimal SHA-256 of the script text (64 characters).
std::string migration_checksum(std::string_view sql);

// Brings `_migrations` up to date and applies every script of `scripts` not
// yet recorded, in list order. Failures are DatabaseError: a checksum
// mismatch reads "Migration failed: migration checksum mismatch for <name>:
// expected <computed>, found <recorded>"; any SQLite failure reads
// "Database error: <text>", except that a write lock still held by another
// connection after `lock_wait` gives upgrade_lock_wait_message, and a wait
// that `interrupt` ended gives interrupted_open_error(). Scripts applied
// before a failure stay applied, each whole. A file whose scripts are all
// recorded opens without taking the write lock.
Status<CommerceError> run_migrations(Connection& connection, std::span<const Migration> scripts,
                                     std::chrono::milliseconds lock_wait = kUpgradeLockWait,
                                     const WaitInterrupt& interrupt = {});

// Whether table a2a_dispute_evidence exists (used by the legacy step).
Result<bool, SqliteAccessError> table_exists_a2a_dispute_evidence(Connection& connection);

}  // namespace kestrune::storage
