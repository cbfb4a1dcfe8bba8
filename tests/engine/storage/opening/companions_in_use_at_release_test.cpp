// A release while the path names another file, where the log still holds
// frames: companions are never renamed (another connection would go on
// writing, and at its end checkpoint, a log no opening of the path looks
// at); companions another connection may still use stay where they are,
// marked, and go with their last user's close. A process killed at any step
// of a release leaves nothing that a later opening lays over the file at
// the path, and the replaced file holds every write it acknowledged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::RawDb;
using testing::TempDir;

const Migration kInUseItems[] = {{"001_items", "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

Status<CommerceError> add_item(const DbPool& pool, const std::string& sku) {
  KR_TRY(run_write_unit(pool, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO items (sku) VALUES (?)"));
    s.bind_text(1, sku);
    return s.execute();
  }));
  return Unit{};
}

std::string items_in(const RawDb& db) {
  return db.text("SELECT coalesce(group_concat(sku, ''), '') FROM (SELECT sku FROM items ORDER BY id)");
}

// Each sku with the number of its items, in sku order ("a1b1c1").
std::string items_counted(const RawDb& db) {
  return db.text("SELECT coalesce(group_concat(sku || n, ''), '') FROM "
                 "(SELECT sku, count(*) AS n FROM items GROUP BY sku ORDER BY sku)");
}

struct FileSeen {
  bool there = false;
  ino_t inode = 0;
  mode_t mode = 0;
};
FileSeen seen(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return FileSeen{true, st.st_ino, st.st_mode & 07777};
}

// A copy of the live file by SQLite's online backup.
void copy_by_backup(const std::string& from, const std::string& to) {
  RawDb source(from);
  RawDb target(to);
  sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  ASSERT_NE(backup, nullptr);
  ASSERT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
  ASSERT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
}

std::string in_use_text(const std::string& path) {
  return "the database file " + path + " is not opened: " + path + "-wal and " + path +
         "-shm beside it are the log and index of the file that was at " + path +
         " until it was replaced under a live Commerce, and another connection may still use them (a process holds "
         "a lock on " + path + "-shm), so opening " + path + " now would lay them over this file unless it is the one they were "
         "written for: open " + path + " again once every connection that uses them has ended (the last one writes "
         "the log into its own file and removes them; if " + path + " is that file again, giving the log its mode "
         "back, chmod --reference=" + path + " " + path + "-wal, opens it with them at once)";
}

// The other user of the log at the release: a reader of this process's
// own (a host's sqlite3 connection), or a second pool of this process on
// the same file (with a reader that holds the frames until the release
// looks, then goes).
enum class OtherUser { kReader, kSecondPool };

TEST(CompanionsInUseAtReleaseTest, ALogAnotherConnectionStillUsesStaysWhereItIsAndGoesWithItsLastUser) {
  for (const OtherUser other : {OtherUser::kReader, OtherUser::kSecondPool}) {
    for (const bool put_back : {true, false}) {
      SCOPED_TRACE(other == OtherUser::kReader ? "a reader of this process" : "a second pool of this process");
      SCOPED_TRACE(put_back ? "the file put back under its name" : "the other file left at the name");
      TempDir dir;
      const std::string path = dir.file("shop.db");
      const std::string backup = dir.file("backup.db");
      const std::string replaced = dir.file("replaced.db");
      auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      ASSERT_TRUE(opened.ok()) << opened.error().message();
      DbPool pool = std::move(opened).value();
      ASSERT_TRUE(add_item(pool, "a").ok());
      copy_by_backup(path, backup);
      DbPool second;
      if (other == OtherUser::kSecondPool) {
        auto also = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
        ASSERT_TRUE(also.ok()) << also.error().message();
        second = std::move(also).value();
      }
      auto reader = std::make_unique<RawDb>(path);
      ASSERT_EQ(reader->exec("BEGIN; SELECT count(*) FROM items"), SQLITE_OK);
      ASSERT_TRUE(add_item(pool, "b").ok());  // after the reader's snapshot: held in the log
      const FileSeen log = seen(path + "-wal");
      const FileSeen index = seen(path + "-shm");
      ASSERT_TRUE(log.there && index.there);
      const ino_t old_inode = seen(path).inode;
      const std::string renamed = path + ".replaced-" + std::to_string(old_inode);
      ASSERT_EQ(::link(path.c_str(), replaced.c_str()), 0);
      ASSERT_EQ(std::rename(backup.c_str(), path.c_str()), 0);
      ReleaseStepHook found = release_step();
      if (other == OtherUser::kSecondPool) {
        // Only the second pool uses the log once the release looks.
        sqlite3_db_config(reader->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        static std::unique_ptr<RawDb>* held = nullptr;
        held = &reader;
        set_release_step([](ReleaseStep) { held->reset(); });
      }
      pool.reset();
      set_release_step(found);

      // Where they were, the same files, the log marked; nothing renamed.
      for (const auto& [suffix, before] : {std::pair{"-wal", log}, std::pair{"-shm", index}}) {
        const FileSeen now = seen(path + suffix);
        EXPECT_TRUE(now.there) << suffix;
        EXPECT_EQ(now.inode, before.inode) << suffix;
        EXPECT_EQ(now.mode, std::string(suffix) == "-wal" ? 0u : before.mode) << suffix;
        EXPECT_FALSE(seen(renamed + suffix).there) << suffix;
      }
      // Refused: as the companions of a live pool's file where that pool is
      // this process's, and otherwise as marked companions still in use.
      auto refused = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      ASSERT_FALSE(refused.ok());
      if (other == OtherUser::kReader)
        EXPECT_EQ(refused.error().message(), "Database error: " + in_use_text(path));
      else
        EXPECT_NE(refused.error().message().find("is not the file a Commerce of this process still has open"),
                  std::string::npos)
            << refused.error().message();
      EXPECT_EQ(marked_companions_text(path, path), in_use_text(path));

      if (put_back) {
        ASSERT_EQ(std::rename(replaced.c_str(), path.c_str()), 0);
        if (other == OtherUser::kReader) {
          // Its own snapshot still reads, and its close, the last, writes
          // the log into its own file and removes it.
          EXPECT_EQ(items_in(*reader), "a");
          reader.reset();
        } else {
          // The second pool goes on with the log: a connection of its own
          // that replaces another takes it back as the file's own.
          ASSERT_TRUE(add_item(second, "c").ok());
          auto extra = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
          ASSERT_TRUE(extra.ok()) << extra.error().message();
          ASSERT_TRUE(add_item(extra.value(), "d").ok());
          extra.value().reset();
          second.reset();
        }
        auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
        ASSERT_TRUE(reopened.ok()) << reopened.error().message();
        ASSERT_TRUE(add_item(reopened.value(), "z").ok());
        reopened.value().reset();
        RawDb restored(path);
        EXPECT_EQ(restored.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(items_in(restored), other == OtherUser::kReader ? "abz" : "abcdz");
        continue;
      }
      // The other file stays at the name. A reader's close, the last, cannot
      // checkpoint (its file's name is gone) and leaves the log marked,
      // holding the replaced file's frames: never renamed or let go of, the
      // next opening refuses it, and put beside that file with its mode, as
      // the text says, the log gives it every write. The second pool's
      // release writes the log into its own file: the empty log is let go.
      reader.reset();
      second.reset();
      auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      if (other == OtherUser::kReader) {
        ASSERT_FALSE(reopened.ok());
        EXPECT_NE(reopened.error().message().find("the log holds writes of that file that may be nowhere else"),
                  std::string::npos)
            << reopened.error().message();
        EXPECT_NE(reopened.error().message().find("(deleting them loses those writes)"), std::string::npos);
        for (const char* suffix : {"-wal", "-shm"})
          ASSERT_EQ(std::rename((path + suffix).c_str(), (replaced + suffix).c_str()), 0) << suffix;
        ASSERT_EQ(::chmod((replaced + "-wal").c_str(), 0600), 0);
        reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      } else {
        EXPECT_FALSE(seen(replaced + "-wal").there);
      }
      ASSERT_TRUE(reopened.ok()) << reopened.error().message();
      reopened.value().reset();
      for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(seen(renamed + suffix).there) << suffix;
      {
        RawDb old_file(replaced);
        EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(items_in(old_file), "ab");
      }
      RawDb restored(path);
      EXPECT_EQ(items_in(restored), "a");
    }
  }
}

// A release while the name is exchanged with another engine shop (by the
// shop's owner, or root) beside a second pool of this process that stays
// open and has nothing held back: the release's write-back empties the log,
// and still the log stays marked, for the second pool goes on writing into
// it (an unmarked log would be joined by the next opening of the path in
// any process, which would lay it over the other shop). Once the name is
// back, the second pool's writes and a new pool's are all in the shop.
TEST(CompanionsInUseAtReleaseTest, AReleaseBesideASecondPoolMarksTheLogItEmptiedWhileThatPoolUsesIt) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  const std::string theirs = dir.file("theirs.db");
  {
    auto other = open_database(DatabaseConfig{theirs, 2}, PoolSettings{}, kInUseItems);
    ASSERT_TRUE(other.ok()) << other.error().message();
  }
  auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  DbPool first = std::move(opened).value();
  ASSERT_TRUE(add_item(first, "a").ok());
  auto also = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  ASSERT_TRUE(also.ok()) << also.error().message();
  DbPool second = std::move(also).value();
  ASSERT_TRUE(add_item(second, "b").ok());
  const FileSeen log = seen(path + "-wal");
  ASSERT_TRUE(log.there);

  ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
  first.reset();
  const FileSeen marked = seen(path + "-wal");
  EXPECT_EQ(marked.inode, log.inode);
  EXPECT_EQ(marked.mode, 0u) << "the log the second pool uses was left unmarked beside the other shop";
  struct stat log_stat{};
  ASSERT_EQ(::stat((path + "-wal").c_str(), &log_stat), 0);
  EXPECT_EQ(log_stat.st_size, 0);  // written back and emptied all the same
  EXPECT_EQ(marked_companions_text(path, path), in_use_text(path));

  ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
  ASSERT_TRUE(add_item(second, "c").ok());
  auto later = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  ASSERT_TRUE(later.ok()) << later.error().message();
  EXPECT_EQ(seen(path + "-wal").mode, 0600u);  // the shop's own log again, its mode back
  ASSERT_TRUE(add_item(later.value(), "d").ok());
  later.value().reset();
  second.reset();
  RawDb shop(path);
  EXPECT_EQ(shop.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(items_in(shop), "abcd");
  EXPECT_EQ(RawDb(theirs).value("SELECT count(*) FROM items"), 0);
}

// The name exchanged just after the release found it naming the pool's own
// file, before SQLite's own close (which then sees another file at the
// name, and neither writes back nor removes anything): the log the second
// pool still uses is marked all the same once the connections have closed.
// With no second pool, the emptied log nobody uses is left as it is.
const std::string* g_exchange_path = nullptr;
const std::string* g_exchange_with = nullptr;
TEST(CompanionsInUseAtReleaseTest, ANameExchangedAfterTheReleaseLookedAtItStillHasTheLogInUseMarked) {
  for (const bool second_pool : {true, false}) {
    SCOPED_TRACE(second_pool ? "a second pool uses the log" : "nobody else uses the log");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string theirs = dir.file("theirs.db");
    {
      auto other = open_database(DatabaseConfig{theirs, 2}, PoolSettings{}, kInUseItems);
      ASSERT_TRUE(other.ok()) << other.error().message();
    }
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool first = std::move(opened).value();
    ASSERT_TRUE(add_item(first, "a").ok());
    DbPool second;
    if (second_pool) {
      auto also = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      ASSERT_TRUE(also.ok()) << also.error().message();
      second = std::move(also).value();
    }
    const ino_t theirs_inode = seen(theirs).inode;
    g_exchange_path = &path;
    g_exchange_with = &theirs;
    const ReleaseStepHook found = release_step();
    set_release_step([](ReleaseStep at) {
      if (at == ReleaseStep::kNameLooked)
        (void)::renameat2(AT_FDCWD, g_exchange_path->c_str(), AT_FDCWD, g_exchange_with->c_str(), RENAME_EXCHANGE);
    });
    first.reset();
    set_release_step(found);
    EXPECT_EQ(seen(path).inode, theirs_inode);  // the other shop has the name
    const FileSeen log = seen(path + "-wal");
    ASSERT_TRUE(log.there);
    EXPECT_EQ(log.mode, second_pool ? 0u : 0600u);
    if (second_pool) EXPECT_EQ(marked_companions_text(path, path), in_use_text(path));
    else EXPECT_EQ(marked_companions_text(path, path), std::nullopt);

    ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    if (second_pool) ASSERT_TRUE(add_item(second, "b").ok());
    auto later = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
    ASSERT_TRUE(later.ok()) << later.error().message();
    ASSERT_TRUE(add_item(later.value(), "c").ok());
    later.value().reset();
    second.reset();
    RawDb shop(path);
    EXPECT_EQ(shop.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(items_in(shop), second_pool ? "abc" : "ac");
    EXPECT_EQ(RawDb(theirs).value("SELECT count(*) FROM items"), 0);
  }
}

// Where the releasing child is killed: after the `nth` time it reaches
// `step`, or at its first write into its own file (the release's write-back
// of the log: a kill during that checkpoint); and when the reader it holds
// goes (none: no reader; at the release's first step; at kClosed, once the
// log was written back).
enum class KilledAt { kStep, kWriteBack };
enum class ReaderGone { kNoReader, kAtFirstStep, kAtClosed };
struct KillPoint {
  KilledAt at;
  ReleaseStep step;
  ReaderGone reader;
};
KillPoint g_kill{};
int g_kill_left = 0;
RawDb* g_child_reader = nullptr;

int exit_status(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1000;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The file (device, inode) whose first write kills this process once set:
// SQLite's writes go through the unix VFS's system calls, which a forked
// child replaces for the rest of its short life.
dev_t g_write_kills_device = 0;
ino_t g_write_kills_inode = 0;
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);
PwriteCall g_real_pwrite = nullptr;
PwriteCall g_real_pwrite64 = nullptr;
WriteCall g_real_write = nullptr;

void kill_if_written_into(int fd) {
  struct stat st;
  if (g_write_kills_inode != 0 && ::fstat(fd, &st) == 0 && st.st_dev == g_write_kills_device &&
      st.st_ino == g_write_kills_inode)
    ::raise(SIGKILL);
}
ssize_t killing_pwrite(int fd, const void* data, size_t n, off_t at) {
  kill_if_written_into(fd);
  return g_real_pwrite(fd, data, n, at);
}
ssize_t killing_pwrite64(int fd, const void* data, size_t n, off_t at) {
  kill_if_written_into(fd);
  return g_real_pwrite64(fd, data, n, at);
}
ssize_t killing_write(int fd, const void* data, size_t n) {
  kill_if_written_into(fd);
  return g_real_write(fd, data, n);
}

// In the child only: its next write into `file` kills it.
bool kill_at_first_write_into(const std::string& file) {
  struct stat st;
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  if (::stat(file.c_str(), &st) != 0 || vfs == nullptr || vfs->iVersion < 3) return false;
  const auto replace = [vfs](const char* name, auto& real, auto killing) {
    real = reinterpret_cast<std::remove_reference_t<decltype(real)>>(vfs->xGetSystemCall(vfs, name));
    return real == nullptr || vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(killing)) == SQLITE_OK;
  };
  if (!replace("pwrite", g_real_pwrite, &killing_pwrite) || !replace("pwrite64", g_real_pwrite64, &killing_pwrite64) ||
      !replace("write", g_real_write, &killing_write))
    return false;
  g_write_kills_device = st.st_dev;
  g_write_kills_inode = st.st_ino;
  return true;
}

// Arms the kill of `point` in the releasing child, the reader `reader`
// (none for kNoReader) going as it says; `own` is the child's own file.
void arm_kill(const KillPoint& point, int nth, std::unique_ptr<RawDb> reader, const std::string& own) {
  g_child_reader = reader.release();
  g_kill = point;
  g_kill_left = nth;
  if (point.at == KilledAt::kWriteBack && !kill_at_first_write_into(own)) ::_exit(6);
  set_release_step([](ReleaseStep at) {
    if (g_child_reader != nullptr &&
        (g_kill.reader == ReaderGone::kAtFirstStep || (g_kill.reader == ReaderGone::kAtClosed && at == ReleaseStep::kClosed))) {
      delete g_child_reader;  // gone: the log then has no other user
      g_child_reader = nullptr;
    }
    if (g_kill.at == KilledAt::kStep && at == g_kill.step && --g_kill_left == 0) ::raise(SIGKILL);
  });
}

std::string step_shown(ReleaseStep step) {
  switch (step) {
    case ReleaseStep::kNameLooked: return "the name looked at";
    case ReleaseStep::kMarked: return "the mark";
    case ReleaseStep::kWrittenBack: return "the write-back";
    case ReleaseStep::kClosed: return "the close";
    case ReleaseStep::kModePutBack: return "the mode put back";
  }
  return "?";
}

std::string kill_point_shown(const KillPoint& point) {
  const std::string reader = point.reader == ReaderGone::kNoReader    ? "no reader"
                             : point.reader == ReaderGone::kAtClosed  ? "the reader gone once the pool closed"
                                                                       : "the reader gone at the release's first step";
  return (point.at == KilledAt::kWriteBack ? std::string("killed while the log is written back")
                                           : "killed after " + step_shown(point.step)) +
         ", " + reader;
}

// The releasing child: it writes b and c (past a reader's snapshot, where
// it holds one), the backup is renamed over its file (kept as `replaced`
// too), and it releases, killed at `point`.
void release_killed_at(const std::string& path, const std::string& backup, const std::string& replaced,
                       const KillPoint& point, int nth) {
  auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  if (!opened.ok()) ::_exit(2);
  DbPool pool = std::move(opened).value();
  std::unique_ptr<RawDb> reader;
  if (point.reader != ReaderGone::kNoReader) {
    reader = std::make_unique<RawDb>(path);
    if (reader->exec("BEGIN; SELECT count(*) FROM items") != SQLITE_OK) ::_exit(3);
    sqlite3_db_config(reader->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  if (!add_item(pool, "b").ok() || !add_item(pool, "c").ok()) ::_exit(4);
  if (::link(path.c_str(), replaced.c_str()) != 0 || std::rename(backup.c_str(), path.c_str()) != 0) ::_exit(5);
  arm_kill(point, nth, std::move(reader), replaced);
  pool.reset();
  ::_exit(0);  // the release never reached the point
}

// What a killed release left beside the file at `path` (a backup put there
// under the live object, which kept the replaced file as `replaced` too):
// no log an opener other than root could open unless it is empty, and an
// opening that either refuses, saying what the log holds, or finds the
// backup as it was put there (`backup_items`). Following the refusal's
// advice (the companions beside the file they were written for, the log
// given its mode) the replaced file holds every write (`all_items`).
void expect_nothing_laid_over(const std::string& path, const std::string& replaced, const std::string& backup_items,
                              const std::string& all_items) {
  const FileSeen log_left = seen(path + "-wal");
  struct stat log_stat{};
  if (log_left.there) ASSERT_EQ(::stat((path + "-wal").c_str(), &log_stat), 0);
  if (log_left.there && log_left.mode != 0)
    EXPECT_EQ(log_stat.st_size, 0) << "an unmarked log that holds frames beside the backup";
  auto opening = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  if (!opening.ok()) {
    const std::string& text = opening.error().message();
    EXPECT_NE(text.find("until it was replaced under a live Commerce, and opening " + path + " now would lay"),
              std::string::npos)
        << text;
    // Deleting is offered only for an empty log.
    EXPECT_EQ(text.find("the log is empty") != std::string::npos, log_stat.st_size == 0 && log_left.there) << text;
    EXPECT_EQ(text.find("loses those writes") != std::string::npos, log_stat.st_size > 0) << text;
    for (const char* suffix : {"-wal", "-shm"})
      if (seen(path + suffix).there) ASSERT_EQ(std::rename((path + suffix).c_str(), (replaced + suffix).c_str()), 0);
    if (seen(replaced + "-wal").there) ASSERT_EQ(::chmod((replaced + "-wal").c_str(), 0600), 0);
    opening = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  }
  ASSERT_TRUE(opening.ok()) << opening.error().message();
  opening.value().reset();
  {
    RawDb restored(path);
    EXPECT_EQ(restored.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(items_counted(restored), backup_items);
  }
  // Every write the killed process acknowledged is the replaced file's.
  RawDb old_file(replaced);
  EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(items_counted(old_file), all_items);
}

TEST(CompanionsInUseAtReleaseTest, AReleaseKilledAtEachStepLeavesNothingLaidOverTheFileAtThePath) {
  const KillPoint points[] = {
      // Before and at the mark: the log is marked before anything is
      // written back, so a kill while it is leaves it marked.
      {KilledAt::kWriteBack, ReleaseStep::kMarked, ReaderGone::kNoReader},
      {KilledAt::kStep, ReleaseStep::kMarked, ReaderGone::kNoReader},
      {KilledAt::kWriteBack, ReleaseStep::kMarked, ReaderGone::kAtFirstStep},
      {KilledAt::kStep, ReleaseStep::kMarked, ReaderGone::kAtFirstStep},
      {KilledAt::kStep, ReleaseStep::kWrittenBack, ReaderGone::kAtFirstStep},
      {KilledAt::kStep, ReleaseStep::kClosed, ReaderGone::kAtFirstStep},
      {KilledAt::kStep, ReleaseStep::kModePutBack, ReaderGone::kAtFirstStep},
      {KilledAt::kStep, ReleaseStep::kModePutBack, ReaderGone::kNoReader},
      // The reader holds frames through the release's checkpoint: the log
      // stays marked, holding them.
      {KilledAt::kStep, ReleaseStep::kClosed, ReaderGone::kAtClosed}};
  for (const KillPoint& point : points) {
    SCOPED_TRACE(kill_point_shown(point));
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string backup = dir.file("backup.db");
    const std::string replaced = dir.file("replaced.db");
    {
      auto made = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      ASSERT_TRUE(made.ok()) << made.error().message();
      ASSERT_TRUE(add_item(made.value(), "a").ok());
    }
    copy_by_backup(path, backup);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) release_killed_at(path, backup, replaced, point, 1);
    ASSERT_EQ(exit_status(child), -SIGKILL) << "0: the release never reached that point";
    expect_nothing_laid_over(path, replaced, "a1", "a1b1c1");
  }
}

// A backup of 200 rows put in place (copied beside the shop, renamed over
// its path) under a live object that has written 300 more since: a release
// killed at any step, the write-back of its log among them, never leaves
// the log to an opening that would lay it over the backup (which then read
// as the live file's 500 rows, r200s300).
void release_over_a_backup_killed_at(const std::string& path, const std::string& replaced, const KillPoint& point) {
  auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
  if (!opened.ok()) ::_exit(2);
  DbPool pool = std::move(opened).value();
  for (int i = 0; i < 200; ++i)
    if (!add_item(pool, "r").ok()) ::_exit(3);
  {
    auto c = get_pooled_connection(pool);
    if (!c.ok() || !c.value()->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)").ok()) ::_exit(3);
  }
  const std::string copy = path + ".copy";
  {
    RawDb source(path);
    if (source.exec("VACUUM INTO '" + copy + "'") != SQLITE_OK) ::_exit(4);
  }
  for (int i = 0; i < 300; ++i)
    if (!add_item(pool, "s").ok()) ::_exit(4);
  if (::link(path.c_str(), replaced.c_str()) != 0 || std::rename(copy.c_str(), path.c_str()) != 0) ::_exit(5);
  arm_kill(point, 1, nullptr, replaced);
  pool.reset();
  ::_exit(0);  // the release never reached the point
}

TEST(CompanionsInUseAtReleaseTest, ABackupPutInPlaceUnderALiveObjectIsNeverLaidOverByAReleaseKilledAtAnyStep) {
  const KillPoint points[] = {{KilledAt::kWriteBack, ReleaseStep::kMarked, ReaderGone::kNoReader},
                              {KilledAt::kStep, ReleaseStep::kMarked, ReaderGone::kNoReader},
                              {KilledAt::kStep, ReleaseStep::kWrittenBack, ReaderGone::kNoReader},
                              {KilledAt::kStep, ReleaseStep::kClosed, ReaderGone::kNoReader},
                              {KilledAt::kStep, ReleaseStep::kModePutBack, ReaderGone::kNoReader}};
  for (const KillPoint& point : points) {
    SCOPED_TRACE(kill_point_shown(point));
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string replaced = dir.file("replaced.db");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) release_over_a_backup_killed_at(path, replaced, point);
    ASSERT_EQ(exit_status(child), -SIGKILL) << "0: the release never reached that point";
    expect_nothing_laid_over(path, replaced, "r200", "r200s300");
  }
}

// A release killed once it wrote the log back and closed its connections:
// the replaced file itself, no companion beside it, holds every write.
TEST(CompanionsInUseAtReleaseTest, AReleaseKilledAfterWritingTheLogBackLeavesTheReplacedFileHoldingItsWrites) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  const std::string backup = dir.file("backup.db");
  const std::string replaced = dir.file("replaced.db");
  {
    auto made = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
    ASSERT_TRUE(made.ok()) << made.error().message();
    ASSERT_TRUE(add_item(made.value(), "a").ok());
  }
  copy_by_backup(path, backup);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    release_killed_at(path, backup, replaced, {KilledAt::kStep, ReleaseStep::kClosed, ReaderGone::kAtFirstStep}, 1);
  ASSERT_EQ(exit_status(child), -SIGKILL);
  ASSERT_FALSE(seen(replaced + "-wal").there);
  RawDb old_file(replaced);
  EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(items_in(old_file), "abc");
}

}  // namespace
}  // namespace kestrune::storage
