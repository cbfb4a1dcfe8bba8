// Database opening: path decision, pool start-up, migrations.
#include "engine/storage/open_database.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "engine/storage/connection.hpp"
#include "engine/storage/file_ownership.hpp"
#include "engine/storage/folder_rule.hpp"
#include "engine/storage/group_members.hpp"
#include "engine/storage/guarded_open.hpp"
#include "engine/storage/migration_runner.hpp"

namespace kestrune::storage {

namespace {

std::atomic<OpeningStepHook> g_opening_step{nullptr};

void step(OpeningStep at) {
  if (const OpeningStepHook hook = g_opening_step.load(std::memory_order_acquire)) hook(at);
}

Result<std::string, CommerceError> absolute_database_path(const std::string& path) {
  if (path.front() == '/') return path;
  std::string folder(PATH_MAX, '\0');
  if (::getcwd(folder.data(), folder.size()) == nullptr)
    return Err(CommerceError::database("cannot read the working folder for " + path + ": " +
                                       std::strerror(errno)));
  folder.resize(std::strlen(folder.c_str()));
  return folder + "/" + path;
}

// `path` (absolute) with every link in it resolved, the last part's as
// SQLite would follow it, also to a file yet to be made: the name SQLite is
// given and every check holds the opening to. A folder that cannot be
// resolved (missing, not enterable) leaves the path as it is: the opening
// fails on it by itself.
std::string resolved_database_path(const std::string& path) {
  // The caller's way, also where it names a live shop's file.
  const CallersWayLooks callers_way;
  const std::string target = file_sqlite_opens(path);
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return path;
  const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string full(resolved);
  std::free(resolved);
  if (full != "/") full += "/";
  return full + target.substr(slash + 1);
}

}  // namespace

void set_opening_step(OpeningStepHook hook) { g_opening_step.store(hook, std::memory_order_release); }

OpeningStepHook opening_step() { return g_opening_step.load(std::memory_order_acquire); }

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
    // A link the caller gave is followed once, here, and the opening held
    // to where it led: the folder it leads to is walked part by part and
    // held open (guarded_open.hpp) before anything looks at the shop, so
    // the checks look at that folder and its files, and SQLite and the
    // engine reach them through it alone, whatever the path leads to
    // meanwhile.
    // The looks that judge the way: once, or twice where a refusal came
    // of a way resolved through a link (below).
    struct Looked {
      std::string path;
      std::shared_ptr<GuardedShopPath> guarded;
      std::optional<std::string> refusal;
    };
    const auto look = [&]() -> Looked {
      Looked seen;
      seen.path = resolved_database_path(absolute);
      seen.guarded = std::make_shared<GuardedShopPath>(seen.path);
      step(OpeningStep::kResolved);
      // The way the caller gave is held to the writers of the file it was
      // resolved to: a link put on it by anyone else is refused.
      std::optional<std::string> unsafe;
      if (seen.path == absolute) {
        unsafe = unsafe_opening_text(absolute, config.path, members.get());
      } else {
        {
          const CallersWayLooks callers_way;
          // Judged against the writers of the file it was resolved to, the
          // way must lead to that file's folder as each walk of the checks
          // goes: one that reaches another folder was swapped back
          // meanwhile, and its faults are those of a way to another file.
          struct stat held_st;
          const std::size_t slash = seen.path.rfind('/');
          const std::string folder = slash == 0 ? "/" : seen.path.substr(0, slash);
          const bool folder_held = held_stat(folder, &held_st) == 0;
          const auto elsewhere = [&](const struct stat& reached) {
            return !folder_held || held_st.st_dev != reached.st_dev || held_st.st_ino != reached.st_ino;
          };
          struct stat reached {};
          unsafe = unsafe_opening_text(absolute, config.path, members.get(), &reached);
          if (!unsafe) {
            reached = {};
            unsafe = shop_folder_text(absolute, config.path, seen.path, members.get(), &reached);
          }
          // A refusal before the folder rule's walk (a way that cannot be
          // followed, a folder named as the file) is held to a walk of its
          // own.
          if (unsafe && reached.st_ino == 0)
            (void)shop_folder_text(absolute, config.path, seen.path, members.get(), &reached);
          if (unsafe && elsewhere(reached)) unsafe = name_changed_while_opening_text(config.path);
        }
        if (!unsafe) unsafe = unsafe_opening_text(seen.path, config.path, members.get());
      }
      // A refusal while the path leads elsewhere than when the folder was
      // walked is a name changed under the opening: its cause would be
      // read from what the path led to for a moment. So is a way that the
      // checks find sound but the walk could not hold (a link or a file met
      // where the way was a folder, another folder than the one this
      // process holds under the path).
      step(OpeningStep::kChecked);
      const auto changed_meanwhile = [&] {
        if (resolved_database_path(absolute) != seen.path) return true;
        if (seen.guarded->held()) return !seen.guarded->still_leads_there();
        return GuardedShopPath(seen.path).held();
      };
      if (unsafe && changed_meanwhile()) unsafe = name_changed_while_opening_text(config.path);
      if (!unsafe && !seen.guarded->held()) unsafe = name_changed_while_opening_text(config.path);
      seen.refusal = std::move(unsafe);
      return seen;
    };
    Looked seen = look();
    // A way resolved through a link is checked by its name, not through a
    // held folder: a swap of a folder on it back and forth while the checks
    // walk it would have them judge one way against the writers of the file
    // the other led to, and both looks around the checks may still meet the
    // same state. A refusal of such a way stands only where a second look
    // finds the same way and the same cause; else the name changed.
    if (seen.refusal && seen.path != absolute &&
        *seen.refusal != name_changed_while_opening_text(config.path)) {
      const Looked again = look();
      if (again.path != seen.path || again.refusal != seen.refusal)
        seen.refusal = name_changed_while_opening_text(config.path);
    }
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
