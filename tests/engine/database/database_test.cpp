// The Database facade of the SQLite backend and the engine's own opening:
// backend name, capability codes, accessors sharing one pool, and a pool
// (with an in-memory database's file) kept alive by a repository object.
#include <gtest/gtest.h>

#include "engine/database/database.hpp"
#include "engine/storage/http_idempotency_repository.hpp"
#include "engine/storage/migration_runner.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/database/sqlite_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

#include <cstdlib>
#include <filesystem>

namespace kestrune::database {
namespace {
using namespace storage;

// Opens databases through both the general opener and the engine's own and checks what the facade
// hands out. Repositories are separate objects over one shared pool, and they keep that pool open
// after the facade is gone. Some tests write a response through a repository, where true means
// stored and false means the key was already there.
TEST(DatabaseFacadeTest, SqliteBackendOffersEveryCapability) {
  testing::TempDir dir;
  const Migration* script = nullptr;
  for (const Migration& m : migrations())
    if (m.name == "064_http_idempotency") script = &m;
  ASSERT_NE(script, nullptr);
  // Only the one script that the idempotency repository needs is run, in place of the full list.
  auto pool = open_database(default_database_config(dir.file("f.db")), PoolSettings{},
                            std::span<const Migration>(script, 1));
  ASSERT_TRUE(pool.ok()) << pool.error().message();
  auto db = std::make_shared<SqliteDatabase>(pool.value());
  const Database& facade = *db;
  EXPECT_EQ(facade.backend_name(), "sqlite");
  // Goes through the codes from 0 up to the count, so a capability added later is covered without
  // changing the loop.
  for (std::uint8_t code = 0; code < kBackendCapabilityCount; ++code) {
    const auto capability = static_cast<BackendCapability>(code);
    EXPECT_TRUE(facade.supports(capability)) << int(code);
    EXPECT_TRUE(facade.require_capability(capability).ok()) << int(code);
  }
  // Pins the numeric codes: inserting a capability in the middle would shift the later ones and
  // fail here.
  EXPECT_EQ(static_cast<int>(BackendCapability::EdiDocuments), 28);
  EXPECT_EQ(static_cast<int>(BackendCapability::FixedAssets), 29);
  EXPECT_EQ(static_cast<int>(BackendCapability::StockSnapshots), 33);
  EXPECT_EQ(db->pool()->max_connections(), kFileMaxConnections);

  auto a = facade.http_idempotency();
  auto b = facade.http_idempotency();
  EXPECT_NE(a.get(), b.get());
  StoredHttpResponse r;
  r.tenant = "t";
  r.idempotency_key = "k";
  r.created_at = Instant::from_unix_millis(10);
  // The first store of tenant "t" and key "k" succeeds; the same pair through the other object is
  // refused, so both see one database.
  EXPECT_TRUE(a->store_response(r).value());
  EXPECT_FALSE(b->store_response(r).value());  // same pool, same database
}

TEST(DatabaseFacadeTest, APathHoldingANulIsRefusedBeforeAnyFileIsOpened) {
  // SQLite would stop at the NUL and open (and migrate) "a.db".
  testing::TempDir dir;
  // The length 9 is needed because a string built from the bare literal would end at its leading
  // NUL and come out empty. The second path is a single NUL.
  for (const std::string& path : {dir.file("a.db") + std::string("\0-archive", 9), std::string(1, '\0')}) {
    auto db = open_sqlite_database(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().message(), "Database error: " + std::string(kNulInPathMessage));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DatabaseFacadeTest, EngineOpeningRunsEveryScriptAndARepositoryKeepsThePoolAlive) {
  testing::TempDir dir;
  const char* saved = std::getenv("TMPDIR");
  // Copied before the variable is changed, since setenv may invalidate the pointer that getenv
  // returned.
  const std::string saved_value = saved ? saved : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  // Taken before opening, so that threads started by the pool show up in the final comparison.
  const int threads_before = testing::thread_count();

  // An in-memory database here has a real file behind it. TMPDIR points to the test directory
  // during the opening only and is restored before the first assertion can leave the test.
  auto db = open_sqlite_database(std::string(kMemoryPath));
  if (saved) ::setenv("TMPDIR", saved_value.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_TRUE(db.ok()) << db.error().message();
  // Copied now, because the facade is gone when the file is checked.
  const std::string path = db.value()->pool()->path();
  EXPECT_EQ(db.value()->pool()->max_connections(), kMemoryMaxConnections);
  {
    // The inner block ends the use of this connection before the pool is expected to close.
    auto c = db.value()->pool()->get();
    ASSERT_TRUE(c.ok());
    // Without FTS5 in the SQLite build, two scripts fewer are recorded.
    EXPECT_EQ(testing::query_int(c.value()->handle(), "SELECT count(*) FROM _migrations"),
              static_cast<long long>(migrations().size()) -
                  (sqlite3_compileoption_used("ENABLE_FTS5") == 1 ? 0 : 2));
  }

  std::unique_ptr<HttpIdempotencyRepository> repo = db.value()->http_idempotency();
  // Assigning an error destroys the held facade, so the repository is left as the pool's remaining
  // owner.
  db = Err(CommerceError::internal("released"));  // the facade goes
  EXPECT_TRUE(testing::file_exists(path));
  StoredHttpResponse r;
  r.tenant = "t";
  r.idempotency_key = "k";
  EXPECT_TRUE(repo->store_response(r).value());
  // Releasing the last owner closes the pool and removes the file together with its WAL and
  // shared-memory companions.
  repo.reset();
  EXPECT_FALSE(testing::file_exists(path));
  EXPECT_FALSE(testing::file_exists(path + "-wal"));
  EXPECT_FALSE(testing::file_exists(path + "-shm"));
  // Waits for the count to settle, since ending threads may take a moment to disappear from it.
  EXPECT_EQ(testing::thread_count_once_settled(threads_before), threads_before);
}

}  // namespace
}  // namespace kestrune::database
