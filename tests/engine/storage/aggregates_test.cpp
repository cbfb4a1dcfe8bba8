// decimal_sum and decimal_sum_product on a set-up connection: exact totals
// keeping the largest scale, "0" for no rows, NULLs skipped, conversion and
// overflow errors reported as SQL errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "engine/storage/connection.hpp"
#include "engine/storage/connection_setup.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

// Gives each test its own database file with an empty table t. The assertions in SetUp are fatal,
// so a test body runs only with an open connection and the table in place.
class AggregatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open(dir_.file("agg.db"), default_open_flags());
    ASSERT_TRUE(c.ok());
    conn_ = std::move(c).value();
    ASSERT_TRUE(setup_connection(*conn_).ok());
    // x and y have no declared type, so SQLite stores each value as written: '1.50' stays text,
    // 0.1 a real and X'01' a blob. A numeric column type would turn '1.50' into 1.5 and lose its
    // scale.
    ASSERT_TRUE(conn_->execute_batch("CREATE TABLE t (g INTEGER, x, y)").ok());
  }
  // Replaces the rows, then runs the aggregate over them.
  Result<std::string, SqliteAccessError> total(const std::string& values, const std::string& expr) {
    KR_TRY(conn_->execute_batch("DELETE FROM t"));
    // Empty values leave the table empty, which is how the no-rows cases are made.
    if (!values.empty()) KR_TRY(conn_->execute_batch("INSERT INTO t (x, y) VALUES " + values));
    KR_ASSIGN(Statement s, conn_->prepare("SELECT " + expr + " FROM t"));
    // An aggregate without GROUP BY yields one row even over an empty table. Errors raised while
    // aggregating come out of this step and are returned to the test.
    KR_ASSIGN(bool row, s.step());
    if (!row) return Err(SqliteAccessError::no_row());
    return s.get_text(0);
  }
  TempDir dir_;
  // Declared after dir_, so the connection is destroyed before the directory object.
  std::unique_ptr<Connection> conn_;
};

TEST_F(AggregatesTest, SumsAreExactKeepTheLargestScaleAndSkipNulls) {
  struct Case {
    const char* values;
    const char* expected;
  };
  // The scale follows the widest input: 1.50 + 2.5 gives 4.00. 0.1 + 0.2 must give 0.3, where
  // adding doubles would give 0.30000000000000004. Spaces around a number are ignored, Unicode
  // ones included.
  const Case cases[] = {
      {"", "0"},
      {"(NULL, NULL), (NULL, NULL)", "0"},
      {"('1.50', NULL), (' 2.5 ', NULL), (NULL, NULL)", "4.00"},
      {"(3, NULL), ('0.25', NULL)", "3.25"},
      {"(0.1, NULL)", "0.1"},
      {"(0.1, NULL), (0.2, NULL)", "0.3"},
      {"('-1.005', NULL), ('1', NULL)", "-0.005"},
      {"('\u00a01.5\u3000', NULL)", "1.5"},
      {"('79228162514264337593543950335', NULL)", "79228162514264337593543950335"},
  };
  for (const Case& k : cases) {
    auto r = total(k.values, "decimal_sum(x)");
    ASSERT_TRUE(r.ok()) << k.values << ": " << r.error().render();
    EXPECT_EQ(r.value(), k.expected) << k.values;
  }
}

TEST_F(AggregatesTest, SumProductMultipliesPairsAndSkipsRowsWithANull) {
  // A NULL on either side drops the whole row, so neither the 7 nor the 3 counts.
  auto r = total("(2, '1.50'), (NULL, 7), (3, NULL), ('0.5', '0.5')", "decimal_sum_product(x, y)");
  ASSERT_TRUE(r.ok()) << r.error().render();
  EXPECT_EQ(r.value(), "3.25");  // 3.00 + 0.25
  EXPECT_EQ(total("", "decimal_sum_product(x, y)").value(), "0");
  // Groups total independently.
  ASSERT_TRUE(conn_->execute_batch("DELETE FROM t; INSERT INTO t VALUES (1, '1', '2'), (1, '1', '3'), (2, '4', '0.5')").ok());
  // The inner ORDER BY fixes the order of the joined totals. Group 1 is 2 + 3 = 5 with no
  // decimals; group 2 is 4 * 0.5 = 2.0, whose scale must not reach group 1.
  auto s = conn_->prepare("SELECT group_concat(v, ',') FROM (SELECT decimal_sum_product(x, y) AS v FROM t GROUP BY g ORDER BY g)");
  ASSERT_TRUE(s.ok() && s->step().value());
  EXPECT_EQ(s->get_text(0).value(), "5,2.0");
}

TEST_F(AggregatesTest, BadValuesAndOverflowFailTheStatementWithTheirText) {
  struct Case {
    const char* values;
    const char* expr;
    std::string message;
  };
  // A blob is refused even when the other argument is NULL. In '31C3' the byte 31 is a valid "1",
  // so the error points at index 1. The last two rows overflow at different steps: the first in
  // the multiplication, the second when 1 is added to a product that still fits.
  const Case cases[] = {
      {"(X'01', NULL)", "decimal_sum(x)", "decimal_sum: BLOB is not a valid money value"},
      {"(NULL, X'01')", "decimal_sum_product(x, y)", "decimal_sum_product: BLOB is not a valid money value"},
      {"('abc', NULL)", "decimal_sum(x)", "Invalid decimal: unknown character"},
      {"('', NULL)", "decimal_sum(x)", "Invalid decimal: empty"},
      {"('1.2.3', NULL)", "decimal_sum(x)", "Invalid decimal: two decimal points"},
      {"(CAST(X'C328' AS TEXT), NULL)", "decimal_sum(x)", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"(CAST(X'31C3' AS TEXT), NULL)", "decimal_sum(x)", "incomplete utf-8 byte sequence from index 1"},
      {"(1e300, NULL)", "decimal_sum(x)", "Error while converting to Decimal"},
      {"('79228162514264337593543950335', NULL), ('1', NULL)", "decimal_sum(x)", "decimal_sum: decimal overflow"},
      {"('79228162514264337593543950335', '2')", "decimal_sum_product(x, y)",
       "decimal_sum_product: decimal overflow"},
      {"('79228162514264337593543950335', '1'), ('1', '1')", "decimal_sum_product(x, y)",
       "decimal_sum_product: decimal overflow"},
  };
  for (const Case& k : cases) {
    auto r = total(k.values, k.expr);
    ASSERT_FALSE(r.ok()) << k.values;
    EXPECT_EQ(r.error().kind(), SqliteAccessError::Kind::SqliteFailure);
    EXPECT_EQ(r.error().primary_code(), SQLITE_ERROR) << k.values;
    EXPECT_EQ(r.error().render(), k.message) << k.values;
    // The mapped error must carry the same text, with nothing added from the SQL layer.
    EXPECT_EQ(map_sqlite_error(r.error()), CommerceError::database(k.message));
  }
}

TEST_F(AggregatesTest, AggregatesAreNotWindowFunctions) {
  ASSERT_TRUE(conn_->execute_batch("INSERT INTO t VALUES (1, '1', '1')").ok());
  // SQLite refuses OVER on a plain aggregate while compiling the statement, so prepare fails and
  // no step is needed.
  auto s = conn_->prepare("SELECT decimal_sum(x) OVER () FROM t");
  EXPECT_FALSE(s.ok());
}

}  // namespace
}  // namespace kestrune::storage
