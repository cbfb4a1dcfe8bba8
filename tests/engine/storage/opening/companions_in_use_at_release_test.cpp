// A release while the path names another file, where the log still holds
// frames: companions another connection may still use are never renamed
// (that connection would go on writing, and at its end checkpoint, a log no
// opening of the path looks at); they stay where they are, marked, and go
// with their last user's close. Companions nobody uses are set aside, and a
// process killed at any step of that leaves nothing that a later opening
// lays over the file at the path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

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
         "the log into its own file and removes them; if " + path + " is that file again, giving them its mode "
         "back, chmod --reference=" + path + ", opens it with them at once)";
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
      const std::string aside = path + ".replaced-" + std::to_string(old_inode);
      ASSERT_EQ(::link(path.c_str(), replaced.c_str()), 0);
      ASSERT_EQ(std::rename(backup.c_str(), path.c_str()), 0);
      SetAsideStepHook found = set_aside_step();
      if (other == OtherUser::kSecondPool) {
        // Only the second pool uses the log once the release looks.
        sqlite3_db_config(reader->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        static std::unique_ptr<RawDb>* held = nullptr;
        held = &reader;
        set_set_aside_step([](SetAsideStep) { held->reset(); });
      }
      pool.reset();
      set_set_aside_step(found);

      // Where they were, the same files, the log marked; nothing set aside.
      for (const auto& [suffix, before] : {std::pair{"-wal", log}, std::pair{"-shm", index}}) {
        const FileSeen now = seen(path + suffix);
        EXPECT_TRUE(now.there) << suffix;
        EXPECT_EQ(now.inode, before.inode) << suffix;
        EXPECT_EQ(now.mode, std::string(suffix) == "-wal" ? 0u : before.mode) << suffix;
        EXPECT_FALSE(seen(aside + suffix).there) << suffix;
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
      EXPECT_EQ(unset_aside_text(path, path), in_use_text(path));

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
      // The other file stays at the name: the last user's close cannot
      // checkpoint (its file's name is gone) and leaves the log marked. Used
      // by nobody now, it is set aside by this process's next opening, as
      // the release would have done, and given its mode back there.
      reader.reset();
      second.reset();
      auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      ASSERT_TRUE(reopened.ok()) << reopened.error().message();
      reopened.value().reset();
      for (const char* suffix : {"-wal", "-shm"}) {
        const FileSeen now = seen(aside + suffix);
        EXPECT_TRUE(now.there) << suffix;
        EXPECT_EQ(now.mode, 0600u) << suffix;
      }
      ASSERT_EQ(std::rename(replaced.c_str(), aside.c_str()), 0);
      {
        RawDb old_file(aside);
        EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(items_in(old_file), "ab");
      }
      RawDb restored(path);
      EXPECT_EQ(items_in(restored), "a");
    }
  }
}

// The step at which the releasing child is killed, and how many times it
// must be reached first; the reader the child holds until the release has
// begun.
SetAsideStep g_kill_at = SetAsideStep::kMarked;
int g_kill_left = 0;
RawDb* g_child_reader = nullptr;

int exit_status(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1000;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(CompanionsInUseAtReleaseTest, AReleaseKilledAtEachStepOfASetAsideLeavesNothingLaidOverTheFileAtThePath) {
  const struct {
    SetAsideStep step;
    int nth;
  } points[] = {{SetAsideStep::kMarked, 1},  {SetAsideStep::kClosed, 1},       {SetAsideStep::kRenamed, 1},
                {SetAsideStep::kRenamed, 2}, {SetAsideStep::kModePutBack, 1}};
  for (const auto& point : points) {
    SCOPED_TRACE("killed after step " + std::to_string(static_cast<int>(point.step)) + ", time " +
                 std::to_string(point.nth));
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
    if (child == 0) {
      // The releasing process: it writes b and c past a reader's snapshot,
      // the backup is renamed over its file, and it releases.
      auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
      if (!opened.ok()) ::_exit(2);
      DbPool pool = std::move(opened).value();
      auto reader = std::make_unique<RawDb>(path);
      if (reader->exec("BEGIN; SELECT count(*) FROM items") != SQLITE_OK) ::_exit(3);
      sqlite3_db_config(reader->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      if (!add_item(pool, "b").ok() || !add_item(pool, "c").ok()) ::_exit(4);
      if (::link(path.c_str(), replaced.c_str()) != 0 || std::rename(backup.c_str(), path.c_str()) != 0) ::_exit(5);
      g_child_reader = reader.release();
      g_kill_at = point.step;
      g_kill_left = point.nth;
      set_set_aside_step([](SetAsideStep at) {
        if (g_child_reader != nullptr) {
          delete g_child_reader;  // gone: the log then has no other user
          g_child_reader = nullptr;
        }
        if (at == g_kill_at && --g_kill_left == 0) ::raise(SIGKILL);
      });
      pool.reset();
      ::_exit(0);
    }
    ASSERT_EQ(exit_status(child), -SIGKILL);
    const ino_t old_inode = seen(replaced).inode;
    const std::string aside = path + ".replaced-" + std::to_string(old_inode);

    // No log beside the file at the path that an opener other than root
    // could open (a "-shm" alone holds no writes; beside a marked log an
    // opener fails at the log), and the engine's opening either refuses or
    // finds the backup as it was put there.
    const FileSeen log_left = seen(path + "-wal");
    if (log_left.there) EXPECT_EQ(log_left.mode, 0u);
    auto opening = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
    if (!opening.ok()) {
      EXPECT_NE(opening.error().message().find("which could not set"), std::string::npos)
          << opening.error().message();
      for (const char* suffix : {"-wal", "-shm"}) (void)std::remove((path + suffix).c_str());
      opening = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
    }
    ASSERT_TRUE(opening.ok()) << opening.error().message();
    opening.value().reset();
    {
      RawDb restored(path);
      EXPECT_EQ(restored.text("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(items_in(restored), "a");
    }
  }
}

// The writes of a set-aside log are the replaced file's: killed after the
// log was renamed, what was set aside, put beside that file with its mode,
// holds them all.
TEST(CompanionsInUseAtReleaseTest, ALogSetAsideByAKilledReleaseStillHoldsTheReplacedFilesWrites) {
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
  if (child == 0) {
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kInUseItems);
    if (!opened.ok()) ::_exit(2);
    DbPool pool = std::move(opened).value();
    auto reader = std::make_unique<RawDb>(path);
    if (reader->exec("BEGIN; SELECT count(*) FROM items") != SQLITE_OK) ::_exit(3);
    sqlite3_db_config(reader->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!add_item(pool, "b").ok() || !add_item(pool, "c").ok()) ::_exit(4);
    if (::link(path.c_str(), replaced.c_str()) != 0 || std::rename(backup.c_str(), path.c_str()) != 0) ::_exit(5);
    g_child_reader = reader.release();
    g_kill_at = SetAsideStep::kRenamed;
    g_kill_left = 2;
    set_set_aside_step([](SetAsideStep at) {
      if (g_child_reader != nullptr) {
        delete g_child_reader;
        g_child_reader = nullptr;
      }
      if (at == g_kill_at && --g_kill_left == 0) ::raise(SIGKILL);
    });
    pool.reset();
    ::_exit(0);
  }
  ASSERT_EQ(exit_status(child), -SIGKILL);
  const std::string aside = path + ".replaced-" + std::to_string(seen(replaced).inode);
  for (const char* suffix : {"-wal", "-shm"}) {
    ASSERT_TRUE(seen(aside + suffix).there) << suffix;
    ASSERT_EQ(::chmod((aside + suffix).c_str(), 0600), 0);
  }
  ASSERT_EQ(std::rename(replaced.c_str(), aside.c_str()), 0);
  RawDb old_file(aside);
  EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(items_in(old_file), "abc");
}

}  // namespace
}  // namespace kestrune::storage
