// A pool carried into a forked child: the child is served by connections it
// opens itself (the parent's may all be out, held by threads that do not
// exist in the child), releasing the pool there returns without joining the
// parent's threads, and an in-memory database refuses the child. A fork
// waits for a thread in the middle of a write, and a child forked past the
// wait's bound refuses that file. Every wait for a child is bounded: a child still
// running after a minute is killed and counts as a deadlock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/process_id.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/fork_quiesce.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

constexpr int kChildDeadlocked = -1;

// AddressSanitizer's allocator (this toolchain's) takes no lock around
// fork(): a child forked while another thread of the parent allocates waits
// for ever on the allocator lock that thread held. The engine's own waits
// are what these tests look at, so they run in the release build only.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_FORK_BESIDE_THREADS_UNDER_ASAN() \
  GTEST_SKIP() << "fork beside allocating threads hangs in the sanitizer's allocator"
#else
#define SKIP_FORK_BESIDE_THREADS_UNDER_ASAN() (void)0
#endif

// The exit code of the child `pid`, waited for in steps of 20 ms.
int exit_code_of(pid_t pid, int bound_in_steps = 3000) {
  for (int step = 0; step < bound_in_steps; ++step) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return kChildDeadlocked;
}

// Runs `child` in a forked child, its answer the exit code.
int exit_code_of_child(const std::function<int()>& child, int bound_in_steps = 3000) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  return exit_code_of(pid, bound_in_steps);
}

DbPool open_pool(const std::string& path, std::uint32_t max) {
  auto pool = open_database(DatabaseConfig{path, max}, PoolSettings{}, std::span<const Migration>{});
  EXPECT_TRUE(pool.ok()) << (pool.ok() ? "" : pool.error().message());
  return pool.ok() ? pool.value() : nullptr;
}

// Marks a connection as the parent's by a function only it has: the child
// closes the connections it inherited, so a connection of its own may be
// given one of their freed addresses, and an address tells nothing there.
constexpr const char* kParentsMark = "kestrune_parents_connection";

void parents_mark(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, 1); }

bool mark_as_parents(sqlite3* handle) {
  return sqlite3_create_function_v2(handle, kParentsMark, 0, SQLITE_UTF8, nullptr, &parents_mark, nullptr,
                                    nullptr, nullptr) == SQLITE_OK;
}

bool marked_as_parents(sqlite3* handle) {
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT ") + kParentsMark + "()";
  const bool marked = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
  sqlite3_finalize(statement);
  return marked;
}

TEST(PoolForkTest, AChildWritesThroughConnectionsOfItsOwnAndLeavesTheParentsAlone) {
  SKIP_FORK_BESIDE_THREADS_UNDER_ASAN();
  TempDir dir;
  DbPool pool = open_pool(dir.file("a.db"), 3);
  ASSERT_TRUE(pool);
  {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->execute_batch("CREATE TABLE t(x); INSERT INTO t VALUES (1)").ok());
  }
  // Every connection of the parent is out at the fork; a thread of the
  // parent waits for one (it does not exist in the child).
  std::vector<PooledConnection> held;
  std::set<sqlite3*> parents;
  for (int i = 0; i < 3; ++i) {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    parents.insert(c.value()->handle());
    ASSERT_TRUE(mark_as_parents(c.value()->handle()));
    held.push_back(std::move(c).value());
  }
  std::thread waiter([&pool] { (void)pool->get(); });

  const int code = exit_code_of_child([&] {
    {
      auto c = pool->get();
      if (!c.ok()) return 2;
      if (marked_as_parents(c.value()->handle())) return 3;
      if (!c.value()->execute_batch("INSERT INTO t VALUES (2)").ok()) return 4;
    }
    pool.reset();  // the child's last handle: the parent's pool is abandoned here
    return 0;
  });
  EXPECT_EQ(code, 0);

  held.clear();
  waiter.join();
  auto c = pool->get();
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(parents.count(c.value()->handle()) != 0);
  EXPECT_EQ(testing::query_int(c.value()->handle(), "SELECT group_concat(x) = '1,2' FROM t"), 1);
}

TEST(PoolForkTest, AnInMemoryDatabaseRefusesTheChildAndKeepsItsFiles) {
  TempDir dir;
  testing::ScopedTmpdir tmpdir(dir.path().c_str());
  DbPool pool = open_pool(std::string(kMemoryPath), 2);
  ASSERT_TRUE(pool);
  const std::string file = pool->path();
  const std::string refusal = made_in_another_process_text(::getpid());
  const int code = exit_code_of_child([&] {
    {
      auto c = pool->get();
      if (c.ok()) return 2;
      if (c.error() != refusal) return 3;
    // A write unit meets the refusal once: it is no busy pool to wait out.
    int pauses = 0;
    const RetryPause count_pauses{[](void* n, std::uint64_t) { ++*static_cast<int*>(n); }, &pauses};
    auto write = run_write_unit(pool, [](Connection& w) -> Result<int, SqliteAccessError> {
      KR_TRY(w.execute_batch("INSERT INTO t VALUES (2)"));
      return 0;
    }, &count_pauses);
    if (write.ok() || pauses != 0) return 8;
    if (write.error().message().find(refusal) == std::string::npos) return 9;
    }
    pool.reset();
    return 0;
  });
  EXPECT_EQ(code, 0);
  struct stat st;
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(::stat((file + "-wal").c_str(), &st), 0);
  EXPECT_TRUE(pool->get().ok());
}

// Set while a test forks: told by a prepare handler of the test's, which
// runs before the engine's (the last registered runs first), that the fork
// has begun.
std::atomic<std::atomic<bool>*> g_fork_begun{nullptr};

void note_fork_begun() {
  if (std::atomic<bool>* begun = g_fork_begun.load()) begun->store(true);
}

// The child has only the thread that forked: one of SQLite's process-wide
// mutexes that another thread held at the fork would stay held there, and
// the child's first opening (which takes them) would wait for ever. The
// holder lets go only once the fork has begun, a while later.
TEST(PoolForkTest, AForkWhileAnotherThreadHoldsOneOfSqlitesOwnMutexesLeavesTheChildFreeToOpen) {
  SKIP_FORK_BESIDE_THREADS_UNDER_ASAN();
  TempDir dir;
  DbPool pool = open_pool(dir.file("a.db"), 2);
  ASSERT_TRUE(pool);
  {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->execute_batch("CREATE TABLE t(x)").ok());
  }
  static const bool registered = ::pthread_atfork(&note_fork_begun, nullptr, nullptr) == 0;
  ASSERT_TRUE(registered);
  // MAIN: every opening looks its file system up under it; VFS1: the unix
  // file system's, taken by every opening of a file.
  for (const int which : {SQLITE_MUTEX_STATIC_MAIN, SQLITE_MUTEX_STATIC_VFS1}) {
    SCOPED_TRACE(which);
    std::atomic<bool> held{false};
    std::atomic<bool> fork_begun{false};
    g_fork_begun = &fork_begun;
    std::thread holder([&] {
      sqlite3_mutex* mutex = sqlite3_mutex_alloc(which);
      sqlite3_mutex_enter(mutex);
      held = true;
      while (!fork_begun) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      sqlite3_mutex_leave(mutex);
    });
    while (!held) std::this_thread::yield();
    const int code = exit_code_of_child(
        [&] {
          auto c = pool->get();  // a connection the child opens itself
          if (!c.ok()) return 2;
          return c.value()->execute_batch("INSERT INTO t VALUES (1)").ok() ? 0 : 3;
        },
        /*bound_in_steps=*/500);
    holder.join();
    g_fork_begun = nullptr;
    EXPECT_EQ(code, 0) << "-1: the child waited on the mutex until it was killed";
  }
}

// Milliseconds a fork() takes: the engine's quiesce is part of it.
template <typename F>
long long milliseconds_of(F&& f) {
  const auto began = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
      .count();
}

// SQLite's record that a thread of the parent holds the write lock would
// come with a fork taken in the middle of that thread's write, and the
// child's writes would wait for it for the whole busy time. The fork waits
// for the write instead, and the child writes at once.
TEST(PoolForkTest, AForkWaitsForAWriteInFlightAndTheChildWritesAtOnce) {
  SKIP_FORK_BESIDE_THREADS_UNDER_ASAN();
  TempDir dir;
  DbPool pool = open_pool(dir.file("a.db"), 3);
  ASSERT_TRUE(pool);
  {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->execute_batch("CREATE TABLE t(x)").ok());
  }
  std::atomic<bool> writing{false};
  std::thread writer([&] {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->execute_batch("BEGIN IMMEDIATE; INSERT INTO t VALUES ('parent')").ok());
    writing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(c.value()->execute_batch("COMMIT").ok());
  });
  while (!writing) std::this_thread::yield();
  pid_t pid = -1;
  const long long fork_ms = milliseconds_of([&] { pid = ::fork(); });
  if (pid == 0) {
    const auto began = std::chrono::steady_clock::now();
    auto c = pool->get();
    if (!c.ok()) ::_exit(2);
    if (!c.value()->execute_batch("INSERT INTO t VALUES ('child')").ok()) ::_exit(3);
    ::_exit(std::chrono::steady_clock::now() - began < std::chrono::seconds(5) ? 0 : 4);
  }
  const int code = exit_code_of(pid, 500);
  writer.join();
  EXPECT_EQ(code, 0);
  // The fork waited for the write (about 400 ms), within the bound.
  EXPECT_GE(fork_ms, 200);
  auto c = pool->get();
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(testing::query_int(c.value()->handle(), "SELECT count(*) FROM t WHERE x IN ('parent', 'child')"), 2);
}

// A thread that holds a connection past the fork's bound (not parked in a
// lock wait) may be anywhere in SQLite: the child closes none of that
// pool's connections, and every use of the file there is refused, a new
// pool on it included; another file is the child's to use.
TEST(PoolForkTest, AForkPastTheBoundLeavesTheFileRefusedInTheChild) {
  SKIP_FORK_BESIDE_THREADS_UNDER_ASAN();
  TempDir dir;
  const std::string path = dir.file("a.db");
  DbPool pool = open_pool(path, 2);
  ASSERT_TRUE(pool);
  {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->execute_batch("CREATE TABLE t(x)").ok());
  }
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    holding = true;
    std::this_thread::sleep_for(kForkQuiesceWait + std::chrono::milliseconds(1000));
  });
  while (!holding) std::this_thread::yield();
  const std::string refusal = forked_during_call_text(path, current_process_id());
  const int code = exit_code_of_child([&] {
    auto c = pool->get();
    if (c.ok()) return 2;
    if (c.error() != refusal) return 3;
    // A write unit meets the refusal once: it is no busy pool to wait out.
    int pauses = 0;
    const RetryPause count_pauses{[](void* n, std::uint64_t) { ++*static_cast<int*>(n); }, &pauses};
    auto write = run_write_unit(pool, [](Connection& w) -> Result<int, SqliteAccessError> {
      KR_TRY(w.execute_batch("INSERT INTO t VALUES (2)"));
      return 0;
    }, &count_pauses);
    if (write.ok() || pauses != 0) return 8;
    if (write.error().message().find(refusal) == std::string::npos) return 9;
    auto again = open_database(DatabaseConfig{path, 1}, PoolSettings{}, std::span<const Migration>{});
    if (again.ok()) return 4;
    if (again.error().message().find(refusal) == std::string::npos) return 5;
    auto other = open_database(DatabaseConfig{dir.file("b.db"), 1}, PoolSettings{}, std::span<const Migration>{});
    if (!other.ok()) return 6;
    auto o = other.value()->get();
    if (!o.ok() || !o.value()->execute_batch("CREATE TABLE u(y); INSERT INTO u VALUES (1)").ok()) return 7;
    return 0;
  });
  holder.join();
  EXPECT_EQ(code, 0);
  auto c = pool->get();
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(c.value()->execute_batch("INSERT INTO t VALUES (1)").ok());
}

}  // namespace
}  // namespace kestrune::storage
