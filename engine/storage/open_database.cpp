// Database opening: path decision, pool start-up, migrations.
#include "engine/storage/open_database.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/storage/connection.hpp"
#include "engine/storage/migration_runner.hpp"

namespace kestrune::storage {

namespace {

Result<std::string, CommerceError> absolute_database_path(const std::string& path) {
  if (path.front() == '/') return path;
  std::string folder(PATH_MAX, '\0');
  if (::getcwd(folder.data(), folder.size()) == nullptr)
    return Err(CommerceError::database("cannot read the working folder for " + path + ": " +
                                       std::strerror(errno)));
  folder.resize(std::strlen(folder.c_str()));
  return folder + "/" + path;
}

}  // namespace

DatabaseConfig default_database_config(std::string path) {
  DatabaseConfig config;
  config.max_connections = path == kMemoryPath ? kMemoryMaxConnections : kFileMaxConnections;
  config.path = std::move(path);
  return config;
}

Result<DbPool, CommerceError> open_database(const DatabaseConfig& config,
                                            const WaitInterrupt& interrupt) {
  return open_database(config, PoolSettings{}, migrations(), kUpgradeLockWait, interrupt);
}

Result<DbPool, CommerceError> open_database(const DatabaseConfig& config,
                                            const PoolSettings& settings,
                                            std::span<const Migration> scripts,
                                            std::chrono::milliseconds lock_wait,
                                            const WaitInterrupt& interrupt) {
  // SQLite gives every connection opened on "" a private temporary database,
  // so a pool over it would migrate one connection and leave the others
  // without tables. Refuse it instead of failing at random later.
  if (config.path.empty()) return Err(CommerceError::database(std::string(kEmptyPathMessage)));
  if (config.path.find('\0') != std::string::npos)
    return Err(CommerceError::database(std::string(kNulInPathMessage)));
  ConnectionFactory factory;
  factory.flags = default_open_flags();
  std::uint32_t max_connections = config.max_connections;
  if (config.path == kMemoryPath) {
    KR_ASSIGN(factory.memdb_guard, create_memdb_file());
    factory.path = factory.memdb_guard->open_name();
    factory.shown_path = factory.memdb_guard->path();
    factory.vfs = factory.memdb_guard->vfs();
    if (max_connections == 0) max_connections = 1;
  } else {
    // Said at once rather than after the start-up wait (the pool's first
    // opening refuses it as well).
    // Made absolute once, as SQLite makes it at opening: the checks of the
    // file (every commit, replacement connections) keep naming the same file
    // after the process changes its working folder. Texts show the path as
    // given.
    KR_ASSIGN(factory.path, absolute_database_path(config.path));
    factory.shown_path = config.path;
    if (auto unsafe = unsafe_opening_text(factory.path, config.path))
      return Err(CommerceError::database(std::move(*unsafe)));
  }

  // One answer for the whole opening: after true, no wait asks again.
  bool interrupted = false;
  WaitInterrupt check;
  if (interrupt) {
    check = [&interrupted, &interrupt] {
      if (!interrupted) interrupted = interrupt();
      return interrupted;
    };
  }

  DbPool pool = ConnectionPool::start(std::move(factory), max_connections, settings);
  if (auto full = pool->wait_until_full(check); !full.ok()) {
    if (interrupted) return Err(interrupted_open_error());
    return Err(CommerceError::database(full.error()));
  }
  {
    auto connection = pool->get();
    if (!connection.ok()) return Err(CommerceError::database(connection.error()));
    KR_TRY(run_migrations(*connection.value(), scripts, lock_wait, check));
  }
  if (interrupted) return Err(interrupted_open_error());
  return pool;
}

}  // namespace kestrune::storage
