// The time budget of the statements on one connection: a statement that
// runs past it is stopped (SQLITE_INTERRUPT) and the deadline says so; one
// that finishes in time is untouched; and the connection carries no
// deadline once the budget's owner is gone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include "engine/storage/connection.hpp"
#include "engine/storage/statement_deadline.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

// Counts to a billion: seconds of work, with no table to read.
constexpr const char* kLongCount =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
    "SELECT COUNT(*) FROM n";
constexpr const char* kShortCount =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) SELECT COUNT(*) FROM n";

class StatementDeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_.file("d.db"), default_open_flags());
    ASSERT_TRUE(opened.ok());
    connection_ = std::move(opened).value();
  }

  int step(const char* sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection_->handle(), sql, -1, &st, nullptr), SQLITE_OK);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc;
  }

  TempDir dir_;
  std::unique_ptr<Connection> connection_;
};

TEST_F(StatementDeadlineTest, AStatementPastItsBudgetIsStopped) {
  StatementDeadline deadline(connection_->handle(), std::chrono::milliseconds(50));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(step(kLongCount), SQLITE_INTERRUPT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(deadline.expired());
}

TEST_F(StatementDeadlineTest, AStatementWithinItsBudgetRunsAndTheConnectionIsFreedAfter) {
  {
    StatementDeadline deadline(connection_->handle(), std::chrono::seconds(30));
    EXPECT_EQ(step(kShortCount), SQLITE_ROW);
    EXPECT_FALSE(deadline.expired());
  }
  {
    // A budget long spent, then dropped: the next statement has none.
    StatementDeadline spent(connection_->handle(), std::chrono::milliseconds(0));
  }
  EXPECT_EQ(step(kShortCount), SQLITE_ROW);
}

}  // namespace
}  // namespace kestrune::storage
