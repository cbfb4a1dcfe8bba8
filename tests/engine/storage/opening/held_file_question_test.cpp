// Whether the file is held is asked of the kernel once per opening of a
// shop open nowhere, on SQLite's own descriptor of the file, in this
// process: no child is started for it, a pool asks nothing more for its
// later connections, and the question still sees this process's own locks
// and drops none of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/storage/open_database.hpp"
#include "engine/storage/opening/child_look.hpp"
#include "engine/storage/opening/log_of_another_file.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::RawDb;
using testing::TempDir;

const Migration kHeldQuestionItems[] = {
    {"001_items", "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

// A WAL shop at `path` with one item, open nowhere (its last connection
// closed, its log and index removed).
void make_closed_shop(const std::string& path) {
  RawDb db(path);
  ASSERT_EQ(db.exec("PRAGMA journal_mode = WAL; CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"
                    "INSERT INTO items (sku) VALUES ('a')"),
            SQLITE_OK);
}

struct ChildLookCase {
  const char* what;
  // Readies the folder, opens, and returns once what is counted is done.
  std::function<void(const std::string& path)> run;
};

void open_and_read(const std::string& path, std::uint32_t connections, const PoolSettings& settings) {
  auto opened = open_database(DatabaseConfig{path, connections}, settings, kHeldQuestionItems);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  auto connection = opened.value()->get();
  ASSERT_TRUE(connection.ok()) << connection.error();
}

const ChildLookCase kChildLookCases[] = {
    {"a shop open nowhere, one connection", [](const std::string& path) {
       make_closed_shop(path);
       open_and_read(path, 1, PoolSettings{});
     }},
    {"a shop open nowhere, a pool of eight", [](const std::string& path) {
       make_closed_shop(path);
       open_and_read(path, 8, PoolSettings{});
     }},
    {"a new shop made by the opening", [](const std::string& path) { open_and_read(path, 4, PoolSettings{}); }},
    {"a pool whose connections retire and are replaced meanwhile", [](const std::string& path) {
       make_closed_shop(path);
       PoolSettings settings;
       settings.max_lifetime = std::chrono::milliseconds(1);
       auto opened = open_database(DatabaseConfig{path, 2}, settings, kHeldQuestionItems);
       ASSERT_TRUE(opened.ok()) << opened.error().message();
       for (int i = 0; i < 20; ++i) {
         std::this_thread::sleep_for(std::chrono::milliseconds(2));
         auto connection = opened.value()->get();
         ASSERT_TRUE(connection.ok()) << connection.error();
       }
     }},
};

TEST(HeldFileQuestionTest, AnOpeningStartsNoChildLookWhereNoIndexOfAnotherProcessIsBesideTheFile) {
  for (const ChildLookCase& c : kChildLookCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("shop.db");
    const unsigned long before = child_looks_started();
    c.run(path);
    EXPECT_EQ(child_looks_started() - before, 0u);
  }
}

// Whether a process other than this one sees a lock on SQLite's shared
// bytes of `path`: asked from a child of its own, as another process asks.
bool held_as_another_process_sees_it(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ::_exit(2);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSqliteSharedLockStart;
    lock.l_len = kSqliteSharedLockBytes;
    if (::fcntl(fd, F_GETLK, &lock) != 0) ::_exit(3);
    ::_exit(lock.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0;
}

TEST(HeldFileQuestionTest, ThisProcesssOwnConnectionHoldingTheFileAloneIsSeenAndKeepsItsLock) {
  TempDir dir;
  const std::string path = dir.file("shop.db");
  make_closed_shop(path);
  RawDb host(path);
  ASSERT_EQ(host.exec("PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
  ASSERT_EQ(host.exec("INSERT INTO items (sku) VALUES ('b')"), SQLITE_OK);
  ASSERT_TRUE(held_as_another_process_sees_it(path));
  {
    auto opened = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kHeldQuestionItems);
    ASSERT_FALSE(opened.ok()) << "the opening got past this process's own connection that holds the file alone";
    const std::string text = opened.error().message();
    EXPECT_NE(text.find("exclusive locking mode"), std::string::npos) << text;
    EXPECT_NE(text.find("process " + std::to_string(::getpid())), std::string::npos) << text;
  }
  // The refused opening closed its connection: the host's lock is kept.
  EXPECT_TRUE(held_as_another_process_sees_it(path));
  EXPECT_EQ(host.text("SELECT group_concat(sku, '') FROM items"), "ab");
}

}  // namespace
}  // namespace kestrune::storage
