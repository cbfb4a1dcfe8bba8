// Outbox rows: what one insert writes, command stamping, the one-row-per-
// command-event rule, and that a rolled-back unit leaves no row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "engine/events/outbox_row.hpp"
#include "engine/kernel/outbox_stamp.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::kernel {
namespace {

using events::insert_kernel_outbox_event;
using events::KernelOutboxEvent;
using events::outbox_decimal;
using events::write_kernel_outbox_event;
using storage::Connection;
using storage::SqliteAccessError;
namespace outbox_type = events::outbox_type;

// Reads one text column of one row (empty optional for NULL).
std::optional<std::string> text_of(sqlite3* db, const std::string& sql) {
  // Starting from null matters: when the prepare fails there is no statement, and sqlite3_finalize
  // accepts a null pointer as a no-op. A failed prepare, a query with no row and a NULL column all
  // come back as nullopt, so callers cannot tell them apart.
  sqlite3_stmt* stmt = nullptr;
  std::optional<std::string> out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  // The column text belongs to the statement and dies with it, so it has to be copied into the
  // string before this call.
  sqlite3_finalize(stmt);
  return out;
}

// Each test gets its own directory and database file. Writes go through the pool, while checks
// open the same file by path on a separate handle, so they see what a unit has committed and not
// what is still pending in it.
class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = storage::open_database(storage::DatabaseConfig{dir_.file("o.db"), 2});
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
  }
  std::optional<std::string> column(const Uuid& id, const std::string& name) {
    storage::testing::RawDb raw(dir_.file("o.db"));
    // The column name and id are spliced into the SQL unescaped, which works because callers pass
    // literal column names and a formatted UUID.
    return text_of(raw.get(), "SELECT " + name + " FROM kernel_outbox WHERE id = '" + id.to_string() + "'");
  }
  long long rows() {
    storage::testing::RawDb raw(dir_.file("o.db"));
    return raw.value("SELECT count(*) FROM kernel_outbox");
  }

  // Members are destroyed in reverse order, so with the directory declared first the pool is
  // released before the directory that holds its file.
  storage::testing::TempDir dir_;
  storage::DbPool pool_;
};

json::Value payload_in_unsorted_order() {
  // Members are added as status, amount, id, so the stored order amount, id, status can only come
  // from sorting at write time. The amount is stored as the string "5.00" with its scale, while id
  // stays a bare number.
  json::Value payload = json::Value::object();
  payload.add("status", json::Value("pending"));
  payload.add("amount", outbox_decimal(Decimal::parse("5.00").value()));
  payload.add("id", json::Value::from_u64(7));
  return payload;
}

TEST_F(OutboxTest, StorageRowIsUnpublishedWithoutCommandIdentityAndSortedPayload) {
  auto written = storage::run_write_unit(pool_, [&](Connection& c) {
    return write_kernel_outbox_event(c, outbox_type::kPaymentsCreated, outbox_type::kAggregatePayment,
                                     "agg-1", payload_in_unsorted_order(), std::string("key-1"));
  });
  ASSERT_TRUE(written.ok()) << written.error().message();
  const Uuid id = written.value();
  EXPECT_EQ(id.version(), 4u);
  EXPECT_EQ(column(id, "payload"), R"({"amount":"5.00","id":7,"status":"pending"})");
  EXPECT_EQ(column(id, "event_type"), "payments.created.v1");
  EXPECT_EQ(column(id, "aggregate_type"), "payment");
  EXPECT_EQ(column(id, "aggregate_id"), "agg-1");
  EXPECT_EQ(column(id, "idempotency_key"), "key-1");
  // The write call takes no command identity, so these columns must be NULL on a fresh row. The
  // name is streamed so that a failure says which column was set.
  for (const char* absent : {"command_id", "principal_type", "principal_id", "correlation_id",
                             "causation_id", "published_at", "last_error", "lease_owner"})
    EXPECT_EQ(column(id, absent), std::nullopt) << absent;
  // SQLite converts the value to text on reading, hence the comparison with a string even for a
  // counter.
  EXPECT_EQ(column(id, "attempts"), "0");
  // The dereference needs a non-NULL column. The last six characters are the offset, which is
  // spelled out as +00:00 and not shortened to Z.
  const std::string created = *column(id, "created_at");
  EXPECT_EQ(created.substr(created.size() - 6), "+00:00");
  EXPECT_EQ(created.find('Z'), std::string::npos);
}

TEST_F(OutboxTest, CreatedAtWritesTheFewestFractionDigits) {
  // Fraction digits come in groups of three: 250000000 ns gives .250 and not .25, 1000 ns needs
  // six digits, 1 ns needs nine, and zero drops the fraction with its point.
  struct Case {
    std::int64_t nanos;
    const char* text;
  } cases[] = {
      {0, "2026-03-01T09:30:00+00:00"},
      {250000000, "2026-03-01T09:30:00.250+00:00"},
      {1000, "2026-03-01T09:30:00.000001+00:00"},
      {1, "2026-03-01T09:30:00.000000001+00:00"},
  };
  const Instant base = Instant::parse_rfc3339("2026-03-01T09:30:00Z").value();
  for (const Case& c : cases) {
    KernelOutboxEvent row = KernelOutboxEvent::make("t.v1", "t", "a", json::Value::object(), std::nullopt);
    // make() takes no time argument, so the instant under test is set on the row before the
    // insert.
    row.created_at = base.plus_nanos(c.nanos);
    auto written = storage::run_write_unit(pool_, [&](Connection& conn) { return insert_kernel_outbox_event(conn, row); });
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(column(row.id, "created_at"), c.text);
  }
}

TEST_F(OutboxTest, CommandRowsCarryTheCommandAndOneRowPerEventAndAggregate) {
  KernelCommandMetadata meta{Uuid::new_v4(), "agent", "agent-7", Uuid::new_v4(), std::nullopt};
  auto first = KernelOutboxEvent::make("orders.updated.v1", "order", "o-1", json::Value::object(), std::string("k"));
  set_command_metadata(first, meta);
  // Copied after stamping, so both rows share the command and event type and differ in aggregate.
  // The new id keeps the rows distinct, since column() looks them up by it.
  auto other_aggregate = first;
  other_aggregate.id = Uuid::new_v4();
  other_aggregate.aggregate_id = "o-2";
  auto written = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    KR_TRY(insert_kernel_outbox_event(c, first));
    return insert_kernel_outbox_event(c, other_aggregate);
  });
  ASSERT_TRUE(written.ok()) << written.error().message();
  EXPECT_EQ(column(first.id, "command_id"), meta.command_id.to_string());
  EXPECT_EQ(column(first.id, "principal_type"), "agent");
  EXPECT_EQ(column(first.id, "principal_id"), "agent-7");
  EXPECT_EQ(column(first.id, "correlation_id"), meta.correlation_id->to_string());
  EXPECT_EQ(column(first.id, "causation_id"), std::nullopt);

  // The same event for the same aggregate under one command is refused, and
  // the unit's earlier row goes with it.
  auto again = first;
  // A new id rules out a clash on the id itself, leaving the command, event type and aggregate as
  // what the two rows have in common.
  again.id = Uuid::new_v4();
  // This row carries no command and clashes with nothing, so its absence afterwards can only be
  // due to the rollback.
  auto fresh = KernelOutboxEvent::make("x.v1", "x", "x-1", json::Value::object(), std::nullopt);
  auto refused = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    KR_TRY(insert_kernel_outbox_event(c, fresh));
    return insert_kernel_outbox_event(c, again);
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), CommerceError::Kind::Conflict);
  // The two rows are first and other_aggregate from the earlier unit. Had fresh outlived the
  // refused unit, the count would be 3.
  EXPECT_EQ(rows(), 2);
}

TEST_F(OutboxTest, StampMarksARowWrittenByStorageCode) {
  // Correlation is absent and causation present, the reverse of the previous test, so each
  // optional id is checked both set and unset.
  KernelCommandMetadata meta{Uuid::new_v4(), "human", "u-1", std::nullopt, Uuid::new_v4()};
  auto written = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    KR_ASSIGN(Uuid id, write_kernel_outbox_event(c, outbox_type::kInventoryReservationCreated,
                                                outbox_type::kAggregateInventoryReservation, "r-1",
                                                json::Value::object(), std::nullopt));
    // The row is written without an idempotency key and gets one here along with the command
    // identity. Both steps share one unit, so the unstamped row is not committed on its own.
    KR_TRY(stamp_kernel_outbox_row(c, id, meta, "cmd-key"));
    return id;
  });
  ASSERT_TRUE(written.ok()) << written.error().message();
  EXPECT_EQ(column(written.value(), "command_id"), meta.command_id.to_string());
  EXPECT_EQ(column(written.value(), "idempotency_key"), "cmd-key");
  EXPECT_EQ(column(written.value(), "principal_type"), "human");
  EXPECT_EQ(column(written.value(), "correlation_id"), std::nullopt);
  EXPECT_EQ(column(written.value(), "causation_id"), meta.causation_id->to_string());
}

}  // namespace
}  // namespace kestrune::kernel
