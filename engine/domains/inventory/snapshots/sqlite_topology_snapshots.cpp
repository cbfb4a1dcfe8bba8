// SQLite topology snapshots and the health grade of their counts.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_write.hpp"
#include "engine/domains/inventory/rows.hpp"
#include "engine/domains/inventory/snapshots/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::inventory {

namespace {

constexpr std::string_view kSnapshot = "topology_snapshot";

// The nine placeholders are bound by position in capture; health is the only column there that is
// computed from the request's counts.
constexpr const char* kInsert =
    "INSERT INTO topology_snapshots (id, channels_total, channels_active, warehouses_total, "
    "products_total, open_orders, health, signals, captured_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectById = "SELECT * FROM topology_snapshots WHERE id = ?";
// Equal capture times are settled by id, so repeated calls agree on one row.
constexpr const char* kSelectLatest =
    "SELECT * FROM topology_snapshots ORDER BY captured_at DESC, id DESC LIMIT 1";
constexpr const char* kDelete = "DELETE FROM topology_snapshots WHERE id = ?";

// The counts are unsigned 64-bit while SQLite integers are signed: they are
// stored with the same 64 bits, so every count reads back as it was given.
std::int64_t count_column(std::uint64_t count) { return static_cast<std::int64_t>(count); }

// Rebuilds a snapshot from named columns. The stored grade is read as it is and not computed
// again, so a change to grade_topology leaves older rows with the grade they were given.
Result<TopologySnapshot, SqliteAccessError> map_snapshot(const Statement& row) {
  TopologySnapshot s;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(s.id, storage::parse_uuid_sql(id, kSnapshot, "id"));
  // These reads undo count_column by taking the 64 bits as unsigned. A stored -1 comes back as
  // 18446744073709551615. SQL that compares or sorts these columns would see the signed value, so
  // counts of 2^63 and above would rank below zero.
  KR_ASSIGN(s.channels_total, storage::u64_bits_column(row, "channels_total"));
  KR_ASSIGN(s.channels_active, storage::u64_bits_column(row, "channels_active"));
  KR_ASSIGN(s.warehouses_total, storage::u64_bits_column(row, "warehouses_total"));
  KR_ASSIGN(s.products_total, storage::u64_bits_column(row, "products_total"));
  KR_ASSIGN(s.open_orders, storage::u64_bits_column(row, "open_orders"));
  KR_ASSIGN(std::string health, text_column(row, "health"));
  // Text that matches no grade is an error naming the column and the value; it is not turned into
  // Unknown, which is a real grade with its own meaning.
  auto grade = parse_health_grade(health);
  if (!grade) return Err(enum_column_failure(kHealthGradeTypePath, kSnapshot, "health", health));
  s.health = *grade;
  KR_ASSIGN(std::string signals, text_column(row, "signals"));
  KR_ASSIGN(s.signals, storage::parse_json_value_sql(signals, kSnapshot, "signals"));
  KR_ASSIGN(std::string captured, text_column(row, "captured_at"));
  KR_ASSIGN(s.captured_at, storage::parse_stored_instant(captured, kSnapshot, "captured_at"));
  return s;
}

// Runs a bound statement to its end. One row that fails to map fails the whole call, so a caller
// gets all the rows or an error, not a shortened list.
Result<std::vector<TopologySnapshot>, SqliteAccessError> collect(Statement& select) {
  std::vector<TopologySnapshot> rows;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(TopologySnapshot snapshot, map_snapshot(select));
    rows.push_back(std::move(snapshot));
  }
  return rows;
}

// Steps once and ignores further rows, which suits a lookup by id or a query with LIMIT 1. No row
// gives an empty optional.
Result<std::optional<TopologySnapshot>, SqliteAccessError> first(Statement& select) {
  KR_ASSIGN(bool found, select.step());
  if (!found) return std::optional<TopologySnapshot>();
  KR_ASSIGN(TopologySnapshot snapshot, map_snapshot(select));
  return std::optional<TopologySnapshot>(std::move(snapshot));
}

}  // namespace

// The tests run from top to bottom and the first match wins. With 2 active channels, 1 warehouse
// and 0 products, the first three tests fail and the grade is Degraded; with 5 products it is
// Healthy. open_orders plays no part.
HealthGrade grade_topology(const CaptureTopologySnapshot& c) {
  // This has to come before the test for active channels: an empty setup has no active channel
  // either and would otherwise be graded Critical.
  if (c.channels_total == 0 && c.warehouses_total == 0 && c.products_total == 0)
    return HealthGrade::Unknown;
  // Having no active channel outweighs the rest: 3 warehouses and 50 products with 0 active
  // channels is still Critical.
  if (c.channels_active == 0) return HealthGrade::Critical;
  if (c.warehouses_total > 0 && c.products_total > 0) return HealthGrade::Healthy;
  return HealthGrade::Degraded;
}

Result<TopologySnapshot, CommerceError> SqliteTopologySnapshotRepository::capture(
    CaptureTopologySnapshot request) const {
  // The id and the signals text are prepared once, outside the unit body, so a rerun of the body
  // writes the same values.
  const Uuid id = Uuid::new_v4();
  // Sorted keys make the stored text independent of the order in which the signals were put
  // together.
  const std::string signals = json::to_compact_sorted(request.signals);
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<TopologySnapshot, SqliteAccessError> {
    {
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsert));
      insert.bind_text(1, id.to_string())
          .bind_int(2, count_column(request.channels_total))
          .bind_int(3, count_column(request.channels_active))
          .bind_int(4, count_column(request.warehouses_total))
          .bind_int(5, count_column(request.products_total))
          .bind_int(6, count_column(request.open_orders))
          .bind_text(7, health_grade_text(grade_topology(request)))
          .bind_text(8, signals)
          .bind_text(9, storage::instant_to_string(Instant::now()));
      KR_TRY(insert.execute());
    }
    // The row is read back within the unit, so the caller's snapshot has passed through the same
    // parsing as one from get, and a value that cannot be parsed fails the capture.
    KR_ASSIGN(Statement select, connection.prepare_cached(kSelectById));
    select.bind_text(1, id.to_string());
    KR_ASSIGN(std::optional<TopologySnapshot> stored, first(select));
    if (!stored) return Err(SqliteAccessError::no_row());
    return std::move(*stored);
  });
}

// A missing id gives an empty optional and not an error.
Result<std::optional<TopologySnapshot>, CommerceError> SqliteTopologySnapshotRepository::get(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::optional<TopologySnapshot>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(kSelectById));
    select.bind_text(1, id.to_string());
    return first(select);
  };
  auto found = run();
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

Result<std::optional<TopologySnapshot>, CommerceError> SqliteTopologySnapshotRepository::latest() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // Errors inside the lambda keep their SQLite type until the single mapping step after it.
  auto run = [&]() -> Result<std::optional<TopologySnapshot>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(kSelectLatest));
    return first(select);
  };
  auto found = run();
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

// Builds the query from the filter: an absent health grade means snapshots of every grade, newest
// first.
Result<std::vector<TopologySnapshot>, CommerceError> SqliteTopologySnapshotRepository::list(
    TopologySnapshotFilter filter) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::vector<TopologySnapshot>, SqliteAccessError> {
    std::string sql = "SELECT * FROM topology_snapshots";
    // The placeholder is added under the same condition as the bind below. The two must change
    // together, or the statement runs with an unbound parameter or a bind that has no place.
    if (filter.health) sql += " WHERE health = ?";
    sql += " ORDER BY captured_at DESC, id DESC";
    // The paging clause comes last because SQL wants it after ORDER BY.
    storage::append_limit_offset(sql, filter.limit, filter.offset);
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    if (filter.health) select.bind_text(1, health_grade_text(*filter.health));
    return collect(select);
  };
  auto rows = run();
  if (!rows.ok()) return Err(storage::map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

// Succeeds whether or not a row had this id, since the number of deleted rows is ignored.
Status<CommerceError> SqliteTopologySnapshotRepository::delete_snapshot(const Uuid& id) const {
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement remove, connection.prepare_cached(kDelete));
    remove.bind_text(1, id.to_string());
    KR_TRY(remove.execute());
    return Unit{};
  }));
  return Unit{};
}

}  // namespace kestrune::inventory
