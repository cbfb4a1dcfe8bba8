// Connections that replace retired ones: they never create the pool's file
// when it is gone, never adopt another file that took its name, and the
// pool keeps serving with what it still has; a call that finds nothing
// left is told the file is gone, by name.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "engine/storage/connection_pool.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

const std::span<const Migration> kNoRenewalScripts;

DbPool open_renewing_pool(const std::string& path, std::uint32_t max, const PoolSettings& settings) {
  auto pool = open_database(DatabaseConfig{path, max}, settings, kNoRenewalScripts);
  EXPECT_TRUE(pool.ok()) << (pool.ok() ? "" : pool.error().message());
  return pool.ok() ? pool.value() : nullptr;
}

// Lifetimes short enough that every connection is retired within a test; a
// hand-out wait long enough that a call which waited it out would show by
// its text.
PoolSettings short_lives() {
  PoolSettings s;
  s.max_lifetime = milliseconds(150);
  s.idle_timeout = milliseconds(100);
  s.sweep_interval = milliseconds(20);
  s.open_retry_first_delay = milliseconds(20);
  s.open_retry_max_delay = milliseconds(60);
  return s;
}

void remove_database_files(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

std::string gone_message(const std::string& path) {
  return "Database error: " + database_file_gone_text(path);
}

struct GoneFileCase {
  const char* name;
  bool memory;              // ":memory:", else a file path
  bool another_file_there;  // another database takes the name after the removal
};
const GoneFileCase kGoneFiles[] = {
    {"file path removed", false, false},
    {"file path replaced by another database", false, true},
    {":memory: removed", true, false},
    {":memory: replaced by another database", true, true},
};

TEST(PoolRenewalTest, ReplacementsNeverCreateOrAdoptAFileAndACallFindingNoneIsToldItIsGone) {
  for (const GoneFileCase& c : kGoneFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::ScopedTmpdir tmpdir(dir.path().c_str());
    DbPool pool = open_renewing_pool(c.memory ? std::string(kMemoryPath) : dir.file("shop.db"), 2, short_lives());
    ASSERT_TRUE(pool);
    const std::string path = pool->path();
    {
      auto conn = pool->get();
      ASSERT_TRUE(conn.ok());
      ASSERT_TRUE(conn.value()->execute_batch("CREATE TABLE products(x); INSERT INTO products VALUES (1)").ok());
    }
    remove_database_files(path);
    if (c.another_file_there) {
      testing::RawDb other(path);
      ASSERT_EQ(other.exec("CREATE TABLE stranger(y)"), SQLITE_OK);
    }
    // Every connection retires within its short life; none replaces it.
    ASSERT_TRUE(testing::eventually([&] { return pool->open_count() == 0 && pool->last_error().has_value(); }));
    std::this_thread::sleep_for(milliseconds(200));  // room for more renewals to be tried
    auto call = get_pooled_connection(pool);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error().message(), gone_message(path));
    auto search = pool->get_for_search(ConnectionPool::Clock::now() + std::chrono::seconds(20));
    ASSERT_FALSE(search.ok());
    EXPECT_EQ(search.error(), database_file_gone_text(path));
    EXPECT_EQ(pool->last_error(), database_file_gone_text(path));
    if (c.another_file_there) {
      // The other database is untouched: no table of ours, not switched to WAL.
      testing::RawDb other(path);
      EXPECT_EQ(other.text("SELECT group_concat(name) FROM sqlite_master"), "stranger");
      EXPECT_EQ(other.text("PRAGMA journal_mode"), "delete");
    } else {
      EXPECT_FALSE(testing::file_exists(path));
    }
    EXPECT_FALSE(testing::file_exists(path + "-wal"));
    pool.reset();
    // Releasing an in-memory database removes only the file it made.
    EXPECT_EQ(testing::file_exists(path), c.another_file_there);
  }
}

TEST(PoolRenewalTest, ThePoolKeepsServingWithTheConnectionsItStillHas) {
  TempDir dir;
  PoolSettings settings = short_lives();
  settings.max_lifetime = std::chrono::hours(1);  // only idle ones retire
  DbPool pool = open_renewing_pool(dir.file("shop.db"), 2, settings);
  ASSERT_TRUE(pool);
  const std::string path = pool->path();
  std::optional<PooledConnection> held;
  {
    auto conn = pool->get();
    ASSERT_TRUE(conn.ok());
    held.emplace(std::move(conn).value());
  }
  ASSERT_TRUE((*held)->execute_batch("CREATE TABLE products(x); INSERT INTO products VALUES (1)").ok());
  remove_database_files(path);
  // The idle one retires and is not replaced; the one in use stays.
  ASSERT_TRUE(testing::eventually([&] {
    return pool->open_count() == 1 && pool->last_error() == database_file_gone_text(path);
  }));
  EXPECT_EQ(testing::query_int((*held)->handle(), "SELECT count(*) FROM products"), 1);
  held.reset();
  {
    auto again = get_pooled_connection(pool);  // the same connection, back from the holder
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(testing::query_int(again.value()->handle(), "SELECT count(*) FROM products"), 1);
  }
  ASSERT_TRUE(testing::eventually([&] { return pool->open_count() == 0; }));
  auto call = get_pooled_connection(pool);
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.error().message(), gone_message(path));
  EXPECT_FALSE(testing::file_exists(path));
}

// A file that comes back (the same file, moved away and back) is the
// pool's again.
TEST(PoolRenewalTest, TheSameFileBackUnderItsNameServesAgain) {
  TempDir dir;
  DbPool pool = open_renewing_pool(dir.file("shop.db"), 1, short_lives());
  ASSERT_TRUE(pool);
  const std::string path = pool->path();
  {
    auto conn = pool->get();
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn.value()->execute_batch("CREATE TABLE products(x); INSERT INTO products VALUES (1)").ok());
  }
  ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0);
  ASSERT_TRUE(testing::eventually([&] { return !get_pooled_connection(pool).ok(); }));
  ASSERT_EQ(std::rename((path + ".moved").c_str(), path.c_str()), 0);
  ASSERT_TRUE(testing::eventually([&] {
    auto conn = get_pooled_connection(pool);
    return conn.ok() && testing::query_int(conn.value()->handle(), "SELECT count(*) FROM products") == 1;
  }));
}

}  // namespace
}  // namespace kestrune::storage
