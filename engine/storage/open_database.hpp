// open_database: from a database path to a ready pool. ":memory:" (exactly)
// becomes a fresh private temporary file (memdb_file.hpp); the pool opens and
// sets up all its connections, the schema scripts are applied on one of
// them, and the handle is returned. On failure everything built so far is
// released (threads stopped, connections closed, temporary files deleted).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/migration_list.hpp"
#include "engine/storage/migration_runner.hpp"
#include "engine/storage/opening/way_in.hpp"
#include "engine/storage/wait_interrupt.hpp"

namespace kestrune::storage {

inline constexpr std::string_view kMemoryPath = ":memory:";
// The pool sizes the engine uses for an in-memory database and for a file.
inline constexpr std::uint32_t kMemoryMaxConnections = 4;
inline constexpr std::uint32_t kFileMaxConnections = 5;

struct DatabaseConfig {
  std::string path;                  // a file path, or exactly ":memory:"
  std::uint32_t max_connections = 0; // at least 1 for a file path (raised to 1 for ":memory:")
};

// The pool size the engine picks for `path`.
DatabaseConfig default_database_config(std::string path);

// Opens the pool and applies every compiled-in script. A file that cannot be
// opened (or set up) fails after the connection wait with DatabaseError
// "timed out waiting for connection: <SQLite error>"; migration failures
// come back as run_migrations gives them. While scripts are due, the
// opener waits up to kUpgradeLockWait for another process's write lock.
// Both waits ask `interrupt` (wait_interrupt.hpp) on the calling thread at
// least every kInterruptPollInterval; once it answers true the opening
// releases all it built and fails with interrupted_open_error(), the file
// left with whole scripts only. The check is never asked again after true.
Result<DbPool, CommerceError> open_database(const DatabaseConfig& config,
                                            const WaitInterrupt& interrupt = {});

// The same with explicit pool timing, script list and upgrade wait (tests,
// benchmarks).
Result<DbPool, CommerceError> open_database(const DatabaseConfig& config,
                                            const PoolSettings& settings,
                                            std::span<const Migration> scripts,
                                            std::chrono::milliseconds lock_wait = kUpgradeLockWait,
                                            const WaitInterrupt& interrupt = {});

}  // namespace kestrune::storage
