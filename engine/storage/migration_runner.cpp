// The migration runner, its bookkeeping table and the one legacy data move.
#include "engine/storage/migration_runner.hpp"

#include <sqlite3.h>

#include <cstdio>

#include "engine/core/crypto/sha.hpp"
#include "engine/storage/busy_wait.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::storage {

namespace {

constexpr const char* kCreateMigrationsTable =
    "CREATE TABLE IF NOT EXISTS _migrations (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    name TEXT NOT NULL UNIQUE,\n"
    "    checksum TEXT,\n"
    "    applied_at TEXT NOT NULL DEFAULT (datetime('now'))\n"
    ")";
constexpr const char* kAddChecksumColumn = "ALTER TABLE _migrations ADD COLUMN checksum TEXT";
constexpr const char* kSelectChecksum = "SELECT checksum FROM _migrations WHERE name = ?";
constexpr const char* kBackfillChecksum = "UPDATE _migrations SET checksum = ? WHERE name = ?";
constexpr const char* kRecordMigration = "INSERT INTO _migrations (name, checksum) VALUES (?, ?)";
constexpr const char* kFts5Probe = "SELECT sqlite_compileoption_used('ENABLE_FTS5')";

constexpr const char* kDisputesTableExists =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'a2a_disputes')";
constexpr const char* kEvidenceTableExists =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
    "'a2a_dispute_evidence')";
constexpr const char* kRenameEvidence =
    "ALTER TABLE a2a_dispute_evidence RENAME TO a2a_dispute_evidence_legacy";
constexpr const char* kCreateEmptyLegacyEvidence =
    "CREATE TABLE a2a_dispute_evidence_legacy (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    dispute_id TEXT NOT NULL,\n"
    "    submitted_by TEXT NOT NULL,\n"
    "    evidence_type TEXT NOT NULL,\n"
    "    title TEXT NOT NULL,\n"
    "    description TEXT,\n"
    "    content TEXT,\n"
    "    content_hash TEXT,\n"
    "    created_at TEXT NOT NULL\n"
    ")";
constexpr const char* kRenameDisputes = "ALTER TABLE a2a_disputes RENAME TO a2a_disputes_legacy";

// Moves disputes of the older layout (filed_by / filed_against) into the
// tenant-scoped tables the script has just created, with one escrow per
// dispute whose escrow did not exist.
constexpr const char* kLegacyDisputeCopy =
    "INSERT OR IGNORE INTO a2a_escrows (\n"
    "    id, status, quote_id, buyer_address, seller_address, amount, amount_decimal, asset,\n"
    "    network, release_conditions, disputed_at, dispute_id, expires_at, metadata,\n"
    "    created_at, updated_at, tenant_id, store_id)\n"
    "SELECT escrow_id,\n"
    "       CASE WHEN status = 'resolved' THEN 'resolved' ELSE 'disputed' END,\n"
    "       quote_id, filed_by, filed_against, amount_disputed, CAST(amount_decimal AS TEXT),\n"
    "       asset, 'legacy', '[]', updated_at, id,\n"
    "       COALESCE(review_deadline, updated_at, created_at), metadata, created_at, updated_at,\n"
    "       'legacy', 'legacy'\n"
    "FROM a2a_disputes_legacy;\n"
    "INSERT INTO a2a_disputes (\n"
    "    id, tenant_id, store_id, status, escrow_id, quote_id, claimant_address,\n"
    "    respondent_address, reason, category, amount_decimal, asset, buyer_amount_decimal,\n"
    "    resolution_type, resolution_note, resolved_by, evidence_deadline, review_deadline,\n"
    "    metadata, created_at, updated_at, resolved_at)\n"
    "SELECT id, 'legacy', 'legacy', status, escrow_id, quote_id, filed_by, filed_against,\n"
    "       reason, category, CAST(amount_decimal AS TEXT), asset,\n"
    "       CASE WHEN resolution_amount IS NULL THEN NULL ELSE CAST(resolution_amount AS TEXT) END,\n"
    "       resolution_type, resolution_note, resolved_by,\n"
    "       COALESCE(evidence_deadline, created_at),\n"
    "       COALESCE(review_deadline, updated_at, created_at),\n"
    "       metadata, created_at, updated_at, resolved_at\n"
    "FROM a2a_disputes_legacy;\n"
    "INSERT INTO a2a_dispute_evidence (\n"
    "    id, tenant_id, store_id, dispute_id, submitted_by, evidence_type, title, description,\n"
    "    content, content_hash, created_at)\n"
    "SELECT id, 'legacy', 'legacy', dispute_id, submitted_by, evidence_type, title, description,\n"
    "       COALESCE(content, ''), COALESCE(content_hash, ''), created_at\n"
    "FROM a2a_dispute_evidence_legacy;\n"
    "DROP TABLE a2a_dispute_evidence_legacy;\n"
    "DROP TABLE a2a_disputes_legacy;";

// The error's own text: the error kind adds "Database error: " once.
CommerceError access_failure(const SqliteAccessError& error) {
  // One that carries its own (a commit the file check refused) keeps it.
  if (const CommerceError* boxed = error.boxed_error()) return *boxed;
  return CommerceError::database(error.render());
}

using Clock = std::chrono::steady_clock;

// The failure of a step that began at `began` and may have waited for the
// write lock: a lock still held when the wait ran out says so and how long
// it was waited for; anything else keeps the usual text.
CommerceError step_failure(const SqliteAccessError& error, Clock::time_point began) {
  if (error.kind() == SqliteAccessError::Kind::SqliteFailure &&
      error.primary_code() == SQLITE_BUSY) {
    return CommerceError::database(upgrade_lock_wait_message(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began)));
  }
  return access_failure(error);
}

Result<bool, SqliteAccessError> query_exists(Connection& connection, const char* sql) {
  KR_ASSIGN(Statement stmt, connection.prepare(sql));
  KR_ASSIGN(bool row, stmt.step());
  if (!row) return Err(SqliteAccessError::no_row());
  KR_ASSIGN(std::int64_t v, stmt.get_i64(0));
  return v != 0;
}

Result<bool, SqliteAccessError> table_has_column(Connection& connection, const std::string& table,
                                                 std::string_view column) {
  KR_ASSIGN(Statement stmt, connection.prepare("PRAGMA table_info(" + table + ")"));
  for (;;) {
    KR_ASSIGN(bool row, stmt.step());
    if (!row) return false;
    KR_ASSIGN(std::string name, stmt.get_text(1));
    if (name == column) return true;
  }
}

bool fts5_available(Connection& connection) {
  auto stmt = connection.prepare(kFts5Probe);
  if (!stmt.ok()) return false;
  auto row = stmt->step();
  if (!row.ok() || !row.value()) return false;
  auto v = stmt->get_i64(0);
  return v.ok() && v.value() == 1;
}

// Before the script: moves an older dispute layout aside. True when the
// legacy rows must be copied after the script.
Result<bool, SqliteAccessError> prepare_legacy_disputes(Connection& connection) {
  KR_ASSIGN(bool disputes_exist, query_exists(connection, kDisputesTableExists));
  if (!disputes_exist) return false;
  KR_ASSIGN(bool current_layout, table_has_column(connection, "a2a_disputes", "claimant_address"));
  if (current_layout) return false;
  KR_ASSIGN(bool evidence_exists, table_exists_a2a_dispute_evidence(connection));
  KR_TRY(connection.execute_batch(evidence_exists ? kRenameEvidence : kCreateEmptyLegacyEvidence));
  KR_TRY(connection.execute_batch(kRenameDisputes));
  return true;
}

// The recorded checksum of a script: none when the script has no row; a row
// whose checksum is NULL gives an inner none.
Result<std::optional<std::optional<std::string>>, SqliteAccessError> recorded_checksum(
    Connection& connection, std::string_view name) {
  using Found = std::optional<std::optional<std::string>>;
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectChecksum));
  select.bind_text(1, name);
  KR_ASSIGN(bool row, select.step());
  if (!row) return Found();
  KR_ASSIGN(std::optional<std::string> checksum, select.get_optional_text(0));
  return Found(std::move(checksum));
}


// What the locked look-up found for a script.
enum class ScriptState { kApplied, kBackfilled, kCurrent, kMismatch };

struct ScriptOutcome {
  ScriptState state = ScriptState::kCurrent;
  std::string recorded;  // the differing checksum, for kMismatch
};

// Inside the write lock: reads the script's record again and applies the
// script with its record, fills in a missing checksum, or reports what is
// recorded. A racing opener that applied it first is seen here, never missed.
Result<ScriptOutcome, SqliteAccessError> apply_if_due_locked(Connection& connection,
                                                              const Migration& migration,
                                                              const std::string& checksum) {
  KR_ASSIGN(auto recorded, recorded_checksum(connection, migration.name));
  if (recorded) {
    const std::optional<std::string>& found = *recorded;
    if (!found || found->empty()) {
      KR_ASSIGN(Statement update, connection.prepare(kBackfillChecksum));
      update.bind_text(1, checksum).bind_text(2, migration.name);
      KR_TRY(update.execute());
      return ScriptOutcome{ScriptState::kBackfilled, {}};
    }
    if (*found == checksum) return ScriptOutcome{ScriptState::kCurrent, {}};
    return ScriptOutcome{ScriptState::kMismatch, *found};
  }
  bool legacy_copy = false;
  if (migration.name == kA2aDisputeKernelMigrationName) {
    KR_ASSIGN(bool copy, prepare_legacy_disputes(connection));
    legacy_copy = copy;
  }
  KR_TRY(connection.execute_batch(migration.sql));
  if (legacy_copy) KR_TRY(connection.execute_batch(kLegacyDisputeCopy));
  KR_ASSIGN(Statement record, connection.prepare(kRecordMigration));
  record.bind_text(1, migration.name).bind_text(2, checksum);
  KR_TRY(record.execute());
  return ScriptOutcome{ScriptState::kApplied, {}};
}

CommerceError checksum_mismatch(const Migration& migration, const std::string& computed,
                                const std::string& recorded) {
  return CommerceError::database("Migration failed: migration checksum mismatch for " +
                                 std::string(migration.name) + ": expected " + computed +
                                 ", found " + recorded);
}

// One write unit per script: "BEGIN IMMEDIATE" takes the write lock before
// the record is read, so of several processes opening one file the first
// applies the script and the others, waiting on the lock, find it recorded.
// A failure rolls the whole script back.
Status<CommerceError> apply_if_due(Connection& connection, const Migration& migration,
                                   const std::string& checksum, bool& applied) {
  const Clock::time_point began = Clock::now();
  if (auto r = connection.execute_batch("BEGIN IMMEDIATE"); !r.ok())
    return Err(step_failure(r.error(), began));
  auto outcome = apply_if_due_locked(connection, migration, checksum);
  if (!outcome.ok() || outcome->state == ScriptState::kMismatch) {
    if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
    if (!outcome.ok()) return Err(access_failure(outcome.error()));
    return Err(checksum_mismatch(migration, checksum, outcome->recorded));
  }
  if (auto r = connection.execute_batch("COMMIT"); !r.ok()) {
    if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
    return Err(access_failure(r.error()));
  }
  if (outcome->state == ScriptState::kApplied) applied = true;
  return Unit{};
}

// What the scripts wrote (every table and index they made or rebuilt) went
// through the write-ahead log: left there, a large upgrade leaves a log as
// large (a hundred megabytes for a 300,000-order store), kept on disk until
// some later checkpoint resets it and searched by every read meanwhile.
// Once the scripts are done, the log is copied into the file and truncated,
// without waiting for anyone: where another process's reader still holds
// frames of it, the checkpoint copies what it can and leaves the rest, and
// the log is reset by the checkpoints SQLite makes as writes go on. Nothing
// of it can fail the opening: the scripts are committed already.
void checkpoint_after_upgrade(Connection& connection) {
  const InterruptibleBusyWait no_wait(connection, std::chrono::milliseconds{0}, {});
  (void)connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The runner's steps, with the connection already on the upgrade wait.
Status<CommerceError> run_migrations_waiting(Connection& connection,
                                             std::span<const Migration> scripts,
                                             const InterruptibleBusyWait& wait, bool& applied) {
  Clock::time_point began = Clock::now();
  // On a new file this writes, so it may wait for another opener's scripts.
  if (auto r = connection.execute_batch(kCreateMigrationsTable); !r.ok())
    return Err(step_failure(r.error(), began));
  auto has_checksum = table_has_column(connection, "_migrations", "checksum");
  if (!has_checksum.ok()) return Err(access_failure(has_checksum.error()));
  if (!has_checksum.value()) {
    // Looked at again under the write lock: a racing opener may add it first.
    auto add_column = [](Connection& c) -> Result<Unit, SqliteAccessError> {
      KR_ASSIGN(bool present, table_has_column(c, "_migrations", "checksum"));
      if (!present) KR_TRY(c.execute_batch(kAddChecksumColumn));
      return Unit{};
    };
    began = Clock::now();
    auto added = run_immediate_transaction(connection, add_column);
    if (!added.ok()) return Err(step_failure(added.error(), began));
  }

  for (const Migration& migration : scripts) {
    // A probe that met the interrupted wait may have answered as if it had
    // not: no script runs after the interruption.
    if (wait.interrupted()) return Err(interrupted_open_error());
    const bool needs_fts5 = migration.name == kFts5MigrationName ||
                            migration.name == kFts5RowidMigrationName ||
                            migration.name == kFts5KeyTablesMigrationName;
    if (needs_fts5 && !fts5_available(connection)) continue;
    const std::string checksum = migration_checksum(migration.sql);

    // A script recorded with a checksum needs no lock: openers only ever
    // fill in a missing checksum, so one that is there stays, and a
    // differing one refuses the file at once. Anything else is decided
    // again under the write lock.
    auto recorded = recorded_checksum(connection, migration.name);
    if (!recorded.ok()) return Err(access_failure(recorded.error()));
    if (recorded.value() && *recorded.value() && !recorded.value()->value().empty()) {
      const std::string& found = recorded.value()->value();
      if (found == checksum) continue;
      return Err(checksum_mismatch(migration, checksum, found));
    }
    KR_TRY(apply_if_due(connection, migration, checksum, applied));
  }
  return Unit{};
}

}  // namespace

std::string migration_checksum(std::string_view sql) { return crypto::sha256_hex(sql); }

std::string upgrade_lock_wait_message(std::chrono::milliseconds waited) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(waited.count()) / 1000.0);
  return std::string("timed out after ") + seconds +
         " s waiting for another process's schema upgrade or write lock";
}

Result<bool, SqliteAccessError> table_exists_a2a_dispute_evidence(Connection& connection) {
  return query_exists(connection, kEvidenceTableExists);
}

Status<CommerceError> run_migrations(Connection& connection, std::span<const Migration> scripts,
                                     std::chrono::milliseconds lock_wait,
                                     const WaitInterrupt& interrupt) {
  bool applied = false;
  Status<CommerceError> done = Unit{};
  {
    // The opener's long wait replaces the connection's busy time meanwhile.
    InterruptibleBusyWait wait(connection, lock_wait, interrupt);
    done = run_migrations_waiting(connection, scripts, wait, applied);
    // However the step that met the interrupted wait reports it.
    if (!done.ok() && wait.interrupted()) return Err(interrupted_open_error());
  }
  if (applied) checkpoint_after_upgrade(connection);
  return done;
}

}  // namespace kestrune::storage
