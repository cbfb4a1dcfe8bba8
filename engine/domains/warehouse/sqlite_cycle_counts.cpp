// SQLite cycle counts: create, read, list, the status changes, recording
// counts and completion with its stock adjustments. Create and record_counts
// are one write unit each, so a failure part-way stores nothing.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/unicode_case.hpp"
#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/domains/warehouse/stock_writes.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::decimal_to_string;
using storage::instant_to_string;
using storage::SqliteAccessError;
using storage::Statement;

// Ids bound into one IN list when a page of counts loads its lines.
constexpr std::size_t kLineLoadChunk = 500;

// ?7 fills both created_at and updated_at. completed_at is not listed, since only kCompleteCount
// sets it.
constexpr const char* kInsertCount =
    "INSERT INTO cycle_counts (id, warehouse_id, location_id, status, scheduled_date, counted_by, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)";
constexpr const char* kInsertLine =
    "INSERT INTO cycle_count_lines (id, cycle_count_id, sku, lot_id, expected_quantity) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
// Used for starting and cancelling. Completion has its own statement because it must also store
// completed_at.
constexpr const char* kSetStatus =
    "UPDATE cycle_counts SET status = ?1, updated_at = ?2 WHERE id = ?3";
// A line is found by count, sku and lot key rather than by its own id, because a recorded count
// carries only sku and lot. The key must be built with lot_key, as it was on insert, or the update
// matches no row.
constexpr const char* kRecordLine =
    "UPDATE cycle_count_lines SET counted_quantity = ?1, variance = ?2 "
    "WHERE cycle_count_id = ?3 AND sku = ?4 AND lot_id = ?5";
constexpr const char* kTouchCount = "UPDATE cycle_counts SET updated_at = ?1 WHERE id = ?2";
constexpr const char* kSetVariance = "UPDATE cycle_count_lines SET variance = ?1 WHERE id = ?2";
constexpr const char* kCompleteCount =
    "UPDATE cycle_counts SET status = ?1, updated_at = ?2, completed_at = ?2 WHERE id = ?3";

constexpr std::string_view kCycleCountReference = "cycle_count";
constexpr std::string_view kVarianceReason = "Cycle count variance";

SqliteAccessError invalid(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation_error(std::move(message)));
}

SqliteAccessError not_read_back(const char* what) {
  return SqliteAccessError::boxed(CommerceError::database_error(what));
}

// The sign follows the count: counted 7 against expected 10 gives -3 (missing stock), counted 12
// gives 2 (surplus). The subtraction is the checked one, and its outcome goes through
// checked_quantity so that a failure comes back as an error.
Result<Decimal, SqliteAccessError> difference(const Decimal& counted, const Decimal& expected) {
  return checked_quantity(counted.checked_sub(expected));
}

// For the first read of a unit, where the id comes from the caller: an unknown id is reported as
// no_row. reload does the same read after a write and treats absence differently.
Result<CycleCount, SqliteAccessError> require_count(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<CycleCount> count, load_cycle_count_with_lines(connection, id));
  if (!count) return Err(SqliteAccessError::no_row());
  return std::move(*count);
}

// Reads the count again within the same unit, so the caller gets the stored state with its lines.
// The row was just written or loaded there, so its absence is a database error and not a wrong id
// from the caller.
Result<CycleCount, SqliteAccessError> reload(Connection& connection, const Uuid& id,
                                             const char* missing) {
  KR_ASSIGN(std::optional<CycleCount> count, load_cycle_count_with_lines(connection, id));
  if (!count) return Err(not_read_back(missing));
  return std::move(*count);
}

// Completed and Cancelled are final, as no pair starts from them. A move to the same status is
// refused too, so starting a count twice fails the second time. Draft cannot go straight to
// Completed.
bool transition_allowed(CycleCountStatus from, CycleCountStatus to) {
  using S = CycleCountStatus;
  return (from == S::Draft && (to == S::InProgress || to == S::Cancelled)) ||
         (from == S::InProgress && (to == S::Completed || to == S::Cancelled));
}

// The status is read, checked and written in one write unit, so it cannot change between check and
// update. Only start and cancel come through here; complete_cycle_count makes its own status
// check, so a change to the rules has to cover both places.
Result<CycleCount, CommerceError> transition(const storage::DbPool& pool, const Uuid& id,
                                             CycleCountStatus target) {
  return storage::run_write_unit(pool, [&](Connection& connection) -> Result<CycleCount, SqliteAccessError> {
    KR_ASSIGN(CycleCount count, require_count(connection, id));
    if (!transition_allowed(count.status, target)) {
      return Err(invalid("cannot transition cycle count from " +
                         std::string(cycle_count_status_text(count.status)) + " to " +
                         std::string(cycle_count_status_text(target))));
    }
    KR_ASSIGN(Statement update, connection.prepare_cached(kSetStatus));
    update.bind_text(1, cycle_count_status_text(target))
        .bind_text(2, instant_to_string(Instant::now()))
        .bind_text(3, id.to_string());
    KR_TRY(update.execute());
    return reload(connection, id, "Failed to retrieve updated cycle count");
  });
}

// Runs before the write unit, so a bad request costs no transaction. An expected quantity of zero
// is allowed, for stock that should not be there. Line numbers in the messages start at 0. A
// missing location passes here but matters at completion.
Status<CommerceError> validate_new_count(const CreateCycleCount& request) {
  if (request.warehouse_id < 1)
    return Err(CommerceError::validation_error("cycle count warehouse_id must be positive"));
  if (request.lines.empty())
    return Err(CommerceError::validation_error("cycle count requires at least one line"));
  for (std::size_t i = 0; i < request.lines.size(); ++i) {
    const CreateCycleCountLine& line = request.lines[i];
    if (is_blank(line.sku))
      return Err(CommerceError::validation_error("cycle count line " + std::to_string(i) +
                                                 " has an empty sku"));
    if (line.expected_quantity.is_negative())
      return Err(CommerceError::validation_error("cycle count line " + std::to_string(i) +
                                                 " has a negative expected_quantity"));
  }
  return Unit{};
}

// A counted quantity of zero is valid and means that nothing was found. An empty list passes as
// well; record_counts then changes only updated_at.
Status<CommerceError> validate_recorded(const std::vector<RecordCycleCountLine>& counts) {
  for (const RecordCycleCountLine& count : counts) {
    if (is_blank(count.sku))
      return Err(CommerceError::validation_error("recorded count has an empty sku"));
    if (count.counted_quantity.is_negative())
      return Err(CommerceError::validation_error("counted_quantity cannot be negative"));
  }
  return Unit{};
}

// Moves the count's location stock of one line by `variance` and records the
// movement.
Status<SqliteAccessError> apply_variance(Connection& connection, const CycleCount& count,
                                         const CycleCountLine& line, const Decimal& variance,
                                         const std::string& now) {
  // The caller must have checked that location_id is set, since it is read here without a test. It
  // must also skip zero variances, or a movement of quantity 0 would be recorded.
  const std::int32_t location_id = *count.location_id;
  const std::string key = lot_key(line.lot_id);
  const std::string negative =
      "cycle count adjustment for sku " + line.sku + " would result in negative inventory";
  KR_ASSIGN(std::optional<StockQuantities> stock,
            read_stock_quantities(connection, location_id, line.sku, key));
  if (stock) {
    // The variance is added to the stock as it is now, not replaced by the counted quantity, so
    // movements made since the expected quantity was set are kept. Expected 10, counted 7 and 12
    // now on hand gives 12 - 3 = 9. With 2 on hand the result would be -1, which is refused.
    KR_ASSIGN(Decimal updated, checked_quantity(stock->on_hand.checked_add(variance)));
    if (updated.is_negative()) return Err(invalid(negative));
    KR_TRY(write_on_hand(connection, location_id, line.sku, key, updated, now));
  } else {
    // No stock row is treated as zero on hand: a shortage cannot be taken from it, while a surplus
    // creates the row with the variance as its quantity.
    if (variance.is_negative()) return Err(invalid(negative));
    KR_TRY(insert_stock_row(connection, location_id, line.sku, key, variance, now));
  }
  LocationMovement movement;
  movement.id = Uuid::new_v4();
  movement.movement_type = MovementType::CycleCount;
  // The location is recorded as the destination for shortages too; the sign of quantity tells the
  // direction, so -3 means that three units left it.
  movement.to_location_id = location_id;
  movement.sku = line.sku;
  movement.lot_id = line.lot_id;
  movement.quantity = variance;
  movement.reference_type = std::string(kCycleCountReference);
  movement.reference_id = count.id;
  movement.reason = std::string(kVarianceReason);
  movement.performed_by = count.counted_by;
  return insert_movement(connection, movement, now);
}

}  // namespace

Result<CycleCount, CommerceError> SqliteWarehouseRepository::create_cycle_count(
    CreateCycleCount request) const {
  KR_TRY(validate_new_count(request));
  const Uuid id = Uuid::new_v4();
  std::vector<Uuid> line_ids;
  // line_ids runs parallel to request.lines: line_ids[i] is the id stored for line i below, so
  // both must keep the same length and order.
  for (std::size_t i = 0; i < request.lines.size(); ++i) line_ids.push_back(Uuid::new_v4());
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<CycleCount, SqliteAccessError> {
    const std::string now = instant_to_string(Instant::now());
    const std::string id_text = id.to_string();
    {
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertCount));
      insert.bind_text(1, id_text).bind_int(2, request.warehouse_id);
      // Without a location the column is NULL. Such a count can still be started and recorded, but
      // it completes only if no line has a variance.
      if (request.location_id) insert.bind_int(3, *request.location_id);
      else insert.bind_null(3);
      insert.bind_text(4, cycle_count_status_text(CycleCountStatus::Draft));
      if (request.scheduled_date) insert.bind_text(5, instant_to_string(*request.scheduled_date));
      else insert.bind_null(5);
      insert.bind_optional_text(6, request.counted_by).bind_text(7, now);
      KR_TRY(insert.execute());
    }
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
      const CreateCycleCountLine& line = request.lines[i];
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertLine));
      insert.bind_text(1, line_ids[i].to_string())
          .bind_text(2, id_text)
          .bind_text(3, line.sku)
          .bind_text(4, lot_key(line.lot_id))
          .bind_text(5, decimal_to_string(line.expected_quantity));
      KR_TRY(insert.execute());
    }
    return reload(connection, id, "Failed to retrieve created cycle count");
  });
}

Result<std::optional<CycleCount>, CommerceError> SqliteWarehouseRepository::get_cycle_count(
    const Uuid& id) const {
  // A plain read on a pooled connection, without a write unit, so storage errors must be mapped to
  // CommerceError here. An unknown id gives an empty optional, not an error.
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto found = load_cycle_count_with_lines(*connection, id);
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

Result<std::vector<CycleCount>, CommerceError> SqliteWarehouseRepository::list_cycle_counts(
    CycleCountFilter filter) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::vector<CycleCount>, SqliteAccessError> {
    storage::StatementBuilder q("SELECT * FROM cycle_counts WHERE 1=1");
    if (filter.warehouse_id) q.equal("warehouse_id", std::int64_t{*filter.warehouse_id});
    if (filter.location_id) q.equal("location_id", std::int64_t{*filter.location_id});
    if (filter.status) q.equal("status", std::string(cycle_count_status_text(*filter.status)));
    if (filter.cursor) {
      // Continues after the last row of the previous page in the order used below. For a cursor at
      // time T with id b, it takes rows older than T, and rows at exactly T whose id is below b.
      // Without the id part, counts sharing one created_at could be skipped or repeated at a page
      // border.
      q.where("(created_at < ? OR (created_at = ? AND id < ?))",
              {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
    }
    // id breaks ties in created_at, so the order is total and matches the cursor condition. The
    // two must change together. With a cursor the offset is dropped, as it would skip further rows
    // from a position already reached.
    q.append(" ORDER BY created_at DESC, id DESC").page(filter.limit, filter.cursor ? std::nullopt : filter.offset);

    std::vector<CycleCount> counts;
    {
      KR_ASSIGN(Statement select, connection->prepare_cached(q.sql()));
      storage::bind_params(select, q.params());
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        KR_ASSIGN(CycleCount count, map_cycle_count_row(select));
        counts.push_back(std::move(count));
      }
    }
    std::unordered_map<std::string, std::vector<CycleCountLine>> lines_by_count;
    // Lines are loaded in batches, not with one query per count: 1200 counts take three queries,
    // for 500, 500 and 200 ids. With no counts the loop does not run, so an empty IN list is never
    // built.
    for (std::size_t start = 0; start < counts.size(); start += kLineLoadChunk) {
      const std::size_t end = std::min(counts.size(), start + kLineLoadChunk);
      std::string lines_sql = "SELECT * FROM cycle_count_lines WHERE cycle_count_id IN (";
      lines_sql += storage::placeholders(end - start);
      lines_sql += ") ORDER BY sku, lot_id";
      KR_ASSIGN(Statement select, connection->prepare(lines_sql));
      for (std::size_t i = start; i < end; ++i)
        select.bind_text(static_cast<int>(i - start + 1), counts[i].id.to_string());
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        KR_ASSIGN(CycleCountLine line, map_cycle_count_line_row(select));
        // One query returns the lines of many counts mixed together by sku and lot, so they are
        // grouped by count id. Appending keeps the query's order within each group.
        lines_by_count[line.cycle_count_id.to_string()].push_back(std::move(line));
      }
    }
    for (CycleCount& count : counts) {
      // A count without lines has no entry in the map, so find is used and its lines are left
      // untouched.
      auto found = lines_by_count.find(count.id.to_string());
      if (found != lines_by_count.end()) count.lines = std::move(found->second);
    }
    return counts;
  };
  auto counts = run();
  if (!counts.ok()) return Err(storage::map_sqlite_error(std::move(counts).error()));
  return std::move(counts).value();
}

Result<CycleCount, CommerceError> SqliteWarehouseRepository::start_cycle_count(const Uuid& id) const {
  return transition(pool_, id, CycleCountStatus::InProgress);
}

Result<CycleCount, CommerceError> SqliteWarehouseRepository::cancel_cycle_count(const Uuid& id) const {
  return transition(pool_, id, CycleCountStatus::Cancelled);
}

Result<CycleCount, CommerceError> SqliteWarehouseRepository::record_counts(
    const Uuid& id, std::vector<RecordCycleCountLine> counts) const {
  KR_TRY(validate_recorded(counts));
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<CycleCount, SqliteAccessError> {
    KR_ASSIGN(CycleCount count, require_count(connection, id));
    // Expected quantities and variances are settled once a count is finished, so recording is
    // refused in every status except InProgress, including Draft.
    if (count.status != CycleCountStatus::InProgress) {
      return Err(invalid("counts can only be recorded on an in_progress cycle count (status: " +
                         std::string(cycle_count_status_text(count.status)) + ")"));
    }
    const std::string id_text = id.to_string();
    for (const RecordCycleCountLine& recorded : counts) {
      const std::string key = lot_key(recorded.lot_id);
      const CycleCountLine* line = nullptr;
      // The match needs both sku and lot, so two lots of one sku are separate lines. An item that
      // is not on the count is refused, and the error undoes the items already written in this
      // call.
      for (const CycleCountLine& candidate : count.lines) {
        if (candidate.sku == recorded.sku && candidate.lot_id == recorded.lot_id) {
          line = &candidate;
          break;
        }
      }
      if (line == nullptr)
        return Err(invalid("cycle count has no line for sku " + recorded.sku + " (lot: " + key + ")"));
      // Recording again replaces the earlier count: if one call holds the same sku and lot twice,
      // with 7 and then 8, 8 is stored. The variance is always taken from the expected quantity,
      // so repeats do not add up.
      KR_ASSIGN(Decimal variance, difference(recorded.counted_quantity, line->expected_quantity));
      KR_ASSIGN(Statement update, connection.prepare_cached(kRecordLine));
      update.bind_text(1, decimal_to_string(recorded.counted_quantity))
          .bind_text(2, decimal_to_string(variance))
          .bind_text(3, id_text)
          .bind_text(4, recorded.sku)
          .bind_text(5, key);
      KR_TRY(update.execute());
    }
    {
      // The loop writes only to the lines table, so the count's own updated_at has to be moved
      // separately.
      KR_ASSIGN(Statement touch, connection.prepare_cached(kTouchCount));
      touch.bind_text(1, instant_to_string(Instant::now())).bind_text(2, id_text);
      KR_TRY(touch.execute());
    }
    return reload(connection, id, "Failed to retrieve updated cycle count");
  });
}

Result<CycleCount, CommerceError> SqliteWarehouseRepository::complete_cycle_count(const Uuid& id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<CycleCount, SqliteAccessError> {
    KR_ASSIGN(CycleCount count, require_count(connection, id));
    // This check also prevents a double adjustment: a second call finds the status Completed and
    // stops before any stock is moved.
    if (count.status != CycleCountStatus::InProgress) {
      return Err(invalid("cannot complete cycle count in status " +
                         std::string(cycle_count_status_text(count.status))));
    }
    // One timestamp is shared by the stock writes, the movements and completed_at, so all records
    // of this completion carry the same time.
    const std::string now = instant_to_string(Instant::now());
    for (const CycleCountLine& line : count.lines) {
      // Every line needs a recorded count. If the third line has none, the adjustments already
      // made for the first two are undone with the unit.
      if (!line.counted_quantity)
        return Err(invalid("cycle count line for sku " + line.sku + " has no recorded count"));
      // The variance is computed again from the stored quantities and saved, so the line agrees
      // with the adjustment applied below.
      KR_ASSIGN(Decimal variance, difference(*line.counted_quantity, line.expected_quantity));
      {
        KR_ASSIGN(Statement update, connection.prepare_cached(kSetVariance));
        update.bind_text(1, decimal_to_string(variance)).bind_text(2, line.id.to_string());
        KR_TRY(update.execute());
      }
      // A matching line needs no stock change and no movement. The skip comes before the location
      // check, so a count without a location can complete when all its lines match.
      if (variance.is_zero()) continue;
      if (!count.location_id)
        return Err(invalid("cycle count has no location_id; cannot apply variance adjustments"));
      KR_TRY(apply_variance(connection, count, line, variance, now));
    }
    {
      // The status is set only after every line has been handled. It shares the unit with the
      // adjustments, so a count is never stored as completed with only part of its stock moved.
      KR_ASSIGN(Statement update, connection.prepare_cached(kCompleteCount));
      update.bind_text(1, cycle_count_status_text(CycleCountStatus::Completed))
          .bind_text(2, now)
          .bind_text(3, id.to_string());
      KR_TRY(update.execute());
    }
    return reload(connection, id, "Failed to retrieve completed cycle count");
  });
}

}  // namespace kestrune::warehouse
