// The connection pool and database opening: eager connections with their
// setup, hand-out waits, interrupted openings, retirement, thread lifetime,
// and the private files behind ":memory:" databases (their sweep:
// memdb_file_test.cpp).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "engine/storage/connection_pool.hpp"
#include "engine/storage/connection_setup.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;
using std::chrono::milliseconds;

const std::span<const Migration> kNoScripts;

DbPool open_or_die(const std::string& path, std::uint32_t max, PoolSettings settings = {}) {
  auto pool = open_database(DatabaseConfig{path, max}, settings, kNoScripts);
  // With a short wait, opening itself can time out on a loaded machine
  // (parallel test runs); that is not what these tests are about.
  for (int attempt = 0; attempt < 20 && !pool.ok() &&
                        pool.error().message().find("timed out waiting") != std::string::npos;
       ++attempt) {
    pool = open_database(DatabaseConfig{path, max}, settings, kNoScripts);
  }
  EXPECT_TRUE(pool.ok()) << (pool.ok() ? "" : pool.error().message());
  return pool.ok() ? pool.value() : nullptr;
}

long long pragma(Connection& c, const std::string& name) {
  return testing::query_int(c.handle(), "PRAGMA " + name);
}

TEST(PoolTest, OpensEveryConnectionEagerlyWithTheFixedSetup) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 3);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->open_count(), 3u);
  EXPECT_EQ(pool->idle_count(), 3u);

  auto c = pool->get();
  ASSERT_TRUE(c.ok());
  Connection& conn = *c.value();
  EXPECT_EQ(pragma(conn, "foreign_keys"), 1);
  EXPECT_EQ(pragma(conn, "busy_timeout"), kBusyTimeoutMs);
  EXPECT_EQ(pragma(conn, "synchronous"), 1);  // NORMAL
  EXPECT_EQ(pragma(conn, "cache_size"), -16000);
  EXPECT_EQ(pragma(conn, "temp_store"), 2);  // MEMORY
  EXPECT_EQ(pragma(conn, "mmap_size"), 268435456);
  EXPECT_EQ(pragma(conn, "wal_autocheckpoint"), 10000);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(conn.handle(), "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  // Both aggregates are registered on every connection.
  EXPECT_TRUE(conn.execute_batch("SELECT decimal_sum(1), decimal_sum_product(1, 2)").ok());
  EXPECT_EQ(pool->idle_count(), 2u);
}

TEST(PoolTest, ConnectionsGoBackWhenReleasedAndWaitsRunOutWithTheTimeoutText) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 1, testing::short_waits(milliseconds(150)));
  ASSERT_TRUE(pool);
  {
    auto held = pool->get();
    ASSERT_TRUE(held.ok());
    auto second = pool->get();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "timed out waiting for connection");
    auto via_helper = get_pooled_connection(pool);
    ASSERT_FALSE(via_helper.ok());
    EXPECT_EQ(via_helper.error().message(), "Database error: timed out waiting for connection");
  }
  EXPECT_EQ(pool->idle_count(), 1u);
  EXPECT_TRUE(pool->get().ok());
}

TEST(PoolTest, UnopenableFileFailsAfterTheWaitWithTheOpenError) {
  TempDir dir;
  const std::string path = dir.file("a.db");
  std::ofstream(path) << std::string(4096, 'x');
  auto pool = open_database(DatabaseConfig{path, 2}, testing::short_waits(), kNoScripts);
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error().message(), "Database error: timed out waiting for connection: file is not a database");
}

// A way that does not lead to the file is no lock to wait for.
TEST(PoolTest, AMissingFolderIsRefusedBeforeAnyWaitNamingIt) {
  TempDir dir;
  const std::string path = dir.file("missing/dir/a.db");
  PoolSettings settings = testing::short_waits();
  settings.connection_wait = std::chrono::seconds(60);
  const auto started = std::chrono::steady_clock::now();
  auto pool = open_database(DatabaseConfig{path, 2}, settings, kNoScripts);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error().message(), "Database error: the database file " + path + " is not opened: the folder " +
                                        dir.file("missing") + " does not exist: check the path, or make the " +
                                        "folder first (mkdir -p " + dir.file("missing") + ")");
}

// An opening that waits ends when the host's check answers true, and
// releases what it built (threads joined, connections closed) at once. The
// waits: on a file that another connection is writing before it is in WAL
// mode (the switch to WAL fails and the pool retries), on one that another
// connection holds exclusively (each new connection's setup waits in
// SQLite's busy handler, which the pool's release must not wait out), and
// on a file that cannot be opened as a database (the pool retries until
// its wait runs out). The pool's wait and the busy time are 30 s.
struct InterruptedOpeningCase {
  const char* name;
  const char* other_writer;  // what another connection holds, or nullptr
};
const InterruptedOpeningCase kInterruptedOpenings[] = {
    {"written by another", "BEGIN IMMEDIATE; CREATE TABLE being_written(x);"},
    {"held exclusively by another", "BEGIN EXCLUSIVE; CREATE TABLE being_written(x);"},
    {"unopenable", nullptr},
};

TEST(PoolTest, AnInterruptEndsAnOpeningThatWaitsAndReleasesWhatItBuilt) {
  using Clock = std::chrono::steady_clock;
  for (const InterruptedOpeningCase& c : kInterruptedOpenings) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("a.db");
    // Unopenable: a file that is no database (SQLite says so only once a
    // connection reads it, and the pool retries).
    if (!c.other_writer) std::ofstream(path) << std::string(4096, 'x');
    std::optional<testing::RawDb> writer;
    if (c.other_writer) {
      writer.emplace(path);
      ASSERT_EQ(writer->exec(c.other_writer), SQLITE_OK);
    }
    const int threads_before = testing::thread_count();
    const auto began = Clock::now();
    int asked = 0;
    const WaitInterrupt interrupt = [&] {
      ++asked;
      return Clock::now() - began >= milliseconds(300);
    };
    auto pool = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kNoScripts, kUpgradeLockWait,
                              interrupt);
    const auto took = Clock::now() - began;
    ASSERT_FALSE(pool.ok());
    EXPECT_EQ(pool.error().message(), "Database error: interrupted while waiting for the database to open");
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_GE(asked, 2);
    EXPECT_EQ(testing::thread_count_once_settled(threads_before), threads_before);
    if (writer) {
      EXPECT_EQ(writer->text("PRAGMA journal_mode"), "delete");
      EXPECT_EQ(writer->exec("COMMIT"), SQLITE_OK);
    }
  }
}

TEST(PoolTest, ThreadsOfAPoolAreGoneWhenItIsReleased) {
  TempDir dir;
  const int before = testing::thread_count();
  {
    DbPool pool = open_or_die(dir.file("a.db"), 2);
    ASSERT_TRUE(pool);
    EXPECT_EQ(testing::thread_count(), before + kPoolMaintenanceThreads);
    auto held = pool->get();
    ASSERT_TRUE(held.ok());
    DbPool copy = pool;
    pool.reset();
    copy.reset();
    // A connection still out keeps the pool, and so its threads, alive.
    EXPECT_EQ(testing::thread_count(), before + kPoolMaintenanceThreads);
  }
  EXPECT_EQ(testing::thread_count_once_settled(before), before);
}

// Marks a connection with a temporary table only it can see.
void mark(Connection& c) { ASSERT_TRUE(c.execute_batch("CREATE TEMP TABLE marker(x)").ok()); }
bool marked(Connection& c) {
  return testing::query_int(c.handle(), "SELECT count(*) FROM temp.sqlite_master WHERE name = 'marker'") == 1;
}

TEST(PoolTest, RetiredConnectionsAreReplacedWithFreshlySetUpOnes) {
  TempDir dir;
  PoolSettings settings;
  settings.max_lifetime = milliseconds(150);
  settings.sweep_interval = milliseconds(30);
  DbPool pool = open_or_die(dir.file("a.db"), 2, settings);
  ASSERT_TRUE(pool);
  {
    auto a = pool->get();
    auto b = pool->get();
    ASSERT_TRUE(a.ok() && b.ok());
    mark(*a.value());
    mark(*b.value());
  }
  // Past their life the sweep closes them and the pool opens new ones,
  // although they are in use all the time.
  ASSERT_TRUE(testing::eventually([&] {
    auto a = pool->get();
    auto b = pool->get();
    return a.ok() && b.ok() && !marked(*a.value()) && !marked(*b.value()) &&
           testing::query_int(a.value()->handle(), "PRAGMA busy_timeout") == kBusyTimeoutMs;
  }));
  EXPECT_TRUE(testing::eventually([&] { return pool->open_count() == 2; }));
}

TEST(PoolTest, IdleConnectionsAreRetired) {
  TempDir dir;
  PoolSettings settings;
  settings.idle_timeout = milliseconds(100);
  settings.sweep_interval = milliseconds(30);
  DbPool pool = open_or_die(dir.file("a.db"), 1, settings);
  ASSERT_TRUE(pool);
  {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    mark(*c.value());
  }
  // Left alone (no hand-out in between), it is closed and replaced.
  std::this_thread::sleep_for(milliseconds(400));
  auto c = pool->get();
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE(marked(*c.value()));
}

TEST(PoolTest, TheMostRecentlyReturnedConnectionIsHandedOutFirst) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 3);
  ASSERT_TRUE(pool);
  for (bool mark_first : {true, false}) {
    {
      auto first = pool->get();
      auto second = pool->get();
      ASSERT_TRUE(first.ok() && second.ok());
      mark(mark_first ? *first.value() : *second.value());
      // Returned in the order chosen: the marked one goes back last.
      if (mark_first) {
        second = Err(std::string("returned"));
      } else {
        first = Err(std::string("returned"));
      }
    }
    auto next = pool->get();
    ASSERT_TRUE(next.ok());
    EXPECT_TRUE(marked(*next.value())) << "mark_first=" << mark_first;
    ASSERT_TRUE(next->get().execute_batch("DROP TABLE temp.marker").ok());
  }
}

TEST(PoolTest, ParallelOpeningsOfNewAndExistingFilesNeverFail) {
  // The first opening of a new file switches it to WAL; openings beside it
  // would see "database is locked". An existing WAL file is opened in
  // parallel from the start. Neither may leave an opening error behind.
  TempDir dir;
  const std::string path = dir.file("a.db");
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    for (bool existing : {false, true}) {
      DbPool pool = open_or_die(path, kFileMaxConnections);
      ASSERT_TRUE(pool);
      EXPECT_EQ(pool->open_count(), kFileMaxConnections);
      EXPECT_EQ(pool->last_error(), std::nullopt) << "existing=" << existing;
      if (!existing) {
        auto c = pool->get();
        ASSERT_TRUE(c.ok());
        ASSERT_TRUE(c->get().execute_batch("CREATE TABLE t(x); CREATE INDEX t_x ON t(x);").ok());
      }
    }
  }
}

TEST(PoolTest, ReturnedConnectionWithAnOpenTransactionIsRolledBack) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 1);
  ASSERT_TRUE(pool);
  {
    auto c = pool->get();
    ASSERT_TRUE(c->get().execute_batch("CREATE TABLE t(x); BEGIN; INSERT INTO t VALUES (1);").ok());
  }
  auto c = pool->get();
  EXPECT_FALSE(c->get().in_transaction());
  EXPECT_EQ(testing::query_int(c->get().handle(), "SELECT count(*) FROM t"), 0);
}

TEST(StatementCacheTest, ReusesStatementsBySqlTextAndBoundsItsSize) {
  TempDir dir;
  auto opened = Connection::open(dir.file("a.db"), default_open_flags());
  ASSERT_TRUE(opened.ok());
  Connection& c = *opened.value();
  sqlite3_stmt* raw = nullptr;
  {
    auto s = c.prepare_cached("SELECT ?1 + 1");
    ASSERT_TRUE(s.ok());
    raw = s->raw();
    s->bind_int(1, 41);
    ASSERT_TRUE(s->step().value());
    EXPECT_EQ(s->get_i64(0).value(), 42);
  }
  {
    auto again = c.prepare_cached("SELECT ?1 + 1");
    EXPECT_EQ(again->raw(), raw);
    // Bindings were cleared on return.
    ASSERT_TRUE(again->step().value());
    EXPECT_EQ(again->column_type(0), SqlValueType::Null);
    // The same text while the first is out gets a statement of its own.
    auto nested = c.prepare_cached("SELECT ?1 + 1");
    ASSERT_TRUE(nested.ok());
    EXPECT_NE(nested->raw(), raw);
  }
  EXPECT_EQ(c.cached_statement_count(), 1u);
  for (std::size_t i = 0; i < kStatementCacheCapacity + 10; ++i)
    ASSERT_TRUE(c.prepare_cached("SELECT " + std::to_string(i)).ok());
  EXPECT_EQ(c.cached_statement_count(), kStatementCacheCapacity);
}

// ---- ":memory:" ------------------------------------------------------------

class MemDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    had_tmpdir_ = t != nullptr;
    if (t) saved_tmpdir_ = t;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  DbPool open_memory() { return open_or_die(std::string(kMemoryPath), kMemoryMaxConnections); }

  TempDir dir_;
  bool had_tmpdir_ = false;
  std::string saved_tmpdir_;
};

TEST_F(MemDbTest, EachGetsItsOwnPrivateFileDeletedWithItsCompanions) {
  const std::string folder = dir_.path() + "/kestrune-" + std::to_string(::geteuid());
  const std::string prefix = folder + "/kestrune_memdb_" + std::to_string(::getpid()) + "_";
  DbPool a = open_memory();
  DbPool b = open_memory();
  ASSERT_TRUE(a && b);
  const std::string path_a = a->path(), path_b = b->path();
  EXPECT_NE(path_a, path_b);
  EXPECT_EQ(path_a.rfind(prefix, 0), 0u) << path_a;
  EXPECT_EQ(path_a.substr(path_a.size() - 3), ".db");

  struct stat st;
  ASSERT_EQ(::stat(path_a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  {
    auto ca = a->get();
    ASSERT_TRUE(ca->get().execute_batch("CREATE TABLE only_in_a(x); INSERT INTO only_in_a VALUES (1);").ok());
  }
  {
    auto cb = b->get();
    EXPECT_EQ(testing::query_int(cb->get().handle(),
                                 "SELECT count(*) FROM sqlite_master WHERE name = 'only_in_a'"),
              0);
  }
  // Every connection of a sees the same database.
  {
    auto c1 = a->get();
    auto c2 = a->get();
    EXPECT_EQ(testing::query_int(c2->get().handle(), "SELECT count(*) FROM only_in_a"), 1);
  }
  EXPECT_TRUE(testing::file_exists(path_a + "-wal"));
  a.reset();
  EXPECT_FALSE(testing::file_exists(path_a));
  EXPECT_FALSE(testing::file_exists(path_a + "-wal"));
  EXPECT_FALSE(testing::file_exists(path_a + "-shm"));
  EXPECT_TRUE(testing::file_exists(path_b));
  b.reset();
  EXPECT_FALSE(testing::file_exists(path_b));
}

// Its file dies with the process, so no connection of it waits for the disk
// (connection_sync_test.cpp counts the syncs); the rest of the setup is
// every file's.
TEST_F(MemDbTest, EveryConnectionRunsWithoutSyncAndTheRestOfTheFixedSetup) {
  DbPool pool = open_memory();
  ASSERT_TRUE(pool);
  std::vector<PooledConnection> held;
  for (std::uint32_t i = 0; i < kMemoryMaxConnections; ++i) {
    auto c = pool->get();
    ASSERT_TRUE(c.ok()) << i;
    held.push_back(std::move(c).value());
  }
  for (auto& c : held) {
    EXPECT_EQ(pragma(c.get(), "synchronous"), 0);  // OFF
    EXPECT_EQ(pragma(c.get(), "foreign_keys"), 1);
    EXPECT_EQ(pragma(c.get(), "cache_size"), -16000);
    EXPECT_EQ(pragma(c.get(), "wal_autocheckpoint"), 10000);
  }
}

// The connections the sweep opens in place of retired ones are set up as
// the first were: still never synced.
TEST_F(MemDbTest, ConnectionsOpenedInPlaceOfRetiredOnesRunWithoutSyncToo) {
  PoolSettings settings;
  settings.max_lifetime = milliseconds(150);
  settings.sweep_interval = milliseconds(30);
  DbPool pool = open_or_die(std::string(kMemoryPath), 2, settings);
  ASSERT_TRUE(pool);
  {
    auto a = pool->get();
    auto b = pool->get();
    ASSERT_TRUE(a.ok() && b.ok());
    mark(*a.value());
    mark(*b.value());
  }
  ASSERT_TRUE(testing::eventually([&] {
    auto a = pool->get();
    auto b = pool->get();
    return a.ok() && b.ok() && !marked(*a.value()) && !marked(*b.value());
  }));
  auto a = pool->get();
  auto b = pool->get();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(marked(*a.value()));
  EXPECT_FALSE(marked(*b.value()));
  EXPECT_EQ(pragma(a.value().get(), "synchronous"), 0);  // OFF
  EXPECT_EQ(pragma(b.value().get(), "synchronous"), 0);
}

TEST_F(MemDbTest, NeverOpensAFileThatAlreadyHasTheChosenName) {
  DbPool first = open_memory();
  ASSERT_TRUE(first);
  // Learn the counter, then plant the next few names (and companions).
  const std::string base = first->path().substr(0, first->path().rfind('_') + 1);
  const unsigned long long n = std::stoull(first->path().substr(base.size()));
  // The planted main files are held as a live database's are, so the sweep
  // keeps them (the lone "-wal" is kept as a companion without its file).
  std::set<std::string> planted;
  std::vector<int> held;
  for (unsigned long long k = n + 1; k <= n + 3; ++k) {
    const std::string p = base + std::to_string(k) + ".db";
    std::ofstream(k == n + 2 ? p + "-wal" : p) << "planted";
    planted.insert(p);
    if (k == n + 2) continue;
    held.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.back(), 0) << p;
    ASSERT_EQ(::flock(held.back(), LOCK_SH), 0) << p;
  }
  DbPool second = open_memory();
  ASSERT_TRUE(second);
  EXPECT_FALSE(planted.count(second->path())) << second->path();
  second.reset();
  for (unsigned long long k = n + 1; k <= n + 3; ++k) {
    const std::string p = base + std::to_string(k) + ".db";
    std::ifstream in(k == n + 2 ? p + "-wal" : p);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "planted") << p;
  }
  for (const int fd : held) ::close(fd);
}

TEST(MemDbNameTest, TheOwnerIsReadOnlyFromTheEngineOwnNames) {
  struct Case {
    const char* name;
    long long pid;  // 0: not one of the engine's names
  };
  const Case cases[] = {
      {"kestrune_memdb_123_0.db", 123},
      {"kestrune_memdb_123_45.db-wal", 123},
      {"kestrune_memdb_1_0.db-shm", 1},
      {"kestrune_memdb_2147483647_18446744073709551615.db", 2147483647},
      {"kestrune_memdb_2147483648_0.db", 0},
      {"kestrune_memdb_7_18446744073709551616.db", 0},
      {"kestrune_memdb_0_0.db", 0},
      {"kestrune_memdb_0123_0.db", 0},
      {"kestrune_memdb_123_01.db", 0},
      {"kestrune_memdb_-1_0.db", 0},
      {"kestrune_memdb_+1_0.db", 0},
      {"kestrune_memdb__0.db", 0},
      {"kestrune_memdb_123_.db", 0},
      {"kestrune_memdb_123.db", 0},
      {"kestrune_memdb_123_0", 0},
      {"kestrune_memdb_123_0.db-journal", 0},
      {"kestrune_memdb_123_0.dbx", 0},
      {"kestrune_memdb_123_0.db-wal-shm", 0},
      {"kestrune_memdb_123_0.db ", 0},
      {"Kestrune_memdb_123_0.db", 0},
      {"xkestrune_memdb_123_0.db", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(memdb_file_owner_pid(c.name), c.pid) << c.name;
}

TEST_F(MemDbTest, TheFolderIsJoinedWithOneSlashAndAnEmptyTmpdirCountsAsUnset) {
  EXPECT_EQ(join_memdb_path("/var/tmp/", "f.db"), "/var/tmp/f.db");
  EXPECT_EQ(join_memdb_path("/var/tmp", "f.db"), "/var/tmp/f.db");
  EXPECT_EQ(join_memdb_path("", "f.db"), "f.db");
  const std::string folder_name = "kestrune-" + std::to_string(::geteuid());

  ::setenv("TMPDIR", (dir_.path() + "/").c_str(), 1);
  EXPECT_EQ(memdb_directory(), dir_.path() + "/" + folder_name);
  {
    DbPool pool = open_memory();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->path().rfind(dir_.path() + "/" + folder_name + "/kestrune_memdb_", 0), 0u) << pool->path();
  }

  ::unsetenv("TMPDIR");
  EXPECT_EQ(temporary_directory(), "/tmp");
  EXPECT_EQ(memdb_directory(), "/tmp/" + folder_name);
  // An empty TMPDIR is no folder (Python's tempfile skips it too): never the
  // working directory.
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temporary_directory(), "/tmp");
  EXPECT_EQ(memdb_directory(), "/tmp/" + folder_name);
}

TEST_F(MemDbTest, OnlyTheExactTextSelectsATemporaryFile) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  // "file:..." is a file name too, even where SQLite reads such names as URIs
  // by default: every connection must see the one file.
  for (const char* path : {":MEMORY:", " :memory:", "file::memory:"}) {
    SCOPED_TRACE(path);
    DbPool pool = open_or_die(path, 2);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->path(), path);
    EXPECT_TRUE(testing::file_exists(dir_.path() + "/" + path));
    auto first = pool->get();
    auto second = pool->get();
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(first->get().execute_batch("CREATE TABLE shared(x)").ok());
    EXPECT_EQ(testing::query_int(second->get().handle(),
                                 "SELECT count(*) FROM sqlite_master WHERE name = 'shared'"),
              1);
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

// An empty path would give each pooled connection its own private database.
TEST(PoolTest, EmptyPathIsRefusedAtOnce) {
  auto opened = open_database(default_database_config(""));
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message(), "Database error: database path cannot be empty");
}

// Searches hold at most all but one connection: with the search share
// taken, a write's connection is handed out at once (the pool's wait is
// 30 s, so a hand-out that had to wait would show), while one more search
// waits and gives up at its own deadline.
TEST(PoolTest, SearchesLeaveOneConnectionThatAWriteGetsAtOnce) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 3);
  ASSERT_TRUE(pool);
  ASSERT_EQ(pool->search_share(), 2u);
  const auto soon = [] { return ConnectionPool::Clock::now() + milliseconds(100); };
  auto first = pool->get_for_search(soon());
  auto second = pool->get_for_search(soon());
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(pool->idle_count(), 1u);
  auto third = pool->get_for_search(soon());
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error(), "timed out waiting for connection");
  const auto asked = ConnectionPool::Clock::now();
  auto write = get_pooled_connection(pool);
  ASSERT_TRUE(write.ok()) << write.error().message();
  EXPECT_LT(ConnectionPool::Clock::now() - asked, std::chrono::seconds(5));
  EXPECT_TRUE(write.value()->execute_batch("BEGIN IMMEDIATE; CREATE TABLE t(x); COMMIT").ok());
}

// A waiting search takes the search connection that goes back, and a
// connection that a plain caller returns does not let a search past its
// share.
TEST(PoolTest, AWaitingSearchGetsTheSearchConnectionThatGoesBack) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 2);
  ASSERT_TRUE(pool);
  ASSERT_EQ(pool->search_share(), 1u);
  std::optional<Result<PooledConnection, std::string>> held = pool->get_for_search(ConnectionPool::Clock::now());
  ASSERT_TRUE(held->ok());
  {
    auto plain = pool->get();
    ASSERT_TRUE(plain.ok());
  }  // back to the pool: idle, but not a search's
  EXPECT_FALSE(pool->get_for_search(ConnectionPool::Clock::now() + milliseconds(50)).ok());
  std::jthread release([&] {
    std::this_thread::sleep_for(milliseconds(50));
    held.reset();
  });
  auto waited = pool->get_for_search(ConnectionPool::Clock::now() + std::chrono::seconds(20));
  EXPECT_TRUE(waited.ok()) << (waited.ok() ? "" : waited.error());
}

TEST(PoolTest, APoolOfOneLetsASearchHaveItsConnection) {
  TempDir dir;
  DbPool pool = open_or_die(dir.file("a.db"), 1);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->search_share(), 1u);
  EXPECT_TRUE(pool->get_for_search(ConnectionPool::Clock::now()).ok());
}

}  // namespace
}  // namespace kestrune::storage
