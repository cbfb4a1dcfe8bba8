// The sweep of in-memory database files left behind: a database is told
// dead by the lock its guard held, never by its pid, and only files of the
// engine's own form in the user's private folder are ever removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/memdb_file.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

const std::span<const Migration> kNoSweepScripts;

// A process that has ended and been reaped.
pid_t reaped_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string memdb_name(const std::string& pid, const std::string& rest) {
  return "kestrune_memdb_" + pid + "_" + rest;
}

// A flock() held on a file through a descriptor of the test's own, as the
// guard of a live in-memory database in another process (of any pid
// namespace) holds it.
class HeldLock {
 public:
  HeldLock(const std::string& path, int operation) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, operation), 0) << path;
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class MemDbSweepTest : public ::testing::Test {
 protected:
  MemDbSweepTest() : tmpdir_(dir_.path().c_str()) {}
  void SetUp() override {
    auto folder = open_memdb_directory(memdb_directory());
    ASSERT_TRUE(folder.ok()) << folder.error().message();
    ::close(folder.value());
  }
  std::string file(const std::string& name) const { return memdb_directory() + "/" + name; }
  void plant(const std::string& name) { std::ofstream(file(name)) << "left behind"; }
  DbPool open_memory() {
    auto pool = open_database(DatabaseConfig{std::string(kMemoryPath), 1}, PoolSettings{}, kNoSweepScripts);
    EXPECT_TRUE(pool.ok()) << (pool.ok() ? "" : pool.error().message());
    return pool.ok() ? pool.value() : nullptr;
  }

  TempDir dir_;
  testing::ScopedTmpdir tmpdir_;
};

TEST_F(MemDbSweepTest, AnOpeningRemovesTheDatabasesNobodyHoldsALockOnAndNothingElse) {
  const std::string ended = std::to_string(reaped_process());
  const std::string parent = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  // Nobody holds their lock: gone, whatever their pid says (an ended
  // process, a running one of this namespace, init).
  const std::vector<std::string> removed = {
      memdb_name(ended, "3.db"),  memdb_name(ended, "3.db-wal"),  memdb_name(ended, "3.db-shm"),
      memdb_name(parent, "0.db"), memdb_name(parent, "0.db-wal"), memdb_name("1", "0.db")};
  // Held by someone (shared as a guard holds it, or exclusively), this
  // process's own names (it may have them open through SQLite),
  // companions whose main file is missing, and names not exactly the
  // engine's.
  std::vector<std::string> kept = {
      memdb_name(ended, "4.db"),   memdb_name(ended, "4.db-wal"), memdb_name(ended, "4.db-shm"),
      memdb_name(ended, "5.db"),   memdb_name(own, "999.db"),     memdb_name(own, "999.db-wal"),
      memdb_name(ended, "6.db-wal"), memdb_name(ended, "6.db-shm"), memdb_name(ended, "3.db-journal"),
      memdb_name("0" + ended, "3.db"), memdb_name(ended, "03.db"), memdb_name(ended, "3.db.bak")};
  for (const auto& f : removed) plant(f);
  for (const auto& f : kept) plant(f);
  // A link with an abandoned database's name (its target is kept too), a
  // folder with one, and, where the test may hand a file to another user,
  // a file of another user with one.
  plant("target");
  ASSERT_EQ(::symlink(file("target").c_str(), file(memdb_name(ended, "7.db")).c_str()), 0);
  ASSERT_EQ(::mkdir(file(memdb_name(ended, "8.db")).c_str(), 0700), 0);
  kept.insert(kept.end(), {"target", memdb_name(ended, "7.db"), memdb_name(ended, "8.db")});
  if (::geteuid() == 0) {
    const std::string foreign = memdb_name(ended, "9.db");
    plant(foreign);
    ASSERT_EQ(::chown(file(foreign).c_str(), 65534, 65534), 0);
    kept.push_back(foreign);
  }
  HeldLock shared(file(memdb_name(ended, "4.db")), LOCK_SH);
  HeldLock exclusive(file(memdb_name(ended, "5.db")), LOCK_EX);

  DbPool pool = open_memory();
  ASSERT_TRUE(pool);
  for (const auto& f : removed) EXPECT_FALSE(testing::file_exists(file(f))) << f;
  for (const auto& f : kept) EXPECT_TRUE(testing::file_exists(file(f))) << f;
  EXPECT_TRUE(testing::file_exists(pool->path()));

  // Once its holder lets go, the next opening removes it with its companions.
  shared.release();
  DbPool next = open_memory();
  ASSERT_TRUE(next);
  for (const char* rest : {"4.db", "4.db-wal", "4.db-shm"})
    EXPECT_FALSE(testing::file_exists(file(memdb_name(ended, rest)))) << rest;
  EXPECT_TRUE(testing::file_exists(file(memdb_name(ended, "5.db"))));
}

// The guard of a live database holds the lock another process's sweep
// tests: an exclusive flock() on the file cannot be had while it lives, and
// can once it is released (then the files are gone).
TEST_F(MemDbSweepTest, ALiveDatabaseHoldsALockThatASweepCannotTake) {
  DbPool pool = open_memory();
  ASSERT_TRUE(pool);
  const std::string path = pool->path();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);  // shared with the guard's
  ::flock(fd, LOCK_UN);
  pool.reset();
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  EXPECT_FALSE(testing::file_exists(path));
}

}  // namespace
}  // namespace kestrune::storage
