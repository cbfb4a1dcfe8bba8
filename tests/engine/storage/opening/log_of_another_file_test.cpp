// An opening beside a "-wal" and "-shm" that live connections of another
// file use (the shop's name exchanged with another file's under them, no
// release in between to mark anything) is refused before SQLite opens
// anything: a process holds the "-shm" while nobody holds SQLite's shared
// lock on the file at the path. Connections of the file itself (a second
// process's, a second pool of this process, a host's sqlite3 connection of
// this process, connections opening and closing all the while) are never
// taken for another file's.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include <optional>
#include <string>

#include "engine/storage/open_database.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/lock_probe.hpp"
#include "engine/storage/opening/log_of_another_file.hpp"
#include "engine/storage/opening/opening_checks.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::RawDb;
using testing::TempDir;

const Migration kExchangedItems[] = {
    {"001_items", "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

// A WAL database at `path` holding the items `skus` (one a character), its
// log written into it and removed as its connection closes.
void make_items_file(const std::string& path, const std::string& skus) {
  RawDb db(path);
  ASSERT_EQ(db.exec("PRAGMA journal_mode = WAL; CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"),
            SQLITE_OK);
  for (const char sku : skus) ASSERT_EQ(db.exec("INSERT INTO items (sku) VALUES ('" + std::string(1, sku) + "')"),
                                        SQLITE_OK);
}

std::string skus_in(const RawDb& db) {
  return db.text("SELECT coalesce(group_concat(sku, ''), '') FROM (SELECT sku FROM items ORDER BY id)");
}

// Exchanges the names `a` and `b` in one step, as renameat2 does for the
// shop's owner or root.
void exchange_names(const std::string& a, const std::string& b) {
  ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);
}

// A process of its own that opens `path`, writes `skus` there (their frames
// kept in the log: no checkpoint), says so, and keeps its connection open
// until it is told to end; then it closes and ends.
class LogHolder {
 public:
  // `pragmas`: run first (a locking mode).
  LogHolder(const std::string& path, const std::string& skus, const std::string& pragmas = "") {
    int ready[2];
    int stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      int code = 0;
      {
        RawDb db(path);
        if (!pragmas.empty() && db.exec(pragmas) != SQLITE_OK) code = 4;
        if (db.exec("PRAGMA wal_autocheckpoint = 0") != SQLITE_OK) code = 2;
        for (const char sku : skus)
          if (code == 0 && db.exec("INSERT INTO items (sku) VALUES ('" + std::string(1, sku) + "')") != SQLITE_OK)
            code = 3;
        const char said = code == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        char got;
        while (::read(stop[0], &got, 1) < 0 && errno == EINTR) {
        }
      }
      ::_exit(code);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char said = 0;
    while (::read(ready[0], &said, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    ready_ = said == 'y';
  }
  ~LogHolder() { (void)end(); }
  LogHolder(const LogHolder&) = delete;
  LogHolder& operator=(const LogHolder&) = delete;

  bool ready() const { return pid_ > 0 && ready_; }
  pid_t pid() const { return pid_; }
  // Tells it to end and waits for it: its exit status (-1 where it did not
  // end normally).
  int end() {
    if (pid_ <= 0) return -1;
    ::close(stop_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool ready_ = false;
};

// How the texts name a process of this test's (a fork keeps the command
// name).
std::string process_named(pid_t pid) {
  char name[64] = {};
  const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd < 0 ? -1 : ::read(fd, name, sizeof name - 1);
  if (fd >= 0) ::close(fd);
  std::string command = n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
  while (!command.empty() && command.back() == '\n') command.pop_back();
  return "process " + std::to_string(pid) + " (" + command + ")";
}

std::string refusal_text(const std::string& path, pid_t holder) {
  return "the database file " + path + " is not opened: " + path + "-wal and " + path +
         "-shm beside it are in use by a process that does not have " + path + " open (a process holds a lock on " +
         path + "-shm: the kernel names " + process_named(holder) + "; and no process holds the shared lock on " + path +
         " that SQLite holds on a file for as long as it has it open), so they are the log and index of another "
         "file, the one that was at " + path + " until its name was changed under those processes (renamed or "
         "exchanged), and opening " + path + " now would lay that file's log over this one; or else a process "
         "that has " + path + " open lost its lock on it (closing any descriptor of a file, as a copy of the live file "
         "made in that process does, drops every lock the process holds on it), and a connection that joins them now "
         "is not safe from that process's: put the file they hold back at " + path + " (rename or exchange the names back), or end every connection that uses them (release "
         "the shop in each process that has it open: its release writes the log into the file it holds), then open " +
         path + " again";
}

// The chain's text for `path`, and the new stage's own.
std::optional<std::string> chain_text(const std::string& path) { return unsafe_opening_text(path, path); }

TEST(LogOfAnotherFileTest, AnOpeningBesideTheLiveLogOfTheFileThatWasAtThePathIsRefusedAndOpensOnceTheNameIsBack) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  const std::string other = dir.file("other.db");
  make_items_file(other, "o");
  make_items_file(path, "a");
  LogHolder holder(path, "bcd");
  ASSERT_TRUE(holder.ready());

  // A second process of the very file: as before.
  EXPECT_EQ(log_of_another_file_text(path, path), std::nullopt);
  EXPECT_EQ(chain_text(path), std::nullopt);

  exchange_names(path, other);
  EXPECT_EQ(log_of_another_file_text(path, path), refusal_text(path, holder.pid()));
  EXPECT_EQ(chain_text(path), refusal_text(path, holder.pid()));
  {
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
    ASSERT_FALSE(opened.ok()) << "the opening joined the log beside the other file";
    EXPECT_NE(opened.error().message().find(refusal_text(path, holder.pid())), std::string::npos) << opened.error().message();
  }
  exchange_names(path, other);

  // The name back: the log is the file's own again, and every write of the
  // holder's is read through it.
  EXPECT_EQ(chain_text(path), std::nullopt);
  {
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
  }
  {
    RawDb shop(path);
    EXPECT_EQ(skus_in(shop), "abcd");
  }
  EXPECT_EQ(holder.end(), 0);
  RawDb shop(path);
  EXPECT_EQ(shop.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(skus_in(shop), "abcd");
  // The other file got nothing of the shop's log.
  RawDb theirs(other);
  EXPECT_EQ(theirs.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(skus_in(theirs), "o");
}

TEST(LogOfAnotherFileTest, AnIndexOnlyThisProcessHoldsForAnotherFileIsRefusedAndItsOwnPoolsOpenAsBefore) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  const std::string other = dir.file("other.db");
  make_items_file(other, "o");
  make_items_file(path, "a");
  {
    // A host's sqlite3 connection of this process, outside the engine's
    // list: its lock on the index is this process's, and the kernel's
    // answer, asked from a child, counts it as any other's.
    RawDb host(path);
    ASSERT_EQ(host.exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO items (sku) VALUES ('b')"), SQLITE_OK);
    {
      // Two pools of this process on the same file beside it: as before.
      auto first = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
      ASSERT_TRUE(first.ok()) << first.error().message();
      auto second = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
      ASSERT_TRUE(second.ok()) << second.error().message();
    }

    exchange_names(path, other);
    EXPECT_EQ(chain_text(path), refusal_text(path, ::getpid()));
    exchange_names(path, other);
    EXPECT_EQ(chain_text(path), std::nullopt);
    EXPECT_EQ(skus_in(host), "ab");
  }
  RawDb theirs(other);
  EXPECT_EQ(skus_in(theirs), "o");
}

TEST(LogOfAnotherFileTest, APoolOfThisProcessBesideAnotherFileIsToldByItsOwnStageFirst) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  const std::string other = dir.file("other.db");
  make_items_file(other, "o");
  auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  exchange_names(path, other);
  const std::optional<std::string> text = chain_text(path);
  ASSERT_TRUE(text.has_value());
  // The list of this process's own pools says more (release that Commerce).
  EXPECT_NE(text->find("is not the file a Commerce of this process still has open"), std::string::npos) << *text;
  EXPECT_EQ(log_of_another_file_text(path, path), refusal_text(path, ::getpid()));
  exchange_names(path, other);
  EXPECT_EQ(chain_text(path), std::nullopt);
}

// A host's close of another descriptor of the live file (a copy of it made
// in this process) drops every lock the process holds on it, SQLite's shared
// lock among them: the index this process's own pool lists for the very
// file at the path is still that file's, and a forked child, whose list is
// the parent's as at the fork, opens beside the parent's pool as before.
TEST(LogOfAnotherFileTest, AFileWhoseSharedLockAHostsCloseDroppedIsStillItsOwnIndexsFileHereAndInAForkedChild) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  const int copy = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(copy, 0);
  char page[512];
  ASSERT_GT(::read(copy, page, sizeof page), 0);
  ::close(copy);  // every lock of this process on the file goes with it
  const std::optional<FileIdentity> main = file_identity_at(path);
  const std::optional<FileIdentity> index = file_identity_at(path + "-shm");
  ASSERT_TRUE(main && index);
  LockProbeFile shared{path, *main, kSqliteSharedLockStart, kSqliteSharedLockBytes};
  ASSERT_EQ(locks_on_files({shared}), LockAnswer::kNone) << "the close left the shared lock in place";
  ASSERT_EQ(locks_on_files({LockProbeFile{path + "-shm", *index}}), LockAnswer::kHeld);

  EXPECT_EQ(log_of_another_file_text(path, path), std::nullopt);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(log_of_another_file_text(path, path) ? 1 : 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked child was refused: " << status;
}

// Connections of the file that open, read and close all the while, in two
// processes (so the index stays beside the file between them, and each one's
// locks come and go on either side of the other's): none is ever taken for
// another file's, whatever moment the stage asks at.
TEST(LogOfAnotherFileTest, ConnectionsOfTheFileOpeningAndClosingMeanwhileAreNeverTakenForAnotherFilesLog) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  make_items_file(path, "a");
  constexpr int kChurners = 2;
  constexpr int kMostRounds = 200000;      // a churner's bound: the parent stops them long before
  constexpr int kRoundsWatched = 2 * 400;  // the churners' rounds the askings span
  constexpr int kMostAskings = 200000;
  pid_t churners[kChurners];
  int stop[2];
  int rounds[2];  // a byte a churner's round
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(::pipe2(rounds, O_CLOEXEC | O_NONBLOCK), 0);
  for (pid_t& churner : churners) {
    churner = ::fork();
    ASSERT_GE(churner, 0);
    if (churner == 0) {
      ::close(stop[1]);
      ::close(rounds[0]);
      (void)::signal(SIGPIPE, SIG_IGN);  // its rounds told after the parent stopped reading
      for (int round = 0; round < kMostRounds; ++round) {
        char got;
        if (::read(stop[0], &got, 1) == 0) break;  // the parent closed its end
        {
          RawDb db(path);
          if (db.value("SELECT count(*) FROM items") != 1) ::_exit(2);
        }
        (void)!::write(rounds[1], "r", 1);  // a full pipe drops the byte: the parent has seen enough
      }
      ::_exit(0);
    }
  }
  ::close(stop[0]);
  ::close(rounds[1]);
  int refused = 0;
  int asked = 0;
  int watched = 0;
  std::string seen;
  while (watched < kRoundsWatched && asked < kMostAskings) {
    if (std::optional<std::string> text = log_of_another_file_text(path, path)) {
      ++refused;
      seen = *text;
    }
    ++asked;
    char done[64];
    const ssize_t n = ::read(rounds[0], done, sizeof done);
    if (n > 0) watched += static_cast<int>(n);
  }
  ::close(stop[1]);
  ::close(rounds[0]);
  for (const pid_t churner : churners) {
    int status = 0;
    ASSERT_EQ(::waitpid(churner, &status, 0), churner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a churner failed: " << status;
  }
  EXPECT_GE(watched, kRoundsWatched) << "the churners made only " << watched << " rounds in " << asked
                                     << " askings";
  EXPECT_EQ(refused, 0) << "of " << asked << " askings over " << watched << " rounds of the churners, the last "
                        << "refusal: " << seen;
}

// The other way round: a file its connections have open by another name
// (renamed under them, or another hard link of it) has no index in use
// beside this one, and an opening by this name would start a second log of
// it; a file one connection holds in exclusive locking mode has no index at
// all, and no other connection can open it while it lives.
// `holders`: how the kernel's answer names them; `index`: what is said of
// the "-shm"; `readers`: the file's mode lets users read it who may not
// write it, so the text says a reader may hold it; `who_may_end`: what it
// adds to the way out.
std::string another_name_text(const std::string& path, const std::string& holders, const std::string& index,
                              bool readers, const std::string& who_may_end = "") {
  return "the database file " + path + " is not opened: it is open by another name (a process holds the shared "
         "lock on " + path + " that SQLite holds on a file for as long as it has it open: " + holders + "; and " +
         index + "), so its connections use the log and index beside the name they opened it by (the name it had "
         "before it was renamed or exchanged under them, or another hard link of it), and an opening by " + path +
         " would start a second log of the same file, whose writes and theirs would overwrite each other" +
         (readers ? "; or else a reader holds it: a connection that may not write " + path + "-shm (of a user who "
                    "may only read " + path + ") keeps its index in its own memory, and any process that may read " +
                    path + " may hold that lock without being a connection at all, and an opening cannot tell "
                    "either from a connection by another name"
                  : std::string()) +
         ": open the shop by the name its connections use, or end every connection that has it open (release the "
         "shop in each process that has it open" + (readers ? ", and end every reader" : "") +
         (who_may_end.empty() ? "" : "; " + who_may_end) + "), then open " + path + " again";
}

// A file the test made (mode 0644, as the umask leaves it) held by one of
// its processes, its "-shm" gone.
std::string another_name_text(const std::string& path, pid_t holder) {
  return another_name_text(path, "the kernel names " + process_named(holder), "there is no " + path + "-shm beside it",
                           true);
}

std::string exclusive_text(const std::string& path, const std::string& holders) {
  return "the database file " + path + " is not opened: one connection holds it alone, in exclusive locking mode "
         "(PRAGMA locking_mode = EXCLUSIVE: a process holds the write lock on " + path + " that SQLite holds on a "
         "file for as long as such a connection has it open: " + holders +
         "; and there is no " + path + "-shm beside it for connections to share), so no other connection can "
         "open it until that one closes: close that connection (or end its process), then open " + path + " again";
}

std::string exclusive_text(const std::string& path, pid_t holder) {
  return exclusive_text(path, "the kernel names " + process_named(holder));
}

struct OtherNameCase {
  const char* what;
  // Gives the live file at `live` a second name, returned.
  std::string (*other_name)(const TempDir& dir, const std::string& live);
  // Puts the names back once its connections are gone: SQLite's last close
  // of a file that was renamed away from its name writes nothing into it,
  // and leaves its log beside that name.
  void (*put_back)(const std::string& live, const std::string& other);
};

const OtherNameCase kOtherNameCases[] = {
    {"renamed under its connections",
     [](const TempDir& dir, const std::string& live) {
       const std::string old = dir.file("old.db");
       EXPECT_EQ(::rename(live.c_str(), old.c_str()), 0) << std::strerror(errno);
       return old;
     },
     [](const std::string& live, const std::string& other) {
       EXPECT_EQ(::rename(other.c_str(), live.c_str()), 0) << std::strerror(errno);
     }},
    {"a hard link in another folder",
     [](const TempDir& dir, const std::string& live) {
       const std::string folder = dir.file("snapshot");
       EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
       const std::string linked = folder + "/shop.db";
       EXPECT_EQ(::link(live.c_str(), linked.c_str()), 0) << std::strerror(errno);
       return linked;
     },
     [](const std::string&, const std::string&) {}},
};

TEST(FileOpenByAnotherNameTest, AnOpeningByANameItsConnectionsDoNotUseIsRefusedAndEveryWriteIsKept) {
  for (const OtherNameCase& c : kOtherNameCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("shop.db");
    make_items_file(path, "a");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // readable by all: a reader may hold it too
    std::string other;
    {
      LogHolder holder(path, "bcd");
      ASSERT_TRUE(holder.ready());
      other = c.other_name(dir, path);
      EXPECT_EQ(log_of_another_file_text(other, other), another_name_text(other, holder.pid()));
      EXPECT_EQ(chain_text(other), another_name_text(other, holder.pid()));
      {
        auto opened = open_database(DatabaseConfig{other, 2}, PoolSettings{}, kExchangedItems);
        ASSERT_FALSE(opened.ok()) << "the opening started a second log of the live file";
        EXPECT_NE(opened.error().message().find(another_name_text(other, holder.pid())), std::string::npos)
            << opened.error().message();
      }
      EXPECT_EQ(holder.end(), 0);
    }
    // Its connections gone, and the names as they were: every write is in
    // the shop.
    c.put_back(path, other);
    EXPECT_EQ(chain_text(path), std::nullopt);
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    RawDb shop(path);
    EXPECT_EQ(shop.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(skus_in(shop), "abcd");
  }
}

TEST(FileOpenByAnotherNameTest, AFileOneConnectionHoldsInExclusiveLockingModeIsRefusedAtOnceAndOpensOnceItCloses) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  make_items_file(path, "a");
  {
    LogHolder holder(path, "bc", "PRAGMA locking_mode = EXCLUSIVE");
    ASSERT_TRUE(holder.ready());
    ASSERT_EQ(::access((path + "-shm").c_str(), F_OK), -1) << "the exclusive connection made an index";
    EXPECT_EQ(chain_text(path), exclusive_text(path, holder.pid()));
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
    ASSERT_FALSE(opened.ok()) << "the opening got past a connection that holds the file alone";
    EXPECT_NE(opened.error().message().find(exclusive_text(path, holder.pid())), std::string::npos)
        << opened.error().message();
    EXPECT_EQ(holder.end(), 0);
  }
  auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  RawDb shop(path);
  EXPECT_EQ(skus_in(shop), "abc");
}

// A process that repeats `round` until the parent closes its end of the
// pipe `stop`, writing a byte to the pipe `rounds` after each; its exit
// status is 0, or what a failed round returned.
pid_t repeater(const int (&stop)[2], const int (&rounds)[2], int (*round)(const std::string& path),
               const std::string& path) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(stop[1]);
  ::close(rounds[0]);
  (void)::signal(SIGPIPE, SIG_IGN);
  constexpr int kMostRounds = 200000;  // the parent stops it long before
  for (int i = 0; i < kMostRounds; ++i) {
    char got;
    if (::read(stop[0], &got, 1) == 0) break;
    if (const int failed = round(path)) ::_exit(failed);
    (void)!::write(rounds[1], "r", 1);
  }
  ::_exit(0);
}

// The last connection's close takes the file's exclusive lock, writes the
// log into the file and removes the index while it holds it: a writer that
// opens, writes and closes all the while is never taken for a connection
// in exclusive locking mode, nor for one of another name.
TEST(FileOpenByAnotherNameTest, TheLastConnectionsCloseIsNeverTakenForAConnectionThatHoldsTheFileAlone) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  make_items_file(path, "a");
  constexpr int kRoundsWatched = 400;
  constexpr int kMostAskings = 200000;
  int stop[2];
  int rounds[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(::pipe2(rounds, O_CLOEXEC | O_NONBLOCK), 0);
  const pid_t writer = repeater(stop, rounds, [](const std::string& at) {
    RawDb db(at);
    // Pages enough that the close's checkpoint is not over at once.
    return db.exec("BEGIN; INSERT INTO items (sku) SELECT 'w' FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                   "SELECT i + 1 FROM n WHERE i < 200) SELECT i FROM n); COMMIT;") == SQLITE_OK ? 0 : 2;
  }, path);
  ASSERT_GE(writer, 0);
  ::close(stop[0]);
  ::close(rounds[1]);
  int refused = 0;
  int asked = 0;
  int watched = 0;
  std::string seen;
  while (watched < kRoundsWatched && asked < kMostAskings) {
    if (std::optional<std::string> text = log_of_another_file_text(path, path)) {
      ++refused;
      seen = *text;
    }
    ++asked;
    char done[64];
    const ssize_t n = ::read(rounds[0], done, sizeof done);
    if (n > 0) watched += static_cast<int>(n);
  }
  ::close(stop[1]);
  ::close(rounds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed: " << status;
  EXPECT_GE(watched, kRoundsWatched) << "the writer made only " << watched << " rounds in " << asked << " askings";
  EXPECT_EQ(refused, 0) << "of " << asked << " askings over " << watched << " rounds of the writer, the last "
                        << "refusal: " << seen;
}

// Two processes that make one new shop at one path at once: the first one's
// shared lock, before the file is in WAL mode, is a rollback reader's, with
// no index to split, and neither opening is refused.
TEST(FileOpenByAnotherNameTest, TwoProcessesMakingANewShopAtOnePathAtOnceAreNeitherRefused) {
  TempDir dir;
  constexpr int kShops = 40;
  constexpr int kMakers = 2;
  int refused = 0;
  std::string seen;
  for (int shop = 0; shop < kShops; ++shop) {
    const std::string path = dir.file("new" + std::to_string(shop) + ".db");
    int go[2];
    int said[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
    pid_t makers[kMakers];
    for (pid_t& maker : makers) {
      maker = ::fork();
      ASSERT_GE(maker, 0);
      if (maker == 0) {
        ::close(go[1]);
        char got;
        while (::read(go[0], &got, 1) < 0 && errno == EINTR) {
        }
        auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
        const std::string text = opened.ok() ? "" : opened.error().message();
        (void)!::write(said[1], text.data(), text.size() < 4000 ? text.size() : 4000);
        ::_exit(opened.ok() ? 0 : 1);
      }
    }
    ::close(go[0]);
    ::close(said[1]);
    ::close(go[1]);  // both start
    char text[8192];
    std::string told;
    ssize_t n;
    while ((n = ::read(said[0], text, sizeof text)) > 0) told.append(text, static_cast<std::size_t>(n));
    ::close(said[0]);
    for (const pid_t maker : makers) {
      int status = 0;
      ASSERT_EQ(::waitpid(maker, &status, 0), maker);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++refused;
    }
    if (!told.empty()) seen = told;
  }
  EXPECT_EQ(refused, 0) << "of " << kShops * kMakers << " openings of new shops, the last refusal: " << seen;
}

// A VFS that is SQLite's own but for one step: once it has removed a
// "-wal", it says so and waits to be told to go on before it returns, as
// the kernel takes a second or more to free a log of some gigabytes after
// its name is gone. Used by one child process.
sqlite3_vfs* g_base_vfs = nullptr;
sqlite3_vfs g_slow_log_removal;
int g_log_removed = -1;
int g_go_on = -1;

int remove_log_slowly(sqlite3_vfs*, const char* name, int sync_dir) {
  const int rc = g_base_vfs->xDelete(g_base_vfs, name, sync_dir);
  const std::size_t n = std::strlen(name);
  if (n > 4 && std::strcmp(name + n - 4, "-wal") == 0) {
    (void)!::write(g_log_removed, "r", 1);
    char got;
    while (::read(g_go_on, &got, 1) < 0 && errno == EINTR) {
    }
  }
  return rc;
}

// The last connection's close of a large log: SQLite removes the index,
// then the log, all the while holding the file's write lock, and the log's
// removal lasts. The opening meanwhile is never refused as one beside a
// connection in exclusive locking mode: it waits for the close and opens,
// with every write in the file.
TEST(FileOpenByAnotherNameTest, AnOpeningDuringTheLastCloseOfALogThatTakesLongToRemoveWaitsForItAndOpens) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  make_items_file(path, "a");
  int ready[2];
  int stop[2];
  int removed[2];
  int go_on[2];
  for (int* p : {ready, stop, removed, go_on}) ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  const pid_t closer = ::fork();
  ASSERT_GE(closer, 0);
  if (closer == 0) {
    for (const int end : {ready[0], stop[1], removed[0], go_on[1]}) ::close(end);
    g_base_vfs = sqlite3_vfs_find(nullptr);
    g_slow_log_removal = *g_base_vfs;
    g_slow_log_removal.zName = "slow_log_removal";
    g_slow_log_removal.xDelete = remove_log_slowly;
    g_log_removed = removed[1];
    g_go_on = go_on[0];
    sqlite3* db = nullptr;
    int code = sqlite3_vfs_register(&g_slow_log_removal, 0) == SQLITE_OK &&
                       sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "slow_log_removal") == SQLITE_OK &&
                       sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; INSERT INTO items (sku) VALUES ('b'), ('c');",
                                    nullptr, nullptr, nullptr) == SQLITE_OK
                   ? 0
                   : 2;
    (void)!::write(ready[1], code == 0 ? "y" : "n", 1);
    char got;
    while (::read(stop[0], &got, 1) < 0 && errno == EINTR) {
    }
    if (sqlite3_close(db) != SQLITE_OK) code = 3;
    ::_exit(code);
  }
  for (const int end : {ready[1], stop[0], removed[1], go_on[0]}) ::close(end);
  char said = 0;
  while (::read(ready[0], &said, 1) < 0 && errno == EINTR) {
  }
  ASSERT_EQ(said, 'y');
  ::close(stop[1]);  // its last close starts
  while (::read(removed[0], &said, 1) < 0 && errno == EINTR) {
  }
  ASSERT_EQ(said, 'r');
  // The close under way: the file write-locked, no index, no log.
  ASSERT_EQ(::access((path + "-shm").c_str(), F_OK), -1);
  ASSERT_EQ(::access((path + "-wal").c_str(), F_OK), -1);
  LockProbeFile asked{path, *file_identity_at(path), kSqliteSharedLockStart, kSqliteSharedLockBytes};
  const std::vector<LockSeen> seen = locks_seen_on_each({asked});
  ASSERT_EQ(seen[0].answer, LockAnswer::kHeld);
  ASSERT_TRUE(seen[0].write);

  bool opened_ok = false;
  std::string told;
  std::thread opening([&] {
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kExchangedItems);
    opened_ok = opened.ok();
    if (!opened_ok) told = opened.error().message();
  });
  // Past the rounds that tell a holder that stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::close(go_on[1]);
  opening.join();
  ::close(ready[0]);
  ::close(removed[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(closer, &status, 0), closer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(opened_ok) << told;
  RawDb shop(path);
  EXPECT_EQ(shop.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(skus_in(shop), "abc");
}

// A lock of an open file description (F_OFD_SETLK, taken here by this very
// process) belongs to no process, and the kernel names none for it: the
// text says so, and how to find the processes that have the file open.
TEST(FileOpenByAnotherNameTest, ALockOfAnOpenFileDescriptionIsToldAsOneThatNamesNoProcess) {
  struct Case {
    const char* what;
    short type;
    bool log;  // a "-wal" beside the file
    bool refused;
  };
  const Case cases[] = {
      {"a read lock", F_RDLCK, false, true},
      {"a write lock beside a log", F_WRLCK, true, true},
      // For all the kernel says, a last close under way: past the wait the
      // opening goes on to SQLite's own.
      {"a write lock with no log", F_WRLCK, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("shop.db");
    make_items_file(path, "a");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (c.log) {
      const int log = ::open((path + "-wal").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      ASSERT_GE(log, 0);
      ::close(log);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = c.type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSqliteSharedLockStart;
    lock.l_len = kSqliteSharedLockBytes;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
    const std::string holders = "the kernel names no process: it sees a lock of an open file description "
                                "(F_OFD_SETLK), which belongs to no process (fuser -v " + path + " lists the "
                                "processes that have " + path + " open, its holder among them)";
    const std::optional<std::string> text = log_of_another_file_text(path, path);
    ::close(fd);
    if (!c.refused) {
      EXPECT_EQ(text, std::nullopt);
    } else if (c.type == F_RDLCK) {
      EXPECT_EQ(text, another_name_text(path, holders, "there is no " + path + "-shm beside it", false));
    } else {
      EXPECT_EQ(text, exclusive_text(path, holders));
    }
  }
}

// A user who may only read the shop's file (a reporting group's, mode
// 0640) may hold SQLite's shared lock on it: with one lock of its own, or
// as a read-only connection that cannot use the "-shm" and keeps its index
// in its own memory. The refusal names that user and says a reader may
// hold it, and to the file's owner that only that user or root may end it.
TEST(FileOpenByAnotherNameTest, AReaderOfAnotherUserThatHoldsTheFileIsNamedWithItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the reader and the file's owner are users of their own";
  constexpr uid_t kOwner = 65533;
  constexpr uid_t kReader = 65534;
  constexpr gid_t kReporting = 65534;
  struct Case {
    const char* what;
    bool connection;  // an SQLite connection, else one lock of the reader's own
  };
  const Case cases[] = {{"one read lock on SQLite's bytes", false},
                        {"a read-only connection that keeps its index in memory", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("shop.db");
    make_items_file(path, "a");
    std::vector<std::string> files{path};
    if (c.connection) {
      // An index and a log the reader may read but not write, and no writer.
      for (const char* suffix : {"-shm", "-wal"}) {
        const int made = ::open((path + suffix).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(made, 0);
        ::close(made);
        files.push_back(path + suffix);
      }
    }
    for (const std::string& file : files) {
      ASSERT_EQ(::chown(file.c_str(), kOwner, kReporting), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    }
    int ready[2];
    int stop[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      bool held = ::setgroups(0, nullptr) == 0 && ::setresgid(kReporting, kReporting, kReporting) == 0 &&
                  ::setresuid(kReader, kReader, kReader) == 0;
      sqlite3* db = nullptr;
      int fd = -1;
      if (held && c.connection) {
        held = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, "SELECT count(*) FROM items", nullptr, nullptr, nullptr) == SQLITE_OK;
      } else if (held) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kSqliteSharedLockStart;
        lock.l_len = kSqliteSharedLockBytes;
        held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
      }
      (void)!::write(ready[1], held ? "y" : "n", 1);
      char got;
      while (::read(stop[0], &got, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char said = 0;
    while (::read(ready[0], &said, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    EXPECT_EQ(said, 'y');
    const std::string holders = "the kernel names " + process_named(reader) + ", of " + user_text(kReader);
    const std::string index = c.connection ? "no process holds a lock on " + path + "-shm beside it"
                                           : "there is no " + path + "-shm beside it";
    // Asked by root, who may end it, and by the file's owner, who may not.
    EXPECT_EQ(log_of_another_file_text(path, path), another_name_text(path, holders, index, true));
    int told[2];
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      if (::setresgid(kReporting, kReporting, kReporting) != 0 || ::setresuid(kOwner, kOwner, kOwner) != 0)
        ::_exit(1);
      const std::string text = log_of_another_file_text(path, path).value_or("(opened)");
      (void)!::write(told[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(told[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(told[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(told[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    EXPECT_EQ(text, another_name_text(path, holders, index, true,
                                      "only " + user_text(kReader) + " or root may end process " +
                                          std::to_string(reader)));
    ::close(stop[1]);
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  }
}

}  // namespace
}  // namespace kestrune::storage
