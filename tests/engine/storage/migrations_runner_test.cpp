// The migration runner on its own script lists and on the compiled-in list:
// bookkeeping rows and checksums, reopening, backfill, refusal on mismatch,
// rollback of a failing script, and the legacy dispute move.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/opening/commit_check.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/connection_setup.hpp"
#include "engine/storage/migration_runner.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

struct Row {
  long long id;
  std::string name;
  std::optional<std::string> checksum;
  std::string applied_at;
  bool operator==(const Row&) const = default;
};

std::vector<Row> migration_rows(Connection& c) {
  std::vector<Row> rows;
  auto stmt = c.prepare("SELECT id, name, checksum, applied_at FROM _migrations ORDER BY id");
  EXPECT_TRUE(stmt.ok());
  while (stmt->step().value()) {
    rows.push_back(Row{stmt->get_i64(0).value(), stmt->get_text(1).value(),
                       stmt->get_optional_text(2).value(), stmt->get_text(3).value()});
  }
  return rows;
}

long long count(Connection& c, const std::string& sql) { return testing::query_int(c.handle(), sql); }

bool is_lower_hex_64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

class MigrationRunnerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Connection> open() {
    auto c = Connection::open(dir_.file("m.db"), default_open_flags());
    EXPECT_TRUE(c.ok());
    EXPECT_TRUE(setup_connection(*c.value()).ok());
    return std::move(c).value();
  }
  TempDir dir_;
};

const Migration kScripts[] = {
    {"001_items", "-- items\nCREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, qty TEXT);\n"},
    {"002_seed", "INSERT INTO items (id, qty) VALUES ('a', '1.50');\nINSERT INTO items (id, qty) VALUES ('b', '2');"},
    {"003_column", "ALTER TABLE items ADD COLUMN note TEXT;"},
};

TEST(MigrationChecksumTest, IsLowerCaseHexSha256OfTheText) {
  EXPECT_EQ(migration_checksum("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(migration_checksum(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(MigrationRunnerTest, NewDatabaseRecordsEveryScriptInOrderAndReopeningChangesNothing) {
  auto c = open();
  ASSERT_TRUE(run_migrations(*c, kScripts).ok());
  std::vector<Row> rows = migration_rows(*c);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, kScripts[i].name);
    ASSERT_TRUE(rows[i].checksum);
    EXPECT_TRUE(is_lower_hex_64(*rows[i].checksum));
    EXPECT_EQ(*rows[i].checksum, migration_checksum(kScripts[i].sql));
    EXPECT_EQ(rows[i].applied_at.size(), 19u);  // "YYYY-MM-DD HH:MM:SS"
  }
  EXPECT_EQ(count(*c, "SELECT count(*) FROM items"), 2);

  auto again = open();
  ASSERT_TRUE(run_migrations(*again, kScripts).ok());
  EXPECT_EQ(migration_rows(*again), rows);
  EXPECT_EQ(count(*again, "SELECT count(*) FROM items"), 2);  // the seed did not run twice
}

// A script whose commit the file check refuses (the path came to name
// another file while the shop opened) fails with that check's own text,
// under one "Database error: " prefix.
TEST_F(MigrationRunnerTest, AScriptRefusedAsTheFileMovedSaysSoOnce) {
  auto c = open();
  // The check holds the connection to another file than the one now under
  // its name.
  const std::string other = dir_.file("other.db");
  std::FILE* made = std::fopen(other.c_str(), "w");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  const std::optional<PathEntry> entry = path_entry_at(other);
  ASSERT_TRUE(entry);
  refuse_commits_once_file_moves(c->handle(), c->kept<CommitCheck>(), dir_.file("m.db"), "m.db", entry->identity);
  auto ran = run_migrations(*c, kScripts);
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error().message(), "Database error: " + database_file_gone_text("m.db"));
}

TEST_F(MigrationRunnerTest, LaterScriptsAreAppliedAfterEarlierOnesWereRecorded) {
  auto c = open();
  ASSERT_TRUE(run_migrations(*c, std::span<const Migration>(kScripts, 1)).ok());
  ASSERT_TRUE(run_migrations(*c, kScripts).ok());
  EXPECT_EQ(migration_rows(*c).size(), 3u);
  EXPECT_EQ(count(*c, "SELECT count(*) FROM pragma_table_info('items') WHERE name = 'note'"), 1);
}

TEST_F(MigrationRunnerTest, ADifferingChecksumRefusesTheDatabaseWithTheExactText) {
  auto c = open();
  ASSERT_TRUE(run_migrations(*c, kScripts).ok());
  const std::string computed = migration_checksum(kScripts[1].sql);
  std::string upper = computed;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& recorded : {std::string(64, '0'), upper}) {
    SCOPED_TRACE(recorded);
    ASSERT_TRUE(c->execute_batch("UPDATE _migrations SET checksum = '" + recorded +
                                 "' WHERE name = '002_seed'")
                    .ok());
    auto result = run_migrations(*c, kScripts);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              CommerceError::database("Migration failed: migration checksum mismatch for 002_seed: "
                                      "expected " + computed + ", found " + recorded));
    EXPECT_EQ(result.error().message(),
              "Database error: Migration failed: migration checksum mismatch for 002_seed: "
              "expected " + computed + ", found " + recorded);
  }
}

// A recorded checksum is only ever filled in, never changed, so a differing
// one is reported at once, also while another connection holds the write lock.
TEST_F(MigrationRunnerTest, ADifferingChecksumIsReportedWithoutWaitingForTheWriteLock) {
  auto c = open();
  ASSERT_TRUE(run_migrations(*c, kScripts).ok());
  ASSERT_TRUE(c->execute_batch("UPDATE _migrations SET checksum = '" + std::string(64, '0') +
                               "' WHERE name = '002_seed'")
                  .ok());
  auto writer = open();
  ASSERT_TRUE(writer->execute_batch("BEGIN IMMEDIATE").ok());
  auto result = run_migrations(*c, kScripts, std::chrono::milliseconds(0));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(),
            "Database error: Migration failed: migration checksum mismatch for 002_seed: expected " +
                migration_checksum(kScripts[1].sql) + ", found " + std::string(64, '0'));
  ASSERT_TRUE(writer->execute_batch("ROLLBACK").ok());
}

TEST_F(MigrationRunnerTest, EmptyOrMissingChecksumsAreFilledInWithoutRerunningScripts) {
  auto c = open();
  // A bookkeeping table from before checksums were kept.
  ASSERT_TRUE(c->execute_batch(
                   "CREATE TABLE _migrations (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
                   " applied_at TEXT NOT NULL DEFAULT (datetime('now')));"
                   "CREATE TABLE items (id TEXT PRIMARY KEY, qty TEXT);"
                   "INSERT INTO items VALUES ('a', '1.50'), ('b', '2');"
                   "INSERT INTO _migrations (name) VALUES ('001_items'), ('002_seed');")
                  .ok());
  ASSERT_TRUE(run_migrations(*c, kScripts).ok());
  std::vector<Row> rows = migration_rows(*c);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].checksum, migration_checksum(kScripts[i].sql));
  EXPECT_EQ(count(*c, "SELECT count(*) FROM items"), 2);

  ASSERT_TRUE(c->execute_batch("UPDATE _migrations SET checksum = '' WHERE name = '003_column'").ok());
  ASSERT_TRUE(run_migrations(*c, kScripts).ok());  // ALTER TABLE would fail if it ran again
  EXPECT_EQ(migration_rows(*c)[2].checksum, migration_checksum(kScripts[2].sql));
}

TEST_F(MigrationRunnerTest, AFailingScriptLeavesNoTraceAndEarlierOnesStay) {
  const Migration scripts[] = {
      kScripts[0],
      {"002_broken", "CREATE TABLE half (x);\nINSERT INTO items (id) VALUES ('z');\nALTER TABLE items ADD COLUMN qty TEXT;"},
      {"003_after", "CREATE TABLE after_broken (x);"},
  };
  auto c = open();
  auto result = run_migrations(*c, scripts);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Database error: duplicate column name: qty");
  EXPECT_EQ(migration_rows(*c).size(), 1u);
  EXPECT_EQ(count(*c, "SELECT count(*) FROM sqlite_master WHERE name IN ('half', 'after_broken')"), 0);
  EXPECT_EQ(count(*c, "SELECT count(*) FROM items"), 0);
  EXPECT_FALSE(c->in_transaction());
}

// Openers of one new file at the same moment (as worker processes do) each
// run the list: every one succeeds and every script, none of which
// could run twice, is applied and recorded once.
TEST(MigrationRaceTest, RacingOpenersAllSucceedAndEachScriptRunsOnce) {
  const Migration scripts[] = {
      {"001_items", "CREATE TABLE items (id TEXT PRIMARY KEY, qty TEXT);"},
      {"002_seed",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)\n"
       "INSERT INTO items (id, qty) SELECT 'k' || i, '1' FROM n;"},
      {"003_column", "ALTER TABLE items ADD COLUMN note TEXT;"},
  };
  constexpr int kOpeners = 4;
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string path = dir.file("race.db");
    std::latch start(kOpeners);
    std::vector<std::string> failures(kOpeners);
    {
      std::vector<std::jthread> openers;
      for (int i = 0; i < kOpeners; ++i) {
        openers.emplace_back([&, i] {
          start.arrive_and_wait();
          auto pool = open_database(default_database_config(path), PoolSettings{}, scripts);
          if (!pool.ok()) failures[i] = pool.error().message();
        });
      }
    }
    EXPECT_EQ(failures, std::vector<std::string>(kOpeners)) << "round " << round;
    auto c = Connection::open(path, default_open_flags());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(count(*c.value(), "SELECT count(*) FROM _migrations"), 3);
    EXPECT_EQ(count(*c.value(), "SELECT count(*) FROM items"), 20000);
  }
}

// Where an opener waits for the write lock: on a new file at the
// bookkeeping table, on a file with a script due before that script. An
// up-to-date file needs no lock at all.
struct LockWaitCase {
  const char* name;
  std::size_t recorded_before;  // scripts of kScripts applied before the race
};
const LockWaitCase kLockWaitCases[] = {{"new file", 0}, {"script due", 2}, {"up to date", 3}};

class UpgradeLockWaitTest : public ::testing::TestWithParam<LockWaitCase> {
 protected:
  // An opener's connection with a short busy time standing for the 30
  // seconds of ordinary calls, on a file in WAL mode at the case's schema,
  // and a second connection (another process) holding the write lock.
  void SetUp() override {
    opener_ = open_at(kOrdinaryBusyMs);
    if (GetParam().recorded_before > 0)
      ASSERT_TRUE(run_migrations(*opener_, std::span<const Migration>(kScripts, GetParam().recorded_before)).ok());
    writer_ = open_at(0);
    ASSERT_TRUE(writer_->execute_batch("BEGIN IMMEDIATE; CREATE TABLE writer_was_here (x);").ok());
  }
  std::unique_ptr<Connection> open_at(int busy_ms) {
    auto c = Connection::open(dir_.file("w.db"), default_open_flags());
    EXPECT_TRUE(c.ok());
    EXPECT_TRUE(setup_connection(*c.value()).ok());
    EXPECT_TRUE(c.value()->execute_batch("PRAGMA busy_timeout = " + std::to_string(busy_ms)).ok());
    return std::move(c).value();
  }
  bool scripts_due() const { return GetParam().recorded_before < 3; }

  static constexpr int kOrdinaryBusyMs = 50;
  TempDir dir_;
  std::unique_ptr<Connection> opener_;
  std::unique_ptr<Connection> writer_;
};

// Another writer holds the lock far longer than the ordinary busy time but
// less than the upgrade wait: the opener waits it out and applies its
// scripts, and its connection gets the ordinary busy time back.
TEST_P(UpgradeLockWaitTest, AnOpenerWaitsOutAWriterLongerThanTheBusyTime) {
  std::jthread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kOrdinaryBusyMs));
    ASSERT_TRUE(writer_->execute_batch("COMMIT").ok());
  });
  const auto began = std::chrono::steady_clock::now();
  auto result = run_migrations(*opener_, kScripts, std::chrono::seconds(30));
  const auto waited = std::chrono::steady_clock::now() - began;
  release.join();
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(migration_rows(*opener_).size(), 3u);
  EXPECT_EQ(count(*opener_, "SELECT count(*) FROM items"), 2);
  EXPECT_EQ(count(*opener_, "PRAGMA busy_timeout"), kOrdinaryBusyMs);
  // Only an opener with scripts due waited for the lock.
  if (scripts_due())
    EXPECT_GE(waited, std::chrono::milliseconds(10 * kOrdinaryBusyMs));
  else
    EXPECT_LT(waited, std::chrono::milliseconds(10 * kOrdinaryBusyMs));
}

// A lock still held when the upgrade wait runs out fails the opening with a
// text that names the cause and the time waited; nothing is half-applied.
TEST_P(UpgradeLockWaitTest, AWaitThatRunsOutNamesTheCauseAndTheTimeWaited) {
  const auto wait = std::chrono::milliseconds(400);
  auto result = run_migrations(*opener_, kScripts, wait);
  EXPECT_EQ(count(*opener_, "PRAGMA busy_timeout"), kOrdinaryBusyMs);
  EXPECT_FALSE(opener_->in_transaction());
  ASSERT_TRUE(writer_->execute_batch("ROLLBACK").ok());
  if (!scripts_due()) {
    ASSERT_TRUE(result.ok()) << result.error().message();
    return;
  }
  ASSERT_FALSE(result.ok());
  const std::string text = result.error().message();
  const std::string head = "Database error: timed out after ";
  const std::string tail = " s waiting for another process's schema upgrade or write lock";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  ASSERT_GT(text.size(), head.size() + tail.size()) << text;
  ASSERT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  const std::string seconds = text.substr(head.size(), text.size() - head.size() - tail.size());
  EXPECT_EQ(seconds.find('.'), seconds.size() - 2) << seconds;  // one decimal
  const double waited = std::strtod(seconds.c_str(), nullptr);
  EXPECT_GE(waited, 0.4) << text;
  EXPECT_LT(waited, 10.0) << text;
  if (GetParam().recorded_before == 0)
    EXPECT_EQ(count(*opener_, "SELECT count(*) FROM sqlite_master WHERE name = '_migrations'"), 0);
  else
    EXPECT_EQ(migration_rows(*opener_).size(), GetParam().recorded_before);
}

// The host's check ends the wait before its time: the opening fails with
// the interrupted text, the file and the connection are as they were, and
// the check is asked on the opener's thread, more than once while the wait
// lasts, and never after it answered true. An up-to-date file never waits,
// so its check is never asked.
TEST_P(UpgradeLockWaitTest, AnInterruptEndsTheWaitAndLeavesTheFileAsItWas) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  const auto opener_thread = std::this_thread::get_id();
  int asked = 0;
  int asked_elsewhere = 0;
  int asked_after_true = 0;
  bool answered = false;
  const WaitInterrupt interrupt = [&] {
    ++asked;
    if (std::this_thread::get_id() != opener_thread) ++asked_elsewhere;
    if (answered) ++asked_after_true;
    answered = Clock::now() - began >= std::chrono::milliseconds(300);
    return answered;
  };
  auto result = run_migrations(*opener_, kScripts, std::chrono::seconds(60), interrupt);
  const auto took = Clock::now() - began;
  EXPECT_EQ(count(*opener_, "PRAGMA busy_timeout"), kOrdinaryBusyMs);
  EXPECT_FALSE(opener_->in_transaction());
  ASSERT_TRUE(writer_->execute_batch("ROLLBACK").ok());
  if (!scripts_due()) {
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(asked, 0);
    return;
  }
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Database error: interrupted while waiting for the database to open");
  EXPECT_LT(took, std::chrono::seconds(10));  // the wait was 60 s
  EXPECT_GE(asked, 2);
  EXPECT_EQ(asked_elsewhere, 0);
  EXPECT_EQ(asked_after_true, 0);
  if (GetParam().recorded_before == 0)
    EXPECT_EQ(count(*opener_, "SELECT count(*) FROM sqlite_master WHERE name = '_migrations'"), 0);
  else
    EXPECT_EQ(migration_rows(*opener_).size(), GetParam().recorded_before);
  // Nothing of the interrupted run stays in the way of the next one.
  ASSERT_TRUE(run_migrations(*opener_, kScripts).ok());
  EXPECT_EQ(migration_rows(*opener_).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Openers, UpgradeLockWaitTest, ::testing::ValuesIn(kLockWaitCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST(UpgradeLockWaitMessageTest, GivesTheSecondsWaitedToATenth) {
  EXPECT_EQ(upgrade_lock_wait_message(kUpgradeLockWait),
            "timed out after 600.0 s waiting for another process's schema upgrade or write lock");
  EXPECT_EQ(upgrade_lock_wait_message(std::chrono::milliseconds(33249)),
            "timed out after 33.2 s waiting for another process's schema upgrade or write lock");
}

TEST_F(MigrationRunnerTest, TheFts5ScriptIsAppliedWhereSqliteHasFts5) {
  const Migration scripts[] = {
      {"028_bm25_search", "CREATE VIRTUAL TABLE IF NOT EXISTS fts_probe USING fts5(body);"},
      {"029_next", "CREATE TABLE next_one (x);"},
  };
  auto c = open();
  ASSERT_TRUE(run_migrations(*c, scripts).ok());
  const bool has_fts5 = sqlite3_compileoption_used("ENABLE_FTS5") == 1;
  EXPECT_EQ(count(*c, "SELECT count(*) FROM _migrations WHERE name = '028_bm25_search'"),
            has_fts5 ? 1 : 0);
  EXPECT_EQ(count(*c, "SELECT count(*) FROM _migrations WHERE name = '029_next'"), 1);
}

// The dispute tables as the script creates them, reduced to the columns the
// legacy copy writes.
const char* const kDisputeKernelScript =
    "CREATE TABLE IF NOT EXISTS a2a_disputes (id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL,"
    " store_id TEXT NOT NULL, status TEXT, escrow_id TEXT, quote_id TEXT, claimant_address TEXT,"
    " respondent_address TEXT, reason TEXT, category TEXT, amount_decimal TEXT, asset TEXT,"
    " buyer_amount_decimal TEXT, seller_amount_decimal TEXT, resolution_type TEXT,"
    " resolution_note TEXT, resolved_by TEXT, evidence_deadline TEXT, review_deadline TEXT,"
    " metadata TEXT, created_at TEXT, updated_at TEXT, resolved_at TEXT);\n"
    "CREATE TABLE IF NOT EXISTS a2a_dispute_evidence (id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL,"
    " store_id TEXT NOT NULL, dispute_id TEXT NOT NULL, submitted_by TEXT NOT NULL,"
    " evidence_type TEXT NOT NULL, title TEXT NOT NULL, description TEXT, content TEXT NOT NULL,"
    " content_hash TEXT NOT NULL, created_at TEXT NOT NULL);\n"
    "ALTER TABLE a2a_escrows ADD COLUMN tenant_id TEXT NOT NULL DEFAULT 'legacy';\n"
    "ALTER TABLE a2a_escrows ADD COLUMN store_id TEXT NOT NULL DEFAULT 'legacy';\n";

const char* const kEscrowScript =
    "CREATE TABLE a2a_escrows (id TEXT PRIMARY KEY, status TEXT, quote_id TEXT,"
    " buyer_address TEXT, seller_address TEXT, amount TEXT, amount_decimal TEXT, asset TEXT,"
    " network TEXT, release_conditions TEXT, disputed_at TEXT, dispute_id TEXT,"
    " expires_at TEXT, metadata TEXT, created_at TEXT, updated_at TEXT);";

TEST_F(MigrationRunnerTest, OlderDisputeLayoutIsMovedIntoTheTenantScopedTables) {
  const Migration scripts[] = {{"072_a2a_escrow_kernel", kEscrowScript},
                               {"073_a2a_dispute_kernel", kDisputeKernelScript}};
  for (bool with_evidence : {true, false}) {
    SCOPED_TRACE(with_evidence);
    TempDir dir;
    auto opened = Connection::open(dir.file("legacy.db"), default_open_flags());
    ASSERT_TRUE(opened.ok());
    Connection& c = *opened.value();
    ASSERT_TRUE(c.execute_batch(
                     "CREATE TABLE a2a_disputes (id TEXT PRIMARY KEY, escrow_id TEXT, quote_id TEXT,"
                     " filed_by TEXT, filed_against TEXT, amount_disputed TEXT, amount_decimal REAL,"
                     " asset TEXT, status TEXT, reason TEXT, category TEXT, resolution_type TEXT,"
                     " resolution_note TEXT, resolved_by TEXT, resolution_amount REAL,"
                     " evidence_deadline TEXT, review_deadline TEXT, metadata TEXT,"
                     " created_at TEXT, updated_at TEXT, resolved_at TEXT);"
                     "INSERT INTO a2a_disputes VALUES ('d1', 'e1', 'q1', 'buyer', 'seller', '10',"
                     " 10.5, 'USDC', 'resolved', 'late', 'delivery', NULL, NULL, NULL, 4.25, NULL,"
                     " NULL, '{}', '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z', NULL);")
                    .ok());
    if (with_evidence) {
      ASSERT_TRUE(c.execute_batch(
                       "CREATE TABLE a2a_dispute_evidence (id TEXT PRIMARY KEY, dispute_id TEXT,"
                       " submitted_by TEXT, evidence_type TEXT, title TEXT, description TEXT,"
                       " content TEXT, content_hash TEXT, created_at TEXT);"
                       "INSERT INTO a2a_dispute_evidence VALUES ('v1', 'd1', 'buyer', 'photo',"
                       " 'box', NULL, NULL, NULL, '2024-01-01T01:00:00Z');")
                      .ok());
    }
    ASSERT_TRUE(run_migrations(c, scripts).ok());
    EXPECT_EQ(count(c, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%_legacy'"), 0);
    EXPECT_EQ(count(c, "SELECT count(*) FROM a2a_disputes WHERE id = 'd1' AND tenant_id = 'legacy'"
                       " AND claimant_address = 'buyer' AND respondent_address = 'seller'"
                       " AND amount_decimal = '10.5' AND buyer_amount_decimal = '4.25'"
                       " AND evidence_deadline = created_at AND review_deadline = updated_at"),
              1);
    EXPECT_EQ(count(c, "SELECT count(*) FROM a2a_escrows WHERE id = 'e1' AND status = 'resolved'"
                       " AND network = 'legacy' AND dispute_id = 'd1' AND release_conditions = '[]'"
                       " AND buyer_address = 'buyer' AND expires_at = '2024-01-02T00:00:00Z'"),
              1);
    EXPECT_EQ(count(c, "SELECT count(*) FROM a2a_dispute_evidence WHERE content = ''"
                       " AND content_hash = '' AND store_id = 'legacy'"),
              with_evidence ? 1 : 0);
  }
}

TEST_F(MigrationRunnerTest, CurrentDisputeLayoutSkipsTheLegacyStep) {
  const Migration scripts[] = {{"072_a2a_escrow_kernel", kEscrowScript},
                               {"073_a2a_dispute_kernel", kDisputeKernelScript}};
  auto c = open();
  ASSERT_TRUE(c->execute_batch(std::string("CREATE TABLE a2a_disputes (id TEXT PRIMARY KEY,"
                                           " claimant_address TEXT);"))
                  .ok());
  ASSERT_TRUE(run_migrations(*c, scripts).ok());
  EXPECT_EQ(count(*c, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%legacy%'"), 0);
  EXPECT_EQ(migration_rows(*c).size(), 2u);
}

// The compiled-in list, whatever it holds: one row per script, in order,
// with each script's checksum (the FTS5 script only where SQLite has FTS5).
TEST(CompiledMigrationsTest, OpeningANewDatabaseAppliesEveryCompiledScriptInOrder) {
  TempDir dir;
  auto pool = open_database(default_database_config(dir.file("engine.db")));
  ASSERT_TRUE(pool.ok()) << pool.error().message();
  const bool has_fts5 = sqlite3_compileoption_used("ENABLE_FTS5") == 1;
  std::vector<std::pair<std::string, std::string>> expected;
  for (const Migration& m : migrations()) {
    if (m.name == kFts5MigrationName && !has_fts5) continue;
    expected.emplace_back(std::string(m.name), migration_checksum(m.sql));
  }
  auto c = pool.value()->get();
  ASSERT_TRUE(c.ok());
  std::vector<Row> rows = migration_rows(*c.value());
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i].first);
    EXPECT_EQ(rows[i].checksum, expected[i].second);
  }
  // Names ascend by their three-digit sequence number.
  for (std::size_t i = 1; i < expected.size(); ++i) EXPECT_LT(expected[i - 1].first, expected[i].first);
}

}  // namespace
}  // namespace kestrune::storage
