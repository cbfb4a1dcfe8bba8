// Who may have written a shop's companions: the "-wal", "-shm" or
// "-journal" of a user who may not write the main file is refused, whatever
// the file's mode; those of this process's user, of the main file's owner,
// or of anyone where everyone may write the main file are read. Companions
// of the file a link leads to are the ones named. A new file appears under
// its name only with its mode, wherever its making stops, and a companion
// takes the main file's mode without a link swapped in for it being
// followed. (Group members
// and the end-to-end refusal are tested from Python, tests/python/commerce.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/opening/file_ownership.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using test_hooks::HookReplaced;
using testing::TempDir;

// The names in `folder`, sorted.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Uids with no passwd entry, so that texts name them by number.
uid_t unknown_uid(uid_t from) {
  while (::getpwuid(from) != nullptr) ++from;
  return from;
}

void make_file(const std::string& path, mode_t mode, uid_t owner) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::fchmod(fd, mode), 0);
  if (owner != ::geteuid()) ASSERT_EQ(::fchown(fd, owner, owner), 0);
  ::close(fd);
}

TEST(FileOwnershipTest, ACompanionIsReadOnlyWhenItsOwnerMayWriteTheMainFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  const uid_t stranger = unknown_uid(41000);
  const uid_t main_owner = unknown_uid(stranger + 1);
  const struct {
    const char* what;
    mode_t main_mode;  // 0: no main file yet
    uid_t main_uid;
    const char* suffix;
    uid_t companion_uid;
    bool refused;
  } cases[] = {
      {"a stranger's -shm beside a 0600 file", 0600, 0, "-shm", stranger, true},
      {"a stranger's -journal beside a 0644 file", 0644, 0, "-journal", stranger, true},
      {"a stranger's -wal before the file is made", 0, 0, "-wal", stranger, true},
      {"the main file's owner's -wal", 0600, main_owner, "-wal", main_owner, false},
      {"this process's user's -wal beside another user's file", 0600, main_owner, "-wal", ::geteuid(), false},
      {"a stranger's -wal beside a file everyone may write", 0666, 0, "-wal", stranger, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("shop.db");
    if (c.main_mode != 0) make_file(path, c.main_mode, c.main_uid);
    make_file(path + c.suffix, 0600, c.companion_uid);
    const auto text = foreign_companions_text(path, path);
    EXPECT_EQ(text.has_value(), c.refused) << text.value_or("");
    if (text) EXPECT_NE(text->find(path + c.suffix + " beside it is owned by uid "), std::string::npos) << *text;
  }
}

TEST(FileOwnershipTest, TheTextNamesEveryRefusedCompanionAndItsOwnerAfterTheFileALinkLeadsTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  const uid_t one = unknown_uid(42000);
  const uid_t two = unknown_uid(one + 1);
  TempDir dir;
  const std::string target = dir.file("real.db");
  const std::string link = dir.file("shop.db");
  make_file(target, 0600, 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  make_file(target + "-wal", 0600, one);
  make_file(target + "-shm", 0600, 0);
  make_file(target + "-journal", 0600, two);
  make_file(link + "-wal", 0600, two);  // beside the link: SQLite never opens it
  EXPECT_EQ(foreign_companions_text(link, "shop.db"),
            "the database file shop.db is not opened: " + target + "-wal (owned by uid " + std::to_string(one) +
                ") and " + target + "-journal (owned by uid " + std::to_string(two) +
                ") beside it are owned by users who may not write " + target +
                ", and a log or a journal that another user put there could change what the shop holds: remove "
                "them, or move the shop to a folder that is its owner's alone");
}

// A new file is made 0600 whatever the umask, never where a link leads (the
// link stays, nothing is made at its target); a file that is there keeps
// its mode.
TEST(FileOwnershipTest, ANewDatabaseFileIsMadePrivateAndAnExistingOneKeepsItsMode) {
  TempDir dir;
  const mode_t before = ::umask(0277);  // would take the owner's write bit too
  create_private_database_file(dir.file("new.db"));
  ASSERT_EQ(::symlink(dir.file("target.db").c_str(), dir.file("link.db").c_str()), 0);
  create_private_database_file(dir.file("link.db"));
  ::umask(before);
  make_file(dir.file("kept.db"), 0664, ::geteuid());
  create_private_database_file(dir.file("kept.db"));
  const struct {
    const char* name;
    mode_t mode;
  } expected[] = {{"new.db", 0600}, {"kept.db", 0664}};
  for (const auto& e : expected) {
    struct stat st;
    ASSERT_EQ(::lstat(dir.file(e.name).c_str(), &st), 0) << e.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << e.name;
    EXPECT_EQ(st.st_mode & 07777, e.mode) << e.name;
  }
  struct stat st;
  EXPECT_NE(::lstat(dir.file("target.db").c_str(), &st), 0);
  ASSERT_EQ(::lstat(dir.file("link.db").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"kept.db", "link.db", "new.db"}));
}

// The steps a new file's making is stopped at: the opener killed once the
// file exists and before it has its mode, or another opener making the file
// under its name meanwhile.
std::string g_stopped_at;
void kill_here() { ::raise(SIGKILL); }
void another_opener_first() {
  const int fd = ::open(g_stopped_at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd >= 0) ::close(fd);
}

TEST(FileOwnershipTest, ANewFileAppearsUnderItsNameOnlyWithItsModeWhereverItsMakingStops) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  g_stopped_at = path;
  // Killed half way under a umask that takes the owner's bits: nothing
  // under the shop's name, so the next opening makes the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::umask(0277);
    set_new_database_file_step(kill_here);
    create_private_database_file(path);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  struct stat st;
  EXPECT_NE(::lstat(path.c_str(), &st), 0);
  const std::vector<std::string> left = entries_of(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".kestrune-new-", 0), 0u) << left[0];
  create_private_database_file(path);
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600);
  // Another opener's file made meanwhile is the one kept, as it is.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  {
    const HookReplaced step(&new_database_file_step, &set_new_database_file_step, another_opener_first);
    create_private_database_file(path);
  }
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640 & ~static_cast<mode_t>(current_umask()));
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{left[0], "shop.db"}));
}

// A member of a shared shop's group may rename entries of its folder: one
// who swaps a link in for a companion, again and again, while an opening
// gives that companion the main file's mode, never has the file the link
// leads to changed. The companion itself still takes the mode.
TEST(FileOwnershipTest, ACompanionSwappedForALinkWhileItTakesTheMainFilesModeLeavesTheLinksTargetAlone) {
  TempDir dir;
  const std::string main = dir.file("shop.db");
  const std::string wal = main + "-wal";
  const std::string link = dir.file("swap");
  const std::string target = dir.file("target");
  for (const std::string& name : {main, wal, target}) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  ASSERT_EQ(::chmod(main.c_str(), 0660), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Held open, so that its mode can be narrowed again under either name.
  const int companion = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(companion, 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (::renameat2(AT_FDCWD, wal.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
        (void)::renameat2(AT_FDCWD, wal.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  });
  struct stat st;
  for (int round = 0; round < 20000; ++round) {
    ASSERT_EQ(::fchmod(companion, 0600), 0);
    share_companions_with_main_file(main);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if ((st.st_mode & 07777) != 0600) break;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::fchmod(companion, 0600), 0);
  ::close(companion);
  ASSERT_EQ(::lstat(wal.c_str(), &st), 0);
  ASSERT_TRUE(S_ISREG(st.st_mode));
  share_companions_with_main_file(main);
  ASSERT_EQ(::stat(wal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

}  // namespace
}  // namespace kestrune::storage
