// The HTTP idempotency store over the real schema: first store wins, lookup
// and purge at their cut-offs, tenants apart, stored values read back, and
// rows of the wrong shape refused.
#include <gtest/gtest.h>

#include "engine/storage/http_idempotency_repository.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/database/sqlite_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

// Runs the idempotency store against a fresh database file for each test. SetUp applies one
// migration script, wraps the pool in a SqliteDatabase and takes the repository from it, so the
// tests go through the same calls as the engine. A second, raw connection to the same file counts
// rows or plants ones the store itself would not write.
class IdempotencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the store's own script: these tests do not depend on the rest.
    const Migration* script = nullptr;
    // Bound by reference, so that script points at the list's own entry and not at a loop copy
    // that dies with each pass.
    for (const Migration& m : migrations())
      if (m.name == "064_http_idempotency") script = &m;
    // A fatal failure here also skips the test body; going on would build a one-element span over
    // a null pointer.
    ASSERT_NE(script, nullptr);
    auto pool = open_database(default_database_config(dir_.file("idem.db")), PoolSettings{},
                              std::span<const Migration>(script, 1));
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    db_ = std::make_shared<database::SqliteDatabase>(pool.value());
    repo_ = db_->http_idempotency();
  }
  StoredHttpResponse response(const std::string& tenant, const std::string& key, std::int64_t at_ms,
                              std::string body = "{\"ok\":true}") {
    StoredHttpResponse r;
    r.tenant = tenant;
    r.idempotency_key = key;
    // Derived from the key alone, so two responses for one key share a fingerprint and differ only
    // where a test makes them differ.
    r.request_fingerprint = "fp-" + key;
    r.response_status = 201;
    r.content_type = "application/json";
    r.response_body.assign(body.begin(), body.end());
    r.created_at = Instant::from_unix_millis(at_ms);
    return r;
  }
  long long rows() {
    testing::RawDb raw(dir_.file("idem.db"));
    return raw.value("SELECT count(*) FROM http_idempotency_keys");
  }
  // Declared first and so destroyed last: the repository and the database go before the folder
  // holding their file.
  TempDir dir_;
  std::shared_ptr<database::SqliteDatabase> db_;
  std::unique_ptr<HttpIdempotencyRepository> repo_;
};

// The odd 123 milliseconds would expose a store that kept whole seconds only.
const std::int64_t kT = 1700000000123;

TEST_F(IdempotencyTest, FirstStoredResponseWinsAndTenantsAreApart) {
  EXPECT_FALSE(repo_->lookup("acme", "k1", Instant::from_unix_millis(0)).value());
  const StoredHttpResponse first = response("acme", "k1", kT);
  EXPECT_TRUE(repo_->store_response(first).value());
  // Time, body and status all differ from the first, so the full comparison below would catch any
  // of them being overwritten.
  StoredHttpResponse second = response("acme", "k1", kT + 5, "other");
  second.response_status = 500;
  EXPECT_FALSE(repo_->store_response(second).value());
  EXPECT_TRUE(repo_->store_response(response("globex", "k1", kT, "theirs")).value());

  // One millisecond before created_at, the latest cut-off at which the row still counts as live.
  auto found = repo_->lookup("acme", "k1", Instant::from_unix_millis(kT - 1));
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found.value());
  EXPECT_EQ(*found.value(), first);
  auto theirs = repo_->lookup("globex", "k1", Instant::from_unix_millis(kT - 1)).value();
  ASSERT_TRUE(theirs);
  EXPECT_EQ(std::string(theirs->response_body.begin(), theirs->response_body.end()), "theirs");
}

TEST_F(IdempotencyTest, LookupDeletesAtItsCutOffAndPurgeKeepsIt) {
  ASSERT_TRUE(repo_->store_response(response("acme", "k1", kT)).value());
  ASSERT_TRUE(repo_->store_response(response("acme", "k2", kT)).value());
  ASSERT_TRUE(repo_->store_response(response("globex", "k3", kT)).value());
  // A cut-off equal to created_at expires the row for lookup ...
  EXPECT_FALSE(repo_->lookup("acme", "k1", Instant::from_unix_millis(kT)).value());
  EXPECT_EQ(rows(), 2);
  // ... while purge keeps a row stored exactly at its cut-off.
  EXPECT_EQ(repo_->purge(Instant::from_unix_millis(kT)).value(), 0u);
  EXPECT_EQ(repo_->purge(Instant::from_unix_millis(kT + 1)).value(), 2u);  // both tenants
  EXPECT_EQ(rows(), 0);
}

TEST_F(IdempotencyTest, AbsentContentTypeEmptyBodyAndSubMillisecondTimes) {
  StoredHttpResponse r = response("acme", "k", 0, "");
  r.content_type.reset();
  // The extra 456789 ns are less than a millisecond and are dropped on storing, so kT itself comes
  // back.
  r.created_at = Instant::from_unix_nanos(kT * 1000000 + 456789);
  ASSERT_TRUE(repo_->store_response(r).value());
  auto back = repo_->lookup("acme", "k", Instant::from_unix_millis(kT - 1)).value();
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->content_type);
  EXPECT_TRUE(back->response_body.empty());
  EXPECT_EQ(back->created_at, Instant::from_unix_millis(kT));

  // Before 1970 the milliseconds are counted downwards.
  StoredHttpResponse old = response("acme", "old", 0);
  // Rounding down turns -1 ns into -1 ms; rounding towards zero would give 0. The lookup therefore
  // needs a cut-off of -2.
  old.created_at = Instant::from_unix_nanos(-1);
  ASSERT_TRUE(repo_->store_response(old).value());
  EXPECT_EQ(repo_->lookup("acme", "old", Instant::from_unix_millis(-2)).value()->created_at,
            Instant::from_unix_millis(-1));
}

TEST_F(IdempotencyTest, RowsOfTheWrongShapeAreDatabaseErrors) {
  testing::RawDb raw(dir_.file("idem.db"));
  // The third time fits SQLite's 64-bit integer, but would overflow 64 bits once multiplied into
  // nanoseconds.
  ASSERT_EQ(raw.exec("INSERT INTO http_idempotency_keys VALUES"
                     " ('t', 'status', 'fp', 70000, NULL, X'', 1),"
                     " ('t', 'body', 'fp', 200, NULL, 'text body', 1),"
                     " ('t', 'when', 'fp', 200, NULL, X'', 9000000000000000000)"),
            SQLITE_OK);
  // Earlier than each planted created_at, so lookup reads the bad values instead of expiring the
  // rows.
  const Instant cutoff = Instant::from_unix_millis(0);
  EXPECT_EQ(repo_->lookup("t", "status", cutoff).error(),
            CommerceError::database("Integer 70000 out of range at index 1"));
  EXPECT_EQ(repo_->lookup("t", "body", cutoff).error(),
            CommerceError::database("Invalid column type Text at index: 3, name: response_body"));
  EXPECT_EQ(repo_->lookup("t", "when", cutoff).error(),
            CommerceError::database("http_idempotency_keys.created_at out of range: 9000000000000000000"));
}

}  // namespace
}  // namespace kestrune::storage
