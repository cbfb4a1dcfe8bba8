// A member swapping a shop's name with a link can be caught by SQLite's own
// look at the name: with SQLITE_OPEN_NOFOLLOW it lstat()s the name while it
// makes the full path, and refuses a link there before it opens anything.
// When the name is back by the time the opening looks again, the refusal
// must still say why (the name changed while it opened), not SQLite's bare
// "unable to open database file", which tells a host nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "engine/storage/connection_pool.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

const Migration kSwappedNameItems[] = {{"001_items", "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

using SqliteLstatCall = int (*)(const char*, struct stat*);

// The shop's name and the link it trades places with for each of SQLite's
// looks at the name; how many looks were made.
std::string g_swapped_shop;
std::string g_swapped_link;
SqliteLstatCall g_lstat_found = nullptr;
int g_sqlite_looks = 0;

// SQLite is given a name of the engine's own for the shop (one that only
// its guarded calls serve), ending in the shop's file name: a look at any
// name so ending is SQLite's look at the shop.
bool names_the_shop(const char* name) {
  const std::string looked(name);
  const std::string base = g_swapped_shop.substr(g_swapped_shop.rfind('/'));
  return looked.size() >= base.size() && looked.compare(looked.size() - base.size(), base.size(), base) == 0;
}

int lstat_with_the_link_in_place(const char* name, struct stat* st) {
  if (!names_the_shop(name)) return g_lstat_found(name, st);
  ++g_sqlite_looks;
  const auto exchange = [] {
    return ::renameat2(AT_FDCWD, g_swapped_shop.c_str(), AT_FDCWD, g_swapped_link.c_str(), RENAME_EXCHANGE);
  };
  if (exchange() != 0) return g_lstat_found(name, st);
  const int rc = g_lstat_found(name, st);
  const int saved = errno;
  (void)exchange();
  errno = saved;
  return rc;
}

// Puts SQLite's "lstat" back as it was found, whatever the test's end.
class LinkAtEachLook {
 public:
  LinkAtEachLook() : vfs_(sqlite3_vfs_find("unix")) {
    found_ = vfs_->xGetSystemCall(vfs_, "lstat");
    g_lstat_found = reinterpret_cast<SqliteLstatCall>(found_);
    set_ = vfs_->xSetSystemCall(vfs_, "lstat", reinterpret_cast<sqlite3_syscall_ptr>(&lstat_with_the_link_in_place)) ==
           SQLITE_OK;
  }
  ~LinkAtEachLook() { vfs_->xSetSystemCall(vfs_, "lstat", found_); }
  LinkAtEachLook(const LinkAtEachLook&) = delete;
  LinkAtEachLook& operator=(const LinkAtEachLook&) = delete;
  bool set() const { return set_; }

 private:
  sqlite3_vfs* vfs_;
  sqlite3_syscall_ptr found_ = nullptr;
  bool set_ = false;
};

TEST(LinkSeenByFullPathTest, ANameSwappedOnlyWhileSQLiteLooksIsRefusedAsANameChanged) {
  TempDir dir;
  g_swapped_shop = dir.file("shop.db");
  g_swapped_link = dir.file(".l");
  g_sqlite_looks = 0;
  {
    // The shop made (and its guarded calls in place) before the swaps.
    auto made = open_database(DatabaseConfig{g_swapped_shop, 1}, PoolSettings{}, kSwappedNameItems);
    ASSERT_TRUE(made.ok()) << made.error().message();
  }
  ASSERT_EQ(::symlink(dir.file("elsewhere.db").c_str(), g_swapped_link.c_str()), 0);

  PoolSettings settings;
  // Every try meets the link: the opening gives up after its wait, and its
  // text carries the last try's cause.
  settings.connection_wait = std::chrono::milliseconds(1500);
  settings.open_retry_first_delay = std::chrono::milliseconds(50);
  settings.open_retry_max_delay = std::chrono::milliseconds(200);
  std::string text;
  {
    LinkAtEachLook swaps;
    ASSERT_TRUE(swaps.set());
    auto opened = open_database(DatabaseConfig{g_swapped_shop, 1}, settings, kSwappedNameItems);
    ASSERT_FALSE(opened.ok()) << "SQLite's looks at the name: " << g_sqlite_looks;
    text = opened.error().message();
  }
  EXPECT_GT(g_sqlite_looks, 0);
  EXPECT_NE(text.find(name_changed_while_opening_text(g_swapped_shop)), std::string::npos) << text;
  // The name is the shop's again, and nothing was made where the link leads.
  struct stat st {};
  ASSERT_EQ(::lstat(g_swapped_shop.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(::access(dir.file("elsewhere.db").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kestrune::storage
