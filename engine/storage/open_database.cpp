// Database opening: path decision, pool start-up, migrations.
#include "engine/storage/open_database.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "engine/storage/connection.hpp"
#include "engine/storage/migration_runner.hpp"
#include "engine/storage/opening/file_gone.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/way_in.hpp"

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
  // The path as given, before anything is walked or made (way_in.hpp).
  if (std::optional<std::string> refusal = unwalkable_path_text(config.path))
    return Err(CommerceError::database(std::move(*refusal)));
  ConnectionFactory factory;
  factory.flags = default_open_flags();
  // The user and group databases read once for the whole opening: its
  // checks here and its first connection's (the pool's, until this returns).
  const auto members = std::make_shared<GroupMembers>();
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
    KR_ASSIGN(const std::string absolute, absolute_database_path(config.path));
    factory.shown_path = config.path;
    // Resolved here, part by part by descriptor, in the walk whose folder
    // is held open (callers_path.hpp): the checks look at that folder and
    // its files, and SQLite and the engine reach them through it alone,
    // whatever the path leads to meanwhile.
    WayIn seen = walk_the_way_in(absolute, config.path, max_connections, members.get());
    if (seen.refusal) return Err(CommerceError::database(std::move(*seen.refusal)));
    factory.path = std::move(seen.path);
    auto guarded = std::move(seen.guarded);
    factory.flags |= SQLITE_OPEN_NOFOLLOW;
    factory.guarded = std::move(guarded);
    factory.group_members = members;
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

  // An opening hands out no Commerce until it returns, so the caller is
  // never told to release one: a file the name no longer leads to before
  // then (a member's rename as the schema was read) changed while it opened.
  const std::string gone = database_file_gone_text(config.path);
  const auto opening_error = [&](std::string text) {
    if (text.find(gone) != std::string::npos) text = name_changed_while_opening_text(config.path);
    return CommerceError::database(std::move(text));
  };
  DbPool pool = ConnectionPool::start(std::move(factory), max_connections, settings);
  if (auto full = pool->wait_until_full(check); !full.ok()) {
    if (interrupted) return Err(interrupted_open_error());
    return Err(opening_error(full.error()));
  }
  {
    auto connection = pool->get();
    if (!connection.ok()) return Err(opening_error(connection.error()));
    auto migrated = run_migrations(*connection.value(), scripts, lock_wait, check);
    if (!migrated.ok()) {
      const std::string text = migrated.error().message();
      if (text.find(gone) != std::string::npos) return Err(opening_error(text));
      return Err(std::move(migrated).error());
    }
  }
  if (interrupted) return Err(interrupted_open_error());
  return pool;
}

}  // namespace kestrune::storage
