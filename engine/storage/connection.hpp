// Connection: one open SQLite database handle with its per-connection cache
// of prepared statements keyed by SQL text. Used by one holder at a time (the
// pool hands it out, and a holder never lends it to another thread while it
// works), so it is opened without SQLite's per-connection mutex: every call
// into SQLite (each bind, step and column read) would otherwise take and give
// back that mutex for nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/core/result.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

struct sqlite3_mutex;

namespace kestrune::storage {

// Distinct statement texts kept prepared per connection; the least recently
// used one is finalized beyond that (paging values make texts differ).
inline constexpr std::size_t kStatementCacheCapacity = 64;

// Whether SQLite runs without its allocation statistics in this process. The
// engine switches them off before SQLite starts (first call here or first
// opening; the Python module calls it when it is imported); when something
// else started SQLite earlier they stay on, and every allocation takes one
// process-wide mutex, so connections used at the same time on several threads
// (of any Commerce of the process) queue on it.
bool sqlite_allocation_statistics_off();

// The open flags of a pool's opening: read-write, create, no per-connection
// mutex (one holder at a time, see above).
int default_open_flags();
// `flags` without SQLITE_OPEN_CREATE: the flags of a connection opened once
// the pool knows its file, so that a file gone meanwhile is never made anew.
int flags_without_create(int flags);

// The platform's own VFS but for the names it is given: a name under
// "/proc/self/fd/" is kept as it is. SQLite otherwise resolves every link of
// a path, and "/proc/self/fd/<n>/<file>" (a file inside the folder
// descriptor n refers to) would become the folder's path, looked up anew at
// each later open of the file, its "-wal" or "-shm": a folder someone else
// renamed meanwhile would then lead elsewhere. Registered on first use, never
// made the default.
const char* descriptor_path_vfs();

class Connection;

// Holds a connection's SQLite mutex for a scope. On a serialised connection
// (every column read takes and gives back its mutex) those reads then
// re-enter a mutex the thread already owns, which is cheaper than taking it
// each time. The engine's own connections have no such mutex, and the hold
// costs nothing there; it stays for loops that read many columns of many rows
// of a connection opened with other flags.
class ConnectionMutexHold {
 public:
  explicit ConnectionMutexHold(const Connection& connection);
  ~ConnectionMutexHold();
  ConnectionMutexHold(const ConnectionMutexHold&) = delete;
  ConnectionMutexHold& operator=(const ConnectionMutexHold&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

class Connection {
 public:
  // Opens `path` with `flags` (sqlite3_open_v2, the platform's VFS unless
  // `vfs` names another). Without SQLITE_OPEN_URI the path is always a file
  // name, also when it begins with "file:". Extended result codes are
  // switched on so failures carry them. Every sleep SQLite takes in a wait
  // for a lock parks the thread for forks (fork_quiesce.hpp).
  static Result<std::unique_ptr<Connection>, SqliteAccessError> open(const std::string& path,
                                                                     int flags,
                                                                     const char* vfs = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // In a forked child, on a connection the child inherited and no thread of
  // it uses: closes it in SQLite without a checkpoint and without removing
  // the "-wal" or "-shm" (they are the file's, which other processes go on
  // using), so that SQLite lets go of what it records of the file in this
  // process. Its cached statements are finalized first, those a thread of
  // the parent was stepping included. False when a statement prepared
  // outside the cache is still open on it (a thread of the parent was
  // inside a call that made one): the connection then stays open. Either
  // way only the object's destruction may follow.
  bool abandon_inherited();

  // Runs the statements of `sql` one after the other. Each is stepped once:
  // rows it returns (a PRAGMA's answer, say) are not read further.
  Status<SqliteAccessError> execute_batch(std::string_view sql);
  // Prepares one statement, owned by the returned object.
  Result<Statement, SqliteAccessError> prepare(std::string_view sql);
  // Prepares through the cache: a statement with the same text is reused.
  // While a cached statement is out, a nested use of the same text gets a
  // statement of its own (not cached). Beyond the capacity the least
  // recently used idle statement is finalized.
  Result<Statement, SqliteAccessError> prepare_cached(std::string_view sql);
  // Prepares, binds nothing and runs a statement that returns no rows.
  Result<std::int64_t, SqliteAccessError> execute(std::string_view sql);

  // True while a transaction is open (SQLite not in autocommit mode).
  bool in_transaction() const;
  std::int64_t changes() const;

  // What a read kept from this connection was read at. Two equal stamps,
  // both taken outside a transaction, mean no commit by any other connection
  // or process ("PRAGMA data_version") and no row written through this one
  // (its total change count, which a rollback does not lower) came between
  // them. Schema changes made through this same connection are not seen;
  // the engine makes none after opening.
  struct ChangeStamp {
    std::int64_t data_version = 0;
    std::int64_t total_changes = 0;
    bool operator==(const ChangeStamp&) const = default;
  };
  Result<ChangeStamp, SqliteAccessError> change_stamp();

  // State another layer keeps with this connection (a read it may reuse,
  // say): one `T` per connection, made on first use, gone with the
  // connection.
  template <typename T>
  T& kept() {
    std::shared_ptr<void>& slot = kept_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  std::size_t cached_statement_count() const { return cache_.size(); }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  Result<sqlite3_stmt*, SqliteAccessError> prepare_raw(std::string_view sql,
                                                       const char** tail);
  void evict_one();

  // Lookups by string_view without building a key string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  using StatementCache = std::unordered_map<std::string, StatementCacheSlot, TextHash, std::equal_to<>>;

  // The front of the statement cache: the entries last found for a few
  // texts, by where the caller's text lies and its length. Nearly every
  // statement text is a constant that lies at one address for the life of
  // the process, so a hit skips hashing the whole text; the cached text is
  // still compared (a text built at run time may be freed and another laid
  // at the same address), and anything else takes the map.
  struct FrontEntry {
    const char* data = nullptr;
    std::size_t size = 0;
    StatementCache::value_type* entry = nullptr;
  };
  static constexpr std::size_t kFrontSize = 16;  // a power of two
  static std::size_t front_index(std::string_view sql);
  StatementCache::value_type* find_cached(std::string_view sql);
  void forget_in_front(const StatementCache::value_type* entry);

  sqlite3* db_;
  std::uint64_t use_clock_ = 0;
  // Slots never move (node-based map), so Statements and the front may
  // point at them.
  StatementCache cache_;
  std::array<FrontEntry, kFrontSize> front_{};
  std::unordered_map<std::type_index, std::shared_ptr<void>> kept_;
};

}  // namespace kestrune::storage
