// Finding column positions by name in one call: the first match ignoring
// ASCII case wins (also when the column after the last match has the name
// too), a missing name fails with the access layer's message, and results
// wider than the stack buffer are read the same way.
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/columns.hpp"
#include "engine/storage/connection.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

class ColumnPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_.file("t.db"), default_open_flags());
    ASSERT_TRUE(opened.ok());
    connection_ = std::move(opened).value();
  }
  testing::TempDir dir_;
  std::unique_ptr<Connection> connection_;
};

TEST_F(ColumnPositions, FirstMatchIgnoringCaseInAnyOrder) {
  auto s = connection_->prepare("SELECT 1 AS id, 2 AS Name, 3 AS name, 4 AS slug");
  ASSERT_TRUE(s.ok());
  struct Case {
    std::string_view first, second;
    int want_first, want_second;
  };
  const Case cases[] = {
      {"ID", "name", 0, 1},    // in column order
      {"slug", "id", 3, 0},    // backwards
      {"id", "NAME", 0, 1},    // the cursor column is a match, no earlier one
      {"slug", "name", 3, 1},  // a later duplicate never wins
  };
  for (const Case& c : cases) {
    int a = -1, b = -1;
    ASSERT_TRUE(resolve_columns(*s, {{c.first, &a}, {c.second, &b}}).ok()) << c.first << " " << c.second;
    EXPECT_EQ(a, c.want_first) << c.first;
    EXPECT_EQ(b, c.want_second) << c.second;
  }
  // The same after stepping.
  ASSERT_TRUE(s->step().value());
  int slug = -1;
  ASSERT_TRUE(resolve_columns(*s, {{"SLUG", &slug}}).ok());
  EXPECT_EQ(slug, 3);
}

TEST_F(ColumnPositions, MissingNameFailsWithTheFirstMissing) {
  auto s = connection_->prepare("SELECT 1 AS id, 2 AS name");
  ASSERT_TRUE(s.ok());
  int a = -1, b = -1, c = -1;
  auto r = resolve_columns(*s, {{"id", &a}, {"price", &b}, {"cost", &c}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().render(), SqliteAccessError::invalid_column_name("price").render());
}

TEST_F(ColumnPositions, WideResults) {
  constexpr int kColumns = 100;
  std::string sql = "SELECT ";
  for (int i = 0; i < kColumns; ++i) sql += (i ? ", " : "") + std::to_string(i) + " AS c" + std::to_string(i);
  auto s = connection_->prepare(sql);
  ASSERT_TRUE(s.ok());
  int last = -1, first = -1, middle = -1;
  ASSERT_TRUE(resolve_columns(*s, {{"C99", &last}, {"c0", &first}, {"c64", &middle}}).ok());
  EXPECT_EQ(last, 99);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(middle, 64);
  int missing = -1;
  EXPECT_FALSE(resolve_columns(*s, {{"c100", &missing}}).ok());
}

}  // namespace
}  // namespace kestrune::storage
