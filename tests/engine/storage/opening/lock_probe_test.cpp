// The lock test on a file answers from the file itself: a POSIX lock this
// process holds (as SQLite's are) is seen, and is still held after the
// test (its descriptors are a child's, whose closes drop none of this
// process's locks); a file nobody locks is free; a file that is not the
// one looked at, or cannot be opened, is no answer at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

// A process of its own that holds a POSIX lock of `type` (F_RDLCK,
// F_WRLCK) on one byte of `path` until it is ended: the kernel names it as
// the holder, as it names SQLite's connections of other processes. Ended by
// its pid (several live at once, and each inherits the pipes of those
// before it, so no pipe's end would tell it).
class LockHolder {
 public:
  LockHolder(const std::string& path, short type) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      lock.l_start = kLockedByte;
      lock.l_len = 1;
      const char said = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &said, 1);
      ::close(ready[1]);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 'n';
    while (pid_ > 0 && ::read(ready[0], &said, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    ready_ = pid_ > 0 && said == 'y';
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

  static constexpr off_t kLockedByte = 5;

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A file of 20 bytes, as an SQLite header starts: its write
// and read versions (bytes 18 and 19) are `versions` (2 in WAL mode).
std::string made_with_versions(const TempDir& dir, const std::string& name, unsigned char versions) {
  std::string bytes(20, 'x');
  bytes[18] = static_cast<char>(versions);
  bytes[19] = static_cast<char>(versions);
  const std::string path = dir.file(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  return path;
}

enum class Holder { kNobody, kChildReads, kChildWrites };

struct SeenCase {
  const char* what;
  unsigned char versions;  // the header's versions (2: WAL)
  Holder holder;
  bool wal_header;          // asked to read the header
  bool replaced;            // another file put at the name after the look
  LockAnswer answer;
  bool write;
  bool wal;
};

const SeenCase kSeenCases[] = {
    {"nobody's, header not asked", 2, Holder::kNobody, false, false, LockAnswer::kNone, false, false},
    {"nobody's, a WAL header", 2, Holder::kNobody, true, false, LockAnswer::kNone, false, true},
    {"nobody's, a rollback header", 1, Holder::kNobody, true, false, LockAnswer::kNone, false, false},
    {"a child's read lock", 2, Holder::kChildReads, true, false, LockAnswer::kHeld, false, true},
    {"a child's write lock", 1, Holder::kChildWrites, true, false, LockAnswer::kHeld, true, false},
    {"a child's write lock, header not asked", 2, Holder::kChildWrites, false, false, LockAnswer::kHeld, true,
     false},
    {"another file at the name since the look", 2, Holder::kChildWrites, true, true, LockAnswer::kUnknown, false,
     false},
};

// What one file of the table asks, and the holder it expects named (0 for
// none); the locks' holders live as long as `holders`.
struct Asked {
  LockProbeFile file;
  pid_t holder = 0;
};

Asked ask_for(const TempDir& dir, const SeenCase& c, int index, std::vector<std::unique_ptr<LockHolder>>& holders) {
  const std::string path = made_with_versions(dir, "f" + std::to_string(index), c.versions);
  Asked asked{probe_of(path)};
  asked.file.wal_header = c.wal_header;
  if (c.holder != Holder::kNobody) {
    holders.push_back(std::make_unique<LockHolder>(path, c.holder == Holder::kChildReads ? F_RDLCK : F_WRLCK));
    EXPECT_TRUE(holders.back()->ready()) << c.what;
    asked.holder = holders.back()->pid();
  }
  if (c.replaced) {
    // The locked file moved aside, a file of the same header put at its name.
    EXPECT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0);
    made_with_versions(dir, "f" + std::to_string(index), c.versions);
    asked.holder = 0;
  }
  return asked;
}

void expect_seen(const SeenCase& c, const Asked& asked, const LockSeen& seen) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(seen.answer, c.answer);
  EXPECT_EQ(seen.write, c.write);
  EXPECT_EQ(seen.holder, asked.holder);
  EXPECT_EQ(seen.wal, c.wal);
}

TEST(LockProbeTest, EachFileIsAnsweredForItsLockItsHoldersPidAndItsHeaderAloneAndInOneCall) {
  TempDir dir;
  std::vector<std::unique_ptr<LockHolder>> holders;
  std::vector<Asked> asked;
  std::vector<LockProbeFile> files;
  for (std::size_t i = 0; i < std::size(kSeenCases); ++i) {
    asked.push_back(ask_for(dir, kSeenCases[i], static_cast<int>(i), holders));
    files.push_back(asked.back().file);
  }
  // Each on its own.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::vector<LockSeen> seen = locks_seen_on_each({files[i]});
    ASSERT_EQ(seen.size(), 1u);
    expect_seen(kSeenCases[i], asked[i], seen[0]);
  }
  // All in one call, answered in their order; and in the reverse order, so
  // that no answer is the one before's.
  const std::vector<LockSeen> seen = locks_seen_on_each(files);
  ASSERT_EQ(seen.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) expect_seen(kSeenCases[i], asked[i], seen[i]);
  const std::vector<LockProbeFile> reversed(files.rbegin(), files.rend());
  const std::vector<LockSeen> back = locks_seen_on_each(reversed);
  ASSERT_EQ(back.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    expect_seen(kSeenCases[files.size() - 1 - i], asked[files.size() - 1 - i], back[i]);
  EXPECT_TRUE(locks_seen_on_each({}).empty());
}

// The bytes asked are the file's own range: a lock outside them is not
// seen, and its holder is not named.
TEST(LockProbeTest, ALockOutsideTheRangeAskedIsNoneAndNamesNobody) {
  TempDir dir;
  const std::string path = made_with_versions(dir, "shop", 2);
  LockHolder holder(path, F_WRLCK);
  ASSERT_TRUE(holder.ready());
  LockProbeFile after = probe_of(path);
  after.start = LockHolder::kLockedByte + 1;
  LockProbeFile on = probe_of(path);
  on.start = LockHolder::kLockedByte;
  on.length = 1;
  const std::vector<LockSeen> seen = locks_seen_on_each({after, on});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].answer, LockAnswer::kNone);
  EXPECT_EQ(seen[0].holder, 0);
  EXPECT_FALSE(seen[0].write);
  EXPECT_EQ(seen[1].answer, LockAnswer::kHeld);
  EXPECT_EQ(seen[1].holder, holder.pid());
  EXPECT_TRUE(seen[1].write);
}

}  // namespace
}  // namespace kestrune::storage
