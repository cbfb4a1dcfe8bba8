// A pool's shop folder is held from its checks to its last close: whatever
// the path leads to meanwhile (its folder moved away and a link to another
// folder with a shop of the same name put in its place), the pool's
// connections, their replacements, SQLite's removals at the close and the
// engine's looks all stay in the folder the checks walked, no write is
// acknowledged while the path leads elsewhere, and a new opening of the
// path that now leads elsewhere is refused. A connection of the path that
// is not the engine's (a host's own) opens what the path leads to. And no
// text says to remove a shop's "-wal" and "-shm" while a connection still
// holds them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/opening/callers_path.hpp"
#include "engine/storage/opening/companions_left_behind.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::RawDb;
using testing::TempDir;

const Migration kItems[] = {{"001_items", "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

Status<CommerceError> insert(const DbPool& pool, const std::string& sku) {
  KR_TRY(run_write_unit(pool, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO items (sku) VALUES (?)"));
    s.bind_text(1, sku);
    return s.execute();
  }));
  return Unit{};
}

std::string skus(const std::string& path) {
  RawDb db(path);
  return db.text("SELECT coalesce(group_concat(sku, ''), '') FROM (SELECT sku FROM items ORDER BY id)");
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HeldFolderTest, AFolderSwappedForAnotherShopsLeavesThatShopUntouched) {
  for (const bool by_link : {true, false}) {
    SCOPED_TRACE(by_link ? "a link to the other shop's folder in its place" : "the other shop's folder in its place");
    TempDir base;
    const std::string shops = base.file("shops");
    const std::string folder = shops + "/bikes";
    const std::string moved = shops + "/moved";
    std::string other = base.file("other");
    ASSERT_EQ(::mkdir(shops.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    {
      RawDb theirs(other + "/shop.db");
      ASSERT_EQ(theirs.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"
                            "INSERT INTO items (sku) VALUES ('x');"),
                SQLITE_OK);
    }
    const std::vector<std::string> other_before = names_in(other);
    const std::string path = folder + "/shop.db";
    PoolSettings settings;
    // Every connection handed back retires: the writes below are made by
    // replacements opened after the swap.
    settings.max_lifetime = std::chrono::milliseconds(0);
    auto opened = open_database(DatabaseConfig{path, 2}, settings, kItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = std::move(opened).value();
    ASSERT_TRUE(insert(pool, "a").ok());

    ASSERT_EQ(std::rename(folder.c_str(), moved.c_str()), 0);
    if (by_link) {
      ASSERT_EQ(::symlink(other.c_str(), folder.c_str()), 0);
    } else {
      ASSERT_EQ(std::rename(other.c_str(), folder.c_str()), 0);
      other = folder;
      // Another folder under the name this process holds one by: a new
      // opening of the path is refused, saying so.
      auto again = open_database(DatabaseConfig{path, 2}, PoolSettings{}, kItems);
      ASSERT_FALSE(again.ok());
      EXPECT_EQ(again.error().message(), "Database error: " + held_folder_moved_text(path, folder, false));
    }
    // Writes by replacements opened after the move: each goes into the held
    // folder's file or nowhere, and none is acknowledged while the path
    // leads to the other shop.
    for (const char* sku : {"b", "c"}) {
      const auto written = insert(pool, sku);
      ASSERT_FALSE(written.ok()) << sku;
      EXPECT_EQ(written.error().message(), "Database error: " + database_file_gone_text(path));
    }
    // A connection of the path that is not the engine's reads what the path
    // leads to, the other shop, not the held folder's.
    EXPECT_EQ(skus(path), "x");
    pool.reset();

    EXPECT_EQ(names_in(other), other_before);
    EXPECT_EQ(skus(other + "/shop.db"), "x");
    // The last close checkpointed and removed the companions in the held
    // folder.
    EXPECT_EQ(names_in(moved), std::vector<std::string>{"shop.db"});
    EXPECT_EQ(skus(moved + "/shop.db"), "a");
  }
}

TEST(HeldFolderTest, CompanionsAreNotToBeRemovedWhileAConnectionHoldsThem) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "a pool still open" : "every pool released");
    TempDir dir;
    const std::string path = dir.file("shop.db");
    auto opened = open_database(DatabaseConfig{path, 1}, PoolSettings{}, kItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = std::move(opened).value();
    ASSERT_TRUE(insert(pool, "a").ok());
    // The main file moved away alone: the pool writes on through it.
    ASSERT_EQ(std::rename(path.c_str(), dir.file("elsewhere.db").c_str()), 0);
    if (!live) pool.reset();
    const std::optional<std::string> text = missing_main_file_text(path, path);
    ASSERT_TRUE(text.has_value());
    if (live) {
      EXPECT_EQ(*text, "the database file " + path + " is missing but " + path + "-wal and " + path +
                           "-shm are there and in use by a process that may still have the moved file open: put "
                           "the main file back beside them, or release the shop in every process that has it "
                           "open and open " + path + " again");
    } else {
      EXPECT_NE(text->find("remove " + path + "-wal and " + path + "-shm (losing the writes they hold)"),
                std::string::npos)
          << *text;
    }
  }
}

}  // namespace
}  // namespace kestrune::storage
