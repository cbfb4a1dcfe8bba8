// The sweep of in-memory database files left behind: a database is told
// dead by the lock its guard held, never by its pid, and only files of the
// engine's own form in the user's private folder are ever removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <utility>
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
  // An in-memory database holding one row (7) in table "kept", or none.
  DbPool open_memory_with_a_row() {
    DbPool pool = open_memory();
    if (!pool) return nullptr;
    auto c = pool->get();
    const bool written =
        c.ok() && c.value()->execute_batch("CREATE TABLE kept(x); INSERT INTO kept VALUES (7);").ok();
    EXPECT_TRUE(written);
    return written ? pool : nullptr;
  }

  TempDir dir_;
  testing::ScopedTmpdir tmpdir_;
};

TEST_F(MemDbSweepTest, AnOpeningRemovesTheDatabasesNobodyHoldsALockOnAndNothingElse) {
  const std::string ended = std::to_string(reaped_process());
  const std::string parent = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  // Nobody holds their lock: gone, whatever their pid says (an ended
  // process, a running one of this namespace, init, this process itself:
  // in containers that share the folder every process may be pid 1).
  const std::vector<std::string> removed = {
      memdb_name(ended, "3.db"),  memdb_name(ended, "3.db-wal"),  memdb_name(ended, "3.db-shm"),
      memdb_name(parent, "0.db"), memdb_name(parent, "0.db-wal"), memdb_name("1", "0.db"),
      memdb_name(own, "999.db"),  memdb_name(own, "999.db-wal")};
  // Held by someone (shared as a guard holds it, or exclusively, whatever
  // the pid), companions whose main file is missing, and names not exactly
  // the engine's.
  std::vector<std::string> kept = {
      memdb_name(ended, "4.db"),   memdb_name(ended, "4.db-wal"), memdb_name(ended, "4.db-shm"),
      memdb_name(ended, "5.db"),   memdb_name(own, "998.db"),     memdb_name(own, "998.db-wal"),
      memdb_name(ended, "6.db-wal"), memdb_name(ended, "6.db-shm"), memdb_name(own, "997.db-shm"),
      memdb_name(ended, "3.db-journal"), memdb_name("0" + ended, "3.db"), memdb_name(ended, "03.db"),
      memdb_name(ended, "3.db.bak")};
  for (const auto& f : removed) plant(f);
  for (const auto& f : kept) plant(f);
  // A link with an abandoned database's name (its target is kept too), a
  // folder with one, and, where the test may hand a file to another user,
  // a file of another user with one.
  plant("target");
  ASSERT_EQ(::symlink(file("target").c_str(), file(memdb_name(ended, "7.db")).c_str()), 0);
  ASSERT_EQ(::symlink(file("target").c_str(), file(memdb_name(own, "7.db")).c_str()), 0);
  ASSERT_EQ(::mkdir(file(memdb_name(ended, "8.db")).c_str(), 0700), 0);
  kept.insert(kept.end(),
              {"target", memdb_name(ended, "7.db"), memdb_name(own, "7.db"), memdb_name(ended, "8.db")});
  if (::geteuid() == 0) {
    const std::string foreign = memdb_name(ended, "9.db");
    plant(foreign);
    ASSERT_EQ(::chown(file(foreign).c_str(), 65534, 65534), 0);
    kept.push_back(foreign);
  }
  HeldLock shared(file(memdb_name(ended, "4.db")), LOCK_SH);
  HeldLock exclusive(file(memdb_name(ended, "5.db")), LOCK_EX);
  HeldLock own_shared(file(memdb_name(own, "998.db")), LOCK_SH);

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

// This process's own live databases are never opened by its sweep: closing
// a descriptor of a file drops every POSIX lock the process holds on it,
// SQLite's among them. A POSIX lock the test takes on a live database's file
// stands for those; a child process sees whether it is still held.
TEST_F(MemDbSweepTest, TheSweepLeavesThisProcesssLiveDatabasesUnopened) {
  DbPool live = open_memory_with_a_row();
  ASSERT_TRUE(live);
  const std::string path = live->path();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 1 << 30;
  range.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &range), 0);

  DbPool next = open_memory();
  ASSERT_TRUE(next);

  const pid_t child = ::fork();
  if (child == 0) {
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock probe = range;
    if (other < 0 || ::fcntl(other, F_GETLK, &probe) != 0) ::_exit(2);
    ::_exit(probe.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the POSIX lock was dropped: " << status;
  ::close(fd);

  EXPECT_TRUE(testing::file_exists(path));
  auto c = live->get();
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(testing::query_int(c.value()->handle(), "SELECT x FROM kept"), 7);
}

// The umask narrows the mode mkdir gives. The folder is made exactly 0700
// whatever it is, and a private folder of this user that lacks owner bits
// (closed to everyone else, so only the owner could have put anything in
// it) is repaired; run as root, the mode still shows the bits.
TEST_F(MemDbSweepTest, ThePrivateFolderIsMadeAndRepairedToMode0700) {
  const std::string folder = memdb_directory();
  auto mode_of = [&folder] {
    struct stat st;
    return ::lstat(folder.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode) : 0u;
  };
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  const mode_t old = ::umask(0777);
  auto made = open_memdb_directory(folder);
  ::umask(old);
  ASSERT_TRUE(made.ok()) << made.error().message();
  ::close(made.value());
  EXPECT_EQ(mode_of(), static_cast<unsigned>(S_IFDIR | 0700));

  for (const mode_t damaged : {00000, 00100, 00200, 00300, 00400, 00500, 00600}) {
    ASSERT_EQ(::chmod(folder.c_str(), damaged), 0);
    auto repaired = open_memdb_directory(folder);
    ASSERT_TRUE(repaired.ok()) << std::oct << damaged << ": " << repaired.error().message();
    ::close(repaired.value());
    EXPECT_EQ(mode_of(), static_cast<unsigned>(S_IFDIR | 0700)) << std::oct << damaged;
  }

  // A database made under a umask that takes every bit is usable.
  ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
  const mode_t before = ::umask(0777);
  DbPool pool = open_memory();
  ::umask(before);
  ASSERT_TRUE(pool);
  struct stat st;
  ASSERT_EQ(::lstat(pool->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  auto c = pool->get();
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(c.value()->execute_batch("CREATE TABLE t(x); INSERT INTO t VALUES (1);").ok());
}

// A live database whose main file a cleaner removed leaves no companion
// behind when it is released; one whose name now points at another file
// removes nothing (the name may be another database's).
TEST_F(MemDbSweepTest, ReleaseRemovesTheCompanionsOfARemovedMainFileOnly) {
  for (const bool replaced : {false, true}) {
    DbPool pool = open_memory_with_a_row();
    ASSERT_TRUE(pool);
    const std::string path = pool->path();
    ASSERT_EQ(::unlink(path.c_str()), 0);
    if (replaced) std::ofstream(path) << "another file";
    ASSERT_TRUE(testing::file_exists(path + "-wal"));
    ASSERT_TRUE(testing::file_exists(path + "-shm"));
    pool.reset();
    EXPECT_EQ(testing::file_exists(path), replaced) << replaced;
    EXPECT_EQ(testing::file_exists(path + "-wal"), replaced) << replaced;
    EXPECT_EQ(testing::file_exists(path + "-shm"), replaced) << replaced;
  }
}

}  // namespace
}  // namespace kestrune::storage

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace kestrune::storage {
namespace {

// SQLite's opens of in-memory database files, watched through the system
// calls of its platform VFS: around each one the private folder is
// exchanged (renameat2 RENAME_EXCHANGE) with a decoy folder of another user
// that holds a file of the same name, and exchanged back after it, so that
// a check of the folder by its path before and after the open sees the
// real one. That is the moment a user who may rename entries of the
// temporary folder (a shared scratch folder writable without the sticky
// bit) would need to win.
class ExchangeAroundOpens {
 public:
  ExchangeAroundOpens(std::string folder, std::string decoy) {
    folder_ = std::move(folder);
    decoy_ = std::move(decoy);
    exchanges_ = 0;
    vfs_ = sqlite3_vfs_find(nullptr);
    real_open_ = vfs_->xGetSystemCall(vfs_, "open");
    EXPECT_EQ(vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open)), SQLITE_OK);
  }
  // The `open` found is put back, not SQLite's default: the engine guards
  // SQLite's opens with its own, and the tests after this one run with it.
  ~ExchangeAroundOpens() { vfs_->xSetSystemCall(vfs_, "open", real_open_); }
  ExchangeAroundOpens(const ExchangeAroundOpens&) = delete;
  ExchangeAroundOpens& operator=(const ExchangeAroundOpens&) = delete;
  static int exchanges() { return exchanges_; }

 private:
  static bool exchange() {
    return ::syscall(SYS_renameat2, AT_FDCWD, folder_.c_str(), AT_FDCWD, decoy_.c_str(), RENAME_EXCHANGE) == 0;
  }
  static int open(const char* path, int flags, int mode) {
    using Open = int (*)(const char*, int, int);
    const Open real = reinterpret_cast<Open>(real_open_);
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    if (std::strncmp(base, "kestrune_memdb_", 15) != 0) return real(path, flags, mode);
    const std::lock_guard<std::mutex> lock(mutex_);
    // The other user planted the name (they may guess it) and made it
    // writable for all.
    const std::string planted = decoy_ + "/" + base;
    const int fd = ::open(planted.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::fchmod(fd, 0666);
      if (::geteuid() == 0) (void)::fchown(fd, 65534, 65534);
      ::close(fd);
    }
    const bool swapped = exchange();
    if (swapped) ++exchanges_;
    const int opened = real(path, flags, mode);
    const int saved = errno;
    if (swapped) exchange();
    errno = saved;
    return opened;
  }

  static inline std::string folder_;
  static inline std::string decoy_;
  static inline std::mutex mutex_;
  static inline int exchanges_ = 0;
  static inline sqlite3_vfs* vfs_ = nullptr;
  static inline sqlite3_syscall_ptr real_open_ = nullptr;
};

std::vector<std::pair<std::string, off_t>> files_and_sizes(const std::string& folder) {
  std::vector<std::pair<std::string, off_t>> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) == 0) out.emplace_back(entry.path().filename().string(), st.st_size);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MemDbSweepTest, AFolderExchangedAroundEachOfSqlitesOpensNeverLeadsItsFilesIntoAnotherUsersFolder) {
  // A shared scratch folder: anyone may rename entries in it.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  const std::string decoy = dir_.file("decoy");
  ASSERT_EQ(::mkdir(decoy.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(decoy.c_str(), 0777), 0);
  if (::geteuid() == 0) ASSERT_EQ(::chown(decoy.c_str(), 65534, 65534), 0);
  DbPool pool;
  {
    ExchangeAroundOpens exchanging(memdb_directory(), decoy);
    pool = open_memory_with_a_row();
    ASSERT_TRUE(pool);
    auto c = pool->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->execute_batch("INSERT INTO kept VALUES (8);").ok());
    EXPECT_GT(ExchangeAroundOpens::exchanges(), 0);  // SQLite's opens were seen
  }
  // The other user's files got nothing: every one is as planted, empty.
  const auto planted = files_and_sizes(decoy);
  EXPECT_FALSE(planted.empty());
  for (const auto& [name, size] : planted) EXPECT_EQ(size, 0) << name;
  // The database is in the private folder, whole.
  struct stat st;
  ASSERT_EQ(::lstat(pool->path().c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_EQ(pool->path().rfind(memdb_directory() + "/", 0), 0u) << pool->path();
  testing::RawDb raw(pool->path());
  EXPECT_EQ(raw.value("SELECT sum(x) FROM kept"), 15);
  const std::string path = pool->path();
  pool.reset();
  EXPECT_FALSE(testing::file_exists(path));
  EXPECT_FALSE(testing::file_exists(path + "-wal"));
  for (const auto& [name, size] : files_and_sizes(decoy)) EXPECT_EQ(size, 0) << name;
}

// Where files cannot be opened through a descriptor of their folder, a
// temporary folder in which another user may rename entries is refused by
// name; one where nobody else may is used by its path.
TEST_F(MemDbSweepTest, WithoutDescriptorNamesAFolderOthersMayRenameEntriesInIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    bool foreign_owner;
    bool refused;
  };
  std::vector<Case> cases = {
      {"writable by all, not sticky", 0777, false, true},
      {"writable by its group", 0770, false, true},
      {"sticky and writable by all", 01777, false, false},
      {"private", 0700, false, false},
  };
  if (::geteuid() == 0) cases.push_back({"another user's", 0755, true, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chown(dir_.path().c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), c.mode), 0);
    if (c.foreign_owner) ASSERT_EQ(::chown(dir_.path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(folder_others_may_rename_in(memdb_directory()).has_value(), c.refused);
    auto made = create_memdb_file(false);
    if (c.refused) {
      ASSERT_FALSE(made.ok());
      EXPECT_EQ(made.error().message(),
                "Database error: cannot use the in-memory database folder " + memdb_directory() +
                    ": another user may rename entries in " + dir_.path() +
                    ", and without /proc/self/fd the files cannot be opened through a descriptor of the folder");
    } else {
      ASSERT_TRUE(made.ok()) << made.error().message();
      EXPECT_EQ(made.value()->open_name(), made.value()->path());
      EXPECT_EQ(made.value()->vfs(), nullptr);
    }
    // Through descriptors it is used in every case.
    auto through = create_memdb_file();
    ASSERT_TRUE(through.ok()) << through.error().message();
    EXPECT_EQ(through.value()->open_name().rfind("/proc/self/fd/", 0), 0u);
  }
  ASSERT_EQ(::chown(dir_.path().c_str(), ::geteuid(), ::getegid()), 0);
}

// The sweep visits this user's private folders "kestrune-<uid>-XXXXXX":
// their abandoned databases go, and so does a folder left empty that no
// process holds; a folder of another form, another user's or open to
// others is not entered.
TEST_F(MemDbSweepTest, TheSweepVisitsThisUsersPrivateFoldersAndRemovesThoseLeftEmpty) {
  const std::string prefix = "kestrune-" + std::to_string(::geteuid()) + "-";
  const std::string dead = std::to_string(reaped_process());
  const auto folder = [&](const std::string& name, mode_t mode) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(::mkdir(path.c_str(), mode), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  };
  const auto put = [](const std::string& path) { std::ofstream(path) << "left behind"; };
  const std::string abandoned = folder(prefix + "aB3xY9", 0700);
  for (const char* rest : {"0.db", "0.db-wal", "0.db-shm"}) put(abandoned + "/" + memdb_name(dead, rest));
  const std::string in_use = folder(prefix + "Q7w2Ez", 0700);
  put(in_use + "/" + memdb_name(dead, "1.db"));
  put(in_use + "/" + memdb_name(dead, "2.db"));
  HeldLock database_held(in_use + "/" + memdb_name(dead, "1.db"), LOCK_SH);
  const std::string folder_held = folder(prefix + "h0lDer", 0700);
  HeldLock holder(folder_held, LOCK_SH);
  const std::string open_to_others = folder(prefix + "0pen55", 0755);
  put(open_to_others + "/" + memdb_name(dead, "3.db"));
  const std::string other_form = folder(prefix + "toolong1", 0700);
  put(other_form + "/" + memdb_name(dead, "4.db"));
  std::string foreign;
  if (::geteuid() == 0) {
    foreign = folder(prefix + "f0reiN", 0700);
    put(foreign + "/" + memdb_name(dead, "5.db"));
    ASSERT_EQ(::chown((foreign + "/" + memdb_name(dead, "5.db")).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }

  DbPool pool = open_memory();
  ASSERT_TRUE(pool);
  EXPECT_FALSE(testing::file_exists(abandoned));
  EXPECT_TRUE(testing::file_exists(in_use + "/" + memdb_name(dead, "1.db")));
  EXPECT_FALSE(testing::file_exists(in_use + "/" + memdb_name(dead, "2.db")));
  EXPECT_TRUE(testing::file_exists(folder_held));
  EXPECT_TRUE(testing::file_exists(open_to_others + "/" + memdb_name(dead, "3.db")));
  EXPECT_TRUE(testing::file_exists(other_form + "/" + memdb_name(dead, "4.db")));
  if (!foreign.empty()) EXPECT_TRUE(testing::file_exists(foreign + "/" + memdb_name(dead, "5.db")));

  database_held.release();
  holder.release();
  DbPool next = open_memory();
  ASSERT_TRUE(next);
  EXPECT_FALSE(testing::file_exists(in_use));
  EXPECT_FALSE(testing::file_exists(folder_held));
}

}  // namespace
}  // namespace kestrune::storage
