// SQLite stock snapshots.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/inventory/rows.hpp"
#include "engine/domains/inventory/snapshots/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::inventory {

namespace {

using storage::decimal_to_string;
using storage::instant_to_string;

// This name and kLine go into the parse helpers together with a column name. They are singular
// labels, not the plural table names used in the SQL, so renaming a table means editing the
// statements below.
constexpr std::string_view kSnapshot = "stock_snapshot";
constexpr std::string_view kLine = "stock_snapshot_line";

constexpr const char* kInsertSnapshot =
    "INSERT INTO stock_snapshots (id, label, total_skus, total_units, captured_at) "
    "VALUES (?, ?, ?, ?, ?)";
// The seven placeholders are filled by position in capture, so a column added here must get its
// bind at the same place there.
constexpr const char* kInsertLine =
    "INSERT INTO stock_snapshot_lines (id, stock_snapshot_id, product_id, sku, quantity_on_hand, "
    "quantity_available, location) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectById = "SELECT * FROM stock_snapshots WHERE id = ?";
// The id breaks ties between equal captured_at values, which keeps the choice repeatable. Ids are
// random, so a tie says nothing about which snapshot was written first. captured_at is bound as
// text, so newest-first depends on instant_to_string producing text that sorts by time.
constexpr const char* kSelectLatest =
    "SELECT * FROM stock_snapshots ORDER BY captured_at DESC, id DESC LIMIT 1";
// Lines come back by sku rather than in the order of the request, and two lines with the same sku
// have no fixed order between them.
constexpr const char* kSelectLines =
    "SELECT * FROM stock_snapshot_lines WHERE stock_snapshot_id = ? ORDER BY sku";
constexpr const char* kDeleteLines = "DELETE FROM stock_snapshot_lines WHERE stock_snapshot_id = ?";
constexpr const char* kDeleteSnapshot = "DELETE FROM stock_snapshots WHERE id = ?";

using storage::decimal_of, storage::uuid_of;

// Reads columns by name, which is what lets the queries use SELECT *. It fills the header only and
// leaves `lines` empty; first_with_lines adds them. The first column that cannot be read or parsed
// ends the mapping with its error.
Result<StockSnapshot, SqliteAccessError> map_snapshot(const Statement& row) {
  StockSnapshot s;
  KR_ASSIGN(s.id, uuid_of(row, kSnapshot, "id"));
  KR_ASSIGN(s.label, optional_text_column(row, "label"));
  KR_ASSIGN(s.total_skus, i64_column(row, "total_skus"));
  KR_ASSIGN(s.total_units, decimal_of(row, kSnapshot, "total_units"));
  KR_ASSIGN(std::string captured, text_column(row, "captured_at"));
  KR_ASSIGN(s.captured_at, storage::parse_stored_instant(captured, kSnapshot, "captured_at"));
  return s;
}

Result<StockSnapshotLine, SqliteAccessError> map_line(const Statement& row) {
  StockSnapshotLine l;
  KR_ASSIGN(l.id, uuid_of(row, kLine, "id"));
  KR_ASSIGN(l.stock_snapshot_id, uuid_of(row, kLine, "stock_snapshot_id"));
  KR_ASSIGN(l.product_id, uuid_of(row, kLine, "product_id"));
  KR_ASSIGN(l.sku, text_column(row, "sku"));
  KR_ASSIGN(l.quantity_on_hand, decimal_of(row, kLine, "quantity_on_hand"));
  KR_ASSIGN(l.quantity_available, decimal_of(row, kLine, "quantity_available"));
  KR_ASSIGN(l.location, optional_text_column(row, "location"));
  return l;
}

// The first snapshot `select` yields, with its lines, or none.
Result<std::optional<StockSnapshot>, SqliteAccessError> first_with_lines(Connection& connection,
                                                                         Statement& select) {
  // The caller must have bound the parameters of `select` already, because this step runs it.
  KR_ASSIGN(bool found, select.step());
  if (!found) return std::optional<StockSnapshot>();
  // The header is copied out of the row first, since its id is the key for the second query on the
  // same connection.
  KR_ASSIGN(StockSnapshot snapshot, map_snapshot(select));
  KR_ASSIGN(Statement lines, connection.prepare_cached(kSelectLines));
  lines.bind_text(1, snapshot.id.to_string());
  for (;;) {
    KR_ASSIGN(bool has_row, lines.step());
    if (!has_row) break;
    KR_ASSIGN(StockSnapshotLine line, map_line(lines));
    snapshot.lines.push_back(std::move(line));
  }
  return std::optional<StockSnapshot>(std::move(snapshot));
}

// Takes a connection instead of the pool so that capture can call it inside its own write unit and
// see rows that are not committed yet.
Result<std::optional<StockSnapshot>, SqliteAccessError> load(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectById));
  select.bind_text(1, id.to_string());
  return first_with_lines(connection, select);
}

}  // namespace

// Checks and totals the request before a connection is taken, then writes the header and lines in
// one write unit and returns what was stored.
Result<StockSnapshot, CommerceError> SqliteStockSnapshotRepository::capture(
    CaptureStockSnapshot request) const {
  if (request.lines.empty())
    return Err(CommerceError::validation_error("a stock snapshot requires at least one line"));
  // Sums on-hand quantities with overflow checks, so a total that does not fit is a validation
  // error and nothing is written. Lines of 2.5 and 4 give total_units 6.5 and, as total_skus
  // counts lines, total_skus 2. Available quantities are not totalled.
  Decimal total_units;
  for (const CaptureStockLine& line : request.lines) {
    auto sum = total_units.checked_add(line.quantity_on_hand);
    if (!sum.ok()) return Err(CommerceError::validation_error(sum.error()));
    total_units = sum.value();
  }
  // The ids are made outside the unit body, so if the write unit reruns the body on a locked
  // database it inserts the same ids again. The capture time is read inside the body and belongs
  // to the run that succeeds.
  const Uuid id = Uuid::new_v4();
  std::vector<Uuid> line_ids;
  for (std::size_t i = 0; i < request.lines.size(); ++i) line_ids.push_back(Uuid::new_v4());
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<StockSnapshot, SqliteAccessError> {
    const std::string id_text = id.to_string();
    {
      // The header goes in before its lines because each line refers to it by stock_snapshot_id.
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertSnapshot));
      insert.bind_text(1, id_text)
          .bind_optional_text(2, request.label)
          .bind_int(3, static_cast<std::int64_t>(request.lines.size()))
          .bind_text(4, decimal_to_string(total_units))
          .bind_text(5, instant_to_string(Instant::now()));
      KR_TRY(insert.execute());
    }
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
      const CaptureStockLine& line = request.lines[i];
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertLine));
      insert.bind_text(1, line_ids[i].to_string())
          .bind_text(2, id_text)
          .bind_text(3, line.product_id.to_string())
          .bind_text(4, line.sku)
          .bind_text(5, decimal_to_string(line.quantity_on_hand))
          .bind_text(6, decimal_to_string(line.quantity_available))
          .bind_optional_text(7, line.location);
      KR_TRY(insert.execute());
    }
    // Reading back on the same connection gives the caller the stored form, with lines in sku
    // order, just as a later get would.
    KR_ASSIGN(std::optional<StockSnapshot> stored, load(connection, id));
    if (!stored) return Err(SqliteAccessError::no_row());
    return std::move(*stored);
  });
}

// An unknown id is a success holding an empty optional; an error means the read or the parsing
// failed.
Result<std::optional<StockSnapshot>, CommerceError> SqliteStockSnapshotRepository::get(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto found = load(*connection, id);
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

Result<std::optional<StockSnapshot>, CommerceError> SqliteStockSnapshotRepository::latest() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda exists for its error type: the early returns inside it yield SqliteAccessError,
  // which is turned into CommerceError in one place below.
  auto run = [&]() -> Result<std::optional<StockSnapshot>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(kSelectLatest));
    return first_with_lines(*connection, select);
  };
  auto found = run();
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

// Returns headers only: every snapshot here has empty `lines`, and a caller that needs them must
// call get for that id.
Result<std::vector<StockSnapshot>, CommerceError> SqliteStockSnapshotRepository::list(
    std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::vector<StockSnapshot>, SqliteAccessError> {
    std::string sql = "SELECT * FROM stock_snapshots ORDER BY captured_at DESC, id DESC";
    // No bind follows, so the limit and offset have to be part of the SQL text itself.
    storage::append_limit_offset(sql, limit, offset);
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    std::vector<StockSnapshot> rows;
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(StockSnapshot snapshot, map_snapshot(select));
      rows.push_back(std::move(snapshot));
    }
    return rows;
  };
  auto rows = run();
  if (!rows.ok()) return Err(storage::map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

// The count of removed rows is not looked at, so deleting an unknown id succeeds too.
Status<CommerceError> SqliteStockSnapshotRepository::delete_snapshot(const Uuid& id) const {
  const std::string id_text = id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Unit, SqliteAccessError> {
    // Lines go before their header, so no line is left pointing at a missing snapshot between the
    // two statements.
    for (const char* sql : {kDeleteLines, kDeleteSnapshot}) {
      KR_ASSIGN(Statement remove, connection.prepare_cached(sql));
      remove.bind_text(1, id_text);
      KR_TRY(remove.execute());
    }
    return Unit{};
  }));
  return Unit{};
}

}  // namespace kestrune::inventory
