// A write is acknowledged only where its file's path still leads: once the
// path no longer names the file the pool opened, every kind of write fails
// with a text saying so and nothing lands, in the moved file or in its
// "-wal"; the same file back under its name takes writes again. So for a
// folder on the way moved away, while a host's own connection of the path
// opens what the path leads to. An opening
// never makes a new database beside a "-wal" or "-shm" whose main file is
// missing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

const Migration kMovedFileItems[] = {{"001_items", "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"}};

Result<std::int64_t, SqliteAccessError> insert(Connection& c, const std::string& sku) {
  KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO items (sku) VALUES (?)"));
  s.bind_text(1, sku);
  return s.execute();
}

using Write = std::function<Status<CommerceError>(const DbPool&, const std::string&)>;

struct WriteKind {
  const char* name;
  Write write;
};

const WriteKind kWrites[] = {
    {"retrying write unit",
     [](const DbPool& pool, const std::string& sku) -> Status<CommerceError> {
       KR_TRY(run_write_unit(pool, [&](Connection& c) { return insert(c, sku); }));
       return Unit{};
     }},
    {"plain immediate transaction",
     [](const DbPool& pool, const std::string& sku) -> Status<CommerceError> {
       KR_ASSIGN(PooledConnection c, get_pooled_connection(pool));
       auto done = run_immediate_transaction(c.get(), [&](Connection& conn) { return insert(conn, sku); });
       if (!done.ok()) return Err(map_sqlite_error(std::move(done).error()));
       return Unit{};
     }},
    {"autocommit statement",
     [](const DbPool& pool, const std::string& sku) -> Status<CommerceError> {
       KR_ASSIGN(PooledConnection c, get_pooled_connection(pool));
       auto done = insert(c.get(), sku);
       if (!done.ok()) return Err(map_sqlite_error(std::move(done).error()));
       return Unit{};
     }},
};

long long count_items(const DbPool& pool) {
  auto c = get_pooled_connection(pool);
  return c.ok() ? testing::query_int(c.value()->handle(), "SELECT count(*) FROM items") : -1;
}

TEST(MovedFileWritesTest, WritesFailOnceThePathNamesAnotherFileOrNoneAndWorkWhenItIsBack) {
  for (const WriteKind& kind : kWrites) {
    for (const bool another_file_there : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (another_file_there ? ", another file in its place" : ", moved away"));
      TempDir dir;
      const std::string path = dir.file("shop.db");
      const std::string moved = dir.file("elsewhere.db");
      auto opened = open_database(DatabaseConfig{path, 3}, PoolSettings{}, kMovedFileItems);
      ASSERT_TRUE(opened.ok()) << opened.error().message();
      DbPool pool = opened.value();
      for (const char* sku : {"a", "b", "c"}) ASSERT_TRUE(kind.write(pool, sku).ok());
      ASSERT_EQ(count_items(pool), 3);

      ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
      if (another_file_there) std::ofstream(path) << "";
      for (const char* sku : {"d", "e"}) {
        auto refused = kind.write(pool, sku);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message(),
                  "Database error: the database file " + path +
                      " is no longer the file this Commerce opened (moved, replaced or removed): put that file "
                      "back under its name to go on, or release this Commerce and open a new one");
      }
      EXPECT_EQ(count_items(pool), 3);  // nothing acknowledged landed

      if (another_file_there) std::remove(path.c_str());
      ASSERT_EQ(std::rename(moved.c_str(), path.c_str()), 0);
      ASSERT_TRUE(kind.write(pool, "f").ok());
      EXPECT_EQ(count_items(pool), 4);
      pool.reset();
      testing::RawDb raw(path);
      EXPECT_EQ(raw.text("SELECT group_concat(sku, '') FROM (SELECT sku FROM items ORDER BY id)"), "abcf");
    }
  }
}

std::string skus_at(const std::string& path) {
  testing::RawDb raw(path);
  return raw.text("SELECT coalesce(group_concat(sku, ''), '') FROM (SELECT sku FROM items ORDER BY id)");
}

// A restore by moving folders while the shop is live (mv data data.old;
// mv bk data): the pool's steps stay in the folder it holds, now
// data.old, but no write is acknowledged while the path leads to the
// restored file, and a connection of the path that is not the engine's
// (a host's own, in this process) opens the restored file.
TEST(MovedFileWritesTest, AFolderMovedAwayRefusesWritesAndThePathOpensWhatItLeadsTo) {
  for (const WriteKind& kind : kWrites) {
    SCOPED_TRACE(kind.name);
    TempDir top;
    const std::string data = top.file("data");
    const std::string old = top.file("data.old");
    const std::string backup = top.file("bk");
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(backup.c_str(), 0700), 0);
    const std::string path = data + "/shop.db";
    {
      testing::RawDb restored(backup + "/shop.db");
      ASSERT_EQ(restored.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL);"
                              "INSERT INTO items (sku) VALUES ('r');"),
                SQLITE_OK);
    }
    auto opened = open_database(DatabaseConfig{path, 3}, PoolSettings{}, kMovedFileItems);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbPool pool = opened.value();
    for (const char* sku : {"a", "b"}) ASSERT_TRUE(kind.write(pool, sku).ok());

    ASSERT_EQ(std::rename(data.c_str(), old.c_str()), 0);
    ASSERT_EQ(std::rename(backup.c_str(), data.c_str()), 0);
    for (const char* sku : {"c", "d"}) {
      auto refused = kind.write(pool, sku);
      ASSERT_FALSE(refused.ok()) << sku;
      EXPECT_EQ(refused.error().message(), "Database error: " + database_file_gone_text(path));
    }
    EXPECT_EQ(count_items(pool), 2);  // reads go on, in the file it opened
    {
      testing::RawDb host(path);
      EXPECT_EQ(host.exec("INSERT INTO items (sku) VALUES ('h')"), SQLITE_OK);
    }
    EXPECT_EQ(skus_at(path), "rh");
    EXPECT_EQ(count_items(pool), 2);

    // The folders moved back: the path leads to the file again.
    ASSERT_EQ(std::rename(data.c_str(), backup.c_str()), 0);
    ASSERT_EQ(std::rename(old.c_str(), data.c_str()), 0);
    ASSERT_TRUE(kind.write(pool, "e").ok());
    pool.reset();
    EXPECT_EQ(skus_at(path), "abe");
    EXPECT_EQ(skus_at(backup + "/shop.db"), "rh");
  }
}

struct Companions {
  const char* name;
  std::vector<const char*> present;
  const char* listed;  // how the text names them, after the path
};

const Companions kLeftBehind[] = {
    {"-wal and -shm", {"-wal", "-shm"}, "-wal and @-shm are there: put the main file back beside them"},
    {"-wal only", {"-wal"}, "-wal is there: put the main file back beside it"},
    {"-shm only", {"-shm"}, "-shm is there: put the main file back beside it"},
};

// The text names both ways on: the main file back, or (lost) the
// companions removed before a backup or a new database takes its place.
std::string expected_text(const std::string& path, const char* listed) {
  std::string text = "the database file " + path + " is missing but " + path;
  for (const char* c = listed; *c; ++c) text += *c == '@' ? path : std::string(1, *c);
  const std::string then = " and then restore a backup to " + path +
                           " or let the next opening make a new, empty database";
  if (std::string(listed).find(" and ") != std::string::npos)
    return text + ", or, if it is lost, remove " + path + "-wal and " + path +
           "-shm (losing the writes they hold)" + then;
  if (std::string(listed).find("-shm") != std::string::npos)
    return text + ", or, if it is lost, remove " + path +
           "-shm (a -shm alone holds no writes, but a process may still have the moved file open through it)" +
           then;
  return text + ", or, if it is lost, remove " + path + "-wal (losing the writes it holds)" + then;
}

TEST(MovedFileWritesTest, AnOpeningNeverMakesANewDatabaseBesideCompanionsWhoseMainFileIsMissing) {
  for (const Companions& c : kLeftBehind) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("shop.db");
    for (const char* suffix : c.present) std::ofstream(path + suffix) << "frames";
    const std::string text = expected_text(path, c.listed);

    // The opening says so at once.
    auto opened = open_database(DatabaseConfig{path, 2}, testing::short_waits(), kMovedFileItems);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message(), "Database error: " + text);
    EXPECT_FALSE(testing::file_exists(path));

    // A pool started on the path on its own refuses to make the file too.
    ConnectionFactory factory;
    factory.path = path;
    factory.flags = default_open_flags();
    DbPool pool = ConnectionPool::start(std::move(factory), 2, testing::short_waits());
    auto full = pool->wait_until_full();
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "timed out waiting for connection: " + text);
    pool.reset();
    EXPECT_FALSE(testing::file_exists(path));
    for (const char* suffix : c.present) {
      std::ifstream in(path + suffix);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content, "frames") << suffix;
    }
  }
}

}  // namespace
}  // namespace kestrune::storage
