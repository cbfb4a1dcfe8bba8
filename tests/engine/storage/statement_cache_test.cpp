// The statement cache of a connection: its front, found by where the caller's
// text lies, must never hand out the statement of another text, also when a
// text built at run time is replaced by another at the same address or its
// statement has been evicted; and borrowed bindings.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/storage/connection.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

class StatementCacheFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_.file("a.db"), default_open_flags());
    ASSERT_TRUE(opened.ok());
    connection_ = std::move(opened).value();
  }

  // The single integer `sql` answers, through the cache.
  std::int64_t answer(std::string_view sql) {
    auto s = connection_->prepare_cached(sql);
    EXPECT_TRUE(s.ok());
    if (!s.ok()) return -1;
    auto row = s->step();
    EXPECT_TRUE(row.ok() && row.value());
    return s->get_i64(0).value();
  }

  // Runs as many other texts as the cache holds: the least recently used
  // statement before them is evicted.
  void fill_with_others() {
    for (std::size_t i = 0; i < kStatementCacheCapacity; ++i)
      EXPECT_EQ(answer("SELECT " + std::to_string(i)), static_cast<std::int64_t>(i));
  }

  // A text buffer that keeps its address while its text changes.
  static std::string buffer_with(std::string_view text) {
    std::string b;
    b.reserve(64);
    b.assign(text);
    return b;
  }

  TempDir dir_;
  std::unique_ptr<Connection> connection_;
};

TEST_F(StatementCacheFrontTest, SameAddressWithAnotherTextGetsItsOwnStatement) {
  std::string sql = buffer_with("SELECT 1");
  const char* address = sql.data();
  EXPECT_EQ(answer(sql), 1);
  EXPECT_EQ(answer(sql), 1);  // from the front
  // Same address and length, other text; then another length.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::int64_t>>{
           {"SELECT 2", 2}, {"SELECT 77", 77}, {"SELECT 1", 1}}) {
    sql.assign(text);
    ASSERT_EQ(sql.data(), address);
    EXPECT_EQ(answer(sql), expected) << text;
  }
  EXPECT_EQ(connection_->cached_statement_count(), 3u);
}

TEST_F(StatementCacheFrontTest, EqualTextsAtOtherAddressesShareOneStatement) {
  const std::string a = buffer_with("SELECT 5");
  const std::string b = buffer_with("SELECT 5");
  ASSERT_NE(a.data(), b.data());
  sqlite3_stmt* first = nullptr;
  {
    auto s = connection_->prepare_cached(a);
    ASSERT_TRUE(s.ok());
    first = s->raw();
  }
  auto s = connection_->prepare_cached(b);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->raw(), first);
  EXPECT_EQ(connection_->cached_statement_count(), 1u);
}

TEST_F(StatementCacheFrontTest, EvictedStatementIsNotFoundThroughTheFront) {
  std::string sql = buffer_with("SELECT 1000");
  EXPECT_EQ(answer(sql), 1000);
  fill_with_others();
  EXPECT_EQ(connection_->cached_statement_count(), kStatementCacheCapacity);
  // The same text again is prepared anew; then another text at the address.
  EXPECT_EQ(answer(sql), 1000);
  fill_with_others();
  sql.assign("SELECT 2000");
  EXPECT_EQ(answer(sql), 2000);
  EXPECT_EQ(connection_->cached_statement_count(), kStatementCacheCapacity);
}

TEST_F(StatementCacheFrontTest, NestedUseOfAFrontTextGetsAStatementOfItsOwn) {
  const std::string sql = buffer_with("SELECT ?1 * 2");
  sqlite3_stmt* cached = nullptr;
  {
    auto outer = connection_->prepare_cached(sql);
    ASSERT_TRUE(outer.ok());
    cached = outer->raw();
    outer->bind_int(1, 4);
    auto inner = connection_->prepare_cached(sql);
    ASSERT_TRUE(inner.ok());
    EXPECT_NE(inner->raw(), cached);
    inner->bind_int(1, 10);
    ASSERT_TRUE(inner->step().value());
    EXPECT_EQ(inner->get_i64(0).value(), 20);
    ASSERT_TRUE(outer->step().value());
    EXPECT_EQ(outer->get_i64(0).value(), 8);
  }
  auto again = connection_->prepare_cached(sql);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->raw(), cached);
  EXPECT_EQ(connection_->cached_statement_count(), 1u);
}

TEST_F(StatementCacheFrontTest, BorrowedTextIsReadInPlaceAndGoesWithTheStatement) {
  const std::string key = "borrowed key";
  const std::string sql = "SELECT ?1, length(?1)";
  {
    auto s = connection_->prepare_cached(sql);
    ASSERT_TRUE(s.ok());
    s->bind_text_borrowed(1, key);
    ASSERT_TRUE(s->step().value());
    EXPECT_EQ(s->get_text(0).value(), key);
    EXPECT_EQ(s->get_i64(1).value(), static_cast<std::int64_t>(key.size()));
  }
  // Returned to the cache without the binding.
  auto s = connection_->prepare_cached(sql);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->step().value());
  EXPECT_EQ(s->column_type(0), SqlValueType::Null);
}

}  // namespace
}  // namespace kestrune::storage
