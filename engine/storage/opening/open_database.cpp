// Database opening: path decision, pool start-up, migrations.
#include "engine/storage/opening/open_database.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "engine/storage/opening/callers_path.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/folder_rule.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/migration_runner.hpp"
#include "engine/storage/opening/opening_checks.hpp"
#include "engine/storage/opening/opening_reach.hpp"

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

// The folder of the absolute path `path`.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The longest path SQLite's unix VFS opens: its MAX_PATHNAME (512) less
// the room its pager keeps for "-journal" (8). The engine's connections
// reach the file by a shorter name of the held folder's own, but every host
// tool of SQLite's (the sqlite3 shell, Python's sqlite3, the docs' backup and
// restore) opens the shop by its path, links followed, and fails past it:
// a shop nothing else could read, copy or repair is refused at once.
constexpr std::size_t kSqlitePathLimit = 504;

std::string path_past_sqlite_limit_text(const std::string& shown, std::size_t length) {
  return "the database file " + shown + " is not opened: its path, every link on it followed, is " +
         std::to_string(length) + " bytes long, and SQLite opens a file by a path of at most " +
         std::to_string(kSqlitePathLimit) + " bytes, so no host tool of SQLite's (the sqlite3 shell, Python's " +
         "sqlite3, a backup) could open this shop: put it where its path is shorter (a folder nearer \"/\", " +
         "shorter names)";
}

// The walk of the caller's path and the checks of what it saw: the path
// SQLite is given and the folder it is held to, or the refusal.
struct Looked {
  std::string path;
  std::shared_ptr<GuardedShopPath> guarded;
  std::optional<std::string> refusal;
};

Looked look(const std::string& absolute, const std::string& shown, unsigned connections, GroupMembers* members) {
  Looked seen;
  const CallersPathWalk walk = walk_callers_path(absolute);
  seen.path = walk.path;
  step(OpeningStep::kResolved);
  if (walk.foreign) {
    seen.refusal = foreign_link_text(shown, *walk.foreign);
    return seen;
  }
  if (walk.error == EMFILE || walk.error == ENFILE) {
    seen.refusal = out_of_descriptors_text(shown, connections);
    return seen;
  }
  if (walk.error == ELOOP) {
    seen.refusal = too_many_links_text(shown);
    return seen;
  }
  // As the kernel resolves it, the name leads to a folder or nowhere.
  if (walk.slash_link) {
    seen.refusal = trailing_slash_text(shown, walk.slash_link);
    return seen;
  }
  // A folder this process holds under the path's folder name for a live
  // shop, renamed away meanwhile: whatever the way shows now, the texts
  // below would read the held folder under that name.
  struct stat held_st;
  if (held_folder_under(folder_of(seen.path), &held_st)) {
    const bool there = walk.folder && walk.folder->way.back().second.st_dev == held_st.st_dev &&
                       walk.folder->way.back().second.st_ino == held_st.st_ino;
    if (!there && (walk.folder || walk.error == ENOENT)) {
      seen.refusal = held_folder_moved_text(shown, folder_of(seen.path), !walk.folder && walk.error == ENOENT);
      return seen;
    }
  }
  if (!walk.folder) {
    // The way stopped where it cannot be walked (a folder missing, one this
    // user may not enter, a file where a folder goes): the checks of the
    // way as given say which, with the caller's names; one they find sound
    // changed as it was walked.
    seen.refusal = unsafe_opening_text(absolute, shown, members);
    // The checks read the folders a live shop of this process holds as its
    // walk saw them then: a folder its user may no longer enter is told by
    // this walk's own look-up, which the kernel refused.
    if (!seen.refusal && walk.error == EACCES && !walk.not_entered.empty())
      seen.refusal = not_entered_text(shown, walk.not_entered, walk.not_entered_st);
    if (!seen.refusal) seen.refusal = name_changed_while_opening_text(shown);
    return seen;
  }
  if (walk.names_folder) {
    seen.refusal = names_a_folder_text(shown, absolute);
    return seen;
  }
  if (seen.path.size() > kSqlitePathLimit) {
    seen.refusal = path_past_sqlite_limit_text(shown, seen.path.size());
    return seen;
  }
  seen.guarded = std::make_shared<GuardedShopPath>(seen.path, walk.folder);
  if (!seen.guarded->held()) {
    seen.refusal = held_folder_moved_text(shown, folder_of(seen.path), false);
    return seen;
  }
  // The checks read what the walk saw: the shop's folder through its
  // descriptor and the folders above as the walk met them.
  seen.refusal = unsafe_opening_text(seen.path, shown, members);
  if (!seen.refusal && walk.last_part_link)
    seen.refusal = link_beside_own_wal_text(shown, *walk.last_part_link, seen.path);
  step(OpeningStep::kChecked);
  // The checks look at the shop's own name in the held folder as it is
  // now: where that is no longer what the walk found (a link or another
  // file put there meanwhile), a refusal was read from what the name led
  // to for a moment. A look that can only refuse.
  if (seen.refusal) {
    struct stat now;
    const bool there = held_lstat(seen.path, &now) == 0;
    const bool moved = walk.last_seen ? !there || S_ISLNK(now.st_mode) || now.st_dev != walk.last_seen->st_dev ||
                                            now.st_ino != walk.last_seen->st_ino
                                      : there;
    if (moved) seen.refusal = name_changed_while_opening_text(shown);
  }
  return seen;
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
  // A name that ends in "/" can only be a folder's: said at once, before
  // anything is walked or made.
  if (config.path != kMemoryPath && config.path.size() > 1 && config.path.back() == '/')
    return Err(CommerceError::database(trailing_slash_text(config.path)));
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
    Looked seen = look(absolute, config.path, max_connections, members.get());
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
