// The lock test on a file answers from the file itself: a POSIX lock this
// process holds (as SQLite's are) is seen, and is still held after the
// test (its descriptors are a child's, whose closes drop none of this
// process's locks); a file nobody locks is free; a file that is not the
// one looked at, or cannot be opened, is no answer at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/lock_probe.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::RawDb;
using testing::TempDir;

std::string made(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "0123456789", 10), 10);
  ::close(fd);
  return path;
}

LockProbeFile probe_of(const std::string& path) {
  const std::optional<FileIdentity> identity = file_identity_at(path);
  EXPECT_TRUE(identity.has_value()) << path;
  return LockProbeFile{path, identity.value_or(FileIdentity{})};
}

// Whether a lock of this process's is on `path`, asked through a
// description of its own (which sees this process's POSIX locks). Closing
// its descriptor drops them: asked last.
bool held_by_this_process_at_the_end(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

TEST(LockProbeTest, ALockOfThisProcessIsSeenAndStillHeldAfterwards) {
  TempDir dir;
  const std::string locked = made(dir, "locked");
  const std::string free = made(dir, "free");
  const int fd = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // One byte far inside, as SQLite locks a few bytes of a "-shm": the test
  // is on the whole file.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 128;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);

  EXPECT_EQ(locks_on_files({probe_of(free)}), LockAnswer::kNone);
  EXPECT_EQ(locks_on_files({probe_of(locked)}), LockAnswer::kHeld);
  EXPECT_EQ(locks_on_files({probe_of(free), probe_of(locked)}), LockAnswer::kHeld);
  // Asked again and again: each test leaves the lock where it was.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(locks_on_files({probe_of(locked)}), LockAnswer::kHeld);
  EXPECT_TRUE(held_by_this_process_at_the_end(locked));
  ::close(fd);
}

TEST(LockProbeTest, ARangeIsAskedAboutItsOwnBytesOnly) {
  TempDir dir;
  const std::string locked = made(dir, "locked");
  const int fd = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;  // as SQLite's shared lock: a read lock far past the end
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x40000002;
  lock.l_len = 510;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
  LockProbeFile before = probe_of(locked);
  before.start = 0;
  before.length = 0x40000002;
  LockProbeFile in = probe_of(locked);
  in.start = 0x40000002 + 509;
  in.length = 1;
  LockProbeFile after = probe_of(locked);
  after.start = 0x40000002 + 510;
  after.length = 0;
  EXPECT_EQ(locks_on_files({before}), LockAnswer::kNone);
  EXPECT_EQ(locks_on_files({after}), LockAnswer::kNone);
  EXPECT_EQ(locks_on_files({in}), LockAnswer::kHeld);
  EXPECT_EQ(locks_on_files({probe_of(locked)}), LockAnswer::kHeld);
  EXPECT_TRUE(held_by_this_process_at_the_end(locked));
  ::close(fd);
}

TEST(LockProbeTest, ALiveSqliteConnectionsIndexIsHeldAndKeepsItsLock) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  RawDb db(path);
  ASSERT_EQ(db.exec("PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);"), SQLITE_OK);
  EXPECT_EQ(locks_on_files({probe_of(path + "-wal"), probe_of(path + "-shm")}), LockAnswer::kHeld);
  EXPECT_EQ(db.value("SELECT count(*) FROM t"), 1);
  // SQLite's own lock on its index is still this process's after the test.
  EXPECT_TRUE(held_by_this_process_at_the_end(path + "-shm"));
}

TEST(LockProbeTest, AFileThatIsNotTheOneLookedAtOrCannotBeOpenedIsNoAnswer) {
  TempDir dir;
  const std::string first = made(dir, "first");
  const std::string second = made(dir, "second");
  const LockProbeFile looked = probe_of(first);
  // Another file under the name since the look.
  ASSERT_EQ(std::rename(second.c_str(), first.c_str()), 0);
  EXPECT_EQ(locks_on_files({looked}), LockAnswer::kUnknown);
  // Gone.
  const LockProbeFile now = probe_of(first);
  ASSERT_EQ(::unlink(first.c_str()), 0);
  EXPECT_EQ(locks_on_files({now}), LockAnswer::kUnknown);
  // A link at the name, to the file looked at, is not followed.
  const std::string target = made(dir, "target");
  const LockProbeFile of_target = probe_of(target);
  ASSERT_EQ(::symlink(target.c_str(), first.c_str()), 0);
  EXPECT_EQ(locks_on_files({LockProbeFile{first, of_target.identity}}), LockAnswer::kUnknown);
  EXPECT_EQ(locks_on_files({of_target}), LockAnswer::kNone);
}

}  // namespace
}  // namespace kestrune::storage
