// Opening a SQLite handle, running batches and the per-connection statement
// cache.
#include "engine/storage/connection.hpp"

#include <sqlite3.h>

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/storage/fork_quiesce.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

// SQLite keeps allocation statistics behind one process-wide mutex that every
// allocation takes; connections opened or used at the same time (the pool's
// parallel openings, each parsing the whole schema) then queue on it. The
// engine reads no memory statistics and sets no heap limit, so they are
// switched off, once, before SQLite starts. When SQLite is already running in
// the process (another module, Python's sqlite3 for one, started it first)
// the setting can no longer change and the default stays. True when the
// statistics are off.
// SQLite's process-wide mutexes, in the order SQLite itself nests them
// (outermost first): the application's come first as an application may call
// SQLite while holding one; opening a shared btree holds OPEN while it seeds
// the random generator (PRNG), which looks up the default VFS under MAIN; the
// unix VFS holds VFS1 while it allocates, and the page cache holds LRU then
// PMEM while it allocates; MEM, taken by every allocation when the statistics
// are on, is innermost.
constexpr int kStaticMutexOrder[] = {
    SQLITE_MUTEX_STATIC_APP1, SQLITE_MUTEX_STATIC_APP2, SQLITE_MUTEX_STATIC_APP3,
    SQLITE_MUTEX_STATIC_OPEN, SQLITE_MUTEX_STATIC_PRNG, SQLITE_MUTEX_STATIC_MAIN,
    SQLITE_MUTEX_STATIC_VFS1, SQLITE_MUTEX_STATIC_VFS2, SQLITE_MUTEX_STATIC_VFS3,
    SQLITE_MUTEX_STATIC_LRU,  SQLITE_MUTEX_STATIC_PMEM, SQLITE_MUTEX_STATIC_MEM,
};
constexpr std::size_t kStaticMutexCount = sizeof(kStaticMutexOrder) / sizeof(kStaticMutexOrder[0]);

// A forked child has only the thread that forked: a static mutex another
// thread held at the fork would stay held in the child for ever, and the
// child's first allocation or opening would wait on it. So the forking
// thread takes them all before the fork and both sides let them go after
// it. Taking them cannot deadlock: a thread holding one of them runs SQLite's
// own code to its end without waiting on anything the forking thread holds
// (least of all Python's lock, which the forking thread holds).
sqlite3_mutex* g_static_mutexes[kStaticMutexCount] = {};

void take_sqlite_mutexes_before_fork() {
  for (sqlite3_mutex* mutex : g_static_mutexes) sqlite3_mutex_enter(mutex);
}

void leave_sqlite_mutexes_after_fork() {
  for (std::size_t i = kStaticMutexCount; i-- > 0;) sqlite3_mutex_leave(g_static_mutexes[i]);
}

void hold_sqlite_mutexes_across_forks() {
  for (std::size_t i = 0; i < kStaticMutexCount; ++i)
    g_static_mutexes[i] = sqlite3_mutex_alloc(kStaticMutexOrder[i]);  // null without mutexes: a no-op
  (void)::pthread_atfork(&take_sqlite_mutexes_before_fork, &leave_sqlite_mutexes_after_fork,
                         &leave_sqlite_mutexes_after_fork);
}

bool configure_sqlite_once() {
  static const bool statistics_off = [] {
    const bool off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    install_guarded_open(true);
    if (sqlite3_initialize() == SQLITE_OK) {
      hold_sqlite_mutexes_across_forks();
      install_guarded_open(false);
    }
    return off;
  }();
  return statistics_off;
}

// The name handed to sqlite3_open_v2 for `path`. SQLite builds made with
// SQLITE_USE_URI (common in distributions) read a name beginning with "file:"
// as a URI even without SQLITE_OPEN_URI, so "file::memory:" would give every
// connection a private in-memory database of its own. The engine's paths are
// always file names: such a (necessarily relative) name is opened as
// "./<name>", the same file.
std::string sqlite_file_name(const std::string& path, int flags) {
  constexpr std::string_view kUriScheme = "file:";
  if ((flags & SQLITE_OPEN_URI) == 0 && path.compare(0, kUriScheme.size(), kUriScheme) == 0)
    return "./" + path;
  return path;
}

}  // namespace

bool sqlite_allocation_statistics_off() { return configure_sqlite_once(); }

ConnectionMutexHold::ConnectionMutexHold(const Connection& connection)
    : mutex_(sqlite3_db_mutex(connection.handle())) {
  sqlite3_mutex_enter(mutex_);  // a null mutex (no serialisation) is a no-op
}

ConnectionMutexHold::~ConnectionMutexHold() { sqlite3_mutex_leave(mutex_); }

int default_open_flags() {
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
}

int flags_without_create(int flags) { return flags & ~SQLITE_OPEN_CREATE; }

namespace {

constexpr std::string_view kDescriptorPathPrefix = "/proc/self/fd/";

sqlite3_vfs* g_platform_vfs = nullptr;

sqlite3_vfs* platform_vfs() {
  static sqlite3_vfs* const vfs = [] {
    (void)configure_sqlite_once();
    return sqlite3_vfs_find(nullptr);
  }();
  return vfs;
}

// SQLite sleeps through its VFS while it waits for a lock (its busy
// handler, a retry of a read's start), at points where the connection's
// state is whole and the thread holds none of SQLite's mutexes: a fork may
// go on meanwhile, and the child may close the connection (fork_quiesce.hpp).
int sleep_parked_for_fork(sqlite3_vfs* vfs, int microseconds) {
  (void)vfs;
  ParkedForFork parked;
  return g_platform_vfs->xSleep(g_platform_vfs, microseconds);
}

// The platform's own VFS with sleeps that park; registered on first use,
// never made the default.
const char* fork_parking_vfs() {
  static const char* const name = [] {
    g_platform_vfs = platform_vfs();
    if (g_platform_vfs == nullptr) return static_cast<const char*>(nullptr);
    static sqlite3_vfs vfs = *g_platform_vfs;
    vfs.zName = "kestrune-unix";
    vfs.pNext = nullptr;
    vfs.xSleep = sleep_parked_for_fork;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
  }();
  return name;
}

int full_pathname_keeping_descriptor_paths(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  const std::string_view given = name;
  if (given.compare(0, kDescriptorPathPrefix.size(), kDescriptorPathPrefix) == 0) {
    if (given.size() + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, given.data(), given.size());
    out[given.size()] = '\0';
    return SQLITE_OK;
  }
  (void)vfs;
  return g_platform_vfs->xFullPathname(g_platform_vfs, name, size, out);
}

}  // namespace

const char* descriptor_path_vfs() {
  static const char* const name = [] {
    g_platform_vfs = platform_vfs();
    // A copy of the platform's VFS: every other method reads only what the
    // copy carries (its application data, sizes), never which VFS it is.
    static sqlite3_vfs vfs = *g_platform_vfs;
    vfs.zName = "kestrune-descriptor-paths";
    vfs.pNext = nullptr;
    vfs.xFullPathname = full_pathname_keeping_descriptor_paths;
    vfs.xSleep = sleep_parked_for_fork;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
  }();
  return name;
}

Result<std::unique_ptr<Connection>, SqliteAccessError> Connection::open(const std::string& path,
                                                                        int flags, const char* vfs) {
  (void)configure_sqlite_once();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(sqlite_file_name(path, flags).c_str(), &db, flags,
                           vfs != nullptr ? vfs : fork_parking_vfs());
  if (rc != SQLITE_OK) {
    SqliteAccessError error = db ? last_sqlite_failure(db, rc)
                                 : SqliteAccessError::sqlite_failure(rc & 0xff, rc, std::nullopt);
    sqlite3_close_v2(db);
    return Err(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() {
  for (auto& entry : cache_) sqlite3_finalize(entry.second.stmt);
  front_.fill(FrontEntry{});
  cache_.clear();
  // close_v2 defers the close until any statement still out is finalized.
  sqlite3_close_v2(db_);
}

bool Connection::abandon_inherited() {
  if (db_ == nullptr) return true;
  (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  for (auto& entry : cache_) sqlite3_finalize(entry.second.stmt);
  front_.fill(FrontEntry{});
  cache_.clear();
  // Not sqlite3_close_v2: a connection kept open by a statement nobody will
  // finalize must not be taken for closed. The virtual tables' own
  // statements (full-text search) go with their tables as it closes.
  if (sqlite3_close(db_) != SQLITE_OK) return false;
  db_ = nullptr;
  return true;
}

Result<sqlite3_stmt*, SqliteAccessError> Connection::prepare_raw(std::string_view sql,
                                                                 const char** tail) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, tail);
  if (rc != SQLITE_OK) {
    int offset = sqlite3_error_offset(db_);
    if (offset >= 0) {
      return Err(SqliteAccessError::sql_input(sqlite3_errmsg(db_), std::string(sql), offset));
    }
    return Err(last_sqlite_failure(db_, rc));
  }
  return stmt;
}

Status<SqliteAccessError> Connection::execute_batch(std::string_view sql) {
  while (!sql.empty()) {
    const char* tail = nullptr;
    KR_ASSIGN(sqlite3_stmt* stmt, prepare_raw(sql, &tail));
    std::size_t used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    sql.remove_prefix(used);
    if (!stmt) continue;  // white space or a comment only
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      SqliteAccessError error = last_sqlite_failure(db_, rc);
      sqlite3_finalize(stmt);
      return Err(std::move(error));
    }
    sqlite3_finalize(stmt);
  }
  return Unit{};
}

Result<Statement, SqliteAccessError> Connection::prepare(std::string_view sql) {
  KR_ASSIGN(sqlite3_stmt* stmt, prepare_raw(sql, nullptr));
  if (!stmt) return Err(SqliteAccessError::sqlite_failure(SQLITE_MISUSE, SQLITE_MISUSE,
                                                          std::string("not an SQL statement")));
  return Statement(stmt, nullptr);
}

std::size_t Connection::front_index(std::string_view sql) {
  const auto address = reinterpret_cast<std::uintptr_t>(sql.data());
  return ((address >> 4) ^ (address >> 11) ^ sql.size()) & (kFrontSize - 1);
}

Connection::StatementCache::value_type* Connection::find_cached(std::string_view sql) {
  FrontEntry& front = front_[front_index(sql)];
  if (front.data == sql.data() && front.size == sql.size() && front.entry->first == sql)
    return front.entry;
  auto it = cache_.find(sql);
  if (it == cache_.end()) return nullptr;
  front = FrontEntry{sql.data(), sql.size(), &*it};
  return &*it;
}

void Connection::forget_in_front(const StatementCache::value_type* entry) {
  for (FrontEntry& front : front_) {
    if (front.entry == entry) front = FrontEntry{};
  }
}

Result<Statement, SqliteAccessError> Connection::prepare_cached(std::string_view sql) {
  if (StatementCache::value_type* found = find_cached(sql)) {
    StatementCacheSlot& slot = found->second;
    if (!slot.in_use) {
      slot.in_use = true;
      slot.last_used = ++use_clock_;
      return Statement(slot.stmt, &slot);
    }
    return prepare(sql);  // nested use of the same text
  }
  KR_ASSIGN(sqlite3_stmt* stmt, prepare_raw(sql, nullptr));
  if (!stmt) return Err(SqliteAccessError::sqlite_failure(SQLITE_MISUSE, SQLITE_MISUSE,
                                                          std::string("not an SQL statement")));
  if (cache_.size() >= kStatementCacheCapacity) evict_one();
  const auto it = cache_.try_emplace(std::string(sql)).first;  // not there: looked up above
  StatementCacheSlot& slot = it->second;
  slot.stmt = stmt;
  slot.in_use = true;
  slot.last_used = ++use_clock_;
  front_[front_index(sql)] = FrontEntry{sql.data(), sql.size(), &*it};
  return Statement(stmt, &slot);
}

void Connection::evict_one() {
  auto victim = cache_.end();
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->second.in_use) continue;
    if (victim == cache_.end() || it->second.last_used < victim->second.last_used) victim = it;
  }
  if (victim == cache_.end()) return;  // all out: the cache grows past its size for a while
  forget_in_front(&*victim);
  sqlite3_finalize(victim->second.stmt);
  cache_.erase(victim);
}

Result<std::int64_t, SqliteAccessError> Connection::execute(std::string_view sql) {
  KR_ASSIGN(Statement stmt, prepare(sql));
  return stmt.execute();
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Result<Connection::ChangeStamp, SqliteAccessError> Connection::change_stamp() {
  ChangeStamp stamp;
  {
    KR_ASSIGN(Statement version, prepare_cached("PRAGMA data_version"));
    KR_ASSIGN(bool has_row, version.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(stamp.data_version, version.get_i64(0));
  }
  stamp.total_changes = sqlite3_total_changes64(db_);
  return stamp;
}

}  // namespace kestrune::storage
