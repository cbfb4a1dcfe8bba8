// A pool carried into a forked child: the child is served by connections it
// opens itself (the parent's may all be out, held by threads that do not
// exist in the child), releasing the pool there returns without joining the
// parent's threads or closing its connections, and an in-memory database
// refuses the child. Every wait for a child is bounded: a child still
// running after a minute is killed and counts as a deadlock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "engine/storage/connection_pool.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

constexpr int kChildDeadlocked = -1;

// Runs `child` in a forked child, its answer the exit code.
int exit_code_of_child(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  for (int step = 0; step < 3000; ++step) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return kChildDeadlocked;
}

DbPool open_pool(const std::string& path, std::uint32_t max) {
  auto pool = open_database(DatabaseConfig{path, max}, PoolSettings{}, std::span<const Migration>{});
  EXPECT_TRUE(pool.ok()) << (pool.ok() ? "" : pool.error().message());
  return pool.ok() ? pool.value() : nullptr;
}

TEST(PoolForkTest, AChildWritesThroughConnectionsOfItsOwnAndLeavesTheParentsAlone) {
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
    held.push_back(std::move(c).value());
  }
  std::thread waiter([&pool] { (void)pool->get(); });

  const int code = exit_code_of_child([&] {
    {
      auto c = pool->get();
      if (!c.ok()) return 2;
      if (parents.count(c.value()->handle()) != 0) return 3;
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

}  // namespace
}  // namespace kestrune::storage
