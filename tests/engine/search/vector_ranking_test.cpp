// The vector ranking over a database file: its winners are the nearest
// vectors whose records read, found in one pass over the stored vectors
// however many of the nearest records do not read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/domains/search/vector_search.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::search {
namespace {

constexpr std::string_view kVectorScan = "SELECT p.id, pe.embedding FROM product_embeddings";
constexpr std::string_view kRecordRead = "SELECT * FROM products WHERE id = ?";

// Statements started on the pool's one connection, by their text.
struct Started {
  int vector_scans = 0;
  int record_reads = 0;
};

int on_statement(unsigned, void* p, void*, void* sql) {
  auto* started = static_cast<Started*>(p);
  const std::string_view text(static_cast<const char*>(sql));
  if (text.substr(0, kVectorScan.size()) == kVectorScan) ++started->vector_scans;
  if (text == kRecordRead) ++started->record_reads;
  return 0;
}

class VectorRanking : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = storage::open_database(storage::DatabaseConfig{dir_.file("shop.db"), 1});
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
    auto traced = storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<Unit, storage::SqliteAccessError> {
      sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, on_statement, &started_);
      return Unit{};
    });
    ASSERT_TRUE(traced.ok());
    raw_ = std::make_unique<storage::testing::RawDb>(dir_.file("shop.db"));
  }

  // A product with a stored vector; `readable` false plants attributes the
  // reader refuses, as a host's own write may.
  void add(const std::string& id, const std::vector<float>& vector, bool readable) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw_->get(), "INSERT INTO products (id, name, slug, description, status, attributes) VALUES (?, ?, ?, '', 'active', ?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, readable ? "[]" : "{bad", -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    const std::string blob = encode_embedding(vector);
    ASSERT_EQ(sqlite3_prepare_v2(raw_->get(),
                                 "INSERT INTO product_embeddings (product_id, embedding) VALUES (?, ?)", -1, &st,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }

  static std::string id_of(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
  }

  void begin() { ASSERT_EQ(raw_->exec("BEGIN"), SQLITE_OK); }
  void commit() { ASSERT_EQ(raw_->exec("COMMIT"), SQLITE_OK); }

  storage::testing::TempDir dir_;
  storage::DbPool pool_;
  Started started_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

TEST_F(VectorRanking, UnreadableNearestRecordsCostNoFurtherPass) {
  // Ten readable products, farther from the query than a thousand whose
  // records do not read; the readable ones are stored first and last.
  begin();
  for (int i = 0; i < 5; ++i) add(id_of(i), {0.5f, 1.0f + static_cast<float>(i), 0.0f}, true);
  for (int i = 0; i < 1000; ++i) add(id_of(100 + i), {1.0f, 0.0001f * static_cast<float>(i), 0.0f}, false);
  for (int i = 5; i < 10; ++i) add(id_of(i), {0.5f, 1.0f + static_cast<float>(i), 0.0f}, true);
  commit();

  started_ = Started{};
  auto ranked = rank_products_by_vector(pool_, {1.0f, 0.0f, 0.0f}, 5);
  ASSERT_TRUE(ranked.ok()) << ranked.error().message();
  std::vector<std::string> ids;
  for (const ProductHit& hit : ranked.value()) ids.push_back(hit.product.id.to_string());
  EXPECT_EQ(ids, (std::vector<std::string>{id_of(0), id_of(1), id_of(2), id_of(3), id_of(4)}));
  EXPECT_EQ(started_.vector_scans, 1);
  // Each unreadable record is read once, when its vector would take a place.
  EXPECT_LE(started_.record_reads, 1000 + 10);
}

TEST_F(VectorRanking, ReadableNearestRecordsAreTheWinners) {
  begin();
  for (int i = 0; i < 50; ++i) add(id_of(i), {1.0f, 0.01f * static_cast<float>(50 - i), 0.0f}, true);
  commit();
  started_ = Started{};
  auto ranked = rank_products_by_vector(pool_, {1.0f, 0.0f, 0.0f}, 3);
  ASSERT_TRUE(ranked.ok()) << ranked.error().message();
  ASSERT_EQ(ranked.value().size(), 3u);
  EXPECT_EQ(ranked.value()[0].product.id.to_string(), id_of(49));
  EXPECT_EQ(ranked.value()[1].product.id.to_string(), id_of(48));
  EXPECT_EQ(ranked.value()[2].product.id.to_string(), id_of(47));
  EXPECT_LE(ranked.value()[0].distance, ranked.value()[1].distance);
  EXPECT_EQ(started_.vector_scans, 1);
}

}  // namespace
}  // namespace kestrune::search
