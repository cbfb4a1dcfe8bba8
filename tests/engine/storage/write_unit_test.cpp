// The write unit and its neighbours: commit and rollback, busy retry (a lock
// held elsewhere, a simulated busy failure, a pool time-out), failures that
// are not retried, error mapping, jitter, paging and LIKE escaping.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/storage/open_database.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

const Migration kSchema[] = {
    {"001_test", "CREATE TABLE parents (id TEXT PRIMARY KEY);\n"
                 "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL UNIQUE,"
                 " parent_id TEXT REFERENCES parents(id));"},
};

class WriteUnitTest : public ::testing::Test {
 protected:
  // The ASSERT_TRUE in here leaves this helper alone, not the test that called it: after a failed
  // open, pool_ is still empty and the test body goes on.
  void open_pool(std::uint32_t max = 2, PoolSettings settings = {}) {
    auto pool = open_database(DatabaseConfig{dir_.file("w.db"), max}, settings, kSchema);
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
  }
  // Counts over a separate handle, which sees committed rows and nothing of a transaction still
  // open in the pool. A failed query gives -1, so it cannot pass for an empty table.
  long long items() {
    testing::RawDb raw(dir_.file("w.db"));
    return raw.value("SELECT count(*) FROM items");
  }
  // Gives what the statement's execute() gives. Without a parent the column is bound to NULL,
  // which a foreign key does not check.
  static Result<std::int64_t, SqliteAccessError> insert(Connection& c, const std::string& sku,
                                                        const char* parent = nullptr) {
    KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO items (sku, parent_id) VALUES (?, ?)"));
    s.bind_text(1, sku);
    if (parent) s.bind_text(2, parent);
    else s.bind_null(2);
    return s.execute();
  }

  // Declared before pool_, so it is destroyed after it: the fixture lets go of its pool before the
  // directory with the database file is removed.
  TempDir dir_;
  DbPool pool_;
};

TEST_F(WriteUnitTest, CommitsTheBodyAndGivesItsValue) {
  open_pool();
  int runs = 0;
  auto r = run_write_unit(pool_, [&](Connection& c) -> Result<std::string, SqliteAccessError> {
    ++runs;
    EXPECT_TRUE(c.in_transaction());
    EXPECT_EQ(testing::query_int(c.handle(), "PRAGMA defer_foreign_keys"), 1);
    KR_TRY(insert(c, "A"));
    return std::string("done");
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "done");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(items(), 1);
  // Both connections are idle, so the unit had given its own back by the time it returned.
  EXPECT_EQ(pool_->idle_count(), 2u);
}

TEST_F(WriteUnitTest, CachedStatementsOutliveTheDeferralOfTheNextUnit) {
  open_pool();
  // Three units on a pool of two connections: a connection is used twice,
  // and its cached statement must not have been compiled again.
  for (int unit = 0; unit < 3; ++unit) {
    auto r = run_write_unit(pool_, [&](Connection& c) -> Result<int, SqliteAccessError> {
      EXPECT_EQ(testing::query_int(c.handle(), "PRAGMA defer_foreign_keys"), 1);
      KR_ASSIGN(Statement s, c.prepare_cached("SELECT COUNT(*) FROM items WHERE sku = ?"));
      s.bind_text(1, "A");
      // The step comes before the counter is read because SQLite re-prepares an expired statement
      // inside sqlite3_step.
      KR_TRY(s.step());
      // The counter adds up over the statement's life, and the last argument 0 reads it without
      // resetting it. A value above 0 in the third unit would mean that the cached statement was
      // compiled again.
      return sqlite3_stmt_status(s.raw(), SQLITE_STMTSTATUS_REPREPARE, 0);
    });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), 0) << "unit " << unit;
  }
}

TEST_F(WriteUnitTest, WaitsForAWriterHoldingItsOwnHandleAndCommitsExactlyOnce) {
  open_pool();
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    testing::RawDb raw(dir_.file("w.db"));
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. The flag is raised after it, so the unit below starts against a lock that is already
    // held.
    ASSERT_EQ(raw.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    locked = true;
    std::this_thread::sleep_for(milliseconds(2000));
    raw.exec("COMMIT");
  });
  while (!locked) std::this_thread::sleep_for(milliseconds(1));
  int runs = 0;
  auto r = run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    ++runs;
    KR_TRY(insert(c, "LOCKED"));
    return Unit{};
  });
  // Joined before the first ASSERT: a failed one returns from the test, and destroying a
  // std::thread that is still joinable ends the process.
  holder.join();
  ASSERT_TRUE(r.ok()) << r.error().message();
  // How often the body runs depends on where the lock is met, so just a lower bound is checked.
  // What must be exact is the single row.
  EXPECT_GE(runs, 1);
  EXPECT_EQ(items(), 1);
}

TEST_F(WriteUnitTest, BusyFailureIsRetriedAndTheFirstAttemptLeavesNothingBehind) {
  open_pool();
  int runs = 0;
  auto r = run_write_unit(pool_, [&](Connection& c) -> Result<int, SqliteAccessError> {
    ++runs;
    // The sku carries the attempt's number, so the row that stays tells which attempt was
    // committed.
    KR_TRY(insert(c, "RUN" + std::to_string(runs)));
    // The failure is reported after the insert has succeeded, so the first attempt has a row to
    // undo. Run 1 writes RUN1 and ends busy, run 2 writes RUN2 and returns 2; one row in the table
    // means RUN1 was rolled back.
    if (runs == 1)
      return Err(SqliteAccessError::sqlite_failure(SQLITE_BUSY, SQLITE_BUSY,
                                                   std::string("database is locked")));
    return runs;
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), 2);
  EXPECT_EQ(items(), 1);
  testing::RawDb raw(dir_.file("w.db"));
  EXPECT_EQ(raw.value("SELECT count(*) FROM items WHERE sku = 'RUN2'"), 1);
}

TEST_F(WriteUnitTest, PoolTimeOutIsRetriedUntilAConnectionIsFree) {
  // The schema is laid down first with the usual waits: on a loaded machine
  // opening the one connection can take longer than the short wait below.
  open_pool(1);
  // open_pool's own assertion cannot stop this test, so its failure is looked up here before pool_
  // is used.
  ASSERT_FALSE(HasFatalFailure());
  pool_ = DbPool();
  // With a 50 ms wait the opening itself may time out on a slow machine, so it is tried up to 50
  // times and the first pool that opens is kept.
  for (int attempt = 0; attempt < 50 && !pool_; ++attempt) {
    auto pool = open_database(DatabaseConfig{dir_.file("w.db"), 1},
                              testing::short_waits(milliseconds(50)), kSchema);
    if (pool.ok()) pool_ = pool.value();
  }
  ASSERT_TRUE(pool_);
  // On a loaded machine the one connection may take longer than the short
  // wait to open; hold it only once it is there.
  ASSERT_TRUE(testing::eventually([&] { return pool_->idle_count() == 1; }));
  auto first = pool_->get();
  ASSERT_TRUE(first.ok()) << first.error();
  // Kept behind a unique_ptr so that the other thread can give the connection back with reset()
  // while this one is inside the write unit.
  auto held = std::make_unique<PooledConnection>(std::move(first).value());
  // The connection is held for 300 ms against a pool wait of 50 ms, so the unit's first wait runs
  // out well before it is free, and the unit has to ask the pool again.
  std::thread releaser([&] {
    std::this_thread::sleep_for(milliseconds(300));
    held.reset();
  });
  int runs = 0;
  auto r = run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    ++runs;
    KR_TRY(insert(c, "AFTER_WAIT"));
    return Unit{};
  });
  releaser.join();
  ASSERT_TRUE(r.ok()) << r.error().message();
  // A time-out in the pool comes before there is a connection to hand to the body, so the waits
  // that ran out do not count as runs.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(items(), 1);
}

TEST_F(WriteUnitTest, FailuresThatAreNotBusyEndTheUnitAtOnce) {
  open_pool();
  // This committed row is what the "unique" case collides with. It is also the one row that must
  // be left after each case.
  ASSERT_TRUE(run_write_unit(pool_, [](Connection& c) { return insert(c, "DUP"); }).ok());

  struct Case {
    const char* what;
    std::function<Result<Unit, SqliteAccessError>(Connection&)> body;
    // Compared as a whole error, so both its kind and its text must match.
    CommerceError expected;
  };
  const Case cases[] = {
      {"core error from the body",
       [](Connection& c) -> Result<Unit, SqliteAccessError> {
         // The row goes in before the body gives up, so the count of 1 afterwards also shows that
         // a core error rolls the unit back.
         KR_TRY(insert(c, "NEW"));
         return Err(box_core_error_into_sqlite_error(CommerceError::validation("qty must be positive")));
       },
       CommerceError::validation("qty must be positive")},
      {"unique",
       [](Connection& c) -> Result<Unit, SqliteAccessError> {
         KR_TRY(insert(c, "DUP"));
         return Unit{};
       },
       CommerceError::conflict("UNIQUE constraint failed: items.sku")},
      {"not null",
       [](Connection& c) -> Result<Unit, SqliteAccessError> {
         KR_TRY(c.execute("INSERT INTO items (sku) VALUES (NULL)"));
         return Unit{};
       },
       CommerceError::validation("NOT NULL constraint failed: items.sku")},
      {"deferred foreign key at commit",
       [](Connection& c) -> Result<Unit, SqliteAccessError> {
         // The insert succeeds because the check is deferred, and the body returns without an
         // error. The missing parent shows at COMMIT, so this case covers a failure that comes
         // after the body has ended.
         KR_TRY(insert(c, "ORPHAN", "no-such-parent"));
         return Unit{};
       },
       CommerceError::validation("FOREIGN KEY constraint failed")},
      {"no row",
       [](Connection&) -> Result<Unit, SqliteAccessError> { return Err(SqliteAccessError::no_row()); },
       CommerceError::not_found()},
      {"sql error",
       [](Connection& c) -> Result<Unit, SqliteAccessError> {
         KR_TRY(c.execute("INSERT INTO nowhere VALUES (1)"));
         return Unit{};
       },
       CommerceError::database("no such table: nowhere")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int runs = 0;
    // The wrapper counts the runs of each case: a second run would mean that a failure which
    // cannot pass by waiting had been retried.
    auto r = run_write_unit(pool_, [&](Connection& c) {
      ++runs;
      return k.body(c);
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), k.expected) << r.error().message();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(items(), 1);
  }
  // The expected errors above hold the bare SQLite text; message() puts the kind in front of it.
  EXPECT_EQ(CommerceError::conflict("UNIQUE constraint failed: items.sku").message(),
            "Conflict: UNIQUE constraint failed: items.sku");
}

// SQLite clears the deferral at each COMMIT: every unit on one connection
// must turn it on again, so that a row may name a parent written after it.
TEST_F(WriteUnitTest, EveryUnitOnOneConnectionDefersForeignKeysAgain) {
  // A pool of one makes the three units share a connection, so the second and third start after a
  // COMMIT on that same connection.
  open_pool(1);
  for (int unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(unit);
    // Parent and child names carry the unit's number because the earlier units' rows stay: P0 with
    // CHILD0, then P1 with CHILD1, then P2 with CHILD2.
    const std::string parent = "P" + std::to_string(unit);
    auto r = run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
      KR_TRY(insert(c, "CHILD" + std::to_string(unit), parent.c_str()));  // before its parent
      KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO parents (id) VALUES (?)"));
      s.bind_text(1, parent);
      KR_TRY(s.execute());
      return Unit{};
    });
    ASSERT_TRUE(r.ok()) << r.error().message();
  }
  EXPECT_EQ(items(), 3);
  auto c = pool_->get();
  ASSERT_TRUE(c.ok());
  // Outside a unit the flag is off again.
  EXPECT_EQ(testing::query_int(c.value()->handle(), "PRAGMA defer_foreign_keys"), 0);
}

TEST_F(WriteUnitTest, ImmediateTransactionCommitsOrRollsBackOnce) {
  open_pool();
  auto c = pool_->get();
  ASSERT_TRUE(c.ok());
  // A reference into the connection that c holds, so c must stay in scope for as long as conn is
  // used.
  Connection& conn = *c.value();
  auto ok = run_immediate_transaction(conn, [](Connection& t) -> Result<int, SqliteAccessError> {
    KR_TRY(insert(t, "ONE"));
    return 7;
  });
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 7);
  // No deferral here: a dangling reference fails at the statement itself.
  auto bad = run_immediate_transaction(conn, [](Connection& t) -> Result<Unit, SqliteAccessError> {
    // TWO is valid and goes in before THREE fails. The final count of 1 is ONE alone, which shows
    // that the whole transaction was undone and not just the failing statement.
    KR_TRY(insert(t, "TWO"));
    KR_TRY(insert(t, "THREE", "missing"));
    return Unit{};
  });
  ASSERT_FALSE(bad.ok());
  // run_immediate_transaction gives back the SQLite access error as it is, unlike run_write_unit,
  // so the test maps it before comparing.
  EXPECT_EQ(map_sqlite_error(bad.error()), CommerceError::validation("FOREIGN KEY constraint failed"));
  EXPECT_FALSE(conn.in_transaction());
  // Read on the same connection, which would still see TWO if the transaction had been left open.
  EXPECT_EQ(testing::query_int(conn.handle(), "SELECT count(*) FROM items"), 1);
}

TEST(SqliteErrorMappingTest, EachFailureKindMapsToItsCoreError) {
  using E = SqliteAccessError;
  struct Case {
    E failure;
    CommerceError expected;
  };
  // Constraint failures split by their extended code: a duplicate key is a conflict, a CHECK a
  // validation error. A full disk gets a fixed text in place of SQLite's. Without a message, as in
  // the SQLITE_IOERR_READ case, the text comes from the extended code. A boxed core error comes
  // out unchanged. 2147483648 is one more than a signed 32-bit integer holds.
  const Case cases[] = {
      {E::sqlite_failure(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_PRIMARYKEY,
                         std::string("UNIQUE constraint failed: products.sku")),
       CommerceError::conflict("UNIQUE constraint failed: products.sku")},
      {E::sqlite_failure(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK, std::string("CHECK constraint failed: qty")),
       CommerceError::validation("CHECK constraint failed: qty")},
      {E::sqlite_failure(SQLITE_FULL, SQLITE_FULL, std::string("database or disk is full")),
       CommerceError::internal("Storage full: database disk is full")},
      {E::sqlite_failure(SQLITE_BUSY, SQLITE_BUSY, std::string("database is locked")),
       CommerceError::database("database is locked")},
      {E::sqlite_failure(SQLITE_IOERR, SQLITE_IOERR_READ, std::nullopt),
       CommerceError::database(sqlite3_errstr(SQLITE_IOERR_READ))},
      {E::no_row(), CommerceError::not_found()},
      {E::boxed(CommerceError::order_not_found("0b7e5c43-51d4-4a0c-9f66-3f1c2a6b8d10")),
       CommerceError::order_not_found("0b7e5c43-51d4-4a0c-9f66-3f1c2a6b8d10")},
      {E::parameter_conversion("bad parameter"), CommerceError::database("bad parameter")},
      {E::value_conversion(3, SqlValueType::Text, "inner"),
       CommerceError::database("Conversion error from type Text at index: 3, inner")},
      {E::invalid_column_index(9), CommerceError::database("Invalid column index: 9")},
      {E::invalid_column_name("nope"), CommerceError::database("Invalid column name: nope")},
      {E::invalid_column_type(1, "qty", SqlValueType::Blob),
       CommerceError::database("Invalid column type Blob at index: 1, name: qty")},
      {E::integer_out_of_range(0, 2147483648LL),
       CommerceError::database("Integer 2147483648 out of range at index 0")},
      {E::wrong_parameter_count(2, 3),
       CommerceError::database("Wrong number of parameters passed to query. Got 2, needed 3")},
      {E::statement_changed_rows(4), CommerceError::database("Query changed 4 rows")},
      {E::statement_returned_rows(),
       CommerceError::database("Execute returned results - did you mean to call query?")},
      {E::sql_input("near \"SELEC\": syntax error", "SELEC 1", 0),
       CommerceError::database("near \"SELEC\": syntax error in SELEC 1 at offset 0")},
  };
  // EXPECT lets the loop go on after a mismatch, and the rendered failure names the case.
  for (const Case& k : cases) EXPECT_EQ(map_sqlite_error(k.failure), k.expected) << k.failure.render();
}

TEST(SqliteErrorMappingTest, BusyTestLooksAtCodesAndLockMessages) {
  using E = SqliteAccessError;
  // The code alone is enough here, as there is no message to look at.
  EXPECT_TRUE(is_busy_failure(E::sqlite_failure(SQLITE_BUSY, SQLITE_BUSY_SNAPSHOT, std::nullopt)));
  EXPECT_TRUE(is_busy_failure(E::sqlite_failure(SQLITE_LOCKED, SQLITE_LOCKED_SHAREDCACHE, std::nullopt)));
  EXPECT_TRUE(is_busy_failure(E::sqlite_failure(SQLITE_ERROR, SQLITE_ERROR, std::string("database table is locked: t"))));
  EXPECT_FALSE(is_busy_failure(E::sqlite_failure(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE,
                                                 std::string("UNIQUE constraint failed: t.x"))));
  // The lock text counts in a failure reported by SQLite, as in the SQLITE_ERROR case above, but
  // not when another kind of failure carries the same words.
  EXPECT_FALSE(is_busy_failure(E::parameter_conversion("database is locked")));
  EXPECT_FALSE(is_busy_failure(E::boxed(CommerceError::database("database is locked"))));
  EXPECT_FALSE(is_busy_failure(E::no_row()));
}

TEST(RetryJitterTest, XorshiftStepFromAKnownState) {
  std::uint64_t state = 1;
  // 1 + 1 = 2; 2 ^ (2 << 13) = 16386; ^ (>> 7) = 16514; ^ (<< 17) = 2164539522.
  EXPECT_EQ(retry_jitter_step(state, 1), 2164539522ULL % 50);
  // The state keeps the full 64-bit value; the remainder, 2164539522 % 50 = 22, is just what the
  // step returns.
  EXPECT_EQ(state, 2164539522ULL);
  // The span is an exclusive bound, whatever number is passed in.
  for (std::uint64_t k = 1; k <= 50; ++k) EXPECT_LT(next_retry_jitter_ms(k), kRetryJitterSpanMs);
}

TEST(SqlTextTest, LimitAndOffsetAreWrittenIntoTheText) {
  struct Case {
    std::optional<std::uint32_t> limit, offset;
    const char* expected;
  };
  // No limit means 500, and a larger one is cut to 1000, so 5000 gives 1000; 0 stays 0 and does
  // not fall back to the default. An offset is written whenever one is given, 0 included.
  const Case cases[] = {
      {std::nullopt, std::nullopt, " LIMIT 500"}, {5000u, std::nullopt, " LIMIT 1000"},
      {0u, std::nullopt, " LIMIT 0"},             {20u, 40u, " LIMIT 20 OFFSET 40"},
      {std::nullopt, 0u, " LIMIT 500 OFFSET 0"},  {1000u, 7u, " LIMIT 1000 OFFSET 7"},
  };
  for (const Case& k : cases) {
    std::string sql = "SELECT 1";
    append_limit_offset(sql, k.limit, k.offset);
    EXPECT_EQ(sql, std::string("SELECT 1") + k.expected);
  }
}

TEST(SqlTextTest, LikePatternsEscapeTheirSpecialCharacters) {
  // Without the C++ escapes the input is 50%_a\b and the result 50\%\_a\\b. The backslash is
  // doubled as well, or it would escape the character after it. SQLite's LIKE has no escape
  // character of its own, so a query using such a pattern has to name the backslash in an ESCAPE
  // clause.
  EXPECT_EQ(escape_like_pattern("50%_a\\b"), "50\\%\\_a\\\\b");
  EXPECT_EQ(escape_like_pattern("Crème brûlée"), "Crème brûlée");
  EXPECT_EQ(escape_like_pattern(""), "");
}

TEST(SqlTextTest, StatementShortcutsCheckTheirParameterCount) {
  TempDir dir;
  auto opened = Connection::open(dir.file("s.db"), default_open_flags());
  ASSERT_TRUE(opened.ok());
  Connection& c = *opened.value();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE kv (k TEXT, v TEXT)").ok());
  auto n = execute_with_two_text_params(c, "INSERT INTO kv VALUES (?, ?)", "a", "1");
  ASSERT_TRUE(n.ok());
  // The value is the number of rows changed.
  EXPECT_EQ(n.value(), 1);
  auto wrong = execute_with_two_text_params(c, "UPDATE kv SET v = ? WHERE k = ? AND v = ?", "a", "1");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().render(), "Wrong number of parameters passed to query. Got 2, needed 3");
  // The parameter count fits this time; it is refused because a SELECT returns rows.
  auto rows = execute_with_two_text_params(c, "SELECT ?, ?", "a", "b");
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error().render(), "Execute returned results - did you mean to call query?");

  auto q = c.prepare("SELECT v FROM kv WHERE k = ?");
  ASSERT_TRUE(q.ok());
  auto found = query_with_one_text_param(q.value(), "a");
  // ok() says that the query ran, the value that there was a row. That row stays current on the
  // statement, where the lookups below read it.
  ASSERT_TRUE(found.ok() && found.value());
  EXPECT_EQ(q->get_text("V").value(), "1");  // names match without regard to case
  EXPECT_EQ(q->get_text("missing").error().render(), "Invalid column name: missing");
  auto q2 = c.prepare("SELECT v FROM kv WHERE k = ? AND v = ?");
  EXPECT_EQ(query_with_one_text_param(q2.value(), "a").error().render(),
            "Wrong number of parameters passed to query. Got 1, needed 2");
}

// Lookups by name are answered from the names of the statement's current
// run: a schema change between runs re-prepares "SELECT *" with other
// columns, whether the run ended by reset() or by stepping past its end.
TEST(SqlTextTest, ColumnNamesFollowTheStatementFromRunToRun) {
  TempDir dir;
  auto opened = Connection::open(dir.file("n.db"), default_open_flags());
  ASSERT_TRUE(opened.ok());
  Connection& c = *opened.value();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('1', '2')").ok());
  // Prepared once for both passes, so SQLite has to re-prepare it itself whenever the table has
  // changed.
  auto s = c.prepare("SELECT * FROM t");
  ASSERT_TRUE(s.ok());
  for (bool by_reset : {false, true}) {
    SCOPED_TRACE(by_reset ? "after reset()" : "after the last row");
    // The previous pass leaves the columns b and c, so the table is built again as a and b.
    ASSERT_TRUE(c.execute_batch("DROP TABLE t; CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('1', '2')")
                    .ok());
    ASSERT_TRUE(s->step().value());
    EXPECT_EQ(s->get_text("b").value(), "2");
    // The run has to be over before the schema changes, as SQLite refuses to alter or drop a table
    // that a statement is still reading. The table has one row, so the second step gives false.
    if (by_reset)
      s->reset();
    else
      ASSERT_FALSE(s->step().value());
    // Column b moves from index 1 to index 0 and c takes index 1. Names kept from the earlier run
    // would look b up at index 1 and read "3" instead of "2".
    ASSERT_TRUE(c.execute_batch("ALTER TABLE t DROP COLUMN a; ALTER TABLE t ADD COLUMN c TEXT DEFAULT '3'").ok());
    ASSERT_TRUE(s->step().value());
    EXPECT_EQ(s->get_text("b").value(), "2");
    EXPECT_EQ(s->get_text("c").value(), "3");
    EXPECT_EQ(s->get_text("a").error().render(), "Invalid column name: a");
    // Ends the run on the row just read, so that the next pass can drop the table.
    s->reset();
  }
}

}  // namespace
}  // namespace kestrune::storage
