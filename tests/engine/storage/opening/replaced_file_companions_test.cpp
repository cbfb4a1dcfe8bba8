// A main file replaced under a live pool (a backup renamed over it): the
// pool's "-wal" and "-shm" never meet the new file. When the pool ends it
// writes its log into the replaced file, which then holds every write it
// acknowledged, and nothing is renamed; a log that still holds frames stays
// marked beside the path, refusing openings of the new file. The new file
// opens as it was put there. A path that names no file keeps the
// companions beside it, and companions that are not the pool's stay where
// they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using std::chrono::milliseconds;
using testing::RawDb;
using testing::TempDir;

const Migration kCompanionItems[] = {
    {"001_items", "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL, filler TEXT);"}};

Status<CommerceError> insert(const DbPool& pool, const std::string& sku, int filler = 0) {
  KR_TRY(run_write_unit(pool, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO items (sku, filler) VALUES (?, zeroblob(?))"));
    s.bind_text(1, sku).bind_int(2, filler);
    return s.execute();
  }));
  return Unit{};
}

std::string skus(const RawDb& db) {
  return db.text("SELECT coalesce(group_concat(sku, ''), '') FROM (SELECT sku FROM items WHERE length(sku) = 1 "
                 "ORDER BY id)");
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names in `dir` that a rename of companions away from the path would
// have made.
std::string replaced_names(const TempDir& dir) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().find(".replaced-") != std::string::npos)
      names += entry.path().filename().string() + " ";
  return names;
}

// A reader of the file by a connection of its own, its snapshot taken
// now: frames written after it stay in the log while it lives, so a
// release's checkpoint cannot empty the log, which then holds frames
// another file must never meet.
class ReaderHoldingFrames {
 public:
  explicit ReaderHoldingFrames(const std::string& path) : db_(path) {
    EXPECT_EQ(db_.exec("BEGIN; SELECT count(*) FROM items"), SQLITE_OK);
  }

 private:
  RawDb db_;
};

// A reader holding frames in the log as ReaderHoldingFrames does, gone at
// a step of the release (closed without a checkpoint, as a process killed
// then would be): gone at its first step (the mark), the release's
// write-back then empties the log; gone once the pool's connections closed,
// the log still holds frames that no connection uses any more. The release
// step hook is put back as it was found.
class ReaderLeavingAtTheRelease {
 public:
  explicit ReaderLeavingAtTheRelease(const std::string& path, ReleaseStep gone_at = ReleaseStep::kMarked)
      : db_(std::make_unique<RawDb>(path)), found_(release_step()) {
    EXPECT_EQ(db_->exec("BEGIN; SELECT count(*) FROM items"), SQLITE_OK);
    sqlite3_db_config(db_->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    leaving_ = this;
    gone_at_ = gone_at;
    set_release_step([](ReleaseStep at) {
      if (leaving_ != nullptr && at == gone_at_) leaving_->db_.reset();
    });
  }
  ~ReaderLeavingAtTheRelease() {
    set_release_step(found_);
    leaving_ = nullptr;
  }
  ReaderLeavingAtTheRelease(const ReaderLeavingAtTheRelease&) = delete;
  ReaderLeavingAtTheRelease& operator=(const ReaderLeavingAtTheRelease&) = delete;

 private:
  static inline ReaderLeavingAtTheRelease* leaving_ = nullptr;
  static inline ReleaseStep gone_at_ = ReleaseStep::kMarked;
  std::unique_ptr<RawDb> db_;
  ReleaseStepHook found_;
};

// A backup of the live file, taken the two ways a shop's owner may.
void back_up(const std::string& from, const std::string& to, bool vacuum_into) {
  RawDb source(from);
  if (vacuum_into) {
    ASSERT_EQ(source.exec("VACUUM INTO '" + to + "'"), SQLITE_OK);
    return;
  }
  RawDb target(to);
  sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  ASSERT_NE(backup, nullptr);
  ASSERT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
  ASSERT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
}

// The release writes its log into the replaced file, also where a reader
// held its first checkpoint back until the release began: every write is
// in the replaced file itself, nothing is renamed, and the empty log left
// beside the backup changes nothing in it.
TEST(ReplacedFileCompanionsTest, ABackupRenamedOverALiveFileOpensWholeAndTheReplacedFileHoldsEveryWrite) {
  for (const bool reader : {true, false})
  for (const bool vacuum_into : {false, true}) {
    SCOPED_TRACE(vacuum_into ? "backup by VACUUM INTO" : "online backup");
    SCOPED_TRACE(reader ? "a reader holds the last frames in the log" : "no reader: the release empties the log");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string backup = dir.file("backup.db");
    const std::string replaced = dir.file("replaced.db");  // a second name that keeps the old file
    auto opened = open_database(DatabaseConfig{path, 3}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
    // Rows enough that a compacted backup lays its pages out differently.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(insert(pool, "filler-" + std::to_string(i), 900).ok());
    for (const char* sku : {"a", "b", "c"}) ASSERT_TRUE(insert(pool, sku).ok());
    {
      auto c = get_pooled_connection(pool);
      ASSERT_TRUE(c.ok());
      ASSERT_TRUE(c.value()->execute_batch("DELETE FROM items WHERE id % 2 = 0 AND length(sku) > 1").ok());
      // A checkpoint before the backup, as one runs now and then: the log
      // then holds only the pages written since.
      ASSERT_TRUE(c.value()->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)").ok());
    }
    back_up(path, backup, vacuum_into);
    auto holding = reader ? std::make_unique<ReaderLeavingAtTheRelease>(path) : nullptr;
    for (const char* sku : {"d", "e"}) ASSERT_TRUE(insert(pool, sku).ok());  // after the backup: in the -wal
    ASSERT_TRUE(testing::file_exists(path + "-wal"));
    ASSERT_EQ(::link(path.c_str(), replaced.c_str()), 0);

    ASSERT_EQ(std::rename(backup.c_str(), path.c_str()), 0);
    auto refused = insert(pool, "f");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Database error: " + database_file_gone_text(path));
    pool.reset();
    holding.reset();

    EXPECT_EQ(replaced_names(dir), "");
    struct stat log;
    ASSERT_EQ(::stat((path + "-wal").c_str(), &log), 0);  // SQLite leaves it beside the file it was not for
    EXPECT_EQ(log.st_size, 0);
    EXPECT_EQ(log.st_mode & 07777, 0600u);
    {
      RawDb restored(path);
      EXPECT_EQ(restored.text("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(skus(restored), "abc");
      EXPECT_EQ(restored.exec("INSERT INTO items (sku) VALUES ('g')"), SQLITE_OK);
      EXPECT_EQ(skus(restored), "abcg");
    }
    // The replaced file alone has every write the pool acknowledged.
    EXPECT_FALSE(testing::file_exists(replaced + "-wal"));
    RawDb old_file(replaced);
    EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(skus(old_file), "abcde");
  }
}

// Until the pool on the replaced file ends, its companions sit beside the
// new one: an opening of the path in this process is refused before SQLite
// opens anything (the backup stays as it was taken), and goes on once the
// pool's release has written the log into the replaced file. Companions of the new file's own, or of a
// connection that closed, refuse nothing.
TEST(ReplacedFileCompanionsTest, AnOpeningBesideTheCompanionsOfALivePoolsReplacedFileIsRefused) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  const std::string backup = dir.file("backup.db");
  auto opened = open_database(DatabaseConfig{path, 3}, PoolSettings{}, kCompanionItems);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
  ASSERT_TRUE(insert(pool, "a").ok());
  back_up(path, backup, false);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(insert(pool, "late-" + std::to_string(i), 900).ok());
  ASSERT_EQ(std::rename(backup.c_str(), path.c_str()), 0);
  const ino_t backup_inode = inode_of(path);

  const std::string expected =
      "the database file " + path +
      " is not the file a Commerce of this process still has open under that name (it was moved, replaced or "
      "removed), and " + path + "-wal and " + path + "-shm beside it are that file's: release that Commerce first "
      "(its release writes the log into that file, or leaves them marked while another connection still uses "
      "them), then open " + path + " again (opening it now would lay that file's log over this one)";
  EXPECT_EQ(companions_of_another_file_text(path, path), expected);
  auto refused = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Database error: " + expected);
  EXPECT_EQ(inode_of(path), backup_inode);

  pool.reset();
  EXPECT_EQ(companions_of_another_file_text(path, path), std::nullopt);
  auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
  ASSERT_TRUE(reopened.ok()) << reopened.error().message();
  DbPool again = std::move(reopened).value();
  ASSERT_TRUE(insert(again, "b").ok());
  // The new pool's own companions, and a second pool on the same file.
  EXPECT_EQ(companions_of_another_file_text(path, path), std::nullopt);
  auto second = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
  ASSERT_TRUE(second.ok()) << second.error().message();
  second.value().reset();
  again.reset();
  RawDb restored(path);
  EXPECT_EQ(restored.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(skus(restored), "ab");
}

// The refusal in the replaced file's process says what its pool's release
// does, and both hold: with nobody else on the log, the release writes it
// into the replaced file; with a reader still holding frames, it leaves the
// companions marked where they are, refusing the path while the reader
// lives, and the reader's last close takes them into its own file. Nothing
// is renamed either way.
TEST(ReplacedFileCompanionsTest, TheRefusalSaysWhatTheReleaseDoesAndItDoesSo) {
  for (const bool reader_stays : {false, true}) {
    SCOPED_TRACE(reader_stays ? "a reader still holds frames" : "the reader gone as the release begins");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string backup = dir.file("backup.db");
    const std::string replaced = dir.file("replaced.db");
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
    ASSERT_TRUE(insert(pool, "a").ok());
    back_up(path, backup, false);
    auto leaving = reader_stays ? nullptr : std::make_unique<ReaderLeavingAtTheRelease>(path);
    auto staying = reader_stays ? std::make_unique<ReaderHoldingFrames>(path) : nullptr;
    ASSERT_TRUE(insert(pool, "b").ok());
    ASSERT_EQ(::link(path.c_str(), replaced.c_str()), 0);
    ASSERT_EQ(std::rename(backup.c_str(), path.c_str()), 0);

    auto refused = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message().find("release that Commerce first (its release writes the log into that "
                                             "file, or leaves them marked while another connection still uses them)"),
              std::string::npos)
        << refused.error().message();
    pool.reset();
    leaving.reset();
    EXPECT_EQ(replaced_names(dir), "");
    if (reader_stays) {
      struct stat log;
      ASSERT_EQ(::stat((path + "-wal").c_str(), &log), 0);
      EXPECT_EQ(log.st_mode & 07777, 0u);
      auto still = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
      ASSERT_FALSE(still.ok());
      EXPECT_NE(still.error().message().find("another connection may still use them"), std::string::npos)
          << still.error().message();
      // Its file back under the name, the reader's close is the last and
      // writes the log into it.
      ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, replaced.c_str(), RENAME_EXCHANGE), 0);
      staying.reset();
      ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, replaced.c_str(), RENAME_EXCHANGE), 0);
    }
    EXPECT_FALSE(testing::file_exists(replaced + "-wal"));
    {
      RawDb old_file(replaced);
      EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(skus(old_file), "ab");
    }
    auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message();
    reopened.value().reset();
    RawDb restored(path);
    EXPECT_EQ(skus(restored), "a");
  }
}

// Sets or clears the immutable flag of a file or folder: a folder with it
// takes no rename, even by root, and a file with it no change of mode.
bool set_immutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// A log that still holds frames when nobody uses it any more (the reader
// that held them back gone once the pool's connections closed) is never
// renamed or let go of, also by a later opening of the process that marked
// it: the frames are the replaced file's writes. It is never left to be
// laid over the file now at the path: it loses its mode, and the next
// opening says what it is and what to do without losing them; where even
// the mode cannot be taken off, this process still refuses the path. Put
// beside the replaced file as the text says, the log gives that file every
// write, and the path opens as the backup it holds. A path that is a link
// has them beside the file it leads to, where SQLite names them.
TEST(ReplacedFileCompanionsTest, ALogStillHoldingFramesStaysMarkedAndRefusesTheNextOpening) {
  for (const bool through_link : {false, true}) {
    for (const bool mode_fixed : {false, true}) {
      SCOPED_TRACE(mode_fixed ? "the -wal's mode cannot change" : "the mode can change");
      SCOPED_TRACE(through_link ? "opened through a link" : "opened by its name");
      TempDir dir;
      const std::string path = dir.file("shop.db");
      const std::string file = through_link ? dir.file("real.db") : path;
      if (through_link) ASSERT_EQ(::symlink("real.db", path.c_str()), 0);
      const std::string backup = dir.file("backup.db");
      const std::string replaced = dir.file("replaced.db");
      auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
      ASSERT_TRUE(opened.ok()) << opened.error().message();
      DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
      ASSERT_TRUE(insert(pool, "a").ok());
      back_up(path, backup, false);
      auto holding = std::make_unique<ReaderLeavingAtTheRelease>(path, ReleaseStep::kClosed);
      ASSERT_TRUE(insert(pool, "b").ok());
      ASSERT_EQ(::link(file.c_str(), replaced.c_str()), 0);
      ASSERT_EQ(std::rename(backup.c_str(), file.c_str()), 0);
      if (mode_fixed && !set_immutable(file + "-wal", true))
        GTEST_SKIP() << "no immutable flag here (needs root and ext4 or alike)";
      pool.reset();
      holding.reset();
      if (mode_fixed) ASSERT_TRUE(set_immutable(file + "-wal", false));
      EXPECT_EQ(replaced_names(dir), "");

      struct stat st;
      ASSERT_EQ(::stat((file + "-wal").c_str(), &st), 0);
      EXPECT_GT(st.st_size, 0);
      EXPECT_EQ(st.st_mode & 07777, mode_fixed ? 0600u : 0u);
      ASSERT_EQ(::stat((file + "-shm").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);  // no writes in it; its locks tell who uses the log
      const std::string expected =
          "the database file " + path + " is not opened: " + file + "-wal and " + file + "-shm beside it are the "
          "log and index of the file that was at " + file + " until it was replaced under a live Commerce, and "
          "opening " + path + " now would lay them over this file: if " + path + " is again the file they were "
          "written for, give the log its mode back (chmod --reference=" + path + " " + file + "-wal) and open " +
          path + " again; otherwise the log holds writes of that file that may be nowhere else: put that file back "
          "at " + file + " and do so, or move them beside it (as <name>-wal and <name>-shm where it is at <name>, "
          "the log given its mode, chmod --reference=<name> <name>-wal), then open " + path + " again (deleting "
          "them loses those writes)";
      // Twice: the process's second opening lets go of nothing either.
      for (int attempt = 0; attempt < 2; ++attempt) {
        auto refused = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message(), "Database error: " + expected);
      }

      for (const char* suffix : {"-wal", "-shm"})
        ASSERT_EQ(std::rename((file + suffix).c_str(), (replaced + suffix).c_str()), 0);
      ASSERT_EQ(::chmod((replaced + "-wal").c_str(), 0600), 0);
      {
        RawDb old_file(replaced);
        EXPECT_EQ(old_file.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(skus(old_file), "ab");
      }
      auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
      ASSERT_TRUE(reopened.ok()) << reopened.error().message();
      reopened.value().reset();
      RawDb restored(path);
      EXPECT_EQ(skus(restored), "a");
    }
  }
}

// The name exchanged with another file for a moment as the pool is
// released (a user who may rename the folder's entries): what the release
// does is decided by what its connections hold. An emptied log nobody else
// uses gets its mode back where it is; a log a reader keeps frames in stays
// marked, is refused beside the other file and taken back as the file's own once the
// name leads to it again, every write in it.
TEST(ReplacedFileCompanionsTest, AReleaseWhileTheNameLeadsElsewhereForAMomentKeepsTheFilesOwnCompanions) {
  const auto leftovers = [](const TempDir& dir) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().find(".replaced-") != std::string::npos)
        names += entry.path().filename().string() + " ";
    return names;
  };
  {
    SCOPED_TRACE("no reader: the release empties the log");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string theirs = dir.file("theirs.db");
    ASSERT_EQ(RawDb(theirs).exec("CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT, filler TEXT)"), SQLITE_OK);
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
    ASSERT_TRUE(insert(pool, "a").ok());
    ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    pool.reset();
    ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    EXPECT_EQ(leftovers(dir), "");
    auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message();
    ASSERT_TRUE(insert(reopened.value(), "b").ok());
    reopened.value().reset();
    RawDb shop(path);
    EXPECT_EQ(skus(shop), "ab");
    EXPECT_EQ(RawDb(theirs).value("SELECT count(*) FROM items"), 0);
  }
  for (const bool mode_fixed : {false, true}) {
    SCOPED_TRACE(mode_fixed ? "a reader holds frames; the -wal's mode cannot change either"
                            : "a reader holds frames; the mode can change");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const std::string theirs = dir.file("theirs.db");
    ASSERT_EQ(RawDb(theirs).exec("CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT, filler TEXT)"), SQLITE_OK);
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
    ASSERT_TRUE(insert(pool, "a").ok());
    auto holding = std::make_unique<ReaderHoldingFrames>(path);
    ASSERT_TRUE(insert(pool, "b").ok());
    ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    if (!set_immutable(dir.path(), true)) GTEST_SKIP() << "no immutable flag here (needs root and ext4 or alike)";
    if (mode_fixed) ASSERT_TRUE(set_immutable(path + "-wal", true));
    pool.reset();
    ASSERT_TRUE(set_immutable(dir.path(), false));
    if (mode_fixed) ASSERT_TRUE(set_immutable(path + "-wal", false));
    EXPECT_EQ(leftovers(dir), "");

    // Beside the other file they are refused, for what they are.
    auto refused = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message().find("until it was replaced under a live Commerce"), std::string::npos)
        << refused.error().message();
    // Beside their own file again they are its own: the opening goes on,
    // with the mode this process took off put back, and reads every write.
    ASSERT_EQ(::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    auto reopened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message();
    struct stat st;
    for (const char* suffix : {"-wal", "-shm"}) {
      ASSERT_EQ(::stat((path + suffix).c_str(), &st), 0) << suffix;
      EXPECT_EQ(st.st_mode & 07777, 0600u) << suffix;
    }
    ASSERT_TRUE(insert(reopened.value(), "c").ok());
    reopened.value().reset();
    holding.reset();
    // The process's record of them went with the taking back.
    auto again = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(again.ok()) << again.error().message();
    again.value().reset();
    RawDb shop(path);
    EXPECT_EQ(skus(shop), "abc");
    EXPECT_EQ(shop.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(RawDb(theirs).value("SELECT count(*) FROM items"), 0);
  }
}

// What stays beside the path as it is: companions of a file moved away (it
// may come back), and companions that are not the pool's (another file's
// own log), which are never marked.
TEST(ReplacedFileCompanionsTest, OnlyThePoolsOwnCompanionsBesideAnotherFileAreMarked) {
  {
    SCOPED_TRACE("moved away, nothing in its place");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(opened.ok());
    DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
    ASSERT_TRUE(insert(pool, "a").ok());
    ASSERT_EQ(std::rename(path.c_str(), dir.file("moved.db").c_str()), 0);
    pool.reset();
    EXPECT_TRUE(testing::file_exists(path + "-wal"));
    EXPECT_TRUE(testing::file_exists(path + "-shm"));
    ASSERT_EQ(std::rename(dir.file("moved.db").c_str(), path.c_str()), 0);
    RawDb back(path);
    EXPECT_EQ(skus(back), "a");
  }
  {
    SCOPED_TRACE("another file with a log of its own");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kCompanionItems);
    ASSERT_TRUE(opened.ok());
    DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
    ASSERT_TRUE(insert(pool, "a").ok());
    // The pool's companions go elsewhere by hand, and a file of its own
    // takes the path, writing its own log there.
    ASSERT_EQ(std::rename(path.c_str(), dir.file("moved.db").c_str()), 0);
    for (const char* suffix : {"-wal", "-shm"})
      ASSERT_EQ(std::rename((path + suffix).c_str(), (dir.file("moved.db") + suffix).c_str()), 0);
    RawDb other(path);
    ASSERT_EQ(other.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                         "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT); INSERT INTO items (sku) VALUES ('z')"),
              SQLITE_OK);
    const ino_t other_log = inode_of(path + "-wal");
    ASSERT_NE(other_log, 0u);
    pool.reset();
    EXPECT_EQ(inode_of(path + "-wal"), other_log);
    EXPECT_TRUE(testing::file_exists(path + "-shm"));
    EXPECT_EQ(skus(other), "z");
    RawDb second(path);
    EXPECT_EQ(skus(second), "z");
    EXPECT_EQ(second.text("PRAGMA integrity_check"), "ok");
  }
}

// Retiring connections leave the pool's last one open while its companions
// sit beside another file, so that the pool's end still writes the log into
// the replaced file (a retired last connection would have left the log,
// unmarked and holding frames, beside the other file).
TEST(ReplacedFileCompanionsTest, ThePoolKeepsItsLastConnectionWhileItsCompanionsSitBesideAnotherFile) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  PoolSettings settings;
  settings.max_lifetime = milliseconds(150);
  settings.idle_timeout = milliseconds(100);
  settings.sweep_interval = milliseconds(20);
  settings.open_retry_first_delay = milliseconds(20);
  settings.open_retry_max_delay = milliseconds(60);
  auto opened = open_database(DatabaseConfig{path, 3}, settings, kCompanionItems);
  ASSERT_TRUE(opened.ok());
  DbPool pool = std::move(opened).value();  // the one handle: reset() ends the pool
  auto holding = std::make_unique<ReaderLeavingAtTheRelease>(path);
  for (const char* sku : {"a", "b"}) ASSERT_TRUE(insert(pool, sku).ok());
  const std::string replaced = dir.file("replaced.db");
  ASSERT_EQ(::link(path.c_str(), replaced.c_str()), 0);
  {
    RawDb backup(dir.file("backup.db"));
    ASSERT_EQ(backup.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL, filler TEXT);"
                          "INSERT INTO items (sku) VALUES ('x')"),
              SQLITE_OK);
  }
  ASSERT_EQ(std::rename(dir.file("backup.db").c_str(), path.c_str()), 0);
  // Every connection outlives its life several times over; one stays.
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_EQ(pool->open_count(), 1u);
  {
    auto c = get_pooled_connection(pool);  // reads still answer from the replaced file
    ASSERT_TRUE(c.ok()) << c.error().message();
    EXPECT_EQ(testing::query_int(c.value()->handle(), "SELECT count(*) FROM items"), 2);
  }
  EXPECT_TRUE(testing::file_exists(path + "-wal"));
  pool.reset();
  holding.reset();
  // The last connection's release wrote the log into the replaced file;
  // the one left beside the other file is empty.
  {
    RawDb old_file(replaced);
    EXPECT_EQ(skus(old_file), "ab");
  }
  struct stat log;
  ASSERT_EQ(::stat((path + "-wal").c_str(), &log), 0);
  EXPECT_EQ(log.st_size, 0);
  RawDb restored(path);
  EXPECT_EQ(skus(restored), "x");
  EXPECT_EQ(restored.text("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace kestrune::storage
